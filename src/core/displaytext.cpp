#include "core/displaytext.h"

#include "core/unicodetext.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace wm::displaytext {

namespace {

constexpr QChar ellipsis(0x2026);

// The code units of a character kept under a bound of `most`, a surrogate pair whole or not at all.
qsizetype keptOf(QStringView character, qsizetype most)
{
    if (character.size() <= most)
        return character.size();
    qsizetype kept = most;
    if (kept > 0 && character.at(kept - 1).isHighSurrogate())
        --kept;
    return kept;
}

void appendEllipsis(QString &shown)
{
    if (!shown.endsWith(ellipsis))
        shown += ellipsis;
}

} // namespace

QString cut(QStringView text, const Bounds &bounds)
{
    // Only the window is split into characters, so a long text costs no more than a short one.
    const QStringView window = text.first(std::min(text.size(), bounds.scan));
    QString shown;
    shown.reserve(std::min(window.size(), bounds.total) + 2);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    qsizetype lines = 1;
    qsizetype lineLength = 0;
    bool skippingLine = false; // the rest of a line that was cut
    bool pendingSpace = false; // one line: white space after kept text, written before the next
    bool leftOut = window.size() < text.size();
    qsizetype start = 0;
    while (start < window.size()) {
        qsizetype end = finder.toNextBoundary();
        if (end <= start)
            end = window.size();
        const QStringView character = window.sliced(start, end - start);
        start = end;

        if (unicode::isNewline(character.front().unicode())) {
            if (bounds.oneLine) {
                pendingSpace = !shown.isEmpty();
                continue;
            }
            if (lines == bounds.lines || shown.size() + character.size() > bounds.total) {
                leftOut = start < text.size();
                break;
            }
            shown += character;
            ++lines;
            lineLength = 0;
            skippingLine = false;
            continue;
        }
        if (skippingLine)
            continue;
        if (bounds.oneLine && character.size() == 1 && character.front().isSpace()) {
            pendingSpace = !shown.isEmpty();
            continue;
        }

        const qsizetype kept = keptOf(character, bounds.cluster);
        const bool characterCut = kept < character.size();
        const qsizetype adding = kept + (pendingSpace ? 1 : 0) + (characterCut ? 1 : 0);
        if (shown.size() + adding > bounds.total ||
            (bounds.oneLine && lineLength + adding > bounds.lineLength)) {
            leftOut = true;
            break;
        }
        if (lineLength + adding > bounds.lineLength) {
            appendEllipsis(shown);
            skippingLine = true;
            continue;
        }
        if (pendingSpace)
            shown += QLatin1Char(' ');
        pendingSpace = false;
        shown += character.first(kept);
        if (characterCut)
            shown += ellipsis;
        lineLength += adding;
    }
    if (leftOut)
        appendEllipsis(shown);
    return shown;
}

} // namespace wm::displaytext
