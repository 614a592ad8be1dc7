// The files of the history sync folder as another program may have written them
// (docs/history-folder.md). The first byte chooses (modulo 3):
//   0: a record file of the record the worked example names;
//   1: the account file;
//   2: the payload file a record's asset names, read through the record.
// A record or account that reads writes back to bytes that read to the same value; refusals are
// the documented errors.
#include "cloudhistory/cloudhistorypass.h"
#include "cloudhistory/historyfolderformat.h"
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString recordName = QStringLiteral("6F1C2A9E-1F0B-4E5C-9D0A-3B7E2C4D5F60");
const QString zoneName = QStringLiteral("WrenmantleHistory");

// A folder of this process's own, removed when it exits. scripts/run-fuzzers.sh puts the
// temporary folder in memory and removes it after the run, with what a process that ended on a
// finding left (libFuzzer ends such a one at once).
const QString &zonePath()
{
    static const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/wm-fuzz-XXXXXX"));
    static const QString path = folder.path();
    return path;
}

void record(const QByteArray &bytes)
{
    namespace format = wm::HistoryFolderFormat;
    if (bytes.size() > format::maximumRecordBytes)
        return; // refused unread by the folder reader
    try {
        const wm::CloudRecord read = format::decodeRecord(bytes, recordName, zoneName, zonePath());
        WM_FUZZ_EXPECT(read.recordID.recordName == recordName);
        const wm::CloudRecord again =
            format::decodeRecord(format::encodeRecord(read), recordName, zoneName, zonePath());
        WM_FUZZ_EXPECT(again == read);
    } catch (const wm::json::DecodingError &) {
    }
}

void account(const QByteArray &bytes)
{
    namespace format = wm::HistoryFolderFormat;
    if (bytes.size() > format::maximumAccountBytes)
        return;
    try {
        const QString id = format::decodeAccount(bytes);
        WM_FUZZ_EXPECT(format::decodeAccount(format::encodeAccount(id)) == id);
    } catch (const wm::json::DecodingError &) {
    }
}

void payload(const QByteArray &bytes)
{
    const QString path = zonePath() + QStringLiteral("/payload.asset");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    wm::CloudRecord record;
    record.recordType = QStringLiteral("ClipboardHistory");
    record.recordID = {zoneName, recordName};
    record.fields.insert(QStringLiteral("payload"), wm::CloudAsset{path});
    try {
        const wm::ClipboardPayload read = wm::CloudHistoryPass::payload(record, QUuid(recordName));
        WM_FUZZ_EXPECT(read.id == QUuid(recordName));
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wm::fuzz::dispatch(wm::fuzz::split(data, size), {record, account, payload});
    return 0;
}
