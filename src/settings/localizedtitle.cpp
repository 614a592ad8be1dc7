/*
 * Translates only a fixed list of section titles, matched as whole, exact text.
 */
#include "settings/localizedtitle.h"

#include "core/localizedtext.h"

namespace wm::LocalizedTitle {

QString title(const QString &text)
{
    static const char *const kTitles[] = {"剪贴板", "收藏", "分享", "设备", "设置",
                                          "全部",   "文字", "图片", "链接", "文件",
                                          "收件箱", "发送", "好友"};
    for (const char *fixed : kTitles) {
        // The comparison is exact, so "设置 " with a trailing space is not matched and comes back as
        // it was.
        if (text == QString::fromUtf8(fixed))
            return LocalizedText(fixed).resolved();
    }
    return text;
}

} // namespace wm::LocalizedTitle
