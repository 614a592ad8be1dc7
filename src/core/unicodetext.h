#pragma once

#include <QByteArray>
#include <QString>

namespace wm::unicode {

// Number of user-perceived characters (extended grapheme clusters).
qsizetype graphemeCount(const QString &text);

// True when any scalar is in the general categories Cc (control) or Cf (format).
bool containsControlCharacters(const QString &text);

// True for the scalars that end a line: LF, VT, FF, CR, NEL and the line and paragraph separators.
bool isNewline(char32_t scalar);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool isValidUtf8(const QByteArray &bytes);

// The one rule for a file name that arrives from elsewhere and becomes a path component: not
// empty, not "." or "..", at most 255 UTF-8 bytes, no "/" or "\\", and no Cc or Cf character.
// Callers wrap it with their own sentence.
bool isSafeFileName(const QString &name);

} // namespace wm::unicode
