/*
 * Builds the settings page as a centred column inside a scroll area, drawn over the background of
 * the current colour scheme. The page has a header, an account card and two titled cards. Each
 * control forwards the user's action straight to `SettingsPagePresenter`. The presenter's
 * `changed` signal drives `refresh`, which copies every displayed value back from the presenter,
 * so widgets keep no state of their own. Sheets are requested through the presenter and built by
 * `Parts::makeSheet`. Closing a sheet, or failing to build one, is reported back through
 * `sheetClosed`. Label colours are reapplied on every show and on every palette change.
 */
#include "settings/ui/settingsview.h"

#include "core/localizedtext.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/neutralswitch.h"
#include "ui/pagescroll.h"
#include "ui/roundedcard.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QButtonGroup>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;
using Sheet = SettingsPagePresenter::SettingsSheet;

// A named symbol in a fixed box, in the primary, secondary or tertiary label colour.
class Symbol : public QWidget {
public:
    // `box` is the widget's fixed square size and `size` is the drawn symbol's side within it, so
    // a larger box leaves transparent margin around the glyph.
    Symbol(QString name, int box, qreal size, Tone tone, QWidget *parent)
        : QWidget(parent), m_name(std::move(name)), m_size(size), m_tone(tone)
    {
        setFixedSize(box, box);
        // Clicks pass through to the row or button underneath, so a symbol inside a `PlainButton`
        // never swallows a press.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        // The tertiary tone has no colour of its own. It falls through to the primary label colour
        // and is only made fainter below.
        QColor colour = m_tone == Tone::secondary ? ViewEnvironment::secondaryLabel(scheme)
                                                  : ViewEnvironment::primaryLabel(scheme);
        if (m_tone == Tone::tertiary)
            colour.setAlphaF(0.3f);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol is centred in the box. For example, a 22 box holding a 16 symbol gives an
        // offset of (22 − 16) / 2 = 3 on both axes, since the widget is square.
        const qreal offset = (width() - m_size) / 2;
        SystemSymbol::draw(painter, QRectF(offset, offset, m_size, m_size), m_name, colour);
    }

private:
    QString m_name;
    qreal m_size;
    Tone m_tone;
};

// A rounded card: the surface at 0.4 and a faint border drawn inside its edge.
RoundedCard *settingsCard(qreal radius, float borderOpacity, QMargins padding, Qt::Orientation flow,
                          QWidget *parent)
{
    // The fill is always the surface at 0.4. Only the radius, border opacity, padding and flow
    // differ between the cards built here.
    return new RoundedCard({.radius = radius,
                            .fill = RoundedCard::surface(0.4f),
                            .border = RoundedCard::label(borderOpacity),
                            .borderWidth = 0.8,
                            .inset = 0.4,
                            .padding = padding},
                           flow, parent);
}

// A divider at opacity 0.35.
class Separator : public QWidget {
public:
    explicit Separator(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor line = ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this));
        // The two factors give an alpha of 0.0875, so the divider is a barely visible hairline of
        // the primary label colour.
        line.setAlphaF(0.35f * 0.25f);
        QPainter(this).fillRect(rect(), line);
    }
};

// A button drawn only through its content (the whole rectangle takes clicks).
class PlainButton : public QPushButton {
public:
    explicit PlainButton(QWidget *parent) : QPushButton(parent)
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }
    // The size comes from the content layout so the button is exactly as large as its row. Without
    // a layout it returns an invalid size and leaves sizing to Qt's defaults.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QSize();
    }

protected:
    // Nothing is painted, so neither the flat bezel nor any press highlight appears; only the
    // child widgets are visible.
    void paintEvent(QPaintEvent *) override {}
};

// Returns a layout with no owner yet: the caller must add it to another layout or set it on a
// widget. `titleLabel`, when given, receives the title label so that `refresh` can rewrite its
// text later.
QHBoxLayout *settingsRow(const QString &title, const QString &symbol, QWidget *parent,
                         QLabel **titleLabel = nullptr)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new Symbol(symbol, 22, 16, Tone::primary, parent), 0, Qt::AlignVCenter);
    QLabel *label = SettingsLabels::make(title, Style::body, Tone::primary, parent);
    // Row titles stay on one line. Word wrap would let a long title push the row taller instead of
    // eliding into the space before the trailing controls.
    label->setWordWrap(false);
    // The title lets clicks through, so a press on the text reaches the enclosing `PlainButton` of
    // a link row.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 0, Qt::AlignVCenter);
    if (titleLabel)
        *titleLabel = label;
    return row;
}

// Wraps a settings row in its own widget so it can be handed to `NeutralSwitch` as its label. The
// trailing stretch keeps the symbol and title at the left edge.
QWidget *rowLabel(const QString &title, const QString &symbol, QWidget *parent)
{
    auto *label = new QWidget(parent);
    QHBoxLayout *row = settingsRow(title, symbol, label);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    label->setLayout(row);
    return label;
}

PlainButton *linkRow(const QString &title, const QString &symbol, const QString &name,
                     QWidget *parent, QLabel **titleLabel = nullptr)
{
    auto *button = new PlainButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(title);
    QHBoxLayout *row = settingsRow(title, symbol, button, titleLabel);
    row->setContentsMargins(0, 12, 0, 12);
    row->addStretch(1);
    // The chevron uses the tertiary tone: the primary colour at alpha 0.3.
    row->addWidget(new Symbol(QStringLiteral("chevron.right"), 12, 10, Tone::tertiary, button));
    button->setLayout(row);
    return button;
}

NeutralSwitch *switchRow(const QString &title, const QString &symbol, const QString &name,
                            QWidget *parent)
{
    // The switch receives the title row as its label widget and is parented to the same card. The
    // 12-pixel top and bottom margins match the link rows, so switch rows and link rows have the
    // same height.
    auto *row = new NeutralSwitch(rowLabel(title, symbol, parent), parent);
    row->setObjectName(name);
    row->setContentsMargins(0, 12, 0, 12);
    return row;
}

QProgressBar *smallSpinner(QWidget *parent)
{
    auto *spinner = new QProgressBar(parent);
    // A range of 0 to 0 turns `QProgressBar` into an indeterminate busy indicator rather than a
    // percentage bar.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    return spinner;
}

} // namespace

SettingsView::SettingsView(SettingsPagePresenter &presenter, Parts parts, QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_parts(std::move(parts))
{
    setObjectName(QStringLiteral("settingsPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    // `PageScroll::install` runs before the frame and resize settings below are applied.
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the page do not fill their own background, so the colour painted by
    // `paintEvent` shows through the scroll area.
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget(scroll);
    page->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(page);
    m_column->setObjectName(QStringLiteral("settingsColumn"));
    // The maximum width caps the column. The stretch factor of 1 it gets below makes it fill any
    // narrower page.
    m_column->setMaximumWidth(maximumColumnWidth);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(makeHeader());
    column->addWidget(makeAccountCard());
    column->addWidget(section(tr8("外观与同步"), makeAppearanceCard()));
    column->addWidget(section(tr8("存储与支持"), makeStorageCard()));
    column->addStretch(1);
    // At most 720 wide, centred; narrower pages give the column their whole width.
    centre->addStretch(0);
    centre->addWidget(m_column, 1);
    centre->addStretch(0);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // Each `changed` re-reads every value through `refresh`. The explicit `refresh` at the end
    // fills the labels, which are all created empty, before the first show.
    connect(&m_presenter, &SettingsPagePresenter::changed, this, &SettingsView::refresh);
    connect(&m_presenter, &SettingsPagePresenter::sheetRequested, this,
            &SettingsView::presentSheet);
    ViewEnvironment::followTheme(this);
    refresh();
}

void SettingsView::addSheetLink(QBoxLayout *rows, QWidget *card, const char *title,
                                const char *symbol, const char *name, SettingsSheet sheet)
{
    // Every sheet link is preceded by its own divider, so a run of links is separated from the row
    // above and from each other.
    rows->addWidget(new Separator(card));
    PlainButton *link =
        linkRow(tr8(title), QString::fromLatin1(symbol), QString::fromLatin1(name), card);
    // `sheet` is captured by value, so each link keeps the case it was built with.
    connect(link, &QPushButton::clicked, this, [this, sheet] { m_presenter.openSheet(sheet); });
    rows->addWidget(link);
}

QWidget *SettingsView::makeHeader()
{
    auto *header = new QWidget(m_column);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    QLabel *title = SettingsLabels::make(tr8("设置"), Style::body, Tone::primary, header);
    // The page title is created in the body style and then passed to `SettingsLabels::follow` with
    // 18 and DemiBold.
    SettingsLabels::follow(title, 18, QFont::DemiBold);
    row->addWidget(title);
    row->addStretch(1);
    auto *help = new PlainButton(header);
    help->setObjectName(QStringLiteral("helpButton"));
    help->setToolTip(tr8("使用帮助"));
    help->setAccessibleName(tr8("使用帮助"));
    auto *helpLayout = new QHBoxLayout(help);
    helpLayout->setContentsMargins(0, 0, 0, 0);
    helpLayout->addWidget(
        new Symbol(QStringLiteral("questionmark.circle"), 20, 15, Tone::secondary, help));
    row->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this] { m_presenter.openSheet(Sheet::help); });
    return header;
}

QWidget *SettingsView::makeAccountCard()
{
    auto *button = new PlainButton(m_column);
    button->setObjectName(QStringLiteral("accountCard"));
    button->setToolTip(tr8("账户与安全"));
    // Read out by name; the description says whose account it is (see refresh).
    button->setAccessibleName(tr8("账户与安全"));
    // The whole card is one `PlainButton`. The `RoundedCard` below is drawn inside it and lets
    // clicks through, so a press anywhere on the card opens the account sheet.
    m_accountCard = button;
    RoundedCard *card = settingsCard(18, 0.1f, {16, 16, 16, 16}, Qt::Horizontal, button);
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *fill = new QVBoxLayout(button);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(card);
    QBoxLayout *row = card->boxLayout();
    row->setSpacing(16);
    // The logo needs `m_parts.preferences`; an empty pointer here is passed straight to
    // `BrandLogo`.
    auto *logo = new BrandLogo(m_parts.preferences, card);
    logo->setFixedSize(40, 40);
    row->addWidget(logo);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(5);
    lines->addWidget(
        SettingsLabels::make(QStringLiteral("Wrenmantle"), Style::caption, Tone::secondary, card));
    // The name and handle start empty and get their text in `refresh`. They do not wrap, so a long
    // name stays on one line.
    m_accountName = SettingsLabels::make(QString(), Style::body, Tone::primary, card);
    m_accountName->setObjectName(QStringLiteral("accountName"));
    m_accountName->setWordWrap(false);
    SettingsLabels::follow(m_accountName, 17, QFont::DemiBold);
    lines->addWidget(m_accountName);
    m_accountHandle = SettingsLabels::make(QString(), Style::callout, Tone::secondary, card);
    m_accountHandle->setObjectName(QStringLiteral("accountHandle"));
    m_accountHandle->setWordWrap(false);
    lines->addWidget(m_accountHandle);
    row->addLayout(lines);
    row->addStretch(1);
    // The extra spacing keeps at least 12 pixels between the account lines and the chevron even
    // when the stretch has collapsed.
    row->addSpacing(12);
    row->addWidget(new Symbol(QStringLiteral("chevron.right"), 14, 13, Tone::secondary, card));
    connect(button, &QPushButton::clicked, this, [this] { m_presenter.openSheet(Sheet::account); });
    return button;
}

QWidget *SettingsView::section(const QString &title, QWidget *card)
{
    auto *box = new QWidget(m_column);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel *caption =
        SettingsLabels::make(title, Style::caption, Tone::secondary, box, QFont::Medium);
    caption->setContentsMargins(4, 0, 4, 0);
    column->addWidget(caption);
    // The card was created under `m_column` and is moved into the section box here, so the box,
    // and not the column, owns it.
    card->setParent(box);
    column->addWidget(card);
    return box;
}

QWidget *SettingsView::makeAppearanceCard()
{
    RoundedCard *card = settingsCard(16, 0.08f, {16, 0, 16, 0}, Qt::Vertical, m_column);
    card->setObjectName(QStringLiteral("appearanceCard"));
    QBoxLayout *rows = card->boxLayout();
    rows->setSpacing(0);

    // 1. Appearance: three segments writing the preference at once.
    auto *theme = new QHBoxLayout;
    theme->setContentsMargins(0, 12, 0, 12);
    theme->setSpacing(18);
    theme->addLayout(settingsRow(tr8("主题"), QStringLiteral("circle.lefthalf.filled"), card));
    theme->addStretch(1);
    theme->addSpacing(12);
    auto *segments = new QWidget(card);
    // The maximum width keeps the three segments from growing across the whole card on wide pages.
    segments->setMaximumWidth(290);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_appearance = new QButtonGroup(this);
    // In an exclusive group, checking one segment unchecks the one before it. That segment's
    // `toggled(false)` is ignored by the handler below, so only the newly chosen value is written.
    m_appearance->setExclusive(true);
    // The order of this array sets the left-to-right order of the segments. The second element
    // becomes both the object-name suffix that `refresh` matches and the value sent to
    // `setAppearance`.
    const std::pair<const char *, QString> options[] = {{"跟随系统", QStringLiteral("system")},
                                                        {"浅色", QStringLiteral("light")},
                                                        {"深色", QStringLiteral("dark")}};
    for (const auto &[label, value] : options) {
        auto *segment = new QPushButton(tr8(label), segments);
        segment->setCheckable(true);
        segment->setObjectName(QStringLiteral("appearance-") + value);
        segmentRow->addWidget(segment);
        m_appearance->addButton(segment);
        // Chosen by a click, the keyboard or a screen reader's toggle alike; the page's own
        // refresh checks the segments with their signals blocked.
        connect(segment, &QPushButton::toggled, this, [this, value = value](bool chosen) {
            if (chosen)
                m_presenter.setAppearance(value);
        });
    }
    theme->addWidget(segments);
    rows->addLayout(theme);

    const auto addLink = [&](const char *title, const char *symbol, const char *name,
                             Sheet sheet) { addSheetLink(rows, card, title, symbol, name, sheet); };
    addLink("主题配色", "paintpalette", "paletteRow", Sheet::palette);
    addLink("快捷键", "keyboard", "shortcutsRow", Sheet::shortcuts);
    addLink("应用图标", "app.badge", "iconRow", Sheet::icon);
    // The divider closes the last sheet link before the login group starts.
    rows->addWidget(new Separator(card));

    // 9–11. Launch at login, its status line, the permissions sheet.
    m_login = switchRow(tr8("登录时启动"), QStringLiteral("power"), QStringLiteral("loginSwitch"),
                        card);
    // The switch only requests a change. Its shown state is set by `refresh` from
    // `launchAtLoginOn`, so a request the presenter turns down leaves the switch where it was.
    connect(m_login, &NeutralSwitch::toggleRequested, this,
            [this](bool on) { m_presenter.setLaunchAtLogin(on); });
    rows->addWidget(m_login);
    auto *status = new QHBoxLayout;
    status->setContentsMargins(0, 0, 0, 12);
    status->setSpacing(12);
    m_loginStatus = SettingsLabels::make(QString(), Style::caption, Tone::secondary, card);
    m_loginStatus->setObjectName(QStringLiteral("loginStatus"));
    status->addWidget(m_loginStatus, 1);
    status->addSpacing(8);
    m_loginSpinner = smallSpinner(card);
    status->addWidget(m_loginSpinner);
    // Both approval buttons are always built. `refresh` shows them together from
    // `showsApprovalButtons` and enables only the cancel button separately.
    m_openSystemSettings = new QPushButton(tr8("前往系统设置"), card);
    m_cancelApproval = new QPushButton(tr8("取消申请"), card);
    status->addWidget(m_openSystemSettings);
    status->addWidget(m_cancelApproval);
    connect(m_openSystemSettings, &QPushButton::clicked, this,
            [this] { m_presenter.openLoginSystemSettings(); });
    connect(m_cancelApproval, &QPushButton::clicked, this,
            [this] { m_presenter.cancelApproval(); });
    rows->addLayout(status);
    PlainButton *background = linkRow(tr8("权限与启动"), QStringLiteral("checkmark.shield"),
                                      QStringLiteral("backgroundRow"), card);
    connect(background, &QPushButton::clicked, this,
            [this] { m_presenter.openSheet(Sheet::background); });
    rows->addWidget(background);
    rows->addWidget(new Separator(card));

    // 13–14. Instant relay: never disabled.
    m_relay = switchRow(tr8("即时接力"), QStringLiteral("arrow.left.arrow.right"),
                        QStringLiteral("relaySwitch"), card);
    connect(m_relay, &NeutralSwitch::toggleRequested, this,
            [this](bool on) { m_presenter.setInstantRelay(on); });
    rows->addWidget(m_relay);
    auto *note = new QVBoxLayout;
    note->setContentsMargins(0, 0, 0, 12);
    note->setSpacing(5);
    m_relayStatus = SettingsLabels::make(QString(), Style::caption, Tone::secondary, card);
    m_relayStatus->setObjectName(QStringLiteral("relayStatus"));
    note->addWidget(m_relayStatus);
    note->addWidget(SettingsLabels::make(
        tr8("开启后，新的轻量复制会记录并发送到已配对设备。手机打开 Wrenmantle 接收后，在 App 内复制；大文件需主动发送。"),
        Style::caption, Tone::secondary, card));
    rows->addLayout(note);

    // 16–17. History sync: the switch, the sync line and the folder row of their own.
    if (m_parts.cloudRows) {
        rows->addWidget(new Separator(card));
        rows->addWidget(m_parts.cloudRows(card));
    }
    rows->addWidget(new Separator(card));

    // 19–21. The paired device.
    m_device = switchRow(tr8("已配对设备连接"), QStringLiteral("arrow.left.arrow.right"),
                         QStringLiteral("deviceSwitch"), card);
    connect(m_device, &NeutralSwitch::toggleRequested, this,
            [this](bool on) { m_presenter.setDeviceConnection(on); });
    rows->addWidget(m_device);
    rows->addWidget(new Separator(card));
    // The device link starts without a title. `refresh` sets its label text, through
    // `m_deviceLink` filled here, and also its accessible name from `deviceLinkTitle`.
    PlainButton *device = linkRow(QString(), QStringLiteral("laptopcomputer.and.iphone"),
                                  QStringLiteral("deviceLink"), card, &m_deviceLink);
    connect(device, &QPushButton::clicked, this, [this] { m_presenter.openDeviceLink(); });
    m_deviceLinkRow = device;
    rows->addWidget(device);
    return card;
}

QWidget *SettingsView::makeStorageCard()
{
    RoundedCard *card = settingsCard(16, 0.08f, {16, 0, 16, 0}, Qt::Vertical, m_column);
    card->setObjectName(QStringLiteral("storageCard"));
    QBoxLayout *rows = card->boxLayout();
    rows->setSpacing(0);

    // 1. The four figures.
    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(0, 14, 0, 14);
    figures->setSpacing(16);
    // Each figure is a caption above a value label. The value is returned so its text can be set
    // in `refresh`. The stretch factor of 1 on each stack splits the row's width equally among the
    // four figures.
    const auto figure = [&](const char *title, const QString &name) {
        auto *stack = new QVBoxLayout;
        stack->setSpacing(6);
        stack->addWidget(SettingsLabels::make(tr8(title), Style::caption, Tone::secondary, card));
        QLabel *value = SettingsLabels::make(QString(), Style::body, Tone::primary, card,
                                             QFont::Medium);
        value->setObjectName(name);
        value->setWordWrap(false);
        stack->addWidget(value);
        stack->addStretch(1);
        figures->addLayout(stack, 1);
        return value;
    };
    m_historyCount = figure("剪贴板历史", QStringLiteral("historyCount"));
    m_vaultBytes = figure("收藏文件", QStringLiteral("vaultBytes"));
    m_downloadedBytes = figure("已下载文件", QStringLiteral("downloadedBytes"));
    m_pendingBytes = figure("待发送文件", QStringLiteral("pendingBytes"));
    rows->addLayout(figures);
    rows->addWidget(new Separator(card));

    // 3. The cache settings, whole.
    if (m_parts.cacheView)
        rows->addWidget(m_parts.cacheView(card));

    // 4. The error line with "重试".
    m_errorRow = new QWidget(card);
    m_errorRow->setObjectName(QStringLiteral("storageErrorRow"));
    auto *error = new QHBoxLayout(m_errorRow);
    error->setContentsMargins(0, 0, 0, 12);
    error->setSpacing(12);
    m_errorText = SettingsLabels::make(QString(), Style::caption, Tone::secondary, m_errorRow);
    m_errorText->setObjectName(QStringLiteral("storageError"));
    // The error text is capped at two lines plus 2 pixels. For example, a line spacing of 15 gives
    // 32 pixels. The full message is still available through the tooltip set in `refresh`.
    m_errorText->setMaximumHeight(m_errorText->fontMetrics().lineSpacing() * 2 + 2);
    error->addWidget(m_errorText, 1);
    error->addSpacing(8);
    m_retry = new QPushButton(tr8("重试"), m_errorRow);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    // Retry asks the presenter to measure storage again. Whether the button is enabled comes from
    // `retryEnabled` in `refresh`.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_presenter.loadStorageUsage(); });
    error->addWidget(m_retry);
    rows->addWidget(m_errorRow);

    const auto addLink = [&](const char *title, const char *symbol, const char *name,
                             Sheet sheet) { addSheetLink(rows, card, title, symbol, name, sheet); };
    addLink("使用帮助", "questionmark.circle", "helpRow", Sheet::help);
    addLink("意见反馈", "bubble.left", "feedbackRow", Sheet::feedback);
    addLink("支持开发者", "heart", "supportRow", Sheet::support);
    rows->addWidget(new Separator(card));

    // 12. Version.
    auto *version = new QHBoxLayout;
    version->setContentsMargins(0, 12, 0, 12);
    version->addLayout(settingsRow(tr8("版本"), QStringLiteral("info.circle"), card));
    version->addStretch(1);
    QLabel *text =
        SettingsLabels::make(m_presenter.versionText(), Style::body, Tone::secondary, card);
    text->setObjectName(QStringLiteral("versionText"));
    text->setWordWrap(false);
    version->addWidget(text);
    rows->addLayout(version);
    return card;
}

void SettingsView::refresh()
{
    // Every displayed value is overwritten on each call, so the order of the presenter's changes
    // does not matter and a single `changed` is enough to resync the whole page.
    const SettingsPagePresenter &p = m_presenter;
    m_accountName->setText(p.accountName());
    m_accountHandle->setText(p.accountHandle());
    QStringList who;
    // Blank lines are dropped before joining. For example, a name "A" with an empty handle gives
    // the description "A", and a name "A" with a handle "B" gives "A · B".
    for (const QString &line : {p.accountName(), p.accountHandle()})
        if (!line.trimmed().isEmpty())
            who << line;
    m_accountCard->setAccessibleDescription(who.join(QStringLiteral(" · ")));
    for (QAbstractButton *segment : m_appearance->buttons()) {
        const bool chosen =
            segment->objectName() == QStringLiteral("appearance-") + p.appearance();
        // Blocking signals keeps `toggled` from firing. Without this, the change made here would
        // call `setAppearance` again from inside `refresh`.
        const QSignalBlocker quiet(segment);
        segment->setChecked(chosen);
        // Only the chosen segment keeps its bezel.
        static_cast<QPushButton *>(segment)->setFlat(!chosen);
    }

    m_login->setOn(p.launchAtLoginOn());
    m_login->setEnabled(p.launchAtLoginEnabled());
    m_loginStatus->setText(p.loginStatusLine());
    m_loginSpinner->setVisible(p.loginSpinner());
    m_openSystemSettings->setVisible(p.showsApprovalButtons());
    m_cancelApproval->setVisible(p.showsApprovalButtons());
    m_cancelApproval->setEnabled(p.cancelApprovalEnabled());

    m_relay->setOn(p.instantRelayOn());
    m_relayStatus->setText(p.recordingStatus());

    m_device->setOn(p.deviceSwitchOn());
    m_device->setEnabled(p.deviceSwitchEnabled());
    m_deviceLink->setText(p.deviceLinkTitle());
    m_deviceLinkRow->setAccessibleName(p.deviceLinkTitle());

    m_historyCount->setText(p.historyCountText());
    m_vaultBytes->setText(p.vaultBytesText());
    m_downloadedBytes->setText(p.downloadedBytesText());
    m_pendingBytes->setText(p.pendingUploadBytesText());
    // The row is shown only while the presenter reports an error. The text and tooltip fall back
    // to an empty string otherwise, so a stale message is never left behind in the hidden row.
    m_errorRow->setVisible(p.storageError().has_value());
    m_errorText->setText(p.storageError().value_or(QString()));
    m_errorText->setToolTip(p.storageError().value_or(QString()));
    m_retry->setEnabled(p.retryEnabled());
}

void SettingsView::presentSheet(SettingsSheet sheet)
{
    // An absent `makeSheet` and one returning null are handled the same way.
    QDialog *dialog = m_parts.makeSheet ? m_parts.makeSheet(sheet, window()) : nullptr;
    if (!dialog) {
        if (m_parts.notice)
            m_parts.notice(tr8("这一部分尚未完成。"));
        // Not shown: it ends at once, which measures storage again like any other close.
        QTimer::singleShot(0, &m_presenter, [presenter = &m_presenter] { presenter->sheetClosed(); });
        return;
    }
    m_sheet = dialog;
    // The dialog deletes itself when closed. `m_sheet` is a `QPointer`, so it would be nulled even
    // without the reset in the `finished` handler.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(SettingsPagePresenter::rawValue(sheet) + QStringLiteral("Sheet"));
    connect(dialog, &QDialog::finished, this, [this] {
        m_sheet = nullptr;
        m_presenter.sheetClosed();
    });
    // `open` shows the sheet window-modal and returns at once. The rest of the flow continues in
    // the `finished` handler above.
    dialog->open();
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Colours are reapplied on every show, because the scheme may have changed while the page was
    // hidden.
    SettingsLabels::applyColours(this);
    // `appeared` reaches the presenter only on the first show of this view. Later shows only
    // recolour.
    if (!m_appeared) {
        m_appeared = true;
        m_presenter.appeared();
    }
}

void SettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A palette change is how a switch of appearance arrives here. Recolouring keeps every label's
    // tone matched to the new scheme.
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

void SettingsView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), ThemeColors::background(ViewEnvironment::colorScheme(this)));
}

} // namespace wm

#include "moc_settingsview.cpp"
