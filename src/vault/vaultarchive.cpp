/*
 * Writes a stored ZIP archive in one forward pass. plan checks every entry, builds the UTF-8
 * names, and computes the exact final size before anything is created. write then streams, for
 * each entry, a local header, then the file bytes with a running CRC-32, then a data descriptor,
 * and records what the central directory needs. After that it writes the central directory and the
 * end record, and finally checks that the byte count matches the plan. Progress is the fraction of
 * planned bytes. Within file data it is reported at most once per 0.1 s of uptime, and
 * cancellation is checked per entry and per block.
 */
#include "vault/vaultarchive.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "vault/vaultcancellation.h"
#include "vault/vaultdisk.h"
#include "vault/vaultfilesnapshot.h"
#include "vault/vaultlimits.h"

#include <QFileInfo>
#include <limits>
#include <time.h>
#include <zlib.h>

namespace wm {

namespace {

// ZIP encodes versions as major × 10 + minor, so 20 means 2.0.
constexpr quint16 kVersion = 20;
constexpr quint16 kFileFlags = 0x0808;   // data descriptor + UTF-8 name
constexpr quint16 kFolderFlags = 0x0800; // UTF-8 name
// MS-DOS date bits: day in bits 0–4, month in bits 5–8, years since 1980 above that. So 1 | (1 <<
// 5) = 0x0021.
constexpr quint16 kDate = 0x0021;        // 1 January 1980
// "Version made by": Unix host (3) in the high byte, so tools read the external attributes as
// Unix modes and the names as UTF-8 rather than as an MS-DOS code page.
constexpr quint16 kMadeBy = (3 << 8) | kVersion;
// Unix mode in the high 16 bits; a folder also keeps the MS-DOS directory bit.
constexpr quint32 kFileAttributes = quint32(0100644) << 16;
constexpr quint32 kFolderAttributes = (quint32(040755) << 16) | 0x10;

// One per entry, at the same index as in the input list. A folder's name ends in "/".
struct Planned {
    QByteArray name;
    bool directory = false;
};

// Sizes and CRC are known only after a file is read, so they are collected here for the central
// directory written at the end.
struct Central {
    QByteArray name;
    quint32 size = 0;
    quint32 crc = 0;
    quint32 offset = 0;
    bool directory = false;
};

// ZIP fields are little-endian, so the low byte is written first.
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xff));
}

// Checks every entry and returns the stored names with the planned size.
QList<Planned> plan(const QList<VaultArchiveEntry> &entries, qint64 &size)
{
    if (entries.size() > VaultLimits::maximumNodes)
        throw AppError::invalid("打包项目过多。");
    QList<Planned> planned;
    // 22 bytes is the end-of-central-directory record with an empty comment.
    size = 22;
    for (const VaultArchiveEntry &entry : entries) {
        if (entry.components.isEmpty())
            throw AppError::invalid("打包路径无效。");
        QStringList safe;
        for (const QString &component : entry.components)
            safe.append(VaultDisk::safeName(component));
        const bool directory = !entry.source.has_value();
        QByteArray name = safe.join(QLatin1Char('/')).toUtf8();
        if (directory)
            name.append('/');
        // The name length must fit the 16-bit field of both headers.
        if (name.size() >= 65'536)
            throw AppError::invalid("打包路径过长。");
        // 76 is a 30-byte local header plus a 46-byte central header, and each carries the name
        // once. Example: "a.txt" holding 100 bytes adds 76 + 10 + 16 + 100 = 202, for a total of
        // 224.
        size += 76 + 2 * qint64(name.size());
        if (!directory)
            size += 16 + entry.source->bytes;
        // The check runs after each entry, so an oversized selection stops early.
        if (size > VaultLimits::maximumBytes)
            throw AppError::invalid("ZIP 文件会超过 1 GB，请减少所选内容。");
        planned.append(Planned{name, directory});
    }
    return planned;
}

} // namespace

qint64 VaultArchive::plannedSize(const QList<VaultArchiveEntry> &entries)
{
    qint64 size = 0;
    // Runs the full validation, so this throws on the same input that write would refuse.
    plan(entries, size);
    return size;
}

void VaultArchive::write(const QList<VaultArchiveEntry> &entries, const QString &path,
                         const Progress &progress)
{
    qint64 planned = 0;
    const QList<Planned> names = plan(entries, planned);
    VaultDisk::checkCapacity(planned, QFileInfo(path).absolutePath());
    // The file is created only after the plan and free space pass, so invalid input leaves no file
    // behind.
    VaultFileHandle archive = VaultFileSnapshot::createDestination(path);

    auto report = [&](double fraction) {
        if (progress)
            progress(fraction);
    };
    // Starts at minus infinity so the first block always reports.
    double lastReport = -std::numeric_limits<double>::infinity();
    quint32 position = 0;
    QList<Central> central;
    central.reserve(entries.size());
    // A single buffer is reused for every file.
    QByteArray block(VaultLimits::copyBlockBytes, Qt::Uninitialized); // every file's blocks
    for (qsizetype i = 0; i < entries.size(); ++i) {
        VaultCancellation::check();
        const VaultArchiveEntry &entry = entries.at(i);
        const Planned &name = names.at(i);
        QByteArray header;
        put32(header, 0x04034b50);
        put16(header, kVersion);
        put16(header, name.directory ? kFolderFlags : kFileFlags);
        put16(header, 0); // stored
        put16(header, 0); // time 00:00:00
        put16(header, kDate);
        // Flag bit 3 defers the CRC and sizes to the data descriptor. A folder keeps these zeros
        // and gets no descriptor.
        put32(header, 0); // CRC, sizes: in the descriptor (zero for a folder)
        put32(header, 0);
        put32(header, 0);
        put16(header, quint16(name.name.size()));
        put16(header, 0);
        header.append(name.name);
        archive.writeAll(header);
        const qint64 dataStart = qint64(position) + header.size();

        quint32 crc = 0;
        qint64 written = 0;
        qint64 descriptorBytes = 0;
        if (!name.directory) {
            const VaultFileNode &node = *entry.source;
            VaultFileHandle source = VaultFileSnapshot::openSource(node);
            VaultCancellation::check();
            uLong running = ::crc32(0L, Z_NULL, 0);
            for (;;) {
                const qint64 count = source.readInto(block.data(), block.size());
                if (count == 0)
                    break;
                // Stops before writing more bytes than were scanned. A file that grew would
                // otherwise push the archive past the planned size and offsets.
                if (node.bytes - written < count)
                    throw AppError::invalid("收藏内容在打包期间改变。");
                running = ::crc32(running, reinterpret_cast<const Bytef *>(block.constData()),
                                  uInt(count));
                archive.writeAll(block.constData(), count);
                written += count;
                const double now = fileio::uptimeSeconds();
                if (now - lastReport >= 0.1) {
                    // Example: with 1000 planned bytes, data starting at 40 and 460 bytes written,
                    // this reports 0.5.
                    report(double(dataStart + written) / double(planned));
                    lastReport = now;
                }
                VaultCancellation::check();
            }
            // Catches a file that shrank since it was scanned.
            if (written != node.bytes)
                throw AppError::invalid("收藏文件读取不完整。");
            VaultFileSnapshot::verifyUnchanged(source, node);
            crc = quint32(running);
            QByteArray descriptor;
            put32(descriptor, 0x08074b50);
            put32(descriptor, crc);
            // Stored means no compression, so the compressed and uncompressed sizes are the same.
            put32(descriptor, quint32(written));
            put32(descriptor, quint32(written));
            archive.writeAll(descriptor);
            descriptorBytes = descriptor.size();
        }
        // The offset recorded is where this entry's local header began.
        central.append(Central{name.name, quint32(written), crc, position, name.directory});
        // The next local header starts right after this entry's data and descriptor.
        position = quint32(dataStart + written + descriptorBytes);
        report(double(position) / double(planned));
    }

    const quint32 directoryStart = position;
    for (const Central &record : central) {
        QByteArray bytes;
        put32(bytes, 0x02014b50);
        // Only the central header carries "made by", which tells readers how to interpret the
        // external attributes.
        put16(bytes, kMadeBy);
        put16(bytes, kVersion);
        put16(bytes, record.directory ? kFolderFlags : kFileFlags);
        put16(bytes, 0);
        put16(bytes, 0);
        put16(bytes, kDate);
        put32(bytes, record.crc);
        put32(bytes, record.size);
        put32(bytes, record.size);
        put16(bytes, quint16(record.name.size()));
        put16(bytes, 0); // extra
        put16(bytes, 0); // comment
        put16(bytes, 0); // disk
        put16(bytes, 0); // internal attributes
        put32(bytes, record.directory ? kFolderAttributes : kFileAttributes);
        put32(bytes, record.offset);
        bytes.append(record.name);
        archive.writeAll(bytes);
        position += quint32(bytes.size());
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, quint16(central.size()));
    put16(end, quint16(central.size()));
    // The size of the central directory just written.
    put32(end, position - directoryStart);
    put32(end, directoryStart);
    put16(end, 0);
    archive.writeAll(end);
    archive.synchronize();
    // position now ends the central directory, so adding the 22-byte end record must equal the
    // plan. A mismatch throws after the file has been written and synced.
    if (qint64(position) + 22 != planned)
        throw AppError::invalid("ZIP 大小校验失败。");
    // 1.0 is reported only once the size check passes.
    report(1.0);
}

} // namespace wm
