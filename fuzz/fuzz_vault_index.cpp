// The vault's index file, read by every index reader the tree has: the loader of the index file
// (as the store reads it from disk), the reader of the index bytes, and a plain reference written
// here on the generic JSON document and VaultEntry::fromJson. Whatever the bytes, the three must
// give the same verdict and, when they read it, the same entries in the same order.
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "fuzzsupport.h"
#include "vault/vaultentry.h"
#include "vault/vaultlimits.h"
#include "vault/vaultstore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

using Verdict = std::optional<QList<wm::VaultEntry>>; // none: refused

template <typename Read> Verdict judged(Read read)
{
    try {
        return read();
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const wm::json::DecodingError &) {
    }
    return std::nullopt;
}

// The plain reading: the generic JSON document, the shared field rules and the entry reader.
QList<wm::VaultEntry> reference(const QByteArray &bytes)
{
    const wm::json::fast::GenericFields root(wm::json::decodeObject(bytes));
    const qint64 version = root.requireInteger("version");
    QList<wm::VaultEntry> read;
    for (const QJsonValue &value : root.requireJsonArray("entries")) {
        if (!value.isObject())
            throw wm::json::DecodingError(QStringLiteral("vault entry is not an object"));
        read.append(wm::VaultEntry::fromJson(value.toObject()));
    }
    if (version != 1)
        throw wm::AppError::invalid("收藏索引版本不受支持。");
    wm::VaultStore::validateIndex(read);
    return read;
}

// A folder of this process's own, removed when it exits. scripts/run-fuzzers.sh puts the
// temporary folder in memory and removes it after the run, with what a process that ended on a
// finding left (libFuzzer ends such a one at once).
const QString &folder()
{
    static const QTemporaryDir made(QDir::tempPath() + QStringLiteral("/wm-fuzz-XXXXXX"));
    static const QString path = made.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (qsizetype(size) > wm::VaultLimits::maximumIndexBytes)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QFile file(folder() + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();

    const Verdict loaded = judged([] { return wm::VaultStore::loadIndex(folder()); });
    const Verdict decoded = judged([&bytes] {
        QList<wm::VaultEntry> entries = wm::VaultStore::decodeIndex(bytes);
        wm::VaultStore::validateIndex(entries);
        return entries;
    });
    const Verdict plain = judged([&bytes] { return reference(bytes); });
    WM_FUZZ_EXPECT(loaded.has_value() == decoded.has_value());
    WM_FUZZ_EXPECT(loaded.has_value() == plain.has_value());
    if (loaded) {
        WM_FUZZ_EXPECT(*loaded == *decoded);
        WM_FUZZ_EXPECT(*loaded == *plain);
        // What reads, the store writes back to bytes that read to the same entries.
        WM_FUZZ_EXPECT(wm::VaultStore::decodeIndex(wm::VaultStore::encodeIndex(*loaded)) == *loaded);
    }
    return 0;
}
