// The size and count limits of the phone-side history and encrypted outbox.
#include "core/cryptoenvelope.h"
#include "phone/encryptedoutbox.h"
#include "phone/historystore.h"
#include "phonetesthelpers.h"
#include "support/testhelpers.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Uses qint64 for byte sizes so the limits can be written as multiples of MiB.
constexpr qint64 MiB = 1024 * 1024;

enum class Store { History, Outbox };

struct Filler {
    QString name;
    qint64 size = 0;
    // Sixty seconds by default; numberedJson gives 100+i, so a higher number means an older file.
    int ageSeconds = 60;
    bool minusNewFile = false; // the size less the new clip's file: "filled exactly"
};

struct LimitCase {
    const char *name;
    Store store;
    QList<Filler> fillers;
    QStringList survivors; // fillers expected to remain after the save or enqueue
    bool refused = false;  // outbox only: the new packet is refused
};

// Names f00, f01 and so on, each of size bytes; f00 is the newest and the last one is the oldest.
QList<Filler> numberedJson(int count, qint64 size)
{
    QList<Filler> fillers;
    for (int i = 0; i < count; ++i)
        fillers.append({QStringLiteral("f%1.json").arg(i, 2, 10, QChar('0')), size, 100 + i});
    return fillers;
}

QStringList namesOf(const QList<Filler> &fillers)
{
    QStringList names;
    for (const Filler &filler : fillers)
        names.append(filler.name);
    return names;
}

} // namespace

TEST(PhoneStoreLimits, HistoryAndOutboxKeepTheirLimits)
{
    // With the new clip these 29 fillers make 30 files, which the first row expects all to stay;
    // the next row's 30 fillers make 31 files.
    const QList<Filler> twentyNine = numberedJson(29, 10);
    const QList<Filler> thirty = numberedJson(30, 10);
    QStringList allButOldest = namesOf(thirty);
    allButOldest.removeLast(); // f29 has the oldest date

    // History caps at 30 files and 24 MiB, dropping the oldest files, non-clip files and, once the
    // byte limit is passed, the newer large file in the second example; the outbox holds 128 MiB
    // for each channel, counting every file in its folder, and refuses the new packet rather than
    // dropping anything.
    const LimitCase cases[] = {
        {"29 older clips and the new one: 30 files, all stay", Store::History, twentyNine,
         namesOf(twentyNine)},
        {"a 31st clip pushes out the oldest file", Store::History, thirty, allButOldest},
        {"24 MiB filled exactly together with the new clip",
         Store::History,
         {{"big.json", 24 * MiB, 100, true}},
         {"big.json"}},
        {"one byte past 24 MiB: the newer large file goes, the older small one stays",
         Store::History,
         {{"big.json", 24 * MiB + 1, 100, true}, {"small.json", 500, 200}},
         {"small.json"}},
        {"anything that is not a clip file goes",
         Store::History,
         {{"notes.txt", 10, 100}, {"a.json", 10, 100}},
         {"a.json"}},
        {"128 MiB filled exactly by the new packet",
         Store::Outbox,
         {{"waiting.encrypted", 128 * MiB, 0, true}},
         {"waiting.encrypted"}},
        {"one byte past 128 MiB is refused",
         Store::Outbox,
         {{"waiting.encrypted", 128 * MiB + 1, 0, true}},
         {"waiting.encrypted"},
         true},
        {"every file of the channel folder counts",
         Store::Outbox,
         {{"a.tmp", 64 * MiB, 0}, {"b", 64 * MiB, 0}},
         {"a.tmp", "b"},
         true},
    };

    for (const LimitCase &limit : cases) {
        SCOPED_TRACE(limit.name);
        const auto base = makeTempDir();
        const PairingConfiguration pairing =
            PairingConfiguration::makeNew(QStringLiteral("Desk"), std::nullopt);
        const ClipboardPayload clip = textClip(QStringLiteral("new clip"));
        // The new clip's stored size, JSON for history and the sealed packet for the outbox, is
        // subtracted from minusNewFile fillers; for example, a 24 MiB filler is written as 24 MiB
        // less newSize, so after the save the folder holds exactly 24 MiB.
        const qint64 newSize = limit.store == Store::History
                                   ? clip.toJsonBytes().size()
                                   : CryptoEnvelope::seal(clip, pairing).size();
        // The new packet's file would be its sealed size, so the pairing's outbox is filled to
        // exactly its limit and the next packet must be refused.
        const QString folder = limit.store == Store::History
                                   ? HistoryStore::directory(base->path())
                                   : EncryptedOutbox::directoryURL(pairing, base->path());
        ASSERT_TRUE(QDir().mkpath(folder));
        for (const Filler &filler : limit.fillers)
            makeFiller(QDir(folder).filePath(filler.name),
                       filler.size - (filler.minusNewFile ? newSize : 0), filler.ageSeconds);

        const QString newName =
            json::uuidText(clip.id) + (limit.store == Store::History ? ".json" : ".encrypted");
        if (limit.store == Store::History) {
            HistoryStore::save(clip, base->path());
        } else if (limit.refused) {
            // The refusal is an AppError, and the packet must not be written.
            EXPECT_EQ(appErrorMessageOf([&] { EncryptedOutbox::enqueue(clip, pairing, base->path()); }),
                      tr8("待发送内容已满，请联网后打开 Wrenmantle 完成发送再试。"));
        } else {
            EncryptedOutbox::enqueue(clip, pairing, base->path());
        }

        QStringList expected = limit.survivors;
        if (!limit.refused)
            expected.append(newName);
        // Hidden files are listed too, so any file the store leaves behind is caught.
        QStringList present = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        expected.sort();
        present.sort();
        EXPECT_EQ(present, expected);
    }
}

TEST(PhoneStoreLimits, AFullChannelLeavesOtherChannelsAlone)
{
    const auto base = makeTempDir();
    const PairingConfiguration full = PairingConfiguration::makeNew("Desk", std::nullopt);
    // A second pairing gets its own channel folder, so the first one's full outbox does not count
    // against it.
    const PairingConfiguration other = PairingConfiguration::makeNew("Desk", std::nullopt);
    const QString fullFolder = EncryptedOutbox::directoryURL(full, base->path());
    ASSERT_TRUE(QDir().mkpath(fullFolder));
    makeFiller(fullFolder + "/waiting.encrypted", 128 * MiB, 0);

    EXPECT_FALSE(appErrorMessageOf([&] {
                     EncryptedOutbox::enqueue(textClip("x"), full, base->path());
                 }).isEmpty());
    EXPECT_NO_THROW(EncryptedOutbox::enqueue(textClip("x"), other, base->path()));
}
