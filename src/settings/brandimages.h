#pragma once

#include "settings/colorscheme.h"

#include <QString>

namespace wm::BrandImages {

// The resource path of a named brand image ("BrandMark", "DockClassicDark", …) as drawn under
// `scheme`: the image's dark variant ("<name>-dark.svg") when it has one and the scheme is
// dark, else "<name>.svg".
QString path(const QString &name, ColorScheme scheme = ColorScheme::light);

// The application icon installed with the desktop entry.
inline QString applicationIconPath()
{
    return QStringLiteral(":/images/wrenmantle.svg");
}

} // namespace wm::BrandImages
