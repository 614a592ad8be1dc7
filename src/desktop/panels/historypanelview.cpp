/*
 * Builds the floating history panel and keeps its widgets in step with the presenter. The panel is
 * a column: a header with logo, title, search field and open and close buttons; a row of category
 * chips with the match count; a stacked area showing either the empty state or the scrolled card
 * strip; and an action row for the chosen clip beside the status line. The view keeps no history
 * state: each control calls the presenter, and each changed() runs refresh(), which copies the
 * search, category, count, selection and status back into the widgets. Icons and the copy button's
 * colours come from applyScheme(), run at construction and on each palette change, while
 * scrollRequested() eases the strip towards the chosen card.
 */
#include "desktop/panels/historypanelview.h"

#include "core/localizedtext.h"
#include "desktop/panels/historycardstrip.h"
#include "desktop/panels/historypanelpresenter.h"
#include "preview/clipkeyboardscope.h"
#include "settings/localizedtitle.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/clipimagecache.h"
#include "ui/historyfonts.h"
#include "ui/historysymbol.h"
#include "ui/pagescroll.h"
#include "ui/roundedcard.h"
#include "ui/tabaccessibility.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace wm {

namespace {

QString colorStyle(const QColor &color)
{
    // HexArgb keeps the colour's alpha in the style sheet.
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QPixmap symbolPixmap(const QString &name, const QColor &color, int side)
{
    // Renders the named symbol as a square pixmap of side pixels.
    return HistorySymbol::icon(name, color, side).pixmap(side, side);
}

// Watches the search field's focus for the presenter.
class FocusWatch : public QObject {
public:
    FocusWatch(QLineEdit *field, HistoryPanelPresenter &presenter)
        : QObject(field), m_presenter(presenter)
    {
        field->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            m_presenter.setSearchFocused(true);
        else if (event->type() == QEvent::FocusOut)
            m_presenter.setSearchFocused(false);
        // Returns false so the focus events still reach the field itself.
        return false;
    }

private:
    HistoryPanelPresenter &m_presenter;
};

} // namespace

HistoryPanelView::HistoryPanelView(HistoryPanelPresenter &presenter, ClipImageCache &images,
                                   std::shared_ptr<Preferences> preferences, QWidget *parent)
    : WorkspaceGlass(24, parent), m_presenter(presenter)
{
    setObjectName(QStringLiteral("historyPanel"));
    images.releaseWhenHidden(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 17, 0, 17);
    column->setSpacing(12);
    column->addWidget(buildHeader(std::move(preferences)));
    column->addWidget(buildChips());

    m_content = new QStackedWidget(this);
    // The fixed height keeps the panel the same size whether the empty state or the cards show.
    m_content->setFixedHeight(180);
    // Page 0 is the empty state and page 1 the scroll area; refresh() picks pages by these
    // indexes, so the order of addWidget matters.
    m_content->addWidget(buildEmptyState());
    m_scroll = new QScrollArea(m_content);
    PageScroll::install(m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Both bars stay hidden; the horizontal value is still moved by scrollTo().
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Made without a parent; setWidget() makes the scroll area its owner.
    m_strip = new HistoryCardStrip(presenter, images);
    m_scroll->setWidget(m_strip);
    m_strip->setAutoFillBackground(false); // the scroll area turned it on: the glass shows

    m_content->addWidget(m_scroll);
    column->addWidget(m_content);
    column->addWidget(buildActions());

    // The keys of the whole panel, from the first moment on.
    m_keyboard = new ClipKeyboardScope(
        this, true, [this](ClipKeyboardCommand command) { return m_presenter.handle(command); });

    connect(&presenter, &HistoryPanelPresenter::changed, this, &HistoryPanelView::refresh);
    // The selection's scroll request is handled apart from changed(), since setSelectedID() emits
    // it first.
    connect(&presenter, &HistoryPanelPresenter::scrollRequested, this,
            &HistoryPanelView::scrollTo);
    ViewEnvironment::followTheme(this);
    // Colours and icons are set once here and then again only on a palette change; refresh() fills
    // in the state.
    applyScheme();
    refresh();
}

QWidget *HistoryPanelView::buildHeader(std::shared_ptr<Preferences> preferences)
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(12);
    auto *logo = new BrandLogo(std::move(preferences), header);
    logo->setFixedSize(23, 23);
    row->addWidget(logo);
    row->addSpacing(-5); // the title group is 7 apart
    auto *title = new QLabel(tr8("剪贴板历史"), header);
    title->setFont(sizedFont(this, 13, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch();
    row->addSpacing(10);

    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    // Painted, not styled: under a style sheet the field's text would keep the application's
    // palette whatever the scheme.
    auto *field = new RoundedCard(
        {.radius = 10, .fill = RoundedCard::label(0.045f), .padding = {10, 0, 10, 0}},
        Qt::Horizontal, header);
    field->setObjectName(QStringLiteral("searchBox"));
    field->setFixedSize(220, 30);
    QBoxLayout *fieldRow = field->boxLayout();
    fieldRow->setSpacing(7);
    m_searchGlass = new QLabel(field);
    fieldRow->addWidget(m_searchGlass);
    m_search = new QLineEdit(field);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(tr8("搜索记录"));
    m_search->setAccessibleName(tr8("搜索记录"));
    m_search->setFont(sizedFont(this, 12));
    // textEdited fires only on user edits, not on setText(), so refresh() writing the presenter's
    // text back does not loop into setSearch().
    connect(m_search, &QLineEdit::textEdited, &m_presenter, &HistoryPanelPresenter::setSearch);
    new FocusWatch(m_search, m_presenter);
    fieldRow->addWidget(m_search, 1);
    m_clear = HistorySymbol::button(QStringLiteral("xmark.circle.fill"), secondary, 12, 16,
                                    tr8("清除搜索"), field);
    // clear() does not emit textEdited, so the presenter is told directly.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_search->clear();
        m_presenter.setSearch(QString());
    });
    fieldRow->addWidget(m_clear);
    // Each symbol button is recorded with its name, size and whether it takes the secondary
    // colour, so applyScheme() can redraw its icon.
    m_symbols.append({m_clear, QStringLiteral("xmark.circle.fill"), 12, true});
    row->addWidget(field);

    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    auto *open = HistorySymbol::button(QStringLiteral("arrow.up.forward.app"), primary, 15, 26,
                                       tr8("打开 Wrenmantle"), header);
    open->setObjectName(QStringLiteral("openApp"));
    connect(open, &QAbstractButton::clicked, &m_presenter, &HistoryPanelPresenter::openApp);
    row->addWidget(open);
    m_symbols.append({open, QStringLiteral("arrow.up.forward.app"), 15, false});
    auto *close = HistorySymbol::button(QStringLiteral("xmark"), primary, 13, 26, tr8("关闭"),
                                        header);
    close->setObjectName(QStringLiteral("close"));
    connect(close, &QAbstractButton::clicked, &m_presenter, &HistoryPanelPresenter::close);
    row->addWidget(close);
    m_symbols.append({close, QStringLiteral("xmark"), 13, false});
    return header;
}

QWidget *HistoryPanelView::buildChips()
{
    auto *chips = new QWidget(this);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(4);
    for (const QString &category : HistoryPanelPresenter::categories()) {
        auto *chip = new QPushButton(LocalizedTitle::title(category), chips);
        chip->setFlat(true);
        // The untranslated key, which refresh() compares with the presenter's category.
        chip->setProperty("category", category);
        chip->setFont(sizedFont(this, 11, QFont::Medium));
        chip->setCursor(Qt::PointingHandCursor);
        // Checked while chosen, which assistive tools read as the selected tab.
        chip->setCheckable(true);
        // Checking one chip unchecks its siblings; refresh() also sets the checked state from the
        // presenter, so both agree after every change.
        chip->setAutoExclusive(true);
        TabAccessibility::markAsTab(chip);
        connect(chip, &QPushButton::clicked, this,
                [this, category] { m_presenter.setCategory(category); });
        m_chips.append(chip);
        row->addWidget(chip);
    }
    row->addStretch();
    m_count = new QLabel(chips);
    m_count->setObjectName(QStringLiteral("count"));
    m_count->setFont(sizedFont(this, 11));
    row->addWidget(m_count);
    return chips;
}

QWidget *HistoryPanelView::buildEmptyState()
{
    auto *empty = new QWidget(this);
    auto *column = new QVBoxLayout(empty);
    column->setSpacing(10);
    column->addStretch();
    m_emptySymbol = new QLabel(empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setFont(sizedFont(this, 13, QFont::Medium));
    m_emptyHint = new QLabel(empty);
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setFont(sizedFont(this, 10));
    column->addWidget(m_emptySymbol);
    column->addWidget(m_emptyTitle);
    column->addWidget(m_emptyHint);
    column->addStretch();
    return empty;
}

QWidget *HistoryPanelView::buildActions()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    auto *actions = new QWidget(this);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(10);

    m_clipActions = new QWidget(actions);
    auto *clipRow = new QHBoxLayout(m_clipActions);
    clipRow->setContentsMargins(0, 0, 0, 0);
    clipRow->setSpacing(10);
    auto *copy = new QPushButton(tr8("复制") + QStringLiteral("   ↩"), m_clipActions);
    m_copy = copy;
    copy->setObjectName(QStringLiteral("copy"));
    copy->setDefault(false);
    copy->setAutoDefault(false);
    connect(copy, &QPushButton::clicked, this, [this] {
        // Acts on the clip selected at the moment of the click, or the first match when none is
        // selected.
        if (const std::optional<ReceivedClip> clip = m_presenter.selectedClip())
            m_presenter.copyAndClose(*clip);
    });
    clipRow->addWidget(copy);
    // Makes a click handler that calls the given presenter member on the clip chosen at click
    // time, not at build time.
    const auto onSelected = [this](void (HistoryPanelPresenter::*act)(const ReceivedClip &)) {
        return [this, act] {
            if (const std::optional<ReceivedClip> clip = m_presenter.selectedClip())
                (m_presenter.*act)(*clip);
        };
    };
    auto *preview = HistorySymbol::button(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                          primary, 14, 26, tr8("放大预览 · 空格"), m_clipActions);
    connect(preview, &QAbstractButton::clicked, this, onSelected(&HistoryPanelPresenter::preview));
    clipRow->addWidget(preview);
    m_symbols.append({preview, QStringLiteral("arrow.up.left.and.arrow.down.right"), 14, false});
    auto *edit = HistorySymbol::button(QStringLiteral("square.and.pencil"), primary, 14, 26,
                                       tr8("编辑副本…"), m_clipActions);
    connect(edit, &QAbstractButton::clicked, this, onSelected(&HistoryPanelPresenter::editCopy));
    clipRow->addWidget(edit);
    m_symbols.append({edit, QStringLiteral("square.and.pencil"), 14, false});
    auto *share = HistorySymbol::button(QStringLiteral("square.and.arrow.up"), primary, 14, 26,
                                        tr8("分享"), m_clipActions);
    // The share button itself is the anchor, so the menu opens under it.
    connect(share, &QAbstractButton::clicked, this, [this, share] {
        if (const std::optional<ReceivedClip> clip = m_presenter.selectedClip())
            m_presenter.share(*clip, share);
    });
    clipRow->addWidget(share);
    m_symbols.append({share, QStringLiteral("square.and.arrow.up"), 14, false});
    // Left out of m_symbols: refresh() redraws its icon each time, filled or not by the saved
    // state.
    m_favourite = HistorySymbol::button(QStringLiteral("bookmark"), primary, 14, 26,
                                        tr8In("action", "收藏"), m_clipActions);
    m_favourite->setObjectName(QStringLiteral("favourite"));
    connect(m_favourite, &QAbstractButton::clicked, this,
            onSelected(&HistoryPanelPresenter::toggleSaved));
    clipRow->addWidget(m_favourite);
    row->addWidget(m_clipActions);
    row->addStretch();
    row->addSpacing(10);
    m_status = new QLabel(actions);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setWordWrap(true);
    m_status->setMaximumWidth(420);
    row->addWidget(m_status);
    return actions;
}

void HistoryPanelView::changeEvent(QEvent *event)
{
    WorkspaceGlass::changeEvent(event);
    // The window's appearance changed (its root sets the scheme and the palette together).
    if (event->type() == QEvent::PaletteChange) {
        applyScheme();
        refresh();
    }
}

void HistoryPanelView::applyScheme()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    for (const SchemeSymbol &symbol : std::as_const(m_symbols))
        symbol.button->setIcon(
            HistorySymbol::icon(symbol.name, symbol.secondary ? secondary : primary, symbol.side));
    m_searchGlass->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), secondary, 12));
    // The field lies on the search box's wash, its placeholder in the secondary colour.
    QPalette field = palette();
    field.setColor(QPalette::Base, Qt::transparent);
    field.setColor(QPalette::PlaceholderText, secondary);
    m_search->setPalette(field);
    // The prominent button: the accent filled, its label in the colour that reads on it.
    const QColor onAccent =
        scheme == ColorScheme::dark ? ThemeColors::background(scheme) : QColor(Qt::white);
    m_copy->setIcon(HistorySymbol::icon(QStringLiteral("square.on.square"), onAccent, 14));
    m_copy->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none;"
                                         " border-radius: 6px; padding: 4px 9px; }")
                              .arg(ThemeColors::accent(scheme).name(), onAccent.name()));
}

void HistoryPanelView::refresh()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);

    // Writes only when different, so while typing, where the two already match, the field keeps
    // its cursor and undo history.
    if (m_search->text() != m_presenter.search())
        m_search->setText(m_presenter.search());
    m_clear->setVisible(!m_presenter.search().isEmpty());
    // After a chip or card click the presenter no longer marks the search as focused, so the field
    // gives up its focus and the keys reach the cards.
    if (!m_presenter.searchFocused() && m_search->hasFocus())
        m_search->clearFocus();

    for (QPushButton *chip : std::as_const(m_chips)) {
        const bool chosen = chip->property("category").toString() == m_presenter.category();
        chip->setChecked(chosen);
        chip->setStyleSheet(
            QStringLiteral("QPushButton { padding: 5px 12px; border-radius: 12px; border: none;"
                           " color: %1; background: %2; }")
                .arg((chosen ? ThemeColors::accent(scheme) : secondary).name(QColor::HexArgb),
                     chosen ? ThemeColors::accentWash(scheme).name(QColor::HexArgb)
                            : QStringLiteral("transparent")));
    }
    m_count->setText(m_presenter.countText());
    m_count->setStyleSheet(colorStyle(secondary));

    // The strip is refreshed first so clips() is current before the empty check.
    m_strip->refresh();
    const bool empty = m_strip->clips().isEmpty();
    m_content->setCurrentIndex(empty ? 0 : 1);
    if (empty) {
        const HistoryPanelPresenter::EmptyState state = m_presenter.emptyState();
        m_emptySymbol->setPixmap(symbolPixmap(state.symbol, secondary, 26));
        m_emptyTitle->setText(state.title);
        m_emptyHint->setText(state.hint);
        m_emptyHint->setVisible(!state.hint.isEmpty());
        m_emptyHint->setStyleSheet(colorStyle(secondary));
    }

    const std::optional<ReceivedClip> selected = m_presenter.selectedClip();
    // The clip actions hide when no clip passes the filter, since each acts on the selected clip.
    m_clipActions->setVisible(selected.has_value());
    if (selected) {
        m_favourite->setIcon(HistorySymbol::icon(
            m_presenter.isSaved(*selected) ? QStringLiteral("bookmark.fill")
                                           : QStringLiteral("bookmark"),
            primary, 14));
    }
    // An error shows larger, in the warning colour and wrapped; the key hint stays on one line in
    // the secondary colour.
    const bool error = m_presenter.statusIsError();
    m_status->setText(m_presenter.statusText());
    m_status->setFont(sizedFont(this, error ? 11 : 10));
    m_status->setStyleSheet(colorStyle(error ? ViewEnvironment::warning(scheme) : secondary));
    m_status->setWordWrap(error);
}

void HistoryPanelView::scrollTo(const QUuid &id)
{
    // scrollRequested() comes before changed(), so the strip refreshes here to find the newly
    // chosen clip's card.
    m_strip->refresh();
    for (int i = 0; i < m_strip->clips().size(); ++i) {
        if (m_strip->clips()[i].id != id)
            continue;
        const QRect card = m_strip->cardRect(i);
        QScrollBar *bar = m_scroll->horizontalScrollBar();
        // Centres the card in the viewport within the bar's range: a card centred at x 700 in a
        // 600-wide viewport gives 700 - 300 = 400, then clamped to the bar's minimum and maximum.
        const int target = std::clamp(card.center().x() - m_scroll->viewport()->width() / 2,
                                      bar->minimum(), bar->maximum());
        // Made once on the first scroll and reused; stopping it first lets a new target replace a
        // running animation.
        if (!m_scrollAnimation)
            m_scrollAnimation = new QPropertyAnimation(bar, "value", this);
        m_scrollAnimation->stop();
        // A hidden panel or a card already in place jumps straight to the target without
        // animation.
        if (!isVisible() || target == bar->value()) {
            bar->setValue(target);
            return;
        }
        // A short ease-out towards the selected card.
        m_scrollAnimation->setDuration(120);
        m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);
        m_scrollAnimation->setStartValue(bar->value());
        m_scrollAnimation->setEndValue(target);
        m_scrollAnimation->start();
        return;
    }
}

} // namespace wm

#include "moc_historypanelview.cpp"
