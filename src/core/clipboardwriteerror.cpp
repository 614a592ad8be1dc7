/*
 * Maps each ClipboardWriteError case to a fixed sentence resolved through tr8. The constructor
 * stores that text once as UTF-8, so what() returns a pointer that lives as long as the error.
 */
#include "core/clipboardwriteerror.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

const char *sentence(ClipboardWriteError::Case which)
{
    switch (which) {
    case ClipboardWriteError::Case::UnsafeFilename:
        return "文件名不受支持，请重命名后重新分享。";
    case ClipboardWriteError::Case::InvalidText:
        return "文字内容无法读取。";
    case ClipboardWriteError::Case::InvalidLink:
        return "链接格式不正确。";
    case ClipboardWriteError::Case::EmptyPayload:
        return "没有可粘贴的内容。";
    case ClipboardWriteError::Case::PasteboardUnavailable:
        return "暂时无法写入 Mac 剪贴板，请重试。";
    }
    // Reached only for a Case value outside the enumerators, which gets the clipboard sentence.
    return "暂时无法写入 Mac 剪贴板，请重试。";
}

} // namespace

ClipboardWriteError::ClipboardWriteError(Case which) : m_case(which), m_utf8(description().toUtf8())
{}

QString ClipboardWriteError::description() const
{
    return tr8(sentence(m_case));
}

} // namespace wm
