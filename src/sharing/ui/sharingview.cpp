/*
 * Builds the sharing page and keeps it in step with its presenter and page state. The constructor
 * lays out a fixed header, a hairline and a scrolling column holding the error banner, the guest
 * panel, the progress card and the inbox. The send and friends tabs join that column lazily, the
 * first time they are shown. Two signals drive the view. Presenter `changed` runs `refresh()`,
 * which sets visibility, check marks, texts and progress. State `changed` runs `followState()`,
 * which opens each dialog or sheet the state asks for. Each dialog's `finished` handler clears its
 * `QPointer` and resets the matching state flag, so a flag set again later opens a new dialog.
 */
#include "sharing/ui/sharingview.h"

#include "core/localizedtext.h"
#include "settings/localizedtitle.h"
#include "settings/themecolors.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/screens/myfriendcodepresenter.h"
#include "sharing/screens/sharingidentityadapter.h"
#include "sharing/screens/sharingpagepresenter.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharing/sharingmodel.h"
#include "sharing/ui/guestwelcomeview.h"
#include "sharing/ui/myfriendcodesheet.h"
#include "sharing/ui/sharinginboxview.h"
#include "ui/pagescroll.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/sheetframe.h"
#include "ui/tabaccessibility.h"
#include "ui/viewenvironment.h"
#include "vault/ui/vaultuiparts.h"

#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// One tab of the strip: its localized title, semibold in ink on a faint ink wash when chosen.
class TabButton : public QAbstractButton {
public:
    // Makes the button checkable so it can show the selected tab, but the check state is always
    // overwritten by `refresh()` from the presenter.
    TabButton(const QString &tab, QWidget *parent) : QAbstractButton(parent)
    {
        setText(LocalizedTitle::title(tab));
        setAccessibleName(text());
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        SettingsLabels::follow(this, SettingsLabels::Style::callout);
        TabAccessibility::markAsTab(this);
    }

    // Measures the text in the semibold weight used when checked, so the button keeps the same
    // width whether or not it is selected; a 40 px title gives a 62 × 27 hint.
    QSize sizeHint() const override
    {
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        return {QFontMetrics(bold).horizontalAdvance(text()) + 22, 27};
    }

protected:
    // Only the checked tab gets the rounded wash and semibold text; unchecked tabs draw their text
    // in the secondary label colour on no fill.
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        const QColor ink = ThemeColors::ink(scheme);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont drawn = font();
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 7, 7);
            QColor wash = ink;
            wash.setAlphaF(0.065f);
            painter.fillPath(shape, wash);
            drawn.setWeight(QFont::DemiBold);
        }
        painter.setFont(drawn);
        painter.setPen(isChecked() ? ink : ViewEnvironment::secondaryLabel(scheme));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Takes the banner so the warning colour follows that widget's own colour scheme; 7% alpha keeps
// the fill a faint tint behind the text.
QColor bannerFill(const QWidget *banner)
{
    QColor fill = ViewEnvironment::warning(ViewEnvironment::colorScheme(banner));
    fill.setAlphaF(0.07f);
    return fill;
}

// The divider under the header, at half strength.
class Hairline : public QWidget {
public:
    explicit Hairline(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor colour = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
        // Halves whatever alpha the scheme gives, so an opaque secondary label colour (alpha 1.0)
        // is painted at 0.5.
        colour.setAlphaF(colour.alphaF() * 0.5f);
        QPainter(this).fillRect(rect(), colour);
    }
};

// A confirmation with its title, its message, a destructive button and "取消", open at once.
// `answered` learns which button was pressed; `closed` runs when the dialog ends either way.
QMessageBox *confirmation(QWidget *parent, const QString &title, const QString &message,
                          const QString &destructive, QObject *context,
                          std::function<void(bool)> answered, std::function<void()> closed)
{
    // The title is both the window title and the main text; with `WA_DeleteOnClose` the box
    // deletes itself when it closes.
    auto *box = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(message);
    QPushButton *confirm = box->addButton(destructive, QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    box->addButton(tr8("取消"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    // Both connections use `context` as receiver, so neither callback runs once that object has
    // been destroyed; `answered` gets true only for the destructive button.
    QObject::connect(box, &QMessageBox::buttonClicked, context,
                     [confirm, answered](QAbstractButton *button) { answered(button == confirm); });
    QObject::connect(box, &QDialog::finished, context, closed);
    box->open();
    return box;
}

} // namespace

// `m_state` must be built before `m_presenter`, which takes it by reference, and the header
// declares them in that order; the guest panel needs the identity adapter, so it is made after the
// initializer list.
SharingView::SharingView(SharingModel &model, Services services, QWidget *parent)
    : QWidget(parent), m_model(model), m_s(std::move(services)),
      m_state(new SharingPageState(this)),
      m_presenter(new SharingPagePresenter(model, *m_state, this)),
      m_identity(new SharingIdentityAdapter(model, this))
{
    m_guest = m_presenter->makeGuestPanel(*m_identity);

    setObjectName(QStringLiteral("sharingPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(new Hairline(this));

    auto *scroll = new QScrollArea(this);
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(QStringLiteral("sharingScroll"));
    // The outer widget also skips its own fill (next lines), so `paintEvent` of the page is what
    // shows behind the whole scrolling content.
    scroll->viewport()->setAutoFillBackground(false); // the page's background shows through
    auto *outer = new QWidget(scroll);
    outer->setAutoFillBackground(false);
    auto *centring = new QHBoxLayout(outer);
    centring->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget(outer);
    content->setObjectName(QStringLiteral("sharingContent"));
    content->setMaximumWidth(720);
    centring->addWidget(content);
    m_content = new QVBoxLayout(content);
    m_content->setContentsMargins(20, 20, 20, 20);
    m_content->setSpacing(16);
    m_content->addWidget(makeBanner());

    m_guestFrame = new QWidget(content);
    auto *guestLayout = new QVBoxLayout(m_guestFrame);
    guestLayout->setContentsMargins(0, 0, 0, 0);
    // The two equal stretches around the welcome view centre it vertically inside a frame that
    // takes the column's spare height (stretch 1).
    m_guestView = new GuestWelcomeView(*m_guest, m_s.preferences, m_guestFrame);
    guestLayout->addStretch(1);
    guestLayout->addWidget(m_guestView, 0, Qt::AlignHCenter);
    guestLayout->addStretch(1);
    m_content->addWidget(m_guestFrame, 1);

    m_content->addWidget(makeProgressCard());
    m_inbox = new SharingInboxView(*m_presenter, m_s.files, content);
    m_content->addWidget(m_inbox);
    // This closing stretch is why `makeTab` inserts after the inbox instead of appending.
    m_content->addStretch(0);
    scroll->setWidget(outer);
    column->addWidget(scroll, 1);

    // `refresh` handles everything shown in place, `followState` everything that opens as a dialog
    // or sheet.
    connect(m_presenter, &SharingPagePresenter::changed, this, &SharingView::refresh);
    connect(m_state, &SharingPageState::changed, this, &SharingView::followState);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                if (state == Qt::ApplicationActive)
                    m_presenter->activated();
            });
    // The first `refresh()` sets the initial visibility; `applyScheme()` gives the header buttons
    // and banner their symbols, which they lack until then.
    refresh();
    applyScheme();
}

// Child objects would otherwise be deleted by `~QObject` in creation order, which puts the state
// and the presenter before the widgets that still read them.
SharingView::~SharingView()
{
    // The widgets (the tabs from the factory among them) read the page state and the
    // presenter: they go first.
    qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
}

// `m_tabs` was filled in `SharingPageState::tabs()` order, so the same index finds the button; an
// unknown tab gives -1 and so null.
QAbstractButton *SharingView::tabButton(const QString &tab) const
{
    const QList<QString> tabs = SharingPageState::tabs();
    const qsizetype index = tabs.indexOf(tab);
    return index < 0 ? nullptr : m_tabs.value(index);
}

QWidget *SharingView::makeHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sharingHeader"));
    header->setFixedHeight(42);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(12);

    m_title = new QLabel(tr8("分享"), header);
    m_title->setTextFormat(Qt::PlainText);
    VaultUi::setFont(m_title, 13, QFont::DemiBold);
    row->addWidget(m_title, 0, Qt::AlignVCenter);

    m_tabStrip = new QWidget(header);
    m_tabStrip->setAccessibleName(tr8("分享页面"));
    auto *strip = new QHBoxLayout(m_tabStrip);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->setSpacing(3);
    // One button per page tab, appended to `m_tabs` in order; `refresh` and `tabButton` both rely
    // on that order.
    for (const QString &tab : SharingPageState::tabs()) {
        auto *button = new TabButton(tab, m_tabStrip);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            m_presenter->selectTab(tab);
            // Without this refresh a click on the selected tab would uncheck it, since the
            // presenter may keep the selection unchanged and emit nothing.
            refresh(); // a click toggles the check state; the page decides it
        });
        m_tabs.append(button);
        strip->addWidget(button);
    }
    row->addWidget(m_tabStrip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacing(8);

    auto *links = new QToolButton(header);
    links->setAutoRaise(true);
    links->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    links->setText(tr8("链接分享"));
    links->setObjectName(QStringLiteral("publicLinksButton"));
    m_links = links;
    connect(m_links, &QAbstractButton::clicked, m_presenter,
            &SharingPagePresenter::openPublicLinks);
    row->addWidget(m_links, 0, Qt::AlignVCenter);

    m_myCode = SharingPageParts::symbolButton(QStringLiteral("qrcode"), tr8("我的好友码"), header);
    m_refresh =
        SharingPageParts::symbolButton(QStringLiteral("arrow.clockwise"), tr8("刷新分享"), header);
    // Both symbol buttons get the same fixed 25 × 26 box; their symbols are set later by
    // `applyScheme`.
    for (QAbstractButton *each : {m_myCode, m_refresh}) {
        each->setFixedSize(25, 26);
        row->addWidget(each, 0, Qt::AlignVCenter);
    }
    connect(m_myCode, &QAbstractButton::clicked, m_presenter, &SharingPagePresenter::openMyCode);
    connect(m_refresh, &QAbstractButton::clicked, m_presenter,
            &SharingPagePresenter::refreshPressed);
    return header;
}

QWidget *SharingView::makeBanner()
{
    // The fill is a function of the banner rather than a fixed colour, so it can follow the
    // banner's scheme.
    auto *banner = new RoundedCard({.radius = 10, .fill = &bannerFill, .padding = {12, 12, 12, 12}},
                                   Qt::Horizontal, this);
    banner->setObjectName(QStringLiteral("sharingErrorBanner"));
    QBoxLayout *row = banner->boxLayout();
    row->setSpacing(10);
    m_bannerSymbol = new QLabel(banner);
    m_bannerSymbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_bannerSymbol, 0, Qt::AlignTop);
    m_bannerText = SettingsLabels::make(QString(), Style::body, Tone::primary, banner);
    m_bannerText->setObjectName(QStringLiteral("sharingErrorText"));
    row->addWidget(m_bannerText, 1, Qt::AlignTop);
    row->addSpacing(8);
    m_bannerClose = SharingPageParts::symbolButton(QStringLiteral("xmark"), tr8("关闭"), banner);
    connect(m_bannerClose, &QAbstractButton::clicked, m_presenter,
            &SharingPagePresenter::dismissError);
    row->addWidget(m_bannerClose, 0, Qt::AlignTop);
    m_banner = banner;
    return banner;
}

QWidget *SharingView::makeProgressCard()
{
    auto *card =
        new RoundedCard({.radius = 10, .fill = RoundedCard::surface(), .padding = {14, 14, 14, 14}},
                        Qt::Vertical, this);
    card->setObjectName(QStringLiteral("sharingProgressCard"));
    QBoxLayout *column = card->boxLayout();
    column->setSpacing(7);
    m_progressText = SettingsLabels::make(QString(), Style::callout, Tone::primary, card);
    m_progressBar = new QProgressBar(card);
    // A range of 0 to 1000 lets `refresh` map the presenter's fraction to whole steps: 0.4237
    // becomes 423.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    column->addWidget(m_progressText);
    column->addWidget(m_progressBar);
    m_progressCard = card;
    return card;
}

QWidget *SharingView::makeTab(const QString &page)
{
    // The tab goes into the same content widget as the inbox; with no factory, or a factory that
    // returns null, a placeholder label stands in.
    QWidget *tab = m_s.tabs ? m_s.tabs(page, *m_state, m_inbox->parentWidget()) : nullptr;
    if (!tab) {
        // Until the tab is wired in: its title and nothing more.
        auto *label = new QLabel(LocalizedTitle::title(page), m_inbox->parentWidget());
        label->setTextFormat(Qt::PlainText);
        label->setForegroundRole(QPalette::PlaceholderText);
        tab = label;
    }
    // Before the stretch that closes the column.
    m_content->insertWidget(m_content->indexOf(m_inbox) + 1, tab);
    return tab;
}

void SharingView::refresh()
{
    // Without a profile the plain title replaces the tab strip, and the friend code and refresh
    // buttons are hidden.
    const bool profile = m_presenter->hasProfile();
    m_title->setVisible(!profile);
    m_tabStrip->setVisible(profile);
    for (qsizetype i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setChecked(m_presenter->tabSelected(SharingPageState::tabs().at(i)));
    m_myCode->setVisible(profile);
    m_refresh->setVisible(profile);
    m_refresh->setEnabled(m_presenter->refreshEnabled());

    const std::optional<QString> error = m_presenter->errorText();
    m_bannerText->setText(error.value_or(QString()));
    m_banner->setVisible(error.has_value());

    m_progressCard->setVisible(m_presenter->showsProgressCard());
    m_progressText->setText(m_presenter->progressText());
    // The fraction is scaled and truncated to the bar's 0 to 1000 range.
    m_progressBar->setValue(int(m_presenter->progress() * 1000));

    using Content = SharingPagePresenter::Content;
    const Content content = m_presenter->content();
    // The welcome panel leaves once a profile exists ("Start now"): the focus it held goes to
    // the chosen tab of the page, not on along the window's chain to another section's tab.
    QWidget *focused = window()->focusWidget();
    if (content != Content::guest && focused && m_guestFrame->isAncestorOf(focused)) {
        for (QAbstractButton *tab : std::as_const(m_tabs))
            if (tab->isChecked())
                tab->setFocus(Qt::OtherFocusReason);
    }
    m_guestFrame->setVisible(content == Content::guest);
    // Send and friends tabs are built only the first time their content is shown, then kept and
    // toggled.
    if (content == Content::send && !m_send)
        m_send = makeTab(SharingPageState::sendPage);
    if (content == Content::friends && !m_friends)
        m_friends = makeTab(SharingPageState::friendsPage);
    m_inbox->setVisible(content == Content::inbox);
    if (m_send)
        m_send->setVisible(content == Content::send);
    if (m_friends)
        m_friends->setVisible(content == Content::friends);
}

void SharingView::followState()
{
    // Each dialog opens only when its flag is set and no dialog of that kind is open yet; the
    // `QPointer` fields go null when a dialog is deleted or its `finished` handler runs.
    if (m_state->confirmDelete() && !m_deleteDialog)
        openDeleteDialog();
    if (m_state->confirmFileDelete() && !m_fileDeleteDialog)
        openFileDeleteDialog();
    if (m_state->showMyCode() && !m_myCodeSheet)
        openMyCode();
    else if (!m_state->showMyCode() && m_myCodeSheet)
        m_myCodeSheet->done(QDialog::Accepted);
    if (m_state->showPublicLinks() && !m_publicLinks)
        openPublicLinks();
    if (m_state->showFilePicker() && !m_filePicker)
        openFilePicker();
    if (m_state->showQRImporter() && !m_pictureImporter)
        openPictureImporter();
}

void SharingView::openDeleteDialog()
{
    m_deleteDialog = confirmation(
        this, tr8("删除这次分享？"), tr8("云端暂存内容将被移除；已下载的文件会保留。"),
        tr8("删除分享"), m_presenter,
        [this](bool confirmed) {
            // `confirmation` reports the answer first; the dialog-closed call follows when the box
            // finishes, whichever button ended it.
            confirmed ? m_presenter->confirmDeleteMessage() : m_presenter->cancelDeleteMessage();
        },
        [this] {
            // The pointer is cleared first so that a `followState` run triggered by the presenter
            // sees no open dialog.
            m_deleteDialog = nullptr;
            m_presenter->deleteDialogClosed();
        });
}

void SharingView::openFileDeleteDialog()
{
    m_fileDeleteDialog = confirmation(
        this, tr8("删除本机文件？"), tr8("如果云端文件已过期，删除后将无法再次下载。"),
        tr8("删除本机副本"), m_presenter,
        [this](bool confirmed) {
            confirmed ? m_presenter->confirmRemoveDownload() : m_presenter->cancelRemoveDownload();
        },
        [this] {
            m_fileDeleteDialog = nullptr;
            m_presenter->fileDialogClosed();
        });
}

void SharingView::openMyCode()
{
    auto *sheet = new QDialog(this);
    sheet->setObjectName(QStringLiteral("myFriendCodeSheet"));
    sheet->setWindowTitle(tr8("我的好友码"));
    SharingModel *model = &m_model;
    auto *presenter =
        new MyFriendCodePresenter([model] { return model->profile(); }, m_s.pasteboard, sheet);
    connect(&m_model, &SharingModel::profileChanged, presenter,
            &MyFriendCodePresenter::profileChanged);
    auto *content = new MyFriendCodeSheet(*presenter, m_s.files.share, sheet);
    SheetFrame::install(*sheet, content, {}, m_s.preferences);
    // The sheet's content does not close the dialog itself: clearing the flag makes `followState`
    // call `done` on the sheet.
    connect(content, &MyFriendCodeSheet::done, m_state, [this] { m_state->setShowMyCode(false); });
    connect(sheet, &QDialog::finished, m_state, [this] {
        // Cleared before the flag is reset, so a re-entrant `followState` does not call `done`
        // again on a sheet that is already finishing.
        m_myCodeSheet = nullptr;
        m_state->setShowMyCode(false);
    });
    m_myCodeSheet = sheet;
    sheet->open();
}

void SharingView::openPublicLinks()
{
    QDialog *sheet = m_s.publicLinks ? m_s.publicLinks(this) : nullptr;
    // With no factory, or a factory that returns null, the flag is reset at once so the state does
    // not keep asking for a sheet that cannot open.
    if (!sheet) {
        m_state->setShowPublicLinks(false);
        return;
    }
    m_publicLinks = sheet;
    connect(sheet, &QDialog::finished, m_state, [this] {
        m_publicLinks = nullptr;
        m_state->setShowPublicLinks(false);
    });
    sheet->open();
}

void SharingView::openFilePicker()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // `ExistingFile` lets the user pick exactly one file that already exists; only a file that is
    // actually chosen reaches `filePicked`.
    dialog->setFileMode(QFileDialog::ExistingFile);
    m_filePicker = dialog;
    connect(dialog, &QFileDialog::fileSelected, m_presenter, &SharingPagePresenter::filePicked);
    connect(dialog, &QDialog::finished, m_state, [this] {
        m_filePicker = nullptr;
        m_state->setShowFilePicker(false);
    });
    dialog->open();
}

void SharingView::openPictureImporter()
{
    auto *dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The chooser lists only these image types; the chosen picture goes to the presenter's friend
    // code import.
    dialog->setMimeTypeFilters({QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                QStringLiteral("image/gif"), QStringLiteral("image/bmp"),
                                QStringLiteral("image/webp"), QStringLiteral("image/tiff")});
    m_pictureImporter = dialog;
    connect(dialog, &QFileDialog::fileSelected, m_presenter,
            &SharingPagePresenter::importFriendCode);
    connect(dialog, &QDialog::finished, m_state, [this] {
        m_pictureImporter = nullptr;
        m_state->setShowQRImporter(false);
    });
    dialog->open();
}

void SharingView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example a window being
    // restored, so only showing or hiding by the application counts as the page appearing or
    // disappearing.
    if (!event->spontaneous())
        m_presenter->appeared();
}

void SharingView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_presenter->disappeared();
}

void SharingView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change can mean a new colour scheme, so the symbols and label colours are rebuilt
    // with it.
    if (event->type() == QEvent::PaletteChange)
        applyScheme();
}

void SharingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColors::background(ViewEnvironment::colorScheme(this)));
}

void SharingView::applyScheme()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor ink = ThemeColors::ink(scheme);
    // The header symbols are pixmaps baked in one colour, so they have to be redrawn each time the
    // scheme changes.
    VaultUi::setSymbol(m_myCode, QStringLiteral("qrcode"), ink, 14);
    VaultUi::setSymbol(m_refresh, QStringLiteral("arrow.clockwise"), ink, 14);
    VaultUi::setSymbol(m_links, QStringLiteral("link"), ink, 14);
    VaultUi::setInk(m_title, ink);
    VaultUi::setInk(m_links, ink);
    m_bannerSymbol->setPixmap(VaultUi::symbolPixmap(QStringLiteral("exclamationmark.circle"),
                                                    ViewEnvironment::warning(scheme), 12));
    SettingsLabels::applyColours(this);
    update();
}

} // namespace wm

#include "moc_sharingview.cpp"
