#include "cache/cachebytecount.h"

#include "core/localizedtext.h"

#include <cmath>
#include <iterator>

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

double rounded(double value, int decimals)
{
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor) / factor;
}

} // namespace

QString formatCacheByteCount(qint64 bytes)
{
    const QLocale locale = L10n::appLocale();
    if (bytes == 1)
        return tr8("1 字节");
    if (bytes < 1024)
        return WMLocalizedText(QStringLiteral("{{0}} 字节"), {locale.toString(bytes)}).resolved();

    struct Unit {
        double size;
        const char *name;
        int decimals;
    };
    static constexpr Unit units[] = {{1024.0, "KB", 0},
                                     {1048576.0, "MB", 1},
                                     {1073741824.0, "GB", 2},
                                     {1099511627776.0, "TB", 2}};
    const double value = static_cast<double>(bytes);
    std::size_t chosen = 0;
    for (std::size_t i = 1; i < std::size(units); ++i) {
        if (value >= units[i].size)
            chosen = i;
    }
    double shown = rounded(value / units[chosen].size, units[chosen].decimals);
    // A value that rounds up to 1,024 of a unit is shown as 1 of the next one.
    if (shown >= 1024.0 && chosen + 1 < std::size(units)) {
        ++chosen;
        shown = rounded(value / units[chosen].size, units[chosen].decimals);
    }
    return trimmedNumber(locale, shown, units[chosen].decimals) + QLatin1Char(' ') +
           QLatin1String(units[chosen].name);
}

} // namespace wm
