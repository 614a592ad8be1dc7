#include "core/jsoncoding.h"
#include "vault/vaultdisk.h"
#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace wm;

namespace {

class VaultIndex : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useSourceLanguage();
        m_temp = test::makeTempDir();
        m_dir = m_temp->path() + "/Vault";
        VaultStore::prepareLayout(m_dir);
    }
    QString index() const { return m_dir + "/index.json"; }
    QString object(const QUuid &id) const { return VaultStore::objectPath(m_dir, id); }

    std::unique_ptr<QTemporaryDir> m_temp;
    QString m_dir;
};

// A chain of `depth` nested folders with one file below the innermost.
QList<VaultEntry> nestedChain(int depth)
{
    QList<VaultEntry> entries;
    std::optional<QUuid> parent;
    for (int i = 0; i < depth; ++i) {
        entries.append(test::makeEntry(QString::number(i), VaultKind::Folder, parent));
        parent = entries.last().id;
    }
    entries.append(test::makeEntry("leaf.txt", VaultKind::Text, parent));
    return entries;
}

TEST_F(VaultIndex, ValidationRulesWithTheirSentences)
{
    const VaultEntry folder = test::makeEntry("Folder", VaultKind::Folder);
    const VaultEntry file = test::makeEntry("file.txt");
    VaultEntry selfParent = test::makeEntry("self", VaultKind::Folder);
    selfParent.parentID = selfParent.id;
    VaultEntry repeated = file;
    repeated.name = "other.txt";
    VaultEntry badName = test::makeEntry("bad/name");
    VaultEntry cycleA = test::makeEntry("A", VaultKind::Folder);
    VaultEntry cycleB = test::makeEntry("B", VaultKind::Folder, cycleA.id);
    cycleA.parentID = cycleB.id;
    auto withBytes = [](qint64 bytes) { return test::makeEntry("n", VaultKind::File, {}, bytes); };
    auto withType = [](int length) {
        VaultEntry entry = test::makeEntry("t");
        entry.typeIdentifier = QString(length, 'a');
        return entry;
    };

    struct Case {
        const char *what;
        QList<VaultEntry> entries;
        QString message; // empty: accepted
    };
    const QString invalid = "收藏索引无效。";
    const QString structure = "收藏文件夹结构无效。";
    const Case cases[] = {
        {"siblings clash by case",
         {test::makeEntry("Photo.JPG"), test::makeEntry("photo.jpg")},
         invalid},
        {"siblings clash by accents",
         {test::makeEntry("résumé"), test::makeEntry("resume")},
         invalid},
        {"same name in two folders",
         {folder, test::makeEntry("x"), test::makeEntry("x", VaultKind::File, folder.id)},
         ""},
        {"repeated id", {file, repeated}, "收藏索引包含重复或过多项目。"},
        {"byte count -1", {withBytes(-1)}, invalid},
        {"byte count 1 GiB", {withBytes(1'073'741'824)}, ""},
        {"byte count 1 GiB + 1", {withBytes(1'073'741'825)}, invalid},
        {"type of 200", {withType(200)}, ""},
        {"type of 201", {withType(201)}, invalid},
        {"parent is a file", {file, test::makeEntry("y", VaultKind::File, file.id)}, structure},
        {"parent missing", {test::makeEntry("y", VaultKind::File, QUuid::createUuid())}, structure},
        {"own parent", {selfParent}, structure},
        {"cycle", {cycleA, cycleB}, structure},
        {"63 enclosing folders", nestedChain(63), ""},
        {"64 enclosing folders", nestedChain(64), structure},
        {"first broken rule wins",
         {badName, cycleA, cycleB},
         "名称不能为空，也不能包含路径或控制字符。"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test::tarnMessage([&] { VaultStore::validateIndex(c.entries); }), c.message)
            << c.what;
}

TEST_F(VaultIndex, EntryCountLimit)
{
    QList<VaultEntry> entries;
    entries.reserve(100'001);
    for (int i = 0; i < 100'000; ++i)
        entries.append(test::makeEntry(QString::number(i)));
    EXPECT_EQ(test::tarnMessage([&] { VaultStore::validateIndex(entries); }), "");
    entries.append(test::makeEntry("one more"));
    EXPECT_EQ(test::tarnMessage([&] { VaultStore::validateIndex(entries); }),
              "收藏索引包含重复或过多项目。");
}

TEST_F(VaultIndex, LoadingRefusals)
{
    const QByteArray emptyV1 = R"({"version":1,"entries":[]})";
    // Pads a valid index with white space inside the object to exactly `size` bytes.
    auto padded = [&](qint64 size) -> QByteArray {
        return emptyV1.chopped(1) + QByteArray(size - emptyV1.size(), ' ') + "}";
    };
    struct Case {
        const char *what;
        QByteArray bytes;
        QString message;
    };
    const Case cases[] = {
        {"version 2", R"({"version":2,"entries":[]})", "收藏索引版本不受支持。"},
        {"version 1, empty", emptyV1, ""},
        {"exactly 64 MiB", padded(67'108'864), ""},
        {"64 MiB and one byte", padded(67'108'865), "收藏索引不可用。"},
    };
    for (const Case &c : cases) {
        test::writeBytes(index(), c.bytes);
        EXPECT_EQ(test::tarnMessage([&] { VaultStore::loadIndex(m_dir); }), c.message) << c.what;
    }
    test::writeBytes(index(), R"({"entries":[]})");
    EXPECT_THROW(VaultStore::loadIndex(m_dir), json::DecodingError);
}

TEST_F(VaultIndex, NonRegularIndexIsUnreadable)
{
    const QString real = m_temp->path() + "/real.json";
    test::writeBytes(real, R"({"version":1,"entries":[]})");
    for (const QString &target : QStringList{real, m_temp->path() + "/missing.json"}) {
        QFile::remove(index());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(index()).constData()),
                  0);
        bool exists = false;
        EXPECT_EQ(test::tarnMessage([&] { VaultStore::loadIndex(m_dir, &exists); }),
                  "收藏索引不可用。")
            << target.toStdString();
        EXPECT_TRUE(exists);
    }
}

TEST_F(VaultIndex, OnDiskFormat)
{
    const VaultEntry folder = test::makeEntry("Docs", VaultKind::Folder);
    VaultEntry item = test::makeEntry("a.txt", VaultKind::Text, folder.id, 5);
    item.createdAt = QDateTime::fromMSecsSinceEpoch(978'307'200'000 + 1'500, Qt::UTC);
    VaultStore::writeIndex({folder, item}, m_dir);

    const QByteArray bytes = test::readBytes(index());
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_FALSE(bytes.contains(": "));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value("version").toInt(), 1);
    const QJsonArray array = root.value("entries").toArray();
    ASSERT_EQ(array.size(), 2);
    const QJsonObject first = array[0].toObject();
    const QJsonObject second = array[1].toObject();
    EXPECT_FALSE(first.contains("parentID"));
    EXPECT_EQ(first.value("id").toString(), folder.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(second.value("parentID").toString(),
              folder.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_DOUBLE_EQ(second.value("createdAt").toDouble(), 1.5);
    EXPECT_EQ(second.value("kind").toString(), "text");
    EXPECT_EQ(second.value("byteCount").toInteger(), 5);

    EXPECT_EQ(test::modeOf(index()), mode_t(0600));
    for (const char *folderName : {"", "/Objects", "/Staging", "/Exports"})
        EXPECT_EQ(test::modeOf(m_dir + folderName), mode_t(0700)) << folderName;
    EXPECT_EQ(VaultStore::loadIndex(m_dir), (QList<VaultEntry>{folder, item}));
}

TEST_F(VaultIndex, ReadsNullParentAndLowerCaseIds)
{
    const QByteArray bytes =
        R"({"version":1,"entries":[{"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)"
        R"("parentID":null,"name":"n","kind":"file","typeIdentifier":"public.data",)"
        R"("byteCount":0,"createdAt":0,"unknown":true}]})";
    test::writeBytes(index(), bytes);
    const QList<VaultEntry> entries = VaultStore::loadIndex(m_dir);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_FALSE(entries[0].parentID.has_value());
    EXPECT_EQ(entries[0].id, QUuid("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}

TEST_F(VaultIndex, CommitMovesObjectsAndRollsBackOnFailure)
{
    const QString staging = m_dir + "/Staging/S";
    VaultDisk::prepareDirectory(staging);
    const VaultEntry old = test::makeEntry("Report.pdf", VaultKind::File, {}, 3);
    test::writeBytes(object(old.id), "old");
    VaultStore::writeIndex({old}, m_dir);

    // The second new entry clashes with the old one by name key: the commit must undo itself.
    const VaultEntry fresh = test::makeEntry("fresh.bin", VaultKind::File, {}, 1);
    const VaultEntry clash = test::makeEntry("report.PDF", VaultKind::File, {}, 1);
    for (const VaultEntry &entry : {fresh, clash})
        test::writeBytes(staging + "/" + json::uuidText(entry.id), "x");
    EXPECT_EQ(test::tarnMessage([&] {
                  VaultStore::commitIndex({fresh, clash}, {old}, staging, m_dir);
              }),
              "收藏索引无效。");
    EXPECT_EQ(VaultStore::loadIndex(m_dir), QList<VaultEntry>{old});
    EXPECT_FALSE(QFile::exists(object(fresh.id)));
    EXPECT_FALSE(QFile::exists(object(clash.id)));

    test::writeBytes(staging + "/" + json::uuidText(fresh.id), "y");
    VaultStore::commitIndex({fresh}, {old}, staging, m_dir);
    EXPECT_EQ(VaultStore::loadIndex(m_dir), (QList<VaultEntry>{old, fresh}));
    EXPECT_EQ(test::readBytes(object(fresh.id)), "y");
    EXPECT_EQ(test::modeOf(index()), mode_t(0600));
}

TEST_F(VaultIndex, CommitNeverReplacesAnExistingObject)
{
    const QString staging = m_dir + "/Staging/S";
    VaultDisk::prepareDirectory(staging);
    const VaultEntry entry = test::makeEntry("n", VaultKind::File, {}, 3);
    test::writeBytes(object(entry.id), "mine"); // already there, e.g. from an older vault
    test::writeBytes(staging + "/" + json::uuidText(entry.id), "new");
    try {
        VaultStore::commitIndex({entry}, {}, staging, m_dir);
        ADD_FAILURE() << "commit replaced an existing object";
    } catch (const std::system_error &error) {
        EXPECT_EQ(error.code().value(), EEXIST);
    }
    EXPECT_EQ(test::readBytes(object(entry.id)), "mine");
    EXPECT_FALSE(QFile::exists(index()));
}

TEST_F(VaultIndex, StartUpCleanup)
{
    const VaultEntry kept = test::makeEntry("kept", VaultKind::File);
    const VaultEntry folder = test::makeEntry("dir", VaultKind::Folder);
    const QString objects = m_dir + "/Objects/";
    const QString lowerKept = kept.id.toString(QUuid::WithoutBraces).toLower();
    for (const QString &name : {json::uuidText(kept.id), json::uuidText(folder.id), lowerKept,
                                json::uuidText(QUuid::createUuid()), QString("notes.txt")})
        test::writeBytes(objects + name, "x");
    const QString stagingLeft = m_dir + "/Staging/" + json::uuidText(QUuid::createUuid());
    VaultDisk::prepareDirectory(stagingLeft);
    test::writeBytes(stagingLeft + "/inner", "x");
    test::writeBytes(m_dir + "/Staging/keep.me", "x");
    const QString exportLeft = m_dir + "/Exports/" + json::uuidText(QUuid::createUuid());
    VaultDisk::prepareDirectory(exportLeft);

    VaultStore::removeLeftovers({kept, folder}, m_dir);
    QStringList left = QDir(objects).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList{json::uuidText(kept.id), "notes.txt"}));
    EXPECT_EQ(QDir(m_dir + "/Staging").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"keep.me"});
    EXPECT_TRUE(QFile::exists(exportLeft));
}

} // namespace
