/*
 * Works out, for one snapshot of the index, which folders may receive a set of moving entries and
 * how each is labelled. The constructor maps every id to its list position so that parentOf is a
 * hash lookup. canMoveInto and pathText walk upward through parentOf, and offered runs both over
 * every folder before sorting. The object keeps a reference to the entry list, which must outlive
 * it and stay unchanged.
 */
#include "vault/browser/vaultmovedestinations.h"

#include <algorithm>

namespace wm {

VaultMoveDestinations::VaultMoveDestinations(const QList<VaultEntry> &entries) : m_entries(entries)
{
    m_positions.reserve(entries.size());
    // A duplicate id keeps its later position, because QHash::insert replaces the earlier value.
    for (qsizetype i = 0; i < entries.size(); ++i)
        m_positions.insert(entries[i].id, i); // ids are unique in a valid index
}

const VaultEntry *VaultMoveDestinations::parentOf(const VaultEntry &entry) const
{
    if (!entry.parentID)
        return nullptr;
    const auto found = m_positions.constFind(*entry.parentID);
    // A parent id missing from the index ends the walk as if the top level had been reached.
    return found == m_positions.constEnd() ? nullptr : &m_entries[*found];
}

bool VaultMoveDestinations::canMoveInto(const VaultEntry &folder, const QSet<QUuid> &moving) const
{
    // The walk is bounded by the number of entries, so a damaged index with a parent cycle
    // cannot hold it forever.
    const VaultEntry *current = &folder;
    // For example, when moving folder A, the folder A/B/C finds A on the third step and is
    // refused.
    for (qsizetype steps = 0; current && steps <= m_entries.size(); ++steps) {
        if (moving.contains(current->id))
            return false;
        current = parentOf(*current);
    }
    return true;
}

QString VaultMoveDestinations::pathText(const VaultEntry &folder) const
{
    QStringList names{folder.name};
    const VaultEntry *current = parentOf(folder);
    // In a cycle the names repeat until the step count reaches the number of entries.
    for (qsizetype steps = 0; current && steps < m_entries.size(); ++steps) {
        names.prepend(current->name);
        current = parentOf(*current);
    }
    return names.join(QStringLiteral(" / "));
}

QList<VaultMoveDestination> VaultMoveDestinations::offered(const QSet<QUuid> &moving) const
{
    struct Row {
        QList<uint> key; // scalars of the composed path text
        VaultMoveDestination destination;
    };
    QList<Row> rows;
    for (const VaultEntry &entry : m_entries) {
        if (!entry.isFolder() || !canMoveInto(entry, moving))
            continue;
        QString text = pathText(entry);
        // Composing first makes precomposed and decomposed accents compare equal. Comparing UCS-4
        // lists orders by code point, unlike UTF-16 units, where surrogate pairs sort before
        // U+E000–U+FFFF.
        rows.append(Row{text.normalized(QString::NormalizationForm_C).toUcs4(),
                        VaultMoveDestination{entry.id, std::move(text)}});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.key < b.key; });
    QList<VaultMoveDestination> result;
    result.reserve(rows.size() + 1);
    // A default destination (no folder, empty text) is the top level, and it stays first even when
    // no folder qualifies.
    result.append(VaultMoveDestination{});
    for (Row &row : rows)
        result.append(std::move(row.destination));
    return result;
}

} // namespace wm
