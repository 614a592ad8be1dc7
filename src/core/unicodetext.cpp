/*
 * Text checks on QString and raw bytes: counting graphemes with Qt's boundary finder, testing
 * scalars for newlines and control characters, a file-name rule built on the control test, and a
 * byte-level UTF-8 validator.
 */
#include "core/unicodetext.h"

#include <QChar>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace wm::unicode {

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at position 0, and each later boundary closes one cluster: "ab" has
    // boundaries 1 and 2 and counts 2, while e followed by a combining accent counts 1.
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isNewline(char32_t scalar)
{
    switch (scalar) {
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x85:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool containsControlCharacters(const QString &text)
{
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        char32_t scalar = text.at(i).unicode();
        // A high surrogate followed by a low one is combined into one scalar and both units are
        // consumed; a lone surrogate is checked as itself, and its category is neither Cc nor Cf.
        if (QChar::isHighSurrogate(scalar) && i + 1 < length && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        const QChar::Category category = QChar::category(scalar);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return true;
    }
    return false;
}

bool isSafeFileName(const QString &name)
{
    constexpr qsizetype maximumNameBytes = 255;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // One pass without a branch per character: the separators, and whether the name is plain
    // ASCII with an ASCII control.
    bool separator = false, asciiControl = false;
    char16_t all = 0;
    for (const QChar c : name) {
        const char16_t code = c.unicode();
        separator |= (code == u'/') | (code == u'\\');
        asciiControl |= (code < 0x20) | (code == 0x7F);
        all |= code;
    }
    if (separator)
        return false;
    // When every code unit is below 0x80, the QString size equals the UTF-8 byte count: 255 ASCII
    // characters pass and 256 fail.
    if (all < 0x80) // one byte per character; the only controls are C0 and DEL
        return name.size() <= maximumNameBytes && !asciiControl;
    // Otherwise the UTF-8 length decides: 128 copies of é take 256 bytes and fail.
    if (name.toUtf8().size() > maximumNameBytes)
        return false;
    return !containsControlCharacters(name);
}

bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int trailing = 0;
        // The first continuation byte's range rules out overlongs, surrogates (U+D800–U+DFFF)
        // and values past U+10FFFF.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            // E0 80 80 would be an overlong encoding and fails on low; ED A0 80 would be a
            // surrogate and fails on high; F4 90 80 80 would be past U+10FFFF and fails the same
            // way.
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // C0, C1, F5–FF and stray continuation bytes 80–BF cannot start a sequence.
            return false;
        }
        // The whole sequence must fit: E2 82 at the very end leaves one byte where two are needed.
        if (size - i - 1 < trailing)
            return false;
        if (p[i + 1] < low || p[i + 1] > high)
            return false;
        for (int k = 2; k <= trailing; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return false;
        }
        i += trailing + 1;
    }
    return true;
}

} // namespace wm::unicode
