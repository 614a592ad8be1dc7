#pragma once

#include "core/clipboardpayload.h"

#include <QString>

// The title and subtitle of a history row, made from a stored clip.
namespace wm::cliprow {

// Item 0's text, when item 0 is a text or a link, is the row's "first text".
// A text: its first non-empty line, at most 100 characters; otherwise item 0's name; "文字"
// (resolved now) when that comes out empty.
QString title(const ClipboardPayload &payload, const QString &firstText);

// A text or a link: the first text, at most 220 characters, newlines kept. Otherwise the total
// size of all items' data.
QString subtitle(const ClipboardPayload &payload, const QString &firstText);

// The first `count` user-perceived characters (grapheme clusters) of a text.
QString leftCharacters(const QString &text, qsizetype count);

// The text's lines split at every newline character, empty lines dropped.
QStringList nonEmptyLines(const QString &text);

} // namespace wm::cliprow
