#include "app/mainwindowtoolbar.h"

#include "app/mainwindowpresenter.h"
#include "settings/localizedtitle.h"
#include "ui/brandlogo.h"
#include "ui/systemsymbol.h"
#include "ui/tabaccessibility.h"
#include "ui/viewenvironment.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace wm {

namespace {

constexpr int tabHeight = 28;
constexpr int tabMargin = 9;
constexpr int tabSpacing = 5;
constexpr int symbolSide = 16;
constexpr qreal plateRadius = 7;

QPainterPath roundedPlate(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

SectionTab::SectionTab(const QString &section, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent), m_section(section), m_symbol(symbol)
{
    setCheckable(true);
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    // A click moves the focus to the clicked tab; the ring shows only for keyboard focus.
    setFocusPolicy(Qt::StrongFocus);
    setText(LocalizedTitle::title(section));
    setToolTip(text());
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    TabAccessibility::markAsTab(this);
}

QFont SectionTab::titleFont() const
{
    QFont font = this->font();
    font.setPointSizeF(12);
    font.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize SectionTab::sizeHint() const
{
    // Wide enough for the semibold title, so selecting a tab does not move its neighbours.
    QFont bold = font();
    bold.setPointSizeF(12);
    bold.setWeight(QFont::DemiBold);
    // Rounded up: a title drawn in a box narrower than its fractional width is cut.
    const int titleWidth = int(std::ceil(QFontMetricsF(bold).horizontalAdvance(text())));
    return {tabMargin + symbolSide + tabSpacing + titleWidth + tabMargin, tabHeight};
}

QRectF SectionTab::titleBox() const
{
    const qreal left = tabMargin + symbolSide + tabSpacing;
    return {left, 0, width() - left - tabMargin, qreal(height())};
}

QString SectionTab::shownTitle() const
{
    // Narrower than its title only when the window is: cut with an ellipsis, never mid-letter.
    return QFontMetricsF(titleFont()).elidedText(text(), Qt::ElideRight, titleBox().width());
}

void SectionTab::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = event->reason() == Qt::TabFocusReason ||
                      event->reason() == Qt::BacktabFocusReason ||
                      event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SectionTab::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter select the focused tab, as Space does.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier)) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SectionTab::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const QColor foreground = isChecked() ? primary : ViewEnvironment::secondaryLabel(scheme);
    if (isChecked()) {
        QColor plate = primary;
        plate.setAlphaF(0.075);
        painter.fillPath(roundedPlate(QRectF(rect()), plateRadius), plate);
    }
    if (hasFocus() && m_keyboardFocus) {
        QColor ring = primary;
        ring.setAlphaF(0.35);
        painter.setPen(QPen(ring, 1));
        painter.drawPath(roundedPlate(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), plateRadius));
    }
    const QRectF symbolBox(tabMargin, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
    SystemSymbol::draw(painter, symbolBox.adjusted(1.5, 1.5, -1.5, -1.5), m_symbol, foreground);
    painter.setFont(titleFont());
    painter.setPen(foreground);
    painter.drawText(titleBox(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shownTitle());
}

MainWindowToolbar::MainWindowToolbar(std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mainWindowToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(0);

    // The brand: the logo on a 20-point tile with rounded corners, then the name.
    auto *brand = new QWidget(this);
    brand->setObjectName(QStringLiteral("brand"));
    auto *brandRow = new QHBoxLayout(brand);
    brandRow->setContentsMargins(0, 0, 0, 0);
    brandRow->setSpacing(6);
    auto *logo = new BrandLogo(std::move(preferences), brand);
    logo->setFixedSize(20, 20);
    logo->setMask(QRegion(roundedPlate(QRectF(0, 0, 20, 20), 5).toFillPolygon().toPolygon()));
    auto *name = new QLabel(QStringLiteral("Wrenmantle"), brand);
    QFont nameFont = name->font();
    nameFont.setPointSizeF(12);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    brandRow->addWidget(logo);
    brandRow->addWidget(name);

    // The tab strip, centred in the whole width whatever the brand takes.
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("sectionTabs"));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(2, 2, 2, 2);
    stripRow->setSpacing(2);
    for (const QString &section : MainWindowPresenter::sections()) {
        auto *tab = new SectionTab(section, MainWindowPresenter::tabSymbol(section), strip);
        connect(tab, &QAbstractButton::clicked, this, [this, tab] {
            // The check state follows the receiver's section, not the click.
            tab->setChecked(!tab->isChecked());
            Q_EMIT sectionClicked(tab->section());
        });
        stripRow->addWidget(tab);
        m_tabs.append(tab);
    }

    // A balancing space as wide as the brand on the trailing side keeps the strip centred while
    // there is room; in a narrow window it gives its width up first, so the tabs keep theirs.
    const int brandWidth = brand->sizeHint().width();
    brand->setFixedWidth(brandWidth);
    row->addWidget(brand, 0, Qt::AlignVCenter);
    row->addSpacing(tabSpacing);
    row->addStretch(1);
    row->addWidget(strip, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addSpacerItem(
        new QSpacerItem(brandWidth, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
}

SectionTab *MainWindowToolbar::tab(const QString &section) const
{
    for (SectionTab *tab : m_tabs) {
        if (tab->section() == section)
            return tab;
    }
    return nullptr;
}

void MainWindowToolbar::setCurrentSection(const QString &section)
{
    for (SectionTab *tab : m_tabs) {
        const bool selected = tab->section() == section;
        if (tab->isChecked() != selected) {
            tab->setChecked(selected);
            tab->updateGeometry();
        }
    }
}

} // namespace wm

#include "moc_mainwindowtoolbar.cpp"
