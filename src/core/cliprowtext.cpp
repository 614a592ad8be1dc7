/*
 * Builds a history row's title and subtitle from a stored clip, counting length in grapheme
 * clusters so a cut never splits an accented letter or emoji. forEachCharacter walks the clusters
 * with QTextBoundaryFinder and drives both leftCharacters, which truncates, and nonEmptyLines,
 * which title uses to pick its first line.
 */
#include "core/cliprowtext.h"

#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"

#include <QTextBoundaryFinder>

namespace wm::cliprow {

namespace {

constexpr qsizetype titleCharacters = 100;
constexpr qsizetype subtitleCharacters = 220;

// Calls `visit(start, length)` for every grapheme cluster of the text, in order.
template <typename Visit> void forEachCharacter(const QString &text, Visit visit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (start < text.size()) {
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        // A boundary at or before start would stall the loop, so the rest of the text is taken as
        // one cluster.
        if (end <= start)
            end = text.size();
        if (!visit(start, end - start))
            return;
        start = end;
    }
}

} // namespace

QString leftCharacters(const QString &text, qsizetype count)
{
    qsizetype seen = 0;
    qsizetype cut = text.size();
    forEachCharacter(text, [&](qsizetype start, qsizetype) {
        // Cuts at the start of the cluster after `count` were seen: "abcd" with count 2 cuts at
        // index 2, giving "ab"; a text of count clusters or fewer stays whole.
        if (seen == count) {
            cut = start;
            return false;
        }
        ++seen;
        return true;
    });
    return text.left(cut);
}

QStringList nonEmptyLines(const QString &text)
{
    QStringList lines;
    qsizetype lineStart = 0;
    forEachCharacter(text, [&](qsizetype start, qsizetype length) {
        // Only the cluster's first code point is tested, so a multi-code-point cluster that starts
        // with a newline ends one line only.
        const char32_t first = QStringView(text).sliced(start, length).toUcs4().value(0);
        if (unicode::isNewline(first)) {
            if (start > lineStart)
                lines.append(text.mid(lineStart, start - lineStart));
            lineStart = start + length;
        }
        return true;
    });
    // Text after the last newline is the final line.
    if (text.size() > lineStart)
        lines.append(text.mid(lineStart));
    return lines;
}

QString title(const ClipboardPayload &payload, const QString &firstText)
{
    QString result;
    if (!payload.items.isEmpty() && payload.items.first().kind == ClipboardKind::Text) {
        const QStringList lines = nonEmptyLines(firstText);
        result = lines.isEmpty() ? tr8("文字") : lines.first();
        result = leftCharacters(result, titleCharacters);
    } else if (!payload.items.isEmpty()) {
        result = payload.items.first().name;
    }
    // Also covers an image or file item with an empty name.
    if (result.isEmpty())
        result = tr8("文字");
    return result;
}

QString subtitle(const ClipboardPayload &payload, const QString &firstText)
{
    if (!payload.items.isEmpty()) {
        const ClipboardKind kind = payload.items.first().kind;
        if (kind == ClipboardKind::Text || kind == ClipboardKind::Link)
            return leftCharacters(firstText, subtitleCharacters);
    }
    qint64 total = 0;
    for (const ClipboardItem &item : payload.items)
        total += item.data.size();
    return formatFileByteCount(total);
}

} // namespace wm::cliprow
