#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "vault/vaultdisk.h"
#include "vault/vaultstore.h"
#include "vaulttesthelpers.h"

#include "support/testhelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <random>
#include <sched.h>
#include <sys/resource.h>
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
    QUuid besideFolder = folder.id; // differs from the folder's id in its last byte alone
    besideFolder.data4[7] ^= 1;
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
        {"parent missing, named as an entry at the top",
         {test::makeEntry("y"), test::makeEntry("y", VaultKind::File, QUuid::createUuid())},
         structure},
        {"parent missing, named as an entry of a folder",
         {folder, test::makeEntry("y", VaultKind::File, folder.id),
          test::makeEntry("y", VaultKind::File, QUuid::createUuid())},
         structure},
        {"parent missing, its id the id of the folder before but for the last byte",
         {folder, test::makeEntry("y", VaultKind::File, folder.id),
          test::makeEntry("z", VaultKind::File, besideFolder)},
         structure},
        {"own parent", {selfParent}, structure},
        {"cycle", {cycleA, cycleB}, structure},
        {"63 enclosing folders", nestedChain(63), ""},
        {"64 enclosing folders", nestedChain(64), structure},
        {"first broken rule wins",
         {badName, cycleA, cycleB},
         "名称不能为空，也不能包含路径或控制字符。"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(c.entries); }), c.message)
            << c.what;
}

// The rules as a plain walk up from every entry, without any shortcut: the validation must
// judge every index as this does, with the same first broken rule.
void validateByWalking(const QList<VaultEntry> &entries)
{
    if (entries.size() > 100'000)
        throw AppError::invalid("收藏索引包含重复或过多项目。");
    QHash<QUuid, const VaultEntry *> byID;
    for (const VaultEntry &entry : entries)
        byID.insert(entry.id, &entry);
    if (byID.size() != entries.size())
        throw AppError::invalid("收藏索引包含重复或过多项目。");
    QSet<QString> siblingKeys;
    for (const VaultEntry &entry : entries) {
        VaultDisk::safeName(entry.name);
        if (entry.byteCount < 0 || entry.byteCount > 1'073'741'824 ||
            entry.typeIdentifier.size() > 200 || !entry.createdAt.isValid())
            throw AppError::invalid("收藏索引无效。");
        const QString key =
            (entry.parentID ? json::uuidText(*entry.parentID) : QStringLiteral("root")) + "/" +
            VaultStore::nameKey(entry.name);
        if (siblingKeys.contains(key))
            throw AppError::invalid("收藏索引无效。");
        siblingKeys.insert(key);
        QSet<QUuid> visited{entry.id};
        for (std::optional<QUuid> cursor = entry.parentID; cursor;) {
            if (visited.contains(*cursor))
                throw AppError::invalid("收藏文件夹结构无效。");
            visited.insert(*cursor);
            const VaultEntry *folder = byID.value(*cursor);
            if (!folder || !folder->isFolder() || visited.size() > 64)
                throw AppError::invalid("收藏文件夹结构无效。");
            cursor = folder->parentID;
        }
    }
}

TEST_F(VaultIndex, ValidationJudgesRandomIndexesAsAPlainWalk)
{
    // Names that clash by case or accents, ASCII and not, and now and then one that is blank,
    // a path or holds a control character.
    const QStringList names{"a",  "A", "b.txt", "B.TXT", "é",       "e",          "É",
                            "Ｅ", "ß", "SS",    "ｓｓ",  "e\u0301", "\U0001F600", "ǅ"};
    const QStringList badNames{" ", "x\ty", "\x7F", "..", "a/b", "\u200D"};
    std::mt19937 random(20261213);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    QMap<QString, int> verdicts;
    for (int round = 0; round < 3000; ++round) {
        const int count = 1 + pick(round % 10 == 0 ? 80 : 12);
        QList<VaultEntry> entries;
        for (int i = 0; i < count; ++i) {
            QString name = pick(60) == 0 ? badNames.at(pick(int(badNames.size())))
                                         : names.at(pick(int(names.size())));
            if (pick(4))
                name += QString::number(pick(3 * count));
            VaultEntry entry = test::makeEntry(name, pick(3) ? VaultKind::Folder : VaultKind::File);
            if (pick(100) == 0)
                entry.id = QUuid(); // the null id may also name a parent
            entries.append(entry);
        }
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const int way = pick(100);
            if (way < 25)
                continue; // top level
            if (way < 26) // nobody's
                entries[i].parentID = pick(2) ? QUuid() : QUuid::createUuid();
            else if (way < 60 && i > 0) // beside the one before, so names may clash
                entries[i].parentID = entries.at(i - 1).parentID;
            else if (way < 97) // mostly one before, so chains form
                entries[i].parentID = entries.at(std::max<qsizetype>(0, i - 1 - pick(3))).id;
            else // anywhere: may be a file, itself, or close a cycle
                entries[i].parentID = entries.at(pick(count)).id;
        }
        // Now and then a long chain around the 64-entry limit, entered at a random folder.
        if (round % 7 == 0) {
            std::optional<QUuid> parent;
            const int depth = 60 + pick(8);
            for (int i = 0; i < depth; ++i) {
                entries.append(test::makeEntry(QString::number(i), VaultKind::Folder, parent));
                parent = entries.last().id;
            }
            entries.append(test::makeEntry("leaf", VaultKind::File, parent));
            std::swap(entries.last(), entries[pick(int(entries.size()))]);
        }
        const QString expected = test::appErrorMessage([&] { validateByWalking(entries); });
        ++verdicts[expected];
        ASSERT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(entries); }), expected)
            << "round " << round;
        // Loaded from the file as written, where the reading already vouches for most names.
        test::writeBytes(index(), VaultStore::encodeIndex(entries));
        ASSERT_EQ(test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); }), expected)
            << "round " << round;
    }
    // Every verdict was seen often: accepted, a bad name, a clash, a broken structure.
    for (const QString &verdict :
         {QString(), QStringLiteral("收藏索引无效。"), QStringLiteral("收藏文件夹结构无效。"),
          QStringLiteral("名称不能为空，也不能包含路径或控制字符。")})
        EXPECT_GT(verdicts.value(verdict), 40) << verdict.toStdString();
}

// Valid indexes, each changed the way an operation may change one (a rename, a move, a new
// entry, a deleted folder), checked with only the changed entries named: it must accept and
// refuse what validating the whole index accepts and refuses. Moves of folders into their own
// subtree or under deep chains are where a check of the changed entries alone could miss a
// cycle or a chain too deep.
TEST_F(VaultIndex, CheckingTheChangedEntriesJudgesAsTheWholeValidation)
{
    const QStringList names{"a", "A", "b.txt", "B.TXT", "é", "e", "É", "ß", "SS", "x"};
    const QStringList badNames{" ", "a/b", "\x7F"};
    std::mt19937 random(20261214);
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    QMap<QString, int> verdicts;
    for (int round = 0; round < 3000; ++round) {
        // A valid index: folders and files, every name its folder's own, now and then a chain
        // close to the limit.
        QList<VaultEntry> entries;
        const int count = 2 + pick(30);
        for (int i = 0; i < count; ++i) {
            std::optional<QUuid> parent;
            if (!entries.isEmpty() && pick(3)) {
                const VaultEntry &other = entries.at(pick(int(entries.size())));
                parent = other.isFolder() ? std::optional(other.id) : other.parentID;
            }
            entries.append(test::makeEntry(names.at(pick(int(names.size()))) + QString::number(i),
                                           pick(2) ? VaultKind::Folder : VaultKind::File, parent));
        }
        if (round % 3 == 0) {
            std::optional<QUuid> parent;
            const int depth = 56 + pick(8);
            for (int i = 0; i < depth; ++i) {
                entries.append(
                    test::makeEntry("deep" + QString::number(i), VaultKind::Folder, parent));
                parent = entries.last().id;
            }
        }
        if (!test::appErrorMessage([&] { VaultStore::validateIndex(entries); }).isEmpty())
            continue; // a chain the random parents made too deep

        const qsizetype at = pick(int(entries.size()));
        const VaultEntry &target = entries.at(pick(int(entries.size())));
        QList<qsizetype> changed{at};
        switch (pick(5)) {
        case 0: // renamed, perhaps to a sibling's name or a bad one
            entries[at].name = pick(10) ? names.at(pick(int(names.size()))) +
                                              (pick(2) ? QString::number(pick(count)) : QString())
                                        : badNames.at(pick(int(badNames.size())));
            break;
        case 1: // moved into a folder (perhaps below itself or a deep one) or a file, or to the top
            entries[at].parentID =
                pick(8) ? std::optional(target.id) : std::optional<QUuid>(std::nullopt);
            break;
        case 2: // a folder moved under the deepest folder of the index
            if (entries.last().isFolder())
                entries[at].parentID = entries.last().id;
            break;
        case 3: { // a new entry, perhaps with an id or a name taken
            VaultEntry added =
                test::makeEntry(names.at(pick(int(names.size()))) + QString::number(pick(count)),
                                pick(2) ? VaultKind::Folder : VaultKind::File,
                                pick(4) ? std::optional(target.id) : std::nullopt);
            if (pick(6) == 0)
                added.id = entries.at(at).id;
            entries.append(added);
            changed = {entries.size() - 1};
            break;
        }
        default: { // a folder deleted with everything below it
            const QSet<QUuid> doomed = VaultStore::subtree({entries.at(at).id}, entries);
            entries.removeIf([&](const VaultEntry &entry) { return doomed.contains(entry.id); });
            changed = {};
        }
        }
        const QString whole = test::appErrorMessage([&] { VaultStore::validateIndex(entries); });
        const QString narrow =
            test::appErrorMessage([&] { VaultStore::validateChanges(entries, changed); });
        ++verdicts[whole];
        ASSERT_EQ(narrow.isEmpty(), whole.isEmpty())
            << "round " << round << ": " << narrow.toStdString() << " / " << whole.toStdString();
        // One rule broken by one change: the same sentence.
        ASSERT_EQ(narrow, whole) << "round " << round;
    }
    for (const QString &verdict :
         {QString(), QStringLiteral("收藏索引无效。"), QStringLiteral("收藏文件夹结构无效。"),
          QStringLiteral("收藏索引包含重复或过多项目。"),
          QStringLiteral("名称不能为空，也不能包含路径或控制字符。")})
        EXPECT_GT(verdicts.value(verdict), 20) << verdict.toStdString();
}

// A change that breaks two rules at once: a name clash is reported before a broken chain of
// folders, wherever in the file each lies.
TEST_F(VaultIndex, CheckingTheChangedEntriesReportsANameClashFirst)
{
    const VaultEntry outer = test::makeEntry("outer", VaultKind::Folder);
    const VaultEntry inner = test::makeEntry("inner", VaultKind::Folder, outer.id);
    const QList<VaultEntry> before{outer, inner, test::makeEntry("x", VaultKind::File, inner.id),
                                   test::makeEntry("Taken", VaultKind::File, inner.id)};
    struct Case {
        const char *what;
        QString name; // of `outer`, moved into `inner`: a cycle
        QString message;
    };
    const Case cases[] = {
        {"cycle alone", "outer", "收藏文件夹结构无效。"},
        {"cycle and a clash with a later sibling", "taken", "收藏索引无效。"},
    };
    for (const Case &c : cases) {
        QList<VaultEntry> entries = before;
        entries[0].parentID = inner.id;
        entries[0].name = c.name;
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateChanges(entries, {0}); }),
                  c.message)
            << c.what;
    }
}

// Names at the edges of what the reading of the written form vouches for by itself, each
// judged alone and after entries with a broken rule of another kind: loading must give the
// verdict that validating the same entries gives.
TEST_F(VaultIndex, LoadingJudgesNamesAsValidation)
{
    const QString badName = "名称不能为空，也不能包含路径或控制字符。";
    struct Case {
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {"a", true},
        {"", false},
        {".", false},
        {"..", false},
        {"...", true},
        {".a", true},
        {" ", false},
        {"        ", false},  // eight spaces: one whole word
        {"         ", false}, // nine: a word and an overlapping one
        {"   x", true},
        {"x       ", true},
        {"        x", true},
        {"/", false},
        {"a/b", false},
        {"abcdefg/", false},
        {"abcdefgh/", false},
        {"/abcdefghijklmnop", false},
        {"abcdefghijklmno/p", false},
        {"del\x7F", false},
        {"abcdefghij\x7Fk", false},
        {"\x7F", false},
        {"~!@#$%^&*()_+{}|:<>?`-=[];',", true},
        {QString(255, 'n'), true},
        {QString(256, 'n'), false},
        {"a\tb", false},          // escaped when written: not the plain form
        {"a\\\\b", false},        // likewise
        {"Ünïcødé", true},        // not ASCII: checked in full
        {"a\u202Eb", false},      // a bidirectional override
        {"\u200D", false},        // a joiner alone
    };
    for (const Case &c : cases) {
        const QList<VaultEntry> alone{test::makeEntry(c.name)};
        // A clash of siblings after the name: the name's verdict, if any, comes first.
        const QList<VaultEntry> beforeClash{test::makeEntry(c.name), test::makeEntry("twin"),
                                            test::makeEntry("TWIN")};
        // A folder missing above the entry before: its verdict comes first.
        const QList<VaultEntry> afterOrphan{
            test::makeEntry("orphan", VaultKind::File, QUuid::createUuid()),
            test::makeEntry(c.name)};
        const QString orphaned = "收藏文件夹结构无效。";
        const std::pair<QList<VaultEntry>, QString> indexes[] = {
            {alone, c.accepted ? QString() : badName},
            {beforeClash, c.accepted ? QStringLiteral("收藏索引无效。") : badName},
            {afterOrphan, orphaned},
        };
        for (const auto &[entries, expected] : indexes) {
            EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(entries); }), expected)
                << c.name.toStdString();
            test::writeBytes(index(), VaultStore::encodeIndex(entries));
            EXPECT_EQ(test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); }), expected)
                << c.name.toStdString();
        }
    }
}

// Indexes large enough to be checked while they are read, and read in two halves, each with two
// broken rules of different kinds at different places (early, at a batch's edge, about the
// middle, across the halves, in the last few entries):
// loading gives the verdict of decoding the whole file and then validating it, which is the
// first broken rule in file order, a repeated id before everything.
TEST_F(VaultIndex, LargeIndexesKeepTheFirstBrokenRule)
{
    constexpr int count = 20'000;
    const QString repeated = "收藏索引包含重复或过多项目。", invalid = "收藏索引无效。",
                  structure = "收藏文件夹结构无效。",
                  badName = "名称不能为空，也不能包含路径或控制字符。";
    // One folder per 50 entries, each in the one before, a few deep.
    QList<VaultEntry> base;
    std::optional<QUuid> folder;
    for (int i = 0; i < count; ++i) {
        const bool isFolder = i % 50 == 0;
        base.append(test::makeEntry(QStringLiteral("entry %1").arg(i),
                                    isFolder ? VaultKind::Folder : VaultKind::File,
                                    isFolder && i % 200 == 0 ? std::nullopt : folder, i));
        // A date of its own, at times with a fraction of a second.
        base.last().createdAt =
            QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + qint64(i) * 1'001, Qt::UTC);
        if (isFolder)
            folder = base.last().id;
    }
    using Break = std::function<void(QList<VaultEntry> &, int)>;
    const Break repeatID = [](QList<VaultEntry> &e, int at) { e[at].id = e[at - 7].id; };
    const Break nameWithSlash = [](QList<VaultEntry> &e, int at) { e[at].name = "a/b"; };
    const Break blankName = [](QList<VaultEntry> &e, int at) { e[at].name = "   "; };
    const Break nameWithTab = [](QList<VaultEntry> &e, int at) { e[at].name = "a\tb"; };
    const Break clash = [](QList<VaultEntry> &e, int at) { e[at].name = e[at - 1].name.toUpper(); };
    const Break tooLarge = [](QList<VaultEntry> &e, int at) { e[at].byteCount = 1LL << 40; };
    const Break orphan = [](QList<VaultEntry> &e, int at) { e[at].parentID = QUuid::createUuid(); };
    const Break fileParent = [](QList<VaultEntry> &e, int at) { e[at].parentID = e[at - 1].id; };
    // The same as an entry in the other half of the file.
    constexpr int across = count / 2 + 10;
    const Break repeatIDAcross = [](QList<VaultEntry> &e, int at) { e[at].id = e[at - across].id; };
    const Break clashAcross = [](QList<VaultEntry> &e, int at) {
        e[at].parentID = e[at - across].parentID;
        e[at].name = e[at - across].name.toUpper();
    };
    struct Case {
        const char *what;
        Break first;
        int firstAt;
        Break second;
        int secondAt;
        QString message;
    };
    const int last = count - 3, middle = count / 2;
    const Case cases[] = {
        {"repeated id early, bad name late", repeatID, 60, nameWithSlash, last, repeated},
        {"bad name early, repeated id late", nameWithSlash, 61, repeatID, last, repeated},
        {"clash early, orphan late", clash, 62, orphan, last, invalid},
        {"orphan early, clash late", orphan, 63, clash, last, structure},
        {"blank name at a batch's edge, clash after", blankName, 4096, clash, 4097, badName},
        {"clash, then a file as parent", clash, 8191, fileParent, 8193, invalid},
        {"file as parent, then too large", fileParent, 8191, tooLarge, 8192, structure},
        {"too large, then a file as parent", tooLarge, 9001, fileParent, 9002, invalid},
        {"a name that is not in the plain form late, orphan early", orphan, 2, nameWithTab, last,
         structure},
        {"an orphan and a bad name in the last entries", orphan, last + 1, nameWithSlash, last,
         badName},
        {"blank name just before the middle, clash just after", blankName, middle - 1, clash,
         middle + 2, badName},
        {"clash just after the middle, blank name after", clash, middle + 2, blankName,
         middle + 3, invalid},
        {"too large about the middle, orphan late", tooLarge, middle, orphan, last, invalid},
        {"bad name late, id of the first half repeated", nameWithSlash, last, repeatIDAcross,
         last + 1, repeated},
        {"a twin of an entry of the first half, bad name after", clashAcross, middle + 600,
         nameWithSlash, last, invalid},
    };
    // Loaded as this thread may run now, and again on one processor only, where all the work
    // stays on this thread.
    const auto loadBothWays = [this] {
        const QString shared = test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); });
        cpu_set_t all, one;
        EXPECT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
        CPU_ZERO(&one);
        CPU_SET(::sched_getcpu(), &one);
        EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
        const QString alone = test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); });
        EXPECT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
        EXPECT_EQ(shared, alone);
        return shared;
    };
    for (const Case &c : cases) {
        QList<VaultEntry> entries = base;
        c.first(entries, c.firstAt);
        c.second(entries, c.secondAt);
        const QByteArray bytes = VaultStore::encodeIndex(entries);
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(VaultStore::decodeIndex(bytes)); }),
                  c.message)
            << c.what;
        test::writeBytes(index(), bytes);
        EXPECT_EQ(loadBothWays(), c.message) << c.what;
    }

    // Accepted, the entries are the ones written; with bytes that are not UTF-8 late in the file,
    // the full reader's verdict.
    test::writeBytes(index(), VaultStore::encodeIndex(base));
    EXPECT_EQ(VaultStore::loadIndex(m_dir), base);
    QByteArray broken = VaultStore::encodeIndex(base);
    broken.replace(broken.lastIndexOf("entry "), 6, "entr\xC3\x28 ");
    QString decoded = test::appErrorMessage([&] { VaultStore::decodeIndex(broken); });
    EXPECT_NE(decoded, "");
    test::writeBytes(index(), broken);
    EXPECT_EQ(loadBothWays(), decoded);

    // What looks like the end of one entry and the start of the next, inside the names from
    // before the middle on (so the bytes are no JSON): the full reader's verdict.
    const QByteArray written = VaultStore::encodeIndex(base);
    QByteArray forged;
    qsizetype copied = 0;
    for (int i = middle - 1000; i < count; ++i) {
        const QByteArray name = "\"entry " + QByteArray::number(i) + '"';
        const qsizetype at = written.indexOf(name, copied);
        ASSERT_GE(at, 0);
        forged += written.sliced(copied, at + name.size() - 1 - copied);
        forged += R"("},{"byteCount":0,"name":")";
        copied = at + name.size() - 1;
    }
    forged += written.sliced(copied);
    decoded = test::appErrorMessage([&] { VaultStore::decodeIndex(forged); });
    EXPECT_NE(decoded, "");
    test::writeBytes(index(), forged);
    EXPECT_EQ(loadBothWays(), decoded);
}

// More entries than an index may have, read and checked as they come: refused, with one more
// than the limit and with two more (where the reading outgrows the room it made).
TEST_F(VaultIndex, LoadingTooManyEntries)
{
    QList<VaultEntry> entries;
    entries.reserve(100'002);
    for (int i = 0; i < 100'001; ++i)
        entries.append(test::makeEntry(QString::number(i)));
    for (int extra = 0; extra < 2; ++extra) {
        test::writeBytes(index(), VaultStore::encodeIndex(entries));
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); }),
                  "收藏索引包含重复或过多项目。")
            << entries.size();
        entries.append(test::makeEntry("one more"));
    }
}

TEST_F(VaultIndex, EntryCountLimit)
{
    QList<VaultEntry> entries;
    entries.reserve(100'001);
    for (int i = 0; i < 100'000; ++i)
        entries.append(test::makeEntry(QString::number(i)));
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(entries); }), "");
    entries.append(test::makeEntry("one more"));
    EXPECT_EQ(test::appErrorMessage([&] { VaultStore::validateIndex(entries); }),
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
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::loadIndex(m_dir); }), c.message) << c.what;
    }
    test::writeBytes(index(), R"({"entries":[]})");
    EXPECT_THROW(VaultStore::loadIndex(m_dir), json::DecodingError);
}

// The index is read into memory kept between reads: what a longer index read before left
// behind never becomes part of a shorter one.
TEST_F(VaultIndex, ReadingAgainAfterALongerIndex)
{
    QList<VaultEntry> many;
    for (int i = 0; i < 50; ++i)
        many.append(test::makeEntry(QString::number(i)));
    const QByteArray longer = VaultStore::encodeIndex(many);
    test::writeBytes(index(), longer);
    EXPECT_EQ(VaultStore::loadIndex(m_dir), many);

    // Cut just after the opening of the second entry: the old bytes would finish it.
    const qsizetype second = longer.indexOf("},{") + 2;
    test::writeBytes(index(), longer.left(second));
    EXPECT_THROW(VaultStore::loadIndex(m_dir), json::DecodingError);

    const QList<VaultEntry> one{many.first()};
    test::writeBytes(index(), VaultStore::encodeIndex(one));
    EXPECT_EQ(VaultStore::loadIndex(m_dir), one);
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
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::loadIndex(m_dir, &exists); }),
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

// A large index goes to the file in parts: together they are the encoded bytes. A write that
// fails partway (here at a file size limit), or entries the validation refuses once their bytes
// are written, leave the old index and no temporary file.
TEST_F(VaultIndex, LargeIndexIsWrittenWholeOrNotAtAll)
{
    QList<VaultEntry> entries;
    for (int i = 0; i < 7'000; ++i)
        entries.append(test::makeEntry(i % 3 == 0 ? QStringLiteral("名前 %1 😀").arg(i)
                                                  : QStringLiteral("entry %1.txt").arg(i)));
    const QByteArray bytes = VaultStore::encodeIndex(entries);
    ASSERT_GT(bytes.size(), 1'000'000);
    VaultStore::writeIndex(entries, m_dir);
    EXPECT_EQ(test::readBytes(index()), bytes);
    EXPECT_EQ(VaultStore::loadIndex(m_dir), entries);

    const QList<VaultEntry> more = entries + QList<VaultEntry>{test::makeEntry("one more")};
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(bytes.size() / 2);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString message = test::appErrorMessage([&] { VaultStore::writeIndex(more, m_dir); });
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(message.startsWith(QStringLiteral("无法写入文件“index.json”")))
        << message.toStdString();
    EXPECT_EQ(test::readBytes(index()), bytes);
    EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList{"index.json"});

    // Entries the validation refuses, whole or as a change, after their bytes were written.
    const QList<VaultEntry> clashing = entries + QList<VaultEntry>{test::makeEntry("ENTRY 1.TXT")};
    for (const std::optional<QList<qsizetype>> &changed :
         {std::optional<QList<qsizetype>>(), std::optional(QList<qsizetype>{entries.size()})}) {
        EXPECT_EQ(test::appErrorMessage([&] { VaultStore::writeIndex(clashing, m_dir, changed); }),
                  QStringLiteral("收藏索引无效。"));
        EXPECT_EQ(test::readBytes(index()), bytes);
        EXPECT_EQ(QDir(m_dir).entryList(QDir::Files | QDir::Hidden), QStringList{"index.json"});
    }
}

// The index is written byte for byte as QJsonDocument wrote it before, for entries with every
// kind, names with escapes, control characters (also a long name of nothing else), non-ASCII
// text and broken surrogate pairs, dates whole, fractional, before 2001 and far off, and byte
// counts of every size.
TEST_F(VaultIndex, WrittenBytesAreThoseOfTheJsonDocumentWriter)
{
    const QString names[] = {
        QString(),
        "plain.txt",
        R"(quote " back \ slash / end)",
        QString::fromUtf16(u"tab\tnl\ncr\rbs\bff\f\x01\x1f\x7f"),
        "Ünïcødé “quoted” 名前 😀",
        QString::fromUtf16(u"lone high \xD83D end"),
        QString::fromUtf16(u"lone low \xDE00 end"),
        QString::fromUtf16(u"high at the end \xD83D"),
        QString::fromUtf16(u"\xDE00\xD83D reversed"),
        QString::fromUtf16(u"\x00ff\x0100\x07ff\x0800\xfffd\xffff"),
        QString(300, u'x'),
        QString(2000, QChar(0x01)), // six bytes written for each character
    };
    const qint64 msecs[] = {978'307'200'000, 978'307'201'500, 1'700'000'000'000,
                            1'700'000'000'123, 1'765'000'000'001, 0, -1, 978'307'199'999,
                            4'102'444'800'000, 253'402'300'799'999};
    const qint64 byteCounts[] = {0, 1, 9, 10, 5'000'000'000, 9'007'199'254'740'993,
                                 std::numeric_limits<qint64>::max(), -1};
    const VaultKind kinds[] = {VaultKind::Folder, VaultKind::Text,  VaultKind::Link,
                               VaultKind::Image,  VaultKind::Video, VaultKind::File};
    QList<VaultEntry> entries;
    std::optional<QUuid> parent;
    for (int i = 0; i < 60; ++i) {
        VaultEntry entry = test::makeEntry(names[i % std::size(names)], kinds[i % 6], parent,
                                           byteCounts[i % std::size(byteCounts)]);
        entry.createdAt = QDateTime::fromMSecsSinceEpoch(msecs[i % std::size(msecs)], Qt::UTC);
        entry.typeIdentifier = i % 7 == 0 ? QStringLiteral("com.example.\"odd\"\\type")
                                          : QStringLiteral("public.data");
        if (i % 5 == 0)
            entry.id = QUuid(QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(i % 10));
        parent = i % 3 == 0 ? std::optional<QUuid>(entry.id) : std::nullopt;
        entries.append(entry);
    }
    const auto jsonDocumentBytes = [](const QList<VaultEntry> &list) {
        QJsonArray array;
        for (const VaultEntry &entry : list)
            array.append(entry.toJson());
        QJsonObject object;
        object.insert(QStringLiteral("version"), 1);
        object.insert(QStringLiteral("entries"), array);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    for (qsizetype i = 0; i < entries.size(); ++i) // each entry alone, for a readable failure
        EXPECT_EQ(VaultStore::encodeIndex({entries[i]}).toStdString(),
                  jsonDocumentBytes({entries[i]}).toStdString());
    EXPECT_EQ(VaultStore::encodeIndex(entries), jsonDocumentBytes(entries));
    EXPECT_EQ(VaultStore::encodeIndex({}), jsonDocumentBytes({}));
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
    EXPECT_EQ(test::appErrorMessage([&] {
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

// Entries in the form the index is written in are read straight from the parsed document, any
// other entry by the field reader: either way every entry reads, or fails with the same error,
// as the generic reader reads it.
// What the generic reader makes of an index: its entries, or the error of the first entry it
// refuses. The document must be a JSON object.
struct GenericRead {
    QList<VaultEntry> entries;
    QString error;
};
template <typename Read> GenericRead readCatching(Read read)
{
    GenericRead result;
    try {
        result.entries = read();
    } catch (const json::DecodingError &error) {
        result.error = QString::fromUtf8(error.what());
    }
    return result;
}
GenericRead readGenerically(const QByteArray &bytes)
{
    return readCatching([&bytes] {
        QList<VaultEntry> entries;
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        EXPECT_TRUE(document.isObject()) << bytes.toStdString();
        for (const QJsonValue &value : document.object().value("entries").toArray())
            entries.append(VaultEntry::fromJson(value.toObject()));
        return entries;
    });
}

TEST_F(VaultIndex, EntriesReadAsTheGenericReaderReadsThem)
{
    const QByteArray id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    const QByteArray rest = R"("name":"n","kind":"text","typeIdentifier":"public.plain-text",)"
                            R"("byteCount":5,"createdAt":1.5)";
    // Entries in the written form (keys in the writer's order) with one thing changed.
    const QByteArray plainStart = R"("byteCount":5,"createdAt":)";
    const QByteArray plainEnd = R"(,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"text",)"
                                R"("name":"n","typeIdentifier":"public.plain-text")";
    const auto plain = [](const char *byteCount, const char *createdAt,
                          const QByteArray &middle) -> QByteArray {
        return QByteArray(R"("byteCount":)") + byteCount + R"(,"createdAt":)" + createdAt +
               R"(,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")" + middle +
               R"(,"typeIdentifier":"public.plain-text")";
    };
    const QByteArray kindAndName = R"(,"kind":"text","name":"n")";
    const QByteArray firstEntries[] = {
        id + "," + rest,
        rest + "," + id,
        id + R"(,"extra":{"a":[1,null,"x"]},"name":"first",)" + rest + R"(,"name":"last")",
        id + R"(,"parentID":null,)" + rest,
        id + R"(,"parentID":"0b6f3a1e-5c2d-4e8f-9a7b-1c2d3e4f5a6b",)" + rest,
        id + R"(,"parentID":5,)" + rest,
        id + R"(,"parentID":"0B6F3A1E",)" + rest,
        R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",)" + rest,
        R"("id":"\u0045621E1F8-C36C-495A-93FC-0C247A3E6E5F",)" + rest,
        R"("id":"E621E1F8-C36C-495A-93FC+0C247A3E6E5F",)" + rest,
        R"("id":null,)" + rest,
        rest,
        id + R"(,"name":"a\"b\u00e9\ud83d\ude00/",)" + rest.mid(rest.indexOf(',') + 1),
        id + R"(,"name":7,)" + rest.mid(rest.indexOf(',') + 1),
        id + "," + rest + R"(,"kind":"Text")",
        id + "," + rest + R"(,"kind":null)",
        id + "," + rest + R"(,"typeIdentifier":["public.data"])",
        id + "," + rest + R"(,"byteCount":5.0)",
        id + "," + rest + R"(,"byteCount":1e3)",
        id + "," + rest + R"(,"byteCount":-0)",
        id + "," + rest + R"(,"byteCount":9007199254740993)",
        id + "," + rest + R"(,"byteCount":18446744073709551615)",
        id + "," + rest + R"(,"byteCount":1.5)",
        id + "," + rest + R"(,"byteCount":"5")",
        id + "," + rest + R"(,"createdAt":-978307200)",
        id + "," + rest + R"(,"createdAt":1e300)",
        id + "," + rest + R"(,"createdAt":"0")",
        // The written form, and that form with one field in another form.
        plainStart + "787654321.123" + plainEnd,
        plain("0", "-978307200", kindAndName),
        plain("999999999999999", "0.1", kindAndName),
        plain("1000000000000000", "0", kindAndName),
        plain("9007199254740993", "0", kindAndName),
        plain("-1", "0", kindAndName),
        plain("-0", "-0", kindAndName),
        plain("5.0", "0", kindAndName),
        plain("1e3", "0", kindAndName),
        plain("5", "1e3", kindAndName),
        plain("5", "1E+3", kindAndName),
        plain("5", "-1.5e-3", kindAndName),
        plain("5", "123456789.0123456789", kindAndName),
        plain("5", "12345678901234567890", kindAndName),
        plain("5", "1e300", kindAndName),
        plain("5", "\"0\"", kindAndName),
        plain("5", "0", R"(,"kind":"folder","name":"n")"),
        plain("5", "0", R"(,"kind":"link","name":"n")"),
        plain("5", "0", R"(,"kind":"image","name":"n")"),
        plain("5", "0", R"(,"kind":"video","name":"n")"),
        plain("5", "0", R"(,"kind":"file","name":"n")"),
        plain("5", "0", R"(,"kind":"Text","name":"n")"),
        plain("5", "0", R"(,"kind":"texts","name":"n")"),
        plain("5", "0", R"(,"kind":"tex","name":"n")"),
        plain("5", "0", R"(,"kind":"te\u0078t","name":"n")"),
        plain("5", "0", R"(,"kind":"text","name":"")"),
        plain("5", "0", R"(,"kind":"text","name":"Ünïcødé 😀 名前")"),
        plain("5", "0", R"(,"kind":"text","name":"a\"b\\c\/d")"),
        plain("5", "0", R"(,"kind":"text","name":"},{\"byteCount\":1,")"),
        plain("5", "0", "," "\"kind\":\"text\",\"name\":\"del\x7F\""),
        plain("5", "0", R"(,"kind":"text","name":"n","parentID":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B")"),
        plain("5", "0", R"(,"kind":"text","name":"n","parentID":"0b6f3a1e-5c2d-4e8f-9a7b-1c2d3e4f5a6b")"),
        plain("5", "0", R"(,"kind":"text","name":"n","parentID":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6")"),
        plain("5", "0", R"(,"kind":"text","name":"n","parentID":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6BC")"),
        plain("5", "0", R"(,"kind":"text","name":"n","parentID":null)"),
        plain("5", "0", R"(,"kind":"text","name":"n","zzz":1)"),
        plain("5", "0", R"(,"kind":"text","name":"n","name":"again")"),
        plain(" 5", "0", kindAndName),
        QByteArray(R"("byteCount":5,"createdAt":0,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f")") +
            plainEnd.mid(plainEnd.indexOf(",\"kind\"")),
        QByteArray(R"("byteCount":5,"createdAt":0,"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5G")") +
            plainEnd.mid(plainEnd.indexOf(",\"kind\"")),
        plain("5", "0", kindAndName) + R"(,"typeIdentifier":"public.data")",
        plain("5", "0", QByteArray(R"(,"kind":"text","name":")") + QByteArray(5000, 'x') + '"'),
    };
    // Two more entries around the one under test: another type identifier, then the first
    // type again with a parent of its own. In the written form's layout too.
    const QByteArray others[] = {
        R"({"id":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B","name":"Dossier","kind":"folder",)"
        R"("typeIdentifier":"public.folder","byteCount":0,"createdAt":2})",
        R"({"id":"1B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B","name":"m","kind":"image",)"
        R"("parentID":"2B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B",)"
        R"("typeIdentifier":"public.plain-text","byteCount":1,"createdAt":3})",
    };
    const QByteArray plainOthers[] = {
        R"({"byteCount":0,"createdAt":2,"id":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B",)"
        R"("kind":"folder","name":"Dossier","typeIdentifier":"public.folder"})",
        R"({"byteCount":1,"createdAt":3,"id":"1B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B",)"
        R"("kind":"image","name":"m","parentID":"2B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B",)"
        R"("typeIdentifier":"public.plain-text"})",
    };
    for (const QByteArray &first : firstEntries) {
        const QByteArray documents[] = {
            R"({"version":1,"entries":[)" + others[0] + ",{" + first + "}," + others[1] + "]}",
            R"({"entries":[)" + plainOthers[0] + ",{" + first + "}," + plainOthers[1] +
                R"(],"version":1})",
        };
        for (const QByteArray &bytes : documents) {
            const GenericRead fast = readCatching([&] { return VaultStore::decodeIndex(bytes); });
            const GenericRead generic = readGenerically(bytes);
            EXPECT_EQ(fast.error, generic.error) << bytes.toStdString();
            EXPECT_EQ(fast.entries, generic.entries) << bytes.toStdString();
            EXPECT_EQ(fast.entries.size(), generic.error.isEmpty() ? 3 : 0) << bytes.toStdString();
        }
    }
}

// Numbers of every length up to twenty digits, as byte counts and as dates with and without a
// fraction, at the end of the file and well before it: read directly, each reads as the generic
// reader reads it.
TEST_F(VaultIndex, DirectReaderReadsNumbersOfEveryLength)
{
    const QByteArray digits = "98765432198765432198"; // no zero: none leads
    const QByteArray entry = R"({"byteCount":%1,"createdAt":%2,"id":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B","kind":"text","name":"n","typeIdentifier":"t"})";
    for (qsizetype length = 1; length <= digits.size(); ++length) {
        const QByteArray number = digits.right(length);
        const QByteArray dates[] = {number, number.left(1) + "." + number.mid(1),
                                    number + ".5", "-" + number};
        for (const QByteArray &date : dates) {
            for (const QByteArray &count : {number, QByteArray("7")}) {
                QByteArray one = entry;
                one.replace("%1", count).replace("%2", date);
                const QByteArray bytes = R"({"entries":[)" + one + R"(],"version":1})";
                const GenericRead generic = readGenerically(bytes);
                const GenericRead direct = readCatching([&] { return VaultStore::decodeIndex(bytes); });
                EXPECT_EQ(direct.error, generic.error) << bytes.toStdString();
                EXPECT_EQ(direct.entries, generic.entries) << bytes.toStdString();
            }
        }
    }
}

// Dates in the form the writer gives whole milliseconds in (at most three decimals) read as the
// generic reader reads them, at the edges of the short way the direct reader takes for them and
// at random within it.
TEST_F(VaultIndex, DirectReaderReadsMillisecondDatesAsTheGenericReader)
{
    QList<QByteArray> dates{"0",         "-0",          "0.001",           "-0.001",
                            "0.5",       "-0.5",        "-978307200",      "-978307200.001",
                            "-978307200.5", "123.456",  "99999999999.999", "-99999999999.999",
                            "100000000000", "100000000000.001", "-100000000000", "722692800.1"};
    std::mt19937_64 random(20261213);
    for (int i = 0; i < 2000; ++i) {
        const int decimals = int(random() % 4);
        const quint64 whole = random() % (i % 2 ? 100'000'000'000u : 2'000'000'000u);
        QByteArray date = (random() % 4 == 0 ? "-" : "") + QByteArray::number(whole);
        if (decimals > 0) {
            QByteArray fraction = QByteArray::number(random() % 1000).rightJustified(3, '0');
            date += "." + fraction.left(decimals);
        }
        dates.append(date);
    }
    const QByteArray entry = R"({"byteCount":1,"createdAt":%1,"id":"0B6F3A1E-5C2D-4E8F-9A7B-1C2D3E4F5A6B","kind":"text","name":"n","typeIdentifier":"t"})";
    for (const QByteArray &date : dates) {
        QByteArray one = entry;
        one.replace("%1", date);
        const QByteArray bytes = R"({"entries":[)" + one + R"(],"version":1})";
        const GenericRead generic = readGenerically(bytes);
        const GenericRead direct = readCatching([&] { return VaultStore::decodeIndex(bytes); });
        EXPECT_EQ(direct.error, generic.error) << bytes.toStdString();
        EXPECT_EQ(direct.entries, generic.entries) << bytes.toStdString();
    }
}

// An index as written, with entries of every kind, parents, fractional dates and names that
// are not plain ASCII, then each of a few thousand copies with one byte changed, added or
// removed: whatever the direct reader accepts, the generic reader reads the same.
TEST_F(VaultIndex, DirectReaderAgreesWithTheGenericReaderOnDamagedIndexes)
{
    QList<VaultEntry> entries;
    const VaultKind kinds[] = {VaultKind::Folder, VaultKind::Text,  VaultKind::Link,
                               VaultKind::Image,  VaultKind::Video, VaultKind::File};
    std::optional<QUuid> parent;
    for (int i = 0; i < 6; ++i) {
        VaultEntry entry = test::makeEntry(i == 3 ? QStringLiteral("Ünï “quoted” 😀") :
                                                    QStringLiteral("item %1.txt").arg(i),
                                           kinds[i], parent, qint64(i) * 1'000'003);
        entry.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123 + i * 7'654'321, Qt::UTC);
        entries.append(entry);
        if (entry.isFolder())
            parent = entry.id;
    }
    const QByteArray written = VaultStore::encodeIndex(entries);
    EXPECT_EQ(VaultStore::decodeIndex(written), entries);

    std::mt19937 random(24);
    const QByteArray alphabet = R"({}[],:"\-.+eE0123456789abfAFnlu /)";
    int accepted = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes = written;
        const auto at = qsizetype(random() % quint32(bytes.size()));
        const char byte = random() % 4 == 0 ? char(random() % 256)
                                            : alphabet[qsizetype(random() % quint32(alphabet.size()))];
        switch (random() % 3) {
        case 0:
            bytes[at] = byte;
            break;
        case 1:
            bytes.insert(at, byte);
            break;
        default:
            bytes.remove(at, 1);
            break;
        }
        QList<VaultEntry> read;
        try {
            read = VaultStore::decodeIndex(bytes);
        } catch (...) {
            continue; // refused: the generic reader's verdict, as other tests show
        }
        ++accepted;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << bytes.toStdString();
        EXPECT_EQ(document.object().value("version").toInteger(-1), 1) << bytes.toStdString();
        const GenericRead generic = readGenerically(bytes);
        EXPECT_EQ(generic.error, QString()) << bytes.toStdString();
        EXPECT_EQ(read, generic.entries) << bytes.toStdString();
    }
    EXPECT_GT(accepted, 100); // changed digits and letters still read
}
