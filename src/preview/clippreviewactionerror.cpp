/*
 * Maps each error case to a fixed sentence and keeps its localized UTF-8 bytes for the error's
 * lifetime, so the pointer what() returns stays valid.
 */
#include "preview/clippreviewactionerror.h"

#include "core/localizedtext.h"

namespace wm {

ClipPreviewActionError::ClipPreviewActionError(Case which)
    : m_case(which), m_utf8(tr8(sentence(which)).toUtf8())
{}

const char *ClipPreviewActionError::sentence(Case which)
{
    switch (which) {
    case Case::unavailable:
        return "文件暂时无法打开，请重新预览。";
    case Case::exportLimit:
        return "临时打开副本的空间已满，请先导出到自己的文件夹再打开。";
    case Case::unsupportedImage:
        return "此文件暂不支持标注，请使用其他 App 打开。";
    }
    // Reached only for a value outside the enum, which gets the unavailable sentence.
    return "文件暂时无法打开，请重新预览。";
}

} // namespace wm
