/*
 * Shows one incoming public link and lets the user download it, save or share the result, or
 * reveal it in the file manager; all decisions sit in a PublicLinkReceivePresenter that the view
 * creates as its child. The constructor builds every widget for every state once. refresh, run
 * after each presenter changed signal, only toggles visibility and copies values from the
 * presenter. Buttons forward clicks straight to presenter methods, and reject consults canClose,
 * so the toolbar button and Escape follow one rule.
 */
#include "links/ui/publiclinkreceiveview.h"

#include "core/localizedtext.h"
#include "links/screens/publiclinkreceivepresenter.h"
#include "links/ui/linkuiparts.h"
#include "ui/brandlogo.h"
#include "ui/roundedlogo.h"
#include "ui/settingslabels.h"
#include "ui/sheetframe.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wm {

namespace {

QLabel *centredText(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    QLabel *label = LinkUi::plainLabel(text, font, secondary, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

PublicLinkReceiveView::PublicLinkReceiveView(PublicLinkModel &model,
                                             PublicLinkCapability capability, Services services,
                                             QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("publicLinkReceiveSheet"));
    setWindowTitle(tr8("收到一份分享"));
    // The presenter is parented to the sheet and is deleted with it.
    m_presenter = new PublicLinkReceivePresenter(model, std::move(capability), *services.reveal,
                                                 services.share, this);
    QVBoxLayout *frame = SheetFrame::install(*this, nullptr, {}, services.preferences);
    // An empty title leaves only the close button, at the trailing edge of the toolbar.
    const LinkUi::SheetChrome chrome = LinkUi::sheetChrome(*this, frame, QString());
    m_done = chrome.done;
    QScrollArea *scroll = chrome.scroll;
    auto *page = new QWidget(scroll);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(page);
    column->setMaximumWidth(560);
    column->setMinimumHeight(340);
    centre->addWidget(column);
    auto *items = new QVBoxLayout(column);
    items->setContentsMargins(28, 28, 28, 28);
    items->setSpacing(22);
    items->setAlignment(Qt::AlignTop);

    items->addWidget(new RoundedLogo(new BrandLogo(services.preferences), 72, 18, column), 0,
                     Qt::AlignHCenter);
    const QFont titleFont = SettingsLabels::font(17, QFont::Bold);
    items->addWidget(centredText(tr8("收到一份分享"), titleFont, false, column));
    items->addWidget(centredText(tr8("无需登录或添加好友。下载时请保持 App 打开。"),
                                 LinkUi::subheadlineFont(), true, column));

    // Working: the status above a determinate bar.
    m_working = new QWidget(column);
    auto *working = new QVBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(6);
    m_status = new QLabel(m_working);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(m_working);
    // The bar counts in thousandths so fractional progress moves smoothly; refresh scales the
    // presenter's fraction into this range.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    working->addWidget(m_status);
    working->addWidget(m_progress);
    items->addWidget(m_working);

    // Done: the name, the share button and the reveal button, each an item of the column.
    m_fileName = LinkUi::clampedLabel(QString(), 3, column);
    m_fileName->setAlignment(Qt::AlignHCenter);
    items->addWidget(m_fileName);
    m_share = new QPushButton(tr8("保存或分享文件"), column);
    m_share->setAutoDefault(false);
    connect(m_share, &QPushButton::clicked, this, [this] { m_presenter->share(m_share); });
    items->addWidget(m_share, 0, Qt::AlignHCenter);
    m_reveal = new QPushButton(tr8("在 Finder 中显示"), column);
    m_reveal->setAutoDefault(false);
    m_reveal->setFlat(true);
    connect(m_reveal, &QPushButton::clicked, this, [this] { m_presenter->reveal(); });
    items->addWidget(m_reveal, 0, Qt::AlignHCenter);

    // Ready: the large bordered button.
    m_download = new QPushButton(tr8("下载文件"), column);
    m_download->setAutoDefault(false);
    m_download->setMinimumSize(160, 36);
    connect(m_download, &QPushButton::clicked, this, [this] { m_presenter->download(); });
    items->addWidget(m_download, 0, Qt::AlignHCenter);

    m_error = centredText(QString(), LinkUi::subheadlineFont(), true, column);
    items->addWidget(m_error);

    scroll->setWidget(page);

    // The sheet cannot be resized.
    setFixedSize(sheetSize);
    connect(m_presenter, &PublicLinkReceivePresenter::changed, this,
            &PublicLinkReceiveView::refresh);
    // applyTint changes the palette and so triggers changeEvent before m_built is set. That early
    // event skips refresh, and the explicit call below fills the widgets once they all exist.
    LinkUi::applyTint(this);
    m_built = true;
    refresh();
}

const PublicLinkCapability &PublicLinkReceiveView::capability() const
{
    // PublicLinksView compares this capability's id with the link being received to decide whether
    // this sheet must be replaced.
    return m_presenter->capability();
}

void PublicLinkReceiveView::refresh()
{
    using State = PublicLinkReceivePresenter::State;
    const State state = m_presenter->state();
    m_working->setVisible(state == State::Working);
    m_status->setText(m_presenter->status());
    // The fraction is clamped to 0..1 before scaling, so 0.4567 shows as 456 of 1000 and any value
    // outside the range pins the bar to an end.
    m_progress->setValue(int(std::clamp(m_presenter->progress(), 0.0, 1.0) * 1000));
    const bool done = state == State::Done;
    m_fileName->setVisible(done);
    m_share->setVisible(done);
    m_reveal->setVisible(done);
    // The share icon is rebuilt on each refresh in the Done state so it picks up the current
    // colour scheme.
    if (done) {
        LinkUi::setClampedText(m_fileName, m_presenter->fileName());
        m_share->setIcon(LinkUi::symbolIcon(QStringLiteral("square.and.arrow.up"), this));
    }
    m_download->setVisible(state == State::Ready);
    const std::optional<QString> error = m_presenter->error();
    m_error->setVisible(error.has_value());
    // Without an error the label is also emptied, not just hidden.
    m_error->setText(error.value_or(QString()));
    // The same canClose check guards reject, so the disabled button and Escape agree.
    m_done->setEnabled(m_presenter->canClose());
}

void PublicLinkReceiveView::reject()
{
    if (m_presenter->canClose())
        QDialog::reject();
}

void PublicLinkReceiveView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    LinkUi::keepTint(this, event);
    // m_built keeps palette events raised during construction from reaching widgets not yet
    // created.
    if (event->type() == QEvent::PaletteChange && m_built)
        refresh(); // the share symbol follows the appearance
}

} // namespace wm

#include "moc_publiclinkreceiveview.cpp"
