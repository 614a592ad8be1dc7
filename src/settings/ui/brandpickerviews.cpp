/*
 * Builds two picker pages, one for the app icon style and one for the visual theme, plus the sheet
 * dialog that hosts either page. Each page is a centred, width-capped scroll column of
 * `CardButton`s laid out in a grid. A card asks its page's presenter whether it is selected
 * through the `selected` callback and draws its extra marks through `decorate`. Clicking a card
 * calls the presenter, and each page repaints every card when the presenter emits `changed`. Cards
 * are named by their style or theme raw value, which is how `card()` finds them again. Backgrounds
 * come from an automatic palette in the widget's current scheme.
 */
#include "settings/ui/brandpickerviews.h"

#include "core/localizedtext.h"
#include "settings/brandpalette.h"
#include "settings/brandthemepreferences.h"
#include "settings/pickers/brandappearancepresenter.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/pagescroll.h"
#include "ui/roundedlogo.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wm {

namespace {

ColorScheme schemeOf(const QWidget *w)
{
    return ViewEnvironment::colorScheme(w);
}

// Plain text format keeps titles from being read as rich text; secondary labels take the palette's
// placeholder colour role.
QLabel *textLabel(const QString &text, int size, QFont::Weight weight, bool secondary,
                  QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    SettingsLabels::follow(label, size, weight);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void roundedFrame(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill,
                  const QColor &line, qreal width)
{
    QPainterPath path;
    // Insets by half the pen width so the stroke stays inside `box`; with width 1.5 the path is
    // inset 0.75 on each side.
    path.addRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius,
                        radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(line, width));
    painter.drawPath(path);
}

// A whole-card button drawing its own background and border.
class CardButton : public QAbstractButton {
public:
    CardButton(qreal radius, QWidget *parent) : QAbstractButton(parent), m_radius(radius)
    {
        setCursor(Qt::PointingHandCursor);
        setCheckable(false);
    }
    std::function<bool()> selected;
    std::function<void(QPainter &, const QRectF &)> decorate;

    // The button's size comes entirely from the layout placed on it; without one it reports an
    // empty size.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QSize();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const BrandPalette palette(schemeOf(this), AppVisualTheme::automatic);
        // A card with no `selected` callback is drawn as unselected.
        const bool on = selected && selected();
        QColor surface = palette.surface();
        // Unselected cards fill with the surface colour at 65% opacity and a thin 0.75 tint
        // border; selected ones use the accent wash and a 1.5 accent border.
        surface.setAlphaF(0.65);
        roundedFrame(painter, rect(), m_radius, on ? palette.accentWash() : surface,
                     on ? palette.accent() : palette.accentTint(), on ? 1.5 : 0.75);
        // Drawn after the frame so decorations sit on top of the fill and border.
        if (decorate)
            decorate(painter, rect());
    }

private:
    qreal m_radius;
};

// One miniature of a theme in one scheme.
class PreviewSwatch : public QWidget {
public:
    PreviewSwatch(BrandPalette palette, QWidget *parent) : QWidget(parent), m_palette(palette)
    {
        // The height is fixed by the size policy, so swatches share only the row's width between
        // them.
        setMinimumSize(80, 90);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setPaletteTheme(AppVisualTheme theme)
    {
        m_palette.setTheme(theme);
        update();
    }
    QSize sizeHint() const override { return {96, 90}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const BrandPalette &c = m_palette;
        roundedFrame(p, rect(), 12, c.background(), c.accentTint(), 0.7);
        // At the 96 by 90 size hint the inner area starts at (12, 12); the middle bar spans y 28
        // to 59, the faint line sits at y 75, and the accent circle spans y 69 to 84.
        const QRectF inner = QRectF(rect()).adjusted(12, 12, -12, -12);
        // Top row: an accent dot and an ink line.
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent());
        p.drawEllipse(QRectF(inner.left(), inner.top() + 1, 6, 6));
        QColor ink = c.ink();
        ink.setAlphaF(0.75);
        p.setBrush(ink);
        p.drawRoundedRect(QRectF(inner.left() + 10, inner.top() + 2.5, 24, 3), 1.5, 1.5);
        // Middle bar on the surface with an accent wash at its leading edge.
        const QRectF bar(inner.left(), inner.top() + 16, inner.width(), 31);
        p.setBrush(c.surface());
        p.drawRoundedRect(bar, 6, 6);
        p.setBrush(c.accentWash());
        p.drawRoundedRect(QRectF(bar.left() + 5, bar.top() + 5, 22, bar.height() - 10), 3, 3);
        // Bottom row: a faint ink line and an accent circle.
        const qreal bottom = bar.bottom() + 10;
        QColor faint = c.ink();
        faint.setAlphaF(0.2);
        p.setBrush(faint);
        p.drawRoundedRect(QRectF(inner.left(), bottom + 6, 32, 3), 1.5, 1.5);
        p.setBrush(c.accent());
        p.drawEllipse(QRectF(inner.right() - 15, bottom, 15, 15));
    }

private:
    BrandPalette m_palette;
};

// A scrolling column at most `maximumWidth` wide, centred in `owner`; returns the column.
QWidget *centredScrollColumn(QWidget *owner, int maximumWidth)
{
    // Chain of ownership: owner, scroll area, holder, content; the caller lays out its page inside
    // the returned content widget.
    auto *outer = new QVBoxLayout(owner);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(owner);
    PageScroll::install(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *holder = new QWidget(scroll);
    holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    // The scroll area would otherwise squeeze the column to its viewport instead of scrolling.
    centre->setSizeConstraint(QLayout::SetMinimumSize);
    auto *content = new QWidget(holder);
    content->setAutoFillBackground(false);
    // The width cap with no stretch beside it leaves the column at most this wide, with the
    // holder's spare width split around it.
    content->setMaximumWidth(maximumWidth);
    centre->addWidget(content);
    scroll->setWidget(holder);
    return content;
}

} // namespace

BrandAppearanceView::BrandAppearanceView(BrandAppearancePresenter &presenter,
                                         std::shared_ptr<Preferences> preferences,
                                         QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    // 480 for the cards plus the 20-pixel margins on each side.
    QWidget *content = centredScrollColumn(this, 480 + 40);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(20);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new RoundedLogo(new BrandLogo(preferences), 44, 11, content));
    header->addWidget(
        textLabel(tr8("选择你喜欢的 Wrenmantle 图标"), 12, QFont::Normal, true, content), 1);
    column->addLayout(header);

    // One column when the application's text is at least one and a half times the desktop's.
    const qreal base = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
    m_columns = BrandAppearancePresenter::columns(
        base > 0 ? QApplication::font().pointSizeF() / base : 1.0);

    for (const BrandAppearancePresenter::Section &section : BrandAppearancePresenter::sections()) {
        auto *box = new QVBoxLayout;
        box->setSpacing(8);
        QLabel *title = textLabel(section.title, 12, QFont::DemiBold, false, content);
        title->setAccessibleDescription(QStringLiteral("heading"));
        box->addWidget(title);
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(12);
        // Reset for each section, so every section's grid starts at row 0; with two columns the
        // fourth card (index 3) goes to row 1, column 1.
        int index = 0;
        for (AppLogoStyle style : section.styles) {
            auto *card = new CardButton(18, content);
            card->setAccessibleName(BrandAppearancePresenter::accessibleName(style));
            // The raw value doubles as the lookup key for `card()`.
            card->setObjectName(style.rawValue());
            card->selected = [this, style] { return m_presenter.isSelected(style); };
            card->decorate = [this, style, card](QPainter &painter, const QRectF &box) {
                // Only the selected card gets the checkmark, 18 pixels square, 9 pixels in from
                // the top-right corner.
                if (!m_presenter.isSelected(style))
                    return;
                const BrandPalette palette(schemeOf(card), AppVisualTheme::automatic);
                SystemSymbol::draw(painter, QRectF(box.right() - 9 - 18, box.top() + 9, 18, 18),
                                   QStringLiteral("checkmark.circle.fill"), palette.accent());
            };
            auto *cardColumn = new QVBoxLayout(card);
            cardColumn->setContentsMargins(12, 12, 12, 12);
            cardColumn->setSpacing(8);
            // Fixed styles draw in their own scheme, the two following ones in the picker's.
            auto *rounded = new RoundedLogo(new BrandLogo(style), 52, 13, card);
            // The logo and the name let clicks pass through, so a press anywhere on the card
            // reaches the button.
            rounded->setAttribute(Qt::WA_TransparentForMouseEvents);
            cardColumn->addWidget(rounded, 0, Qt::AlignHCenter);
            QLabel *name =
                textLabel(BrandAppearancePresenter::cardTitle(style), 12, QFont::Medium, false, card);
            name->setAlignment(Qt::AlignHCenter);
            name->setMinimumHeight(32);
            name->setAttribute(Qt::WA_TransparentForMouseEvents);
            cardColumn->addWidget(name);
            card->setMinimumHeight(92);
            connect(card, &QAbstractButton::clicked, this,
                    [this, style] { m_presenter.apply(style, schemeOf(this)); });
            grid->addWidget(card, index / m_columns, index % m_columns);
            m_cards.append(card);
            ++index;
        }
        box->addLayout(grid);
        column->addLayout(box);
    }
    column->addWidget(textLabel(tr8("App 内标识与程序坞图标会一起更新。"), 11, QFont::Normal,
                                true, content));
    column->addStretch(1);

    // A presenter change can flip any card's selected state, so every card is repainted, not only
    // the clicked one.
    connect(&m_presenter, &BrandAppearancePresenter::changed, this, [this] {
        for (QWidget *c : std::as_const(m_cards))
            c->update();
        update();
    });
    ViewEnvironment::followTheme(this);
}

QWidget *BrandAppearanceView::card(AppLogoStyle style) const
{
    for (QWidget *c : m_cards)
        if (c->objectName() == style.rawValue())
            return c;
    return nullptr;
}

void BrandAppearanceView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BrandPalette(schemeOf(this), AppVisualTheme::automatic).background());
}

BrandThemeView::BrandThemeView(BrandThemePresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    // The width cap comes from the presenter so the column count in `layoutCards` uses the same
    // limit.
    QWidget *content = centredScrollColumn(this, BrandThemePresenter::maximumWidth);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->addWidget(textLabel(tr8("让空间有一点光"), 19, QFont::DemiBold, false, content));
    heading->addWidget(
        textLabel(tr8("每种主题都包含浅色与深色外观。"), 12, QFont::Normal, true, content));
    column->addLayout(heading);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(16);
    m_grid->setVerticalSpacing(16);
    column->addLayout(m_grid);
    column->addStretch(1);

    for (AppVisualTheme theme : BrandThemePresenter::cards()) {
        auto *card = new CardButton(22, content);
        card->setObjectName(theme.rawValue());
        card->setAccessibleName(theme.title());
        card->selected = [this, theme] { return m_presenter.isSelected(theme); };
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(16, 16, 16, 16);
        cardColumn->setSpacing(14);
        auto *previews = new QHBoxLayout;
        previews->setSpacing(8);
        // Each card shows the same theme in both schemes, whatever scheme the page itself is drawn
        // in.
        auto *light = new PreviewSwatch(BrandPalette(ColorScheme::light, m_presenter.previewTheme(theme)), card);
        auto *dark = new PreviewSwatch(BrandPalette(ColorScheme::dark, m_presenter.previewTheme(theme)), card);
        light->setObjectName(QStringLiteral("lightPreview"));
        dark->setObjectName(QStringLiteral("darkPreview"));
        for (PreviewSwatch *s : {light, dark}) {
            s->setAttribute(Qt::WA_TransparentForMouseEvents);
            previews->addWidget(s);
        }
        cardColumn->addLayout(previews);
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(8);
        QLabel *name = textLabel(theme.title(), 13, QFont::DemiBold, false, card);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        nameRow->addWidget(name, 1);
        // Leaves room at the row's end for the selection mark that `decorate` draws.
        nameRow->addSpacing(22);
        cardColumn->addLayout(nameRow);
        QLabel *description = textLabel(theme.subtitle(), 11, QFont::Normal, true, card);
        description->setAttribute(Qt::WA_TransparentForMouseEvents);
        cardColumn->addWidget(description);
        card->decorate = [this, theme, card, name](QPainter &painter, const QRectF &) {
            const BrandPalette palette(schemeOf(card), AppVisualTheme::automatic);
            const bool on = m_presenter.isSelected(theme);
            // The name is a child of the card, so its geometry is already in the card's
            // coordinates; the mark is centred on the name's vertical midpoint, 16 pixels in from
            // the card's right edge.
            const QRect at = name->geometry();
            SystemSymbol::draw(painter,
                               QRectF(card->width() - 16 - 18, at.center().y() - 9, 18, 18),
                               on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                               on ? palette.accent() : palette.accentTint());
        };
        connect(card, &QAbstractButton::clicked, this, [this, theme] { m_presenter.choose(theme); });
        // The automatic card's miniatures follow the icon family.
        connect(&m_presenter, &BrandThemePresenter::changed, card, [this, theme, light, dark] {
            light->setPaletteTheme(m_presenter.previewTheme(theme));
            dark->setPaletteTheme(m_presenter.previewTheme(theme));
        });
        m_cards.append(card);
    }
    connect(&m_presenter, &BrandThemePresenter::changed, this, [this] {
        for (QWidget *c : std::as_const(m_cards))
            c->update();
        update();
    });
    ViewEnvironment::followTheme(this);
    // Places the cards in the grid for the first time; until then they are in no layout.
    layoutCards();
}

QWidget *BrandThemeView::card(AppVisualTheme theme) const
{
    for (QWidget *c : m_cards)
        if (c->objectName() == theme.rawValue())
            return c;
    return nullptr;
}

void BrandThemeView::layoutCards()
{
    // As many columns of at least the minimum width as the padded column holds.
    const int available = qMin(width(), BrandThemePresenter::maximumWidth) - 48;
    const int columns =
        qMax(1, (available + 16) / (BrandThemePresenter::minimumColumnWidth + 16));
    // Unchanged counts skip the re-layout, since resizes are frequent and the placement would be
    // identical.
    if (columns == m_columns)
        return;
    m_columns = columns;
    // Every card leaves the grid before any is re-added, so none keeps a stale cell.
    for (QWidget *c : std::as_const(m_cards))
        m_grid->removeWidget(c);
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
}

void BrandThemeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The column count is re-checked after the base class has applied the new size, so `width()`
    // is the new width.
    layoutCards();
}

void BrandThemeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), BrandPalette(schemeOf(this), AppVisualTheme::automatic).background());
}

PickerSheet::PickerSheet(const char *titleKey, QWidget *content, QSize size, QWidget *parent)
    : QDialog(parent)
{
    // Window modality blocks only the parent window chain, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(size);
    setWindowTitle(tr8(titleKey));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    // The same translated title is shown both as the window title and as the header label.
    header->addWidget(textLabel(tr8(titleKey), 13, QFont::DemiBold, false, this));
    header->addStretch(1);
    auto *back = new QPushButton(tr8("返回设置"), this);
    back->setObjectName(QStringLiteral("backToSettings"));
    // With auto-default off, the back button does not become the dialog's default button, so
    // Return does not close the sheet.
    back->setAutoDefault(false);
    connect(back, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(back);
    column->addLayout(header);
    // The sheet takes ownership of the page, which gets all the height left below the header.
    content->setParent(this);
    column->addWidget(content, 1);
}

void PickerSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted in the sheet's own scheme so the area around the header matches the pages below it.
    painter.fillRect(rect(), BrandPalette(schemeOf(this), AppVisualTheme::automatic).background());
}

} // namespace wm

#include "moc_brandpickerviews.cpp"
