#pragma once

namespace wm {

// The light or dark look a view is drawn in.
enum class ColorScheme { light, dark };

} // namespace wm
