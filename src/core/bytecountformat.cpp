/*
 * Turns a byte count into a short locale-formatted size: a plain byte count below the first unit,
 * otherwise the largest unit reached, rounded to that unit's decimals and moved up one unit when
 * rounding reaches it, with trailing fractional zeros removed.
 */
#include "core/bytecountformat.h"

#include "core/localizedtext.h"

#include <cmath>

namespace wm {

namespace {

// Trimming happens only when decimals is positive, so a whole count such as 1000 keeps its zeros;
// with one decimal, 1.0 becomes 1 and 1.5 stays.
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

double rounded(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

} // namespace

QString formatByteCount(qint64 bytes, std::span<const ByteCountUnit> units)
{
    const QLocale locale = L10n::appLocale();
    if (bytes == 1)
        return tr8("1 字节");
    const double value = static_cast<double>(bytes);
    if (units.empty() || value < units.front().size)
        return LocalizedText(QStringLiteral("{{0}} 字节"), {locale.toString(bytes)}).resolved();

    std::size_t chosen = 0;
    for (std::size_t i = 1; i < units.size(); ++i) {
        if (value >= units[i].size)
            chosen = i;
    }
    double shown = rounded(value / units[chosen].size, units[chosen].decimals);
    // Example: 999,999 bytes picks KB and rounds to 1000, which equals 1e6 / 1e3, so MB is used
    // instead and 0.999999 rounds to 1.0, shown as 1 MB.
    if (chosen + 1 < units.size() && shown >= units[chosen + 1].size / units[chosen].size) {
        ++chosen;
        shown = rounded(value / units[chosen].size, units[chosen].decimals);
    }
    return trimmedNumber(locale, shown, units[chosen].decimals) + QLatin1Char(' ') +
           QLatin1String(units[chosen].name);
}

QString formatFileByteCount(qint64 bytes)
{
    static constexpr ByteCountUnit units[] = {
        {1e3, "KB", 0}, {1e6, "MB", 1}, {1e9, "GB", 2}, {1e12, "TB", 2}, {1e15, "PB", 2}};
    return formatByteCount(bytes, units);
}

} // namespace wm
