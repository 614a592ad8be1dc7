// Files of the application's own that the user (or another program) may have edited. The first
// byte chooses (even or odd):
//   even: the preferences file;
//   odd:  the history sync state file.
// Every value of the preferences file reads through every getter, and writing another setting
// writes the file's values back unchanged; a state file that reads is written back to a file
// that reads to the same ledger; refusals are the documented errors.
#include "cloudhistory/cloudhistorystatestore.h"
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

// A folder of this process's own, removed when it exits. scripts/run-fuzzers.sh puts the
// temporary folder in memory and removes it after the run, with what a process that ended on a
// finding left (libFuzzer ends such a one at once).
const QString &folder()
{
    static const QTemporaryDir made(QDir::tempPath() + QStringLiteral("/wm-fuzz-XXXXXX"));
    static const QString path = made.path();
    return path;
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

struct Values {
    std::optional<bool> boolean;
    std::optional<QString> text;
    std::optional<double> number;
    std::optional<QByteArray> data;
    std::optional<QVariantList> list;
    bool contained = false;

    bool operator==(const Values &) const = default;
};

Values valuesOf(const wm::Preferences &preferences, const QString &key)
{
    return {preferences.boolValue(key),   preferences.stringValue(key),
            preferences.doubleValue(key), preferences.dataValue(key),
            preferences.listValue(key),   preferences.contains(key)};
}

void preferencesFile(const QByteArray &bytes)
{
    const QString path = folder() + QStringLiteral("/Wrenmantle.conf");
    // Each input starts in a folder as a user's would be: without the copies of unreadable
    // files that earlier inputs set aside (their names carry the second they were made, and a
    // second copy in the same second is refused, which keeps the settings unwritten).
    const QStringList setAside = QDir(folder()).entryList({QStringLiteral("Wrenmantle.unreadable-*")},
                                                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : setAside)
        QFile::remove(folder() + u'/' + name);
    write(path, bytes);
    // The keys the file names, as a plain reader sees them. Keys with a "/" are groups to the
    // settings store and are left out of the comparison.
    QStringList keys;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    for (const QString &key : document.object().keys()) {
        if (!key.isEmpty() && !key.contains(u'/') && !key.contains(u'\\'))
            keys.append(key);
    }
    QList<Values> before;
    {
        wm::Preferences preferences(path);
        for (const QString &key : keys)
            before.append(valuesOf(preferences, key));
        preferences.setBool(QStringLiteral("fuzz.written"), true);
        preferences.sync();
    }
    wm::Preferences again(path);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] == u"fuzz.written")
            continue;
        WM_FUZZ_EXPECT(valuesOf(again, keys[i]) == before[i]);
    }
    WM_FUZZ_EXPECT(again.boolValue(QStringLiteral("fuzz.written")) == true);
}

void stateFile(const QByteArray &bytes)
{
    const QString path = folder() + QStringLiteral("/state.json");
    write(path, bytes);
    try {
        const wm::CloudHistoryLedger ledger = wm::CloudHistoryStateStore::load(path);
        const QString copy = folder() + QStringLiteral("/copy/state.json");
        wm::CloudHistoryStateStore::save(ledger, copy);
        WM_FUZZ_EXPECT(wm::CloudHistoryStateStore::load(copy) == ledger);
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const wm::json::DecodingError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wm::fuzz::application();
    wm::fuzz::dispatch(wm::fuzz::split(data, size), {preferencesFile, stateFile});
    return 0;
}
