#pragma once

#include "core/cancellation.h"
#include "links/publiclinkrecords.h"
#include "sharing/sharingfiletransfer.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace wm {

// The sealed record "state" of one own link: exactly nonce(12) ‖ ciphertext ‖ tag(16) of the
// link's JSON under the account's local key, with the label followed by the link id as
// associated data. No header, no version.
class PublicLinkRecordCodec {
public:
    PublicLinkRecordCodec() = delete;

    static constexpr char label[] = "wm-linkrec:"; // 11 ASCII bytes, frozen
    static_assert(sizeof(label) - 1 == 11);

    static QByteArray seal(const LocalPublicLink &link, const QByteArray &key);
    // `id` is the folder the record came from. AppError::invalid "链接记录无效。" for an id
    // that is not canonical lower-case UUID text (nothing is decrypted); the opening's
    // CryptoError, the decoder's error; "链接记录不完整。" for a record of another id or a key
    // that is not 32 bytes.
    static LocalPublicLink open(const QByteArray &sealed, const QByteArray &key, const QString &id);
};

// The file work public links share.
namespace PublicLinkFiles {

// The margin kept free on top of what a transfer needs (64 MiB).
inline constexpr qint64 freeSpaceMargin = 67'108'864;

// The lower-case hexadecimal SHA-256 of the file, in 4 MiB reads on the thread pool with a
// cancellation check before each piece; open and read failures are thrown.
QCoro::Task<QString> sha256Hex(QString path, CancellationToken cancel = {});

// A private copy of a chosen file and the SHA-256 of that copy.
struct Snapshot {
    SharingFiles::FileIdentity source; // the file that was read, as the copy ended
    QString sha256;                    // lower-case hexadecimal
};

// Copies `from` to `to` as SharingFiles::copyFile does (one descriptor, no link followed, holes
// kept, a failure removes the copy and is thrown) and hashes the copy while it is made: another
// thread reads back each piece, up to 4 MiB, once the copy holds its final bytes. The result is
// the digest of the finished copy, as sha256Hex of `to` would give it, without a second pass.
QCoro::Task<Snapshot> snapshotWithDigest(QString from, QString to);

// The bytes of one upload chunk read and sealed in one pass: [offset, offset + length) of the
// open file `source` is read in pieces and sealed under `key` with `context` as associated data
// into `box` (resized to length + 28: nonce, ciphertext and tag, the bytes SharingCrypto::seal
// gives under that nonce; a fresh random one unless `nonce` is given). Each sealed piece is
// written at its place in the open file `cache` (cut to the box's length) while it is still in
// the processor's cache; another thread hashes the sealed bytes a piece behind. Returns the
// lower-case hexadecimal SHA-256 of the box. A `box` shared with another holder is replaced,
// never written over.
// AppError::invalid "源文件读取不完整。" when the source ends early; read and write failures
// are thrown as file-system errors.
QString sealChunk(int source, qint64 offset, qint64 length, const QByteArray &key,
                  const QString &context, int cache, QByteArray &box,
                  const std::optional<QByteArray> &nonce = std::nullopt);

// `byteCount` + 64 MiB must be available; equal passes, an unknown figure passes. Otherwise
// AppError::unavailable "本机空间不足，请先清理文件。".
void ensureFreeSpace(qint64 byteCount, std::optional<qint64> available);

} // namespace PublicLinkFiles

} // namespace wm
