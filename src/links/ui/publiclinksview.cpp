/*
 * The main link-sharing dialog: it creates a PublicLinksPresenter as its child and mirrors that
 * presenter's state into widgets and dialogs. The constructor builds the fixed sections once.
 * refresh, run on each changed signal, updates visibility and enabled state and rebuilds the
 * downloaded-copy and own-link rows only when their lists differ from the ones last shown. It then
 * calls followDialogs, which opens or closes the receive sheet and the three message boxes to
 * match the presenter's optional values. Answers from those dialogs go back as confirm, cancel,
 * dismiss or close calls, which emit changed again.
 */
#include "links/ui/publiclinksview.h"

#include "core/localizedtext.h"
#include "links/model/publiclinkmodel.h"
#include "links/screens/publiclinkspresenter.h"
#include "links/ui/linkuiparts.h"
#include "ui/firstfitlayout.h"
#include "ui/sheetframe.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace wm {

namespace {

// Buttons never react to Return: submitting the paste field has no action of its own.
QPushButton *button(const QString &text, QWidget *parent, bool flat = true)
{
    auto *result = new QPushButton(text, parent);
    result->setAutoDefault(false);
    result->setDefault(false);
    result->setFlat(flat);
    result->setCursor(Qt::PointingHandCursor);
    return result;
}

// The red colour applies only while enabled, so a disabled destructive button falls back to the
// style's disabled look.
QPushButton *destructiveButton(const QString &text, QWidget *parent)
{
    QPushButton *result = button(text, parent);
    result->setObjectName(QStringLiteral("destructive"));
    result->setStyleSheet(QStringLiteral("QPushButton:enabled { color: #d93025; }"));
    return result;
}

// A button's text is read for "&" shortcuts: a file name keeps its ampersands.
QString buttonText(const QString &text)
{
    // For example a file named A&B becomes A&&B and is shown as A&B instead of underlining B.
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

PublicLinksView::PublicLinksView(PublicLinkModel &model, SharingModel &sharing,
                                 Services services, QWidget *parent)
    : QDialog(parent), m_services(std::move(services))
{
    setObjectName(QStringLiteral("publicLinksSheet"));
    setWindowTitle(tr8("链接分享"));
    // Services is kept as a member because each receive sheet opened later is built from the same
    // services.
    m_presenter = new PublicLinksPresenter(model, sharing, *m_services.reveal,
                                           m_services.share, this);
    QVBoxLayout *frame = SheetFrame::install(*this, nullptr, {}, m_services.preferences);
    const LinkUi::SheetChrome chrome = LinkUi::sheetChrome(*this, frame, tr8("链接分享"));
    m_done = chrome.done;
    QScrollArea *scroll = chrome.scroll;
    auto *list = new QWidget(scroll);
    auto *sections = new QVBoxLayout(list);
    sections->setContentsMargins(20, 8, 20, 20);
    sections->setSpacing(18);

    // Create.
    QVBoxLayout *rows = nullptr;
    // section hands back the card's layout through rows. The same pointer is reused for each
    // section below, so rows always refers to the section just built.
    QWidget *create = section(QString(), &rows, list);
    auto *lead = new QHBoxLayout;
    m_linkIcon = new QLabel(create);
    m_linkIcon->setPixmap(LinkUi::symbolIcon(QStringLiteral("link"), this).pixmap(14, 14));
    lead->addWidget(m_linkIcon);
    lead->addWidget(LinkUi::plainLabel(tr8("有链接的人可查看或下载，无需加好友。"),
                               LinkUi::subheadlineFont(), true, create),
                    1);
    rows->addLayout(lead);
    m_create = button(tr8("选择文件创建链接"), create);
    m_create->setIcon(LinkUi::symbolIcon(QStringLiteral("doc.badge.plus"), this));
    // Clicks open a file picker rather than creating directly; pickFile checks canCreate again.
    connect(m_create, &QPushButton::clicked, this, &PublicLinksView::pickFile);
    rows->addWidget(m_create, 0, Qt::AlignLeft);
    m_accountHint = LinkUi::plainLabel(tr8("创建链接前，请先在分享页创建账户。领取链接无需账户。"),
                               LinkUi::subheadlineFont(), true, create);
    rows->addWidget(m_accountHint);
    sections->addWidget(create);
    sections->addWidget(LinkUi::plainLabel(
        tr8("单文件最大 1 GB，链接最多保留 7 天。完整链接包含下载密钥，请仅分享给你信任的人。上传和下载时保持 App 打开。"),
        LinkUi::captionFont(), true, list));

    // Open.
    QWidget *open = section(tr8("打开收到的链接"), &rows, list);
    m_paste = new QLineEdit(open);
    m_paste->setAccessibleName(tr8("打开收到的链接"));
    m_paste->setPlaceholderText(tr8("粘贴完整分享链接"));
    // Every keystroke goes to the presenter; refresh writes the presenter's value back only when
    // it differs.
    connect(m_paste, &QLineEdit::textChanged, m_presenter, &PublicLinksPresenter::setPastedLink);
    rows->addWidget(m_paste);
    m_open = button(tr8("查看文件"), open);
    connect(m_open, &QPushButton::clicked, m_presenter, &PublicLinksPresenter::openPasted);
    rows->addWidget(m_open, 0, Qt::AlignLeft);
    sections->addWidget(open);

    // Progress, while the model is busy.
    m_progressSection = section(QString(), &rows, list);
    m_status = LinkUi::plainLabel(QString(), LinkUi::subheadlineFont(), false, m_progressSection);
    m_progress = new QProgressBar(m_progressSection);
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    rows->addWidget(m_status);
    rows->addWidget(m_progress);
    sections->addWidget(m_progressSection);

    // These two cards start empty; rebuildRows fills them and refresh hides each while it has no
    // rows.
    m_copiesSection = section(tr8("已下载"), &m_copyRows, list);
    sections->addWidget(m_copiesSection);
    m_linksSection = section(tr8("我的链接"), &m_linkRows, list);
    sections->addWidget(m_linksSection);
    sections->addStretch();

    scroll->setWidget(list);

    setMinimumSize(minimumSheetSize);
    resize(minimumSheetSize);
    connect(m_presenter, &PublicLinksPresenter::changed, this, &PublicLinksView::refresh);
    LinkUi::applyTint(this);
    // applyTint fires a palette change before m_built is set, so changeEvent does not yet touch
    // the rows; the refresh below does the first fill.
    m_built = true;
    refresh();
}

// Builds a captioned card: the returned box holds an optional header label and a framed card
// painted with the Base role, and *rows receives the card's own layout. Callers add rows to that
// layout and show or hide the returned box. rebuildRows relies on that layout's parent widget
// being the card.
QWidget *PublicLinksView::section(const QString &header, QVBoxLayout **rows, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty())
        layout->addWidget(LinkUi::plainLabel(header, LinkUi::subheadlineFont(), true, box));
    auto *card = new QFrame(box);
    card->setFrameShape(QFrame::StyledPanel);
    card->setAutoFillBackground(true);
    card->setBackgroundRole(QPalette::Base);
    *rows = new QVBoxLayout(card);
    (*rows)->setContentsMargins(12, 10, 12, 10);
    (*rows)->setSpacing(10);
    layout->addWidget(card);
    return box;
}

QWidget *PublicLinksView::copyRow(const LocalSharedFile &file, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("copyRow:") + file.id);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The name is cut to two lines at 380 pixels in the dialog's font before ampersands are
    // escaped, so elision measures the text as it will be shown; the tooltip keeps the full name.
    QPushButton *name = button(
        buttonText(LinkUi::elidedLines(file.name, font(), 380, 2)), row);
    name->setObjectName(QStringLiteral("reveal"));
    name->setIcon(LinkUi::symbolIcon(QStringLiteral("doc"), this));
    name->setAccessibleDescription(tr8("打开已下载的本机文件"));
    name->setToolTip(file.name);
    // The lambdas copy the file record, so each button acts on the file as it was when the row was
    // built.
    connect(name, &QPushButton::clicked, this, [this, file] { m_presenter->reveal(file); });
    layout->addWidget(name);
    layout->addStretch();
    QPushButton *share = button(QString(), row);
    share->setObjectName(QStringLiteral("shareCopy"));
    share->setIcon(LinkUi::symbolIcon(QStringLiteral("square.and.arrow.up"), this));
    share->setAccessibleName(LocalizedText(QStringLiteral("分享 {{0}}"), {file.name}).resolved());
    connect(share, &QPushButton::clicked, this,
            [this, share, file] { m_presenter->share(share, file); });
    layout->addWidget(share);
    QPushButton *remove = destructiveButton(tr8("删除"), row);
    remove->setObjectName(QStringLiteral("remove"));
    connect(remove, &QPushButton::clicked, this,
            [this, file] { m_presenter->askRemoveDownload(file); });
    layout->addWidget(remove);
    // Only removal is disabled while busy; revealing and sharing the local copy stay available.
    m_actionsOff.append(remove);
    return row;
}

QWidget *PublicLinksView::linkRow(const LocalPublicLink &link, QWidget *parent)
{
    // The presenter's display data for this link is found by id; when none matches, a default
    // LinkRow is used.
    const PublicLinksPresenter::LinkRow shown = [&] {
        for (const PublicLinksPresenter::LinkRow &row : m_presenter->linkRows())
            if (row.link.id() == link.id())
                return row;
        return PublicLinksPresenter::LinkRow{};
    }();
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("linkRow:") + link.id());
    auto *layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(10);
    auto *title = new QHBoxLayout;
    auto *icon = new QLabel(row);
    icon->setPixmap(LinkUi::symbolIcon(QStringLiteral("doc"), this).pixmap(16, 16));
    title->addWidget(icon, 0, Qt::AlignTop);
    QLabel *name = LinkUi::clampedLabel(link.manifest.name, 2, row);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(LinkUi::headlineFont());
    title->addWidget(name, 1);
    layout->addLayout(title);
    QLabel *state = LinkUi::plainLabel(shown.stateText, LinkUi::captionFont(), true, row);
    state->setObjectName(QStringLiteral("state"));
    layout->addWidget(state);

    auto *actions = new QWidget(row);
    auto *arrangement = new FirstFitLayout(20, 14, actions);
    if (shown.shareable) {
        QPushButton *share = button(tr8("分享链接"), actions);
        share->setObjectName(QStringLiteral("share"));
        share->setIcon(LinkUi::symbolIcon(QStringLiteral("square.and.arrow.up"), this));
        connect(share, &QPushButton::clicked, this,
                [this, share, link] { m_presenter->share(share, link); });
        arrangement->addWidget(share);
        m_actionsOff.append(share);
    }
    if (shown.resumable) {
        QPushButton *resume = button(tr8("继续上传"), actions);
        resume->setObjectName(QStringLiteral("resume"));
        connect(resume, &QPushButton::clicked, this,
                [this, link] { m_presenter->resumeUpload(link); });
        arrangement->addWidget(resume);
        m_actionsOff.append(resume);
    }
    // The destructive button is added for every link, with its title taken from the presenter's
    // row.
    QPushButton *revoke = destructiveButton(shown.destructiveTitle, actions);
    connect(revoke, &QPushButton::clicked, this, [this, link] { m_presenter->askRevoke(link); });
    arrangement->addWidget(revoke);
    m_actionsOff.append(revoke);
    layout->addWidget(actions);
    return row;
}

void PublicLinksView::rebuildRows()
{
    const QList<LocalSharedFile> copies = m_presenter->savedFiles();
    const QList<LocalPublicLink> links = m_presenter->model().links();
    // Rows are recreated only when the copies or links differ from the last shown lists, so
    // frequent changed signals such as progress updates leave the row widgets alone. changeEvent
    // clears m_rowsBuilt to force a rebuild.
    if (m_rowsBuilt && copies == m_shownCopies && links == m_shownLinks)
        return;
    m_rowsBuilt = true;
    m_shownCopies = copies;
    m_shownLinks = links;
    // The old buttons are about to be deleted, so their pointers leave m_actionsOff first.
    m_actionsOff.clear();
    for (QVBoxLayout *rows : {m_copyRows, m_linkRows}) {
        // takeAt(0) until it returns null empties the layout; both the row widget and its layout
        // item are deleted.
        while (QLayoutItem *item = rows->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }
    QWidget *copyCard = m_copyRows->parentWidget();
    for (const LocalSharedFile &file : copies)
        m_copyRows->addWidget(copyRow(file, copyCard));
    QWidget *linkCard = m_linkRows->parentWidget();
    for (const LocalPublicLink &link : links)
        m_linkRows->addWidget(linkRow(link, linkCard));
}

void PublicLinksView::refresh()
{
    PublicLinksPresenter &p = *m_presenter;
    m_done->setEnabled(p.canFinish());
    m_create->setVisible(p.hasAccount());
    m_create->setEnabled(p.canCreate());
    m_accountHint->setVisible(!p.hasAccount());
    // Writing back only on a difference avoids setText moving the cursor and emitting textChanged
    // for a value the presenter already holds.
    if (m_paste->text() != p.pastedLink())
        m_paste->setText(p.pastedLink());
    m_open->setEnabled(p.canOpenPasted());
    m_progressSection->setVisible(p.modelBusy());
    m_status->setText(p.status());
    // Same scaling as the receive sheet: 0.25 becomes 250 of 1000.
    m_progress->setValue(int(std::clamp(p.progress(), 0.0, 1.0) * 1000));
    // Rows are rebuilt before the visibility and enabling below, which read m_shownCopies,
    // m_shownLinks and the fresh m_actionsOff.
    rebuildRows();
    m_copiesSection->setVisible(!m_shownCopies.isEmpty());
    m_linksSection->setVisible(!m_shownLinks.isEmpty());
    for (QWidget *action : m_actionsOff)
        action->setEnabled(!p.anyBusy());
    followDialogs();
}

void PublicLinksView::followDialogs()
{
    PublicLinksPresenter &p = *m_presenter;

    // The receive sheet of a pasted link, keyed by the link id.
    const std::optional<PublicLinkCapability> &receiving = p.receiving();
    // A sheet for another link id, or any sheet once the presenter stops receiving, is closed.
    // Disconnecting first keeps its finished handler from calling closeReceiving for a value that
    // has already moved on.
    if (m_receive && (!receiving || m_receive->capability().id != receiving->id)) {
        PublicLinkReceiveView *old = m_receive;
        m_receive = nullptr;
        old->disconnect(this);
        old->close();
    }
    if (receiving && !m_receive) {
        m_receive = new PublicLinkReceiveView(p.model(), *receiving, m_services, this);
        PublicLinkReceiveView *sheet = m_receive;
        // The handler ignores a sheet that is no longer current; when the user closes the current
        // one, the presenter is told to stop receiving.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (m_receive != sheet)
                return;
            m_receive = nullptr;
            m_presenter->closeReceiving(); // only this sheet's value; the model's stays
        });
        sheet->open();
    }

    // Only a button with the destructive role counts as yes; Cancel, Escape or closing the box is
    // an answer of no.
    const auto confirmed = [](QMessageBox &box) {
        return box.clickedButton() &&
               box.buttonRole(box.clickedButton()) == QMessageBox::DestructiveRole;
    };
    followBox(
        m_revokeBox, p.revoking().has_value(),
        [this] {
            QMessageBox *box =
                messageBox(tr8("撤销后，其他人将无法继续下载。已下载的副本会保留。"), QString());
            box->addButton(tr8("确认撤销"), QMessageBox::DestructiveRole);
            box->addButton(tr8("取消"), QMessageBox::RejectRole);
            return box;
        },
        [this, confirmed](QMessageBox &box) {
            confirmed(box) ? m_presenter->confirmRevoke() : m_presenter->cancelRevoke();
        });
    followBox(
        m_removeBox, p.removingDownload().has_value(),
        [this] {
            QMessageBox *box =
                messageBox(tr8("删除本机下载副本？"),
                           tr8("云端链接不会被撤销；若链接已过期，此副本将无法重新下载。"));
            box->addButton(tr8("删除"), QMessageBox::DestructiveRole);
            box->addButton(tr8("取消"), QMessageBox::RejectRole);
            return box;
        },
        [this, confirmed](QMessageBox &box) {
            confirmed(box) ? m_presenter->confirmRemoveDownload()
                           : m_presenter->cancelRemoveDownload();
        });

    // The alert waits while the receive sheet is open.
    const std::optional<QString> alert = p.alert();
    // Any way of closing the alert dismisses it.
    followBox(
        m_alert, alert.has_value(),
        [this] {
            QMessageBox *box = messageBox(tr8("暂时无法完成"), QString());
            box->addButton(tr8("好"), QMessageBox::RejectRole);
            return box;
        },
        [this](QMessageBox &) { m_presenter->dismissAlert(); });
    // The open alert's detail text is updated on each refresh, so a new message replaces the old
    // one in place.
    if (m_alert && alert)
        m_alert->setInformativeText(*alert);
}

QMessageBox *PublicLinksView::messageBox(const QString &text, const QString &informative)
{
    // WA_DeleteOnClose frees each box once it is closed, which also empties the QPointer slot that
    // tracks it.
    auto *box = new QMessageBox(QMessageBox::Warning, windowTitle(), text, QMessageBox::NoButton,
                                this);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(informative);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void PublicLinksView::followBox(QPointer<QMessageBox> &slot, bool wanted,
                                const std::function<QMessageBox *()> &make,
                                const std::function<void(QMessageBox &)> &answered)
{
    // The slot is cleared before answered runs because answered calls into the presenter, which
    // emits changed and re-enters followBox. By then the slot is empty, so a box still wanted is
    // made anew and one no longer wanted is not closed a second time.
    if (wanted && !slot) {
        QMessageBox *box = make();
        slot = box;
        connect(box, &QDialog::finished, this, [&slot, box, answered] {
            slot = nullptr;
            answered(*box);
        });
        box->open();
    } else if (!wanted && slot) {
        // The box is disconnected before close so the finished handler never reports an answer for
        // a box the presenter withdrew.
        QMessageBox *box = slot;
        slot = nullptr;
        box->disconnect(this);
        box->close();
    }
}

void PublicLinksView::pickFile()
{
    // While a picker is open (the QPointer empties once it closes and deletes itself), or while
    // creation is not allowed, the click does nothing.
    if (m_picker || !m_presenter->canCreate())
        return;
    m_picker = new QFileDialog(this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setFileMode(QFileDialog::ExistingFile);
    // A link is handed over as the link itself, which creation then refuses.
    m_picker->setOption(QFileDialog::DontResolveSymlinks);
    // Only a chosen file reaches the presenter; cancelling the picker calls nothing.
    connect(m_picker, &QFileDialog::fileSelected, this,
            [this](const QString &file) { m_presenter->createLink(file); });
    m_picker->open();
}

void PublicLinksView::reject()
{
    // Escape and the window's close button both arrive here, as does the toolbar button through
    // its reject connection.
    if (m_presenter->canFinish())
        QDialog::reject();
}

void PublicLinksView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window;
    // only shows requested by the application tell the presenter.
    if (!event->spontaneous())
        m_presenter->shown();
}

void PublicLinksView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    LinkUi::keepTint(this, event);
    if (event->type() == QEvent::PaletteChange && m_built) {
        // The symbols are drawn in the appearance's text colour.
        m_create->setIcon(LinkUi::symbolIcon(QStringLiteral("doc.badge.plus"), this));
        m_linkIcon->setPixmap(LinkUi::symbolIcon(QStringLiteral("link"), this).pixmap(14, 14));
        // Clearing m_rowsBuilt makes refresh rebuild every row, so the row icons are redrawn too.
        m_rowsBuilt = false;
        refresh();
    }
}

} // namespace wm

#include "moc_publiclinksview.cpp"
