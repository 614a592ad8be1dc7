/*
 * Walks a chosen local file or folder depth-first in pre-order, recording each item's path,
 * safe-name components and stat identity so that a later copy can detect changes. Scanner keeps
 * the node list and running byte total across the recursion. Each visit checks cancellation and
 * the node, depth and byte limits before it descends. A folder's raw names are decoded as UTF-8
 * and visited in vaultPlainNameLess order, which makes the result independent of the listing
 * order.
 */
#include "vault/vaultfilenode.h"

#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"
#include "vault/vaultcancellation.h"
#include "vault/vaultdisk.h"
#include "vault/vaultlimits.h"

#include <QFile>
#include <algorithm>

namespace wm {

bool vaultPlainNameLess(const QString &a, const QString &b)
{
    // Normalizing first makes a precomposed and a decomposed form of one letter compare equal.
    const auto left = a.normalized(QString::NormalizationForm_C).toUcs4();
    const auto right = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

namespace {

struct Scanner {
    QList<VaultFileNode> nodes;
    qint64 total = 0;

    void visit(const QString &path, const QStringList &components)
    {
        VaultCancellation::check();
        // The count uses >= because this node is about to be added. Depth counts components, so
        // the chosen item itself is at depth 0.
        if (nodes.size() >= VaultLimits::maximumNodes ||
            components.size() > VaultLimits::maximumDepth)
            throw AppError::invalid("文件夹层级或项目数量过多。");
        const struct stat info = VaultDisk::status(path);
        const bool folder = S_ISDIR(info.st_mode);
        if (!folder && !S_ISREG(info.st_mode))
            throw AppError::invalid("不支持符号链接或特殊文件；请选择原始文件。");
        const qint64 size = folder ? 0 : qint64(info.st_size);
        // The limit is written as maximumBytes - total so that the sum never overflows. With total
        // already at the limit, any nonzero file fails.
        if (size < 0 || size > VaultLimits::maximumBytes - total)
            throw AppError::invalid("所选内容合计超过 1 GB。");
        total += size;
        nodes.append(VaultFileNode{path, components, folder, size, qint32(info.st_dev),
                                   quint64(info.st_ino), qint64(info.st_mtim.tv_sec),
                                   qint64(info.st_mtim.tv_nsec)});
        if (!folder)
            return;
        QStringList children;
        for (const QByteArray &raw : VaultDisk::listFolderBytes(path)) {
            // A name that is not UTF-8 has no text form that leads back to the file.
            if (!unicode::isValidUtf8(raw))
                throw AppError::invalid(LocalizedText(
                    "文件夹“{{0}}”中有文件名无法识别，请重命名后重试。",
                    {path.section(QLatin1Char('/'), -1)}));
            children.append(QString::fromUtf8(raw));
        }
        // A stable sort keeps names that compare equal, such as two spellings with one NFC form,
        // in listing order.
        std::stable_sort(children.begin(), children.end(), vaultPlainNameLess);
        for (const QString &child : children) {
            QStringList below = components;
            below.append(VaultDisk::safeName(child));
            // The disk path keeps the raw child name so the file can be reached again; only the
            // component goes through safeName.
            visit(path + QLatin1Char('/') + child, below);
        }
    }
};

} // namespace

QList<VaultFileNode> VaultFileNode::scan(const QUrl &url)
{
    if (!url.isLocalFile())
        throw AppError::invalid("请选择本机文件或文件夹。");
    QString path = url.toLocalFile();
    // Trailing slashes are dropped but a lone "/" is kept, so the last section names the chosen
    // item.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The returned name is unused; the call is made only for its check of the chosen item's name
    // before scanning.
    VaultDisk::safeName(path.section(QLatin1Char('/'), -1));
    Scanner scanner;
    // The root starts with no components, so the first node's empty list marks the chosen item
    // itself.
    scanner.visit(path, {});
    return scanner.nodes;
}

} // namespace wm
