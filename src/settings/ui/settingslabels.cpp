/*
 * Makes plain-text labels whose size follows a style and tags each one with its tone as a dynamic
 * property. applyColours later walks a widget's labels and turns that tag into a text colour for
 * the current scheme. Untagged labels are left alone.
 */
#include "settings/ui/settingslabels.h"

#include "settings/ui/viewenvironment.h"

#include <QLabel>

namespace wm::SettingsLabels {

namespace {

const char *const kTone = "wmSettingsTone";

int pixelSize(Style style)
{
    switch (style) {
    case Style::headline:
        return 13;
    case Style::body:
        return 13;
    case Style::callout:
        return 12;
    case Style::caption:
        return 10;
    }
    // Reached only for a value outside the enum; it falls back to the body size.
    return 13;
}

} // namespace

QFont font(Style style, QFont::Weight weight)
{
    QFont result;
    result.setPixelSize(pixelSize(style));
    // A headline asked for at Normal weight gets DemiBold; any other requested weight is used as
    // given.
    result.setWeight(style == Style::headline && weight == QFont::Normal ? QFont::DemiBold
                                                                         : weight);
    return result;
}

QLabel *make(const QString &text, Style style, Tone tone, QWidget *parent, QFont::Weight weight)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(font(style, weight));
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
        // Labels that make or setTone never tagged keep their own palette.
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
