#include "core/bytecountformat.h"

#include "core/localizedtext.h"

#include <cmath>

namespace wm {

namespace {

QString trimmedNumber(const QLocale &locale, double value, int decimals)
{
    QString text = locale.toString(value, 'f', decimals);
    if (decimals > 0) {
        const QString point = locale.decimalPoint();
        const QString zero = locale.zeroDigit();
        while (text.endsWith(zero))
            text.chop(zero.size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

} // namespace

QString formatFileByteCount(qint64 bytes)
{
    const QLocale locale = L10n::appLocale();
    if (bytes == 1)
        return tr8("1 字节");
    if (bytes < 1000)
        return WMLocalizedText(QStringLiteral("{{0}} 字节"), {locale.toString(bytes)}).resolved();

    struct Unit {
        double size;
        const char *name;
        int decimals;
    };
    static constexpr Unit units[] = {
        {1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}, {1e15, "PB", 2}};
    const double value = static_cast<double>(bytes);
    const Unit *chosen = &units[0];
    for (const Unit &unit : units) {
        // A value that would round up to 1,000 of a unit is shown in the next one.
        const double scale = std::pow(10.0, unit.decimals);
        if (std::round(value / unit.size * scale) / scale >= 1.0)
            chosen = &unit;
    }
    const double scaled = value / chosen->size;
    const double factor = std::pow(10.0, chosen->decimals);
    const double rounded = std::round(scaled * factor) / factor;
    if (rounded >= 1000.0 && chosen != &units[std::size(units) - 1])
        return trimmedNumber(locale, rounded / 1000.0, (chosen + 1)->decimals) + QLatin1Char(' ') +
               QLatin1String((chosen + 1)->name);
    return trimmedNumber(locale, rounded, chosen->decimals) + QLatin1Char(' ') +
           QLatin1String(chosen->name);
}

} // namespace wm
