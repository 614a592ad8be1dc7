#pragma once

#include "vault/vaultentry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace wm {

// One place the move sheet offers: the vault's top level (no folder, no path text) or a folder
// with its path from the top level, names joined by " / ".
struct VaultMoveDestination {
    std::optional<QUuid> folder;
    QString pathText;

    bool operator==(const VaultMoveDestination &) const = default;
};

// Which folders can take the entries being moved, and how they are listed. Built once per
// index (a parent lookup by id), so each folder costs a walk up its own ancestors.
class VaultMoveDestinations {
public:
    VaultMoveDestinations(const QList<VaultEntry> &entries);

    // False for a folder being moved and for every folder beneath one.
    bool canMoveInto(const VaultEntry &folder, const QSet<QUuid> &moving) const;
    // The folder's name behind the names of the ancestors that exist.
    QString pathText(const VaultEntry &folder) const;
    // The top level first, then the offered folders by path text in plain scalar order
    // (canonically composed, not collated); equal texts keep index order.
    QList<VaultMoveDestination> offered(const QSet<QUuid> &moving) const;

private:
    const VaultEntry *parentOf(const VaultEntry &entry) const;

    const QList<VaultEntry> &m_entries;
    QHash<QUuid, qsizetype> m_positions;
};

} // namespace wm
