/*
 * Builds brand image resource paths, preferring a "-dark" SVG variant under the dark scheme.
 */
#include "settings/brandimages.h"

#include <QFile>

namespace wm::BrandImages {

QString path(const QString &name, ColorScheme scheme)
{
    if (scheme == ColorScheme::dark) {
        const QString dark = QStringLiteral(":/images/") + name + QStringLiteral("-dark.svg");
        // If the dark variant is missing from the resources, the plain image is used. For example,
        // "BrandClassic" under dark gives ":/images/BrandClassic.svg" when no
        // "BrandClassic-dark.svg" exists.
        if (QFile::exists(dark))
            return dark;
    }
    return QStringLiteral(":/images/") + name + QStringLiteral(".svg");
}

} // namespace wm::BrandImages
