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

// The shown text as it is written, with the cuts it holds.
class Writer {
public:
    explicit Writer(qsizetype reserve) { m_shown.text.reserve(reserve); }

    QString &text() { return m_shown.text; }
    Shown take() { return std::move(m_shown); }

    // Marks that the original's code units [from, to) are left out here. Right after another
    // cut the one ellipsis stands for both.
    void leaveOut(qsizetype from, qsizetype to)
    {
        if (endsInCut()) {
            m_shown.cuts.last().to = to;
            return;
        }
        m_shown.cuts.append({m_shown.text.size(), from, to});
        m_shown.text += ellipsis;
    }
    // A cut that reaches further, while the rest of its line is skipped.
    void extendCut(qsizetype to)
    {
        if (endsInCut())
            m_shown.cuts.last().to = to;
    }
    bool endsInCut() const
    {
        return !m_shown.cuts.isEmpty() && m_shown.cuts.last().at == m_shown.text.size() - 1;
    }

private:
    Shown m_shown;
};

Shown write(QStringView text, const Bounds &bounds)
{
    // Only the window is split into characters, so a long text costs no more than a short one.
    const QStringView window = text.first(std::min(text.size(), bounds.scan));
    Writer writer(std::min(window.size(), bounds.total) + 2);
    QString &shown = writer.text();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    qsizetype lines = 1;
    qsizetype lineLength = 0;
    bool skippingLine = false; // the rest of a line that was cut
    bool pendingSpace = false; // one line: white space after kept text, written before the next
    qsizetype stoppedAt = window.size(); // where the shown text ends, when the text goes on
    qsizetype start = 0;
    while (start < window.size()) {
        const qsizetype characterStart = start;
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
                // A last newline left out leaves nothing out worth a mark.
                stoppedAt = start < text.size() ? characterStart : text.size();
                break;
            }
            shown += character;
            ++lines;
            lineLength = 0;
            skippingLine = false;
            continue;
        }
        if (skippingLine) {
            writer.extendCut(start);
            continue;
        }
        if (bounds.oneLine && character.size() == 1 && character.front().isSpace()) {
            pendingSpace = !shown.isEmpty();
            continue;
        }

        const qsizetype kept = keptOf(character, bounds.cluster);
        const bool characterCut = kept < character.size();
        const qsizetype adding = kept + (pendingSpace ? 1 : 0) + (characterCut ? 1 : 0);
        if (shown.size() + adding > bounds.total ||
            (bounds.oneLine && lineLength + adding > bounds.lineLength)) {
            stoppedAt = characterStart;
            break;
        }
        if (lineLength + adding > bounds.lineLength) {
            writer.leaveOut(characterStart, start);
            skippingLine = true;
            continue;
        }
        if (pendingSpace)
            shown += QLatin1Char(' ');
        pendingSpace = false;
        shown += character.first(kept);
        if (characterCut)
            writer.leaveOut(characterStart + kept, start);
        lineLength += adding;
    }
    if (stoppedAt < text.size())
        writer.leaveOut(stoppedAt, text.size());
    return writer.take();
}

} // namespace

QString cut(QStringView text, const Bounds &bounds)
{
    return write(text, bounds).text;
}

Shown show(const QString &text, const Bounds &bounds)
{
    Shown shown = write(text, bounds);
    if (shown.whole() && shown.text.size() == text.size())
        shown.text = text; // the same characters: share the original's
    return shown;
}

QString original(const QString &text, const Shown &shown, qsizetype start, qsizetype end)
{
    start = std::clamp<qsizetype>(start, 0, shown.text.size());
    end = std::clamp<qsizetype>(end, start, shown.text.size());
    if (start == end)
        return {};
    // The original's position of a shown one, before (`first`) or after (`!first`) its unit.
    const auto position = [&shown](qsizetype at, bool first) {
        qsizetype offset = 0; // original minus shown, past the cuts before `at`
        for (const Shown::Cut &cut : shown.cuts) {
            if (cut.at > at)
                break;
            if (cut.at == at)
                return first ? cut.from : cut.to;
            offset = cut.to - cut.at - 1;
        }
        return at + offset + (first ? 0 : 1);
    };
    const qsizetype from = position(start, true);
    const qsizetype to = position(end - 1, false);
    return text.mid(from, std::max<qsizetype>(0, to - from));
}

} // namespace wm::displaytext
