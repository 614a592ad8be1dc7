#pragma once

#include "vault/vaultentry.h"

#include <QByteArrayView>
#include <QList>
#include <memory>
#include <optional>

namespace wm {

// Reads the index when its bytes are exactly in the form VaultStore::encodeIndex writes:
// compact JSON, the keys of every object in their written order, strings without escapes,
// valid UTF-8, and every entry one the index readers accept as it stands. For anything else it
// returns nullopt and reads nothing, so the full JSON reader judges those bytes as before.
// What it returns is what the full reader returns for the same bytes.
std::optional<QList<VaultEntry>> readPlainIndex(QByteArrayView bytes);

// Whether the bytes are valid UTF-8 (with the check the reader makes).
bool isValidIndexUtf8(QByteArrayView bytes);

// The same reading one entry at a time, for callers that put the entries where they want them
// and look at each as soon as it is read. The bytes must stay in place while it reads, and the
// reader must be gone before the entries it read are (it holds the texts they share).
class PlainIndexReader {
public:
    // With `completedByCaller`, the caller checks on its own that the bytes are valid UTF-8
    // (reading them is safe either way), and makes the date of each entry from msecs() with
    // makeDate; when either fails, it takes what was read as refused.
    explicit PlainIndexReader(QByteArrayView bytes, bool completedByCaller = false);
    // A reader of the entries after `boundary` (see entryBoundaryFrom), completed by the caller,
    // that reads them as the reader of the whole index reads them once it is there. Whether it
    // is really there, and so whether what this reads counts, only the reader of the bytes
    // before can tell, when it stops at the boundary (see offset).
    struct Continuing {
        qsizetype boundary;
    };
    PlainIndexReader(QByteArrayView bytes, Continuing from);
    ~PlainIndexReader();
    PlainIndexReader(const PlainIndexReader &) = delete;
    PlainIndexReader &operator=(const PlainIndexReader &) = delete;

    // Entries worth making room for: as many as the bytes it reads can hold, and one more than an
    // index may have, so that too many still shows.
    qsizetype room() const;

    enum class Step {
        Entry,  // an entry follows: read it
        End,    // the index ended as written: the read is complete
        Refused // the bytes are not in the written form: nothing read counts
    };
    // Moves to the next entry, or past the end of the index.
    Step next();
    // Reads the entry `next` moved to into `entry` (default-made); false when it is not one
    // in the written form, after which nothing read counts.
    bool read(VaultEntry &entry);

    // Whether the name of the entry last read is plain ASCII that VaultDisk::safeName accepts
    // as it stands: not empty, not "." or "..", at most 255 bytes, no separator, control or
    // DEL, and not white space alone.
    bool nameIsSafe() const;

    // Where the reading is, from the start of the bytes: after an entry read, the place of the
    // next entry's boundary.
    qsizetype offset() const;
    // The first place from `from` on where one entry seems to end and the next to begin when
    // the bytes are in the written form, or -1. Only a reader that reaches it knows it is one.
    static qsizetype entryBoundaryFrom(QByteArrayView bytes, qsizetype from);

    // The date of the entry last read, in milliseconds since 1970, when the caller completes
    // the entries.
    qint64 msecs() const;
    // Sets the date of `entry` from msecs(); false when that is no valid date.
    static bool makeDate(VaultEntry &entry, qint64 msecs);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace wm
