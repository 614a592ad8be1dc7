// Pure helpers over an index snapshot: name keys, free names, selections and orders.
#include "core/apperror.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"
#include "vault/vaultdisk.h"
#include "vault/vaultstore.h"

#include <QCollator>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace wm {

// Makes the key that names are compared by for clashes, so two names with the same key count as
// one name. For example, "Café" decomposes to "Cafe" plus a combining acute accent. The accent is
// dropped and the case is folded, giving "cafe", which is the same key that ASCII "CAFE" gets.
QString VaultStore::nameKey(const QString &name)
{
    // Plain ASCII has no marks to drop and folds to lower case (the common case, kept cheap
    // because every index load computes one key per entry).
    bool ascii = true;
    for (const QChar c : name)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii)
        return name.toLower();
    // Case- and diacritic-insensitive: decompose, drop the combining marks, fold the case.
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString key;
    key.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        const QChar c = decomposed.at(i);
        // A character outside the basic plane arrives as a surrogate pair. It is judged as one
        // scalar, and both units are kept or dropped together. A lone high surrogate at the very
        // end falls through to the single-unit branch.
        if (c.isHighSurrogate() && i + 1 < decomposed.size()) {
            const char32_t scalar = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            if (QChar::category(scalar) != QChar::Mark_NonSpacing)
                key.append(decomposed.mid(i, 2));
            ++i;
        } else if (c.category() != QChar::Mark_NonSpacing) {
            key.append(c);
        }
    }
    // Folding and then recomposing to NFC leaves every key in one canonical form, so equal names
    // compare equal as plain strings.
    return key.toCaseFolded().normalized(QString::NormalizationForm_C);
}

namespace {

// Removes the last grapheme cluster rather than the last UTF-16 unit, so a shortened stem never
// ends in half a surrogate pair or a base without its marks. When no earlier boundary exists (-1),
// the text is emptied.
void dropLastCharacter(QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype position = finder.toPreviousBoundary();
    text.truncate(position < 0 ? 0 : position);
}

} // namespace

// Returns the safe form of `proposed` or, when its key is taken, that form with " (n)" before the
// extension. The chosen key is recorded in `used`, so later calls sharing the set avoid it. For
// example, with "Report.pdf" taken, the result is "Report (2).pdf", then "Report (3).pdf".
QString VaultStore::uniqueName(const QString &proposed, UsedNames &used)
{
    const QString safe = VaultDisk::safeName(proposed);
    const QString safeKey = nameKey(safe);
    if (!used.contains(safeKey)) {
        used.insert(safeKey);
        return safe;
    }
    const qsizetype dot = fileio::extensionDot(safe);
    QString stem = dot < 0 ? safe : safe.left(dot);
    const QString extension = dot < 0 ? QString() : safe.mid(dot);
    // Tries n from 2 to 100,001; when every one of them is taken, it throws.
    for (int n = 2; n <= 100'001; ++n) {
        const QString tail =
            QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
        // The stem loses whole graphemes until the name is under 256 UTF-8 bytes, and the number
        // and extension are always kept. The shortening carries over to later tries.
        while ((stem + tail).toUtf8().size() >= 256 && !stem.isEmpty())
            dropLastCharacter(stem);
        const QString candidate = stem + tail;
        const QString key = nameKey(candidate);
        if (!used.contains(key)) {
            used.insert(key);
            return candidate;
        }
    }
    throw AppError::invalid("同名项目过多。");
}

// Collects the keys of the entries directly under `parent` (nullopt meaning top level), then picks
// a free name among them.
QString VaultStore::uniqueName(const QString &proposed, std::optional<QUuid> parent,
                               const QList<VaultEntry> &entries)
{
    UsedNames used;
    for (const VaultEntry &entry : entries)
        if (entry.parentID == parent)
            used.insert(nameKey(entry.name));
    return uniqueName(proposed, used);
}

// No folder means top level, which always passes. Otherwise the id must belong to an entry that is
// a folder, or the call throws.
void VaultStore::requireFolder(std::optional<QUuid> folder, const QList<VaultEntry> &entries)
{
    if (!folder)
        return;
    for (const VaultEntry &entry : entries)
        if (entry.id == *folder && entry.isFolder())
            return;
    throw AppError::invalid("目标文件夹已不存在。");
}

// The checks run in this order and the first match wins. Unknown identifiers, and known ones
// matching none, are plain files.
VaultKind VaultStore::kind(const QString &typeIdentifier)
{
    using namespace uti;
    if (!isKnown(typeIdentifier))
        return VaultKind::File;
    if (conformsTo(typeIdentifier, url))
        return VaultKind::Link;
    if (conformsTo(typeIdentifier, plainText))
        return VaultKind::Text;
    if (conformsTo(typeIdentifier, image))
        return VaultKind::Image;
    if (conformsTo(typeIdentifier, movie) || conformsTo(typeIdentifier, video))
        return VaultKind::Video;
    return VaultKind::File;
}

// Keeps the selected entries that have no selected ancestor, in the order of `entries`. For
// example, selecting folder A and file B inside A gives A alone. An empty selection, or an id not
// in `entries`, throws.
QList<VaultEntry> VaultStore::topLevelEntries(const QSet<QUuid> &selection,
                                              const QList<VaultEntry> &entries)
{
    QHash<QUuid, const VaultEntry *> byID;
    for (const VaultEntry &entry : entries)
        byID.insert(entry.id, &entry);
    if (selection.isEmpty())
        throw AppError::invalid("请选择仍存在的收藏。");
    for (const QUuid &id : selection)
        if (!byID.contains(id))
            throw AppError::invalid("请选择仍存在的收藏。");
    QList<VaultEntry> result;
    for (const VaultEntry &entry : entries) {
        if (!selection.contains(entry.id))
            continue;
        bool covered = false;
        std::optional<QUuid> cursor = entry.parentID;
        // The step limit ends the walk on a cycle of parents, and a parent id not found in
        // `entries` ends it too.
        for (int steps = 0; cursor && !covered && steps <= entries.size(); ++steps) {
            covered = selection.contains(*cursor);
            const VaultEntry *parent = byID.value(*cursor);
            cursor = parent ? parent->parentID : std::nullopt;
        }
        if (!covered)
            result.append(entry);
    }
    return result;
}

// Repeats passes until one adds nothing, so descendants are found whatever their order in
// `entries`.
QSet<QUuid> VaultStore::subtree(const QSet<QUuid> &ids, const QList<VaultEntry> &entries)
{
    QSet<QUuid> result = ids;
    bool added = true;
    while (added) {
        added = false;
        for (const VaultEntry &entry : entries) {
            if (entry.parentID && result.contains(*entry.parentID) && !result.contains(entry.id)) {
                result.insert(entry.id);
                added = true;
            }
        }
    }
    return result;
}

QHash<QUuid, qsizetype> VaultStore::positionsByID(const QList<VaultEntry> &entries)
{
    QHash<QUuid, qsizetype> positions;
    positions.reserve(entries.size());
    // When ids repeat, the position of the last one wins, because insert replaces the earlier
    // value.
    for (qsizetype i = 0; i < entries.size(); ++i)
        positions.insert(entries.at(i).id, i);
    return positions;
}

VaultStore::ChildrenIndex VaultStore::childrenByParent(const QList<VaultEntry> &entries)
{
    ChildrenIndex index;
    // Top-level entries are grouped under the null QUuid.
    for (const VaultEntry &entry : entries)
        index[entry.parentID.value_or(QUuid())].append(entry);
    return index;
}

void VaultStore::sortForDisplay(QList<VaultEntry> &entries)
{
    // Folders sort first, then names by the app locale in numeric mode, so "file 2" precedes "file
    // 10". The stable sort keeps entries that compare equal in their earlier order.
    QCollator collator(L10n::appLocale());
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(entries.begin(), entries.end(),
                     [&collator](const VaultEntry &a, const VaultEntry &b) {
                         if (a.isFolder() != b.isFolder())
                             return a.isFolder();
                         return collator.compare(a.name, b.name) < 0;
                     });
}

void VaultStore::sortForExport(QList<VaultEntry> &entries)
{
    // The stable sort leaves names that compare equal in their earlier order.
    std::stable_sort(entries.begin(), entries.end(), [](const VaultEntry &a, const VaultEntry &b) {
        return vaultPlainNameLess(a.name, b.name);
    });
}

} // namespace wm
