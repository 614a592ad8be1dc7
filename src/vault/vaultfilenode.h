#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace wm {

// One scanned file or folder with the identity a copy checks again when it reads it.
struct VaultFileNode {
    QString source;         // absolute path on disk
    QStringList components; // path below the chosen item, one safe name per level
    bool isDirectory = false;
    qint64 bytes = 0; // 0 for a folder
    qint32 device = 0;
    quint64 inode = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;

    bool operator==(const VaultFileNode &) const = default;

    // The chosen item and everything below it, in pre-order, without following any link.
    // Refuses links and special files, more than 20,000 nodes, more than 63 levels and more
    // than 1 GiB of file bytes.
    static QList<VaultFileNode> scan(const QUrl &url);
};

// Plain order of names: their canonically composed scalars compared one by one (so "B" < "a").
bool vaultPlainNameLess(const QString &a, const QString &b);

} // namespace wm
