/*
 * Draws the panel shown to a guest and forwards its one action, a click on the start button, to
 * GuestWelcomePresenter::start. The presenter's `changed` signal drives refresh, which copies the
 * enabled state, the progress flag and the failure text across. The start button is its own
 * QAbstractButton: it paints a rounded fill and, while progress is on, an arc turned by a timer.
 * The panel's width is fixed, and its size hints derive the height from that width, so wrapped
 * lines are measured the way they are drawn.
 */
#include "sharing/ui/guestwelcomeview.h"

#include "core/localizedtext.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "ui/brandlogo.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// "直接开始": white text on black in the light scheme, black on white in the dark one, a lighter
// grey while disabled; a turning arc before the text while the host submits.
class StartButton : public QAbstractButton {
public:
    explicit StartButton(QWidget *parent) : QAbstractButton(parent)
    {
        setText(tr8("直接开始"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        SettingsLabels::follow(this, SettingsLabels::Style::body, QFont::Medium);
        // Every 80 ms the arc moves on by 30 degrees, so a full turn takes 12 ticks, or 960 ms.
        m_turn.setInterval(80);
        connect(&m_turn, &QTimer::timeout, this, [this] {
            // The modulo keeps the angle within 0 to 330.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

    // The early return keeps repeated calls with the same value from restarting the timer.
    // updateGeometry is needed because the size hint grows by 23 while progress is on.
    void setProgress(bool on)
    {
        if (on == m_progress)
            return;
        m_progress = on;
        on ? m_turn.start() : m_turn.stop();
        updateGeometry();
        update();
    }
    bool progress() const { return m_progress; }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // An example: with text 56 wide, the hint is max(140, 16+56+16) = 140 without progress and
        // max(140, 16+79+16) = 140 with it. With text 120 wide and progress on, it is 16+143+16 =
        // 175. The height is always 32.
        const int content = metrics.horizontalAdvance(text()) + (m_progress ? 14 + 9 : 0);
        return {std::max(140, 16 + content + 16), 32};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const bool dark = ViewEnvironment::colorScheme(this) == ColorScheme::dark;
        // The grey level of the fill. It is 0 (black) in light and 1 (white) in dark while
        // enabled, and 0.3 and 0.72 while disabled. The ink is the opposite of the enabled fill.
        const qreal white = isEnabled() ? (dark ? 1.0 : 0.0) : (dark ? 0.72 : 0.3);
        const QColor ink = dark ? QColor(Qt::black) : QColor(Qt::white);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, QColor::fromRgbF(float(white), float(white), float(white)));

        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(text());
        const int content = textWidth + (m_progress ? 14 + 9 : 0);
        // Centres the text together with the arc block, which takes 14 for the 12-wide arc plus a
        // 9 gap before the text.
        qreal x = (width() - content) / 2.0;
        if (m_progress) {
            painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
            // Qt measures angles in sixteenths of a degree. Starting at -m_angle makes the arc
            // step clockwise as the angle grows, and the span of 270 degrees leaves a quarter-turn
            // gap.
            painter.drawArc(QRectF(x + 1, (height() - 12) / 2.0, 12, 12), -m_angle * 16, 270 * 16);
            x += 14 + 9;
        }
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text());
    }

private:
    bool m_progress = false;
    int m_angle = 0;
    QTimer m_turn;
};

// Returns the same label so the centring can be applied inside the make call.
QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

} // namespace

GuestWelcomeView::GuestWelcomeView(GuestWelcomePresenter &presenter,
                                         std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QWidget(parent), m_presenter(presenter), m_start(new StartButton(this))
{
    // Its widest: the wrapped lines break at this width wherever the panel sits.
    setFixedWidth(maximumPanelWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 24);
    column->setSpacing(18);

    auto *logo = new BrandLogo(std::move(preferences), this);
    logo->setFixedSize(44, 44);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, 44, 44), 11, 11);
    // The mask clips the 44 × 44 logo to an 11-radius rounded square, using the polygon
    // approximation of the path.
    logo->setMask(QRegion(corners.toFillPolygon().toPolygon()));
    logo->setAccessibleName(QString());
    column->addWidget(logo, 0, Qt::AlignHCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(8);
    QLabel *title =
        centred(SettingsLabels::make(tr8("欢迎使用 Wrenmantle"), Style::body, Tone::primary, this));
    SettingsLabels::follow(title, 20, QFont::DemiBold);
    titles->addWidget(title);
    QLabel *subtitle = centred(SettingsLabels::make(tr8("在自己的设备与好友之间，轻松分享内容。"),
                                                    Style::body, Tone::secondary, this));
    titles->addWidget(subtitle);
    column->addLayout(titles);

    m_start->setObjectName(QStringLiteral("startButton"));
    column->addWidget(m_start, 0, Qt::AlignHCenter);

    QLabel *note = centred(SettingsLabels::make(tr8("可随时添加登录方式，或修改昵称与用户名。"),
                                                Style::body, Tone::secondary, this));
    SettingsLabels::follow(note, 11);
    column->addWidget(note);

    // The failure label starts empty, and refresh hides it until the presenter has a failure text.
    m_failure = SettingsLabels::make(QString(), Style::callout, Tone::secondary, this);
    m_failure->setObjectName(QStringLiteral("welcomeFailure"));
    column->addWidget(m_failure);

    connect(m_start, &QAbstractButton::clicked, &m_presenter, &GuestWelcomePresenter::start);
    connect(&m_presenter, &GuestWelcomePresenter::changed, this, &GuestWelcomeView::refresh);
    refresh();
}

QSize GuestWelcomeView::sizeHint() const
{
    // The panel is always this wide: its height is what the wrapped lines need at that width
    // (a layout's own hint measures them unwrapped and comes out too short).
    const int height = layout()->totalHeightForWidth(maximumPanelWidth);
    // totalHeightForWidth gives a negative value when the layout has no height-for-width. In that
    // case the widget's own hint height is used instead.
    return {maximumPanelWidth, height >= 0 ? height : QWidget::sizeHint().height()};
}

QSize GuestWelcomeView::minimumSizeHint() const
{
    // Making the minimum equal to the hint keeps host layouts from squeezing the panel below the
    // height its wrapped lines need.
    return sizeHint();
}

void GuestWelcomeView::refresh()
{
    // A disabled button hands its focus on along the window's chain, to whatever comes next
    // (another section's tab): while the start runs the panel itself holds it, and gives it back
    // if the start fails.
    const bool enabled = m_presenter.startEnabled();
    if (!enabled && m_start->hasFocus())
        setFocus(Qt::OtherFocusReason);
    m_start->setEnabled(enabled);
    if (enabled && hasFocus())
        m_start->setFocus(Qt::OtherFocusReason);
    // m_start is only ever the StartButton made in the constructor, which is what this cast relies
    // on.
    static_cast<StartButton *>(m_start)->setProgress(m_presenter.showsProgress());
    const std::optional<QString> failure = m_presenter.failureText();
    m_failure->setText(failure.value_or(QString()));
    // The label is visible exactly when the presenter returns a value, even if that value is an
    // empty string.
    m_failure->setVisible(failure.has_value());
}

void GuestWelcomeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

} // namespace wm

#include "moc_guestwelcomeview.cpp"
