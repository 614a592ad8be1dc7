#pragma once

#include <QString>

namespace wm::LocalizedTitle {

// The translation of one of the fixed section and category titles ("剪贴板", "收藏", …, "好友")
// that screens keep as Chinese data; any other text comes back unchanged, untranslated.
QString title(const QString &text);

} // namespace wm::LocalizedTitle
