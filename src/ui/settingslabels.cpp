/*
 * Turns text styles into fonts scaled from the desktop's font and marks widgets with properties
 * for size, weight and tone. One application-wide filter resizes every size-marked widget when the
 * application font changes. applyColours colours each tone-marked label under a root, so make or
 * setTone must run before it.
 */
#include "ui/settingslabels.h"

#include "ui/viewenvironment.h"

#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>

namespace wm::SettingsLabels {

namespace {

const char *const kTone = "wmSettingsTone";
const char *const kSize = "wmSettingsTextSize";
const char *const kWeight = "wmSettingsTextWeight";

// The desktop's font size in points (a font the platform gave in pixels is read back in points).
qreal bodyPoints()
{
    const QFont base = QGuiApplication::font();
    const qreal points = base.pointSizeF();
    // A font given in pixels reports a point size of -1; QFontInfo gives the points it resolves
    // to.
    return points > 0 ? points : QFontInfo(base).pointSizeF();
}

// Sizes the widgets given to `follow` again when the application font changes. The application
// itself is told (a widget under a style sheet is not), so this watches the application.
class FontFollower : public QObject
{
public:
    using QObject::QObject;

    static void start()
    {
        // Only one follower exists per application; a new one is made only if the earlier one is
        // gone, and none is made before a QApplication exists.
        static QPointer<FontFollower> follower;
        if (!follower && qApp) {
            follower = new FontFollower(qApp);
            qApp->installEventFilter(follower);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == qApp && event->type() == QEvent::ApplicationFontChange) {
            for (QWidget *widget : QApplication::allWidgets()) {
                const QVariant size = widget->property(kSize);
                // Only widgets that carry the size mark from follow are touched; their weight was
                // stored beside it as an int.
                if (size.isValid())
                    widget->setFont(font(size.toReal(), static_cast<QFont::Weight>(
                                                            widget->property(kWeight).toInt())));
            }
        }
        // Returns false, so the font change still reaches the application.
        return false;
    }
};

// Headlines are semibold unless another weight is asked for.
QFont::Weight styleWeight(Style style, QFont::Weight weight)
{
    return style == Style::headline && weight == QFont::Normal ? QFont::DemiBold : weight;
}

} // namespace

qreal size(Style style)
{
    switch (style) {
    case Style::headline:
    case Style::body:
        return kBodySize;
    case Style::callout:
        return 12;
    case Style::caption:
        return 10;
    }
    return kBodySize;
}

QFont font(qreal size, QFont::Weight weight)
{
    QFont result = QGuiApplication::font();
    // For example, a caption of 10 gives 10/13 ≈ 0.77, which is raised to 0.85, so on a 10-point
    // desktop it is 8.5 points.
    result.setPointSizeF(bodyPoints() * std::max(size / kBodySize, kSmallestShare));
    result.setWeight(weight);
    return result;
}

QFont font(Style style, QFont::Weight weight)
{
    return font(size(style), styleWeight(style, weight));
}

qreal lineHeight(const QFont &font, const QString &text)
{
    // Without a text, a sample that mixes Latin and CJK characters makes the layout use the
    // fallback fonts.
    QTextLayout layout(text.isEmpty() ? QStringLiteral("Ag \u4E2D\u6587\u3042") : text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal height = 0;
    if (line.isValid()) {
        // A very wide line keeps all the text on one line, so the height is that of a single line.
        line.setLineWidth(1e6);
        height = line.height();
    }
    layout.endLayout();
    return std::max(height, QFontMetricsF(font).height());
}

void follow(QWidget *widget, qreal size, QFont::Weight weight)
{
    widget->setProperty(kSize, size);
    widget->setProperty(kWeight, static_cast<int>(weight));
    widget->setFont(font(size, weight));
    FontFollower::start();
}

void follow(QWidget *widget, Style style, QFont::Weight weight)
{
    follow(widget, size(style), styleWeight(style, weight));
}

QLabel *make(const QString &text, Style style, Tone tone, QWidget *parent, QFont::Weight weight)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    follow(label, style, weight);
    setTone(label, tone);
    return label;
}

void setTone(QLabel *label, Tone tone)
{
    label->setProperty(kTone, static_cast<int>(tone));
}

void applyColours(QWidget *root)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(root);
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QVariant tone = label->property(kTone);
        if (!tone.isValid())
            continue;
        QColor colour = ViewEnvironment::primaryLabel(scheme);
        if (tone.toInt() == static_cast<int>(Tone::secondary))
            colour = ViewEnvironment::secondaryLabel(scheme);
        else if (tone.toInt() == static_cast<int>(Tone::tertiary))
            colour.setAlphaF(scheme == ColorScheme::dark ? 0.25f : 0.26f);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    }
}

} // namespace wm::SettingsLabels
