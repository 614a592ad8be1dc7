// The account archive over temporary folders: moves to "AccountArchives/<id>" and back, the
// transition record, recovery of an interrupted switch, and every refusal keeping both copies.
#include "core/localizedtext.h"
#include "sharing/sharingaccountarchive.h"
#include "support/errorof.h"
#include "support/testhelpers.h"
#include "transport/transporttesthelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
namespace Archive = wm::SharingAccountArchive;

namespace {

// Registers the environment with gtest at static initialisation, which takes ownership of it; the
// pointer is kept only so the registration runs, hence [[maybe_unused]].
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// Two well-formed identities: X is the account whose items are archived and restored, and Y stands
// for a different installed account and, in removal, for an ID that has no archive folder.
const QString X = QStringLiteral("6f1c2a9e-3b7d-4c55-9a1e-0d2f7b8c4e11");
const QString Y = QStringLiteral("0a6b7c8d-1e2f-4a3b-8c4d-5e6f7a8b9c0d");

// The expected refusals, compared verbatim with what errorOf returns: one for any link met, one
// for an unreadable record, one for a record naming another account, one for an item already
// archived, one for an item present in both places on restore, one for an occupied archive
// location and one for a malformed ID.
const QString symlinkText = QStringLiteral("账户目录含有符号链接，已停止切换以保留文件。");
const QString damagedText = QStringLiteral("账户切换记录损坏，已停止切换以保留文件。");
const QString otherAccountText = QStringLiteral("账户切换尚未完成，请先恢复原账户。");
const QString archivedAlreadyText = QStringLiteral("已有账户归档，请先恢复它，原文件未被覆盖。");
const QString pendingHereText = QStringLiteral("本机另有待处理分享，已停止恢复以保留两份数据。");
const QString occupiedText = QStringLiteral("账户归档位置被其他文件占用，原内容已保留。");
const QString invalidIDText = QStringLiteral("账户标识无效。");

// Members initialise in declaration order, so the temporary directory exists before root is
// derived from it; each test starts from its own empty "Sharing" folder.
class AccountArchiveTest : public ::testing::Test {
protected:
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    QString root = dir->filePath(QStringLiteral("Sharing"));

    // A failed mkpath aborts the test here rather than letting every later expectation fail for an
    // unrelated reason.
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(root)); }

    // Writes a file (and its folders) under the sharing folder.
    void put(const QString &relative, const QByteArray &content = "x")
    {
        const QString path = QDir(root).filePath(relative);
        // Parent folders are made first so nested paths such as "Outgoing/a/transfer.json" work;
        // Truncate makes a second put replace content instead of appending, and the file closes
        // when it leaves scope.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    QByteArray contentOf(const QString &relative) const
    {
        QFile file(QDir(root).filePath(relative));
        // A missing or unreadable file reads as "<missing>", so a failed expectation shows a
        // visible difference rather than an empty array that could match an empty file.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Every file, folder and link under the sharing folder as "relative path" (folders end in
    // "/"), with the content of files: what a comparison needs to see that nothing moved.
    QStringList tree() const
    {
        QStringList items;
        // Hidden and System widen the listing so dotfiles and non-regular entries also show up;
        // FollowSymlinks is not given, so the iterator never descends into a linked folder.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString relative = QDir(root).relativeFilePath(info.filePath());
            // The link test comes before isDir because isDir follows links: a link to a folder
            // would otherwise be listed as a folder and its target would go unseen.
            if (info.isSymLink())
                items.append(relative + QStringLiteral(" -> ") + info.symLinkTarget());
            else if (info.isDir())
                items.append(relative + u'/');
            else
                items.append(relative + u'=' + QString::fromUtf8(contentOf(relative)));
        }
        // Sorting removes the file system's iteration order, so two lists are equal exactly when
        // the same entries, links and contents exist.
        items.sort();
        return items;
    }

    void putRecord(const QByteArray &content)
    {
        put(QStringLiteral("account-transition.json"), content);
    }
    bool recordExists() const
    {
        // exists() follows links and is false for a link whose target is gone, so the isSymLink
        // check also counts a dangling link as a record.
        return QFileInfo::exists(Archive::recordPath(root)) ||
               QFileInfo(Archive::recordPath(root)).isSymLink();
    }
};

} // namespace

TEST_F(AccountArchiveTest, ArchiveAndRestoreMoveOnlyTheAccountItems)
{
    // Three account items plus "Downloads", which the expected tree shows staying in place while
    // the others move.
    put(QStringLiteral("Outgoing/a/transfer.json"), "t");
    put(QStringLiteral("contacts.json"), "{}");
    put(QStringLiteral("PublicLinks/link.json"), "l");
    put(QStringLiteral("Downloads/d/download.json"), "d");

    // The record naming X is written before anything moves, as compact JSON with the single key
    // identityID.
    Archive::beginArchive(X, root);
    EXPECT_EQ(contentOf(QStringLiteral("account-transition.json")),
              QByteArray("{\"identityID\":\"") + X.toUtf8() + "\"}");
    // Although it receives no ID, the items end up under X's folder, and the record no longer
    // appears in the tree afterwards.
    Archive::finishArchive(root);
    const QString archived = QStringLiteral("AccountArchives/") + X + u'/';
    EXPECT_EQ(tree(),
              QStringList(
                  {QStringLiteral("AccountArchives/"), archived,
                   archived + QStringLiteral("Outgoing/"), archived + QStringLiteral("Outgoing/a/"),
                   archived + QStringLiteral("Outgoing/a/transfer.json=t"),
                   archived + QStringLiteral("PublicLinks/"),
                   archived + QStringLiteral("PublicLinks/link.json=l"),
                   archived + QStringLiteral("contacts.json={}"), QStringLiteral("Downloads/"),
                   QStringLiteral("Downloads/d/"), QStringLiteral("Downloads/d/download.json=d")}));

    // Restoring writes a record as well, so an interrupted restore can be recovered the same way
    // as an interrupted archive.
    Archive::beginRestore(X, root);
    EXPECT_TRUE(recordExists());
    Archive::restore(X, root);
    // Back in place; the emptied archive folder stays, the record is gone.
    EXPECT_EQ(tree(),
              QStringList(
                  {QStringLiteral("AccountArchives/"), archived, QStringLiteral("Downloads/"),
                   QStringLiteral("Downloads/d/"), QStringLiteral("Downloads/d/download.json=d"),
                   QStringLiteral("Outgoing/"), QStringLiteral("Outgoing/a/"),
                   QStringLiteral("Outgoing/a/transfer.json=t"), QStringLiteral("PublicLinks/"),
                   QStringLiteral("PublicLinks/link.json=l"), QStringLiteral("contacts.json={}")}));
}

TEST_F(AccountArchiveTest, ARestoreWithoutAnArchiveSucceedsAndRemovesTheRecord)
{
    Archive::beginRestore(X, root);
    // With no archive for X the restore still succeeds, and the tree shows that X's empty archive
    // folder is created along the way.
    Archive::restore(X, root);
    EXPECT_FALSE(recordExists());
    EXPECT_EQ(tree(), QStringList({QStringLiteral("AccountArchives/"),
                                   QStringLiteral("AccountArchives/") + X + u'/'}));
}

// Recovery of a record left behind, with "Outgoing" live and "contacts.json" archived for X.
TEST_F(AccountArchiveTest, RecoveryFollowsTheInstalledIdentity)
{
    // The exact bytes beginArchive writes, reused as the record that recovery reads.
    const QByteArray recordX = QByteArray("{\"identityID\":\"") + X.toUtf8() + "\"}";
    // Unchanged means the whole tree, record included, equals the tree before; ToArchive means the
    // live items end under X's folder; ToLive means the archived items are back in place.
    enum class Outcome { Unchanged, ToArchive, ToLive };
    struct Case {
        const char *name;
        std::optional<QByteArray> record;
        std::optional<QString> installed;
        QString error;
        Outcome outcome;
        bool recordStays;
    };
    // Keeps the record valid JSON naming X while making it exactly 1025 bytes: the closing brace
    // is dropped (s-1 bytes), ,"pad":" adds 8, padding adds 1025-s-9 and "} adds 2, totalling
    // 1025, so only its size can make it damaged.
    const QByteArray padded = recordX.left(recordX.size() - 1) + ",\"pad\":\"" +
                              QByteArray(1025 - recordX.size() - 9, 'p') + "\"}";
    ASSERT_EQ(padded.size(), 1025);
    // Case notes: the installed ID is compared exactly, so X in capitals counts as another
    // account; an extra key beside a valid identityID is accepted.
    const QList<Case> cases{
        {"no record, nothing installed", std::nullopt, std::nullopt, {}, Outcome::Unchanged, false},
        {"no record, X installed", std::nullopt, X, {}, Outcome::Unchanged, false},
        {"1025 bytes", padded, std::nullopt, damagedText, Outcome::Unchanged, true},
        {"not JSON", QByteArray("identityID=") + X.toUtf8(), X, damagedText, Outcome::Unchanged,
         true},
        {"id not a UUID", "{\"identityID\":\"../../x\"}", std::nullopt, damagedText,
         Outcome::Unchanged, true},
        {"id not text", "{\"identityID\":7}", std::nullopt, damagedText, Outcome::Unchanged, true},
        {"X with Y installed", recordX, Y, otherAccountText, Outcome::Unchanged, true},
        {"X with X in capitals installed", recordX, X.toUpper(), otherAccountText,
         Outcome::Unchanged, true},
        {"X with X installed", recordX, X, {}, Outcome::ToLive, false},
        {"X with nothing installed", recordX, std::nullopt, {}, Outcome::ToArchive, false},
        {"another key beside a valid id",
         QByteArray("{\"other\":1,\"identityID\":\"") + X.toUtf8() + "\"}",
         std::nullopt,
         {},
         Outcome::ToArchive,
         false},
    };
    const QString archived = QStringLiteral("AccountArchives/") + X + u'/';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rebuilds the root from scratch, so moves made by one case cannot leak into the
        // next.
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
        put(QStringLiteral("Outgoing/a/transfer.json"), "t");
        put(archived + QStringLiteral("contacts.json"), "{}");
        if (c.record)
            putRecord(*c.record);
        const QStringList before = tree();

        // Recovery with X installed completes a restore and with nothing installed completes an
        // archive; any mismatch or damaged record is refused and leaves the record in place.
        EXPECT_EQ(errorOf([&] { Archive::recoverTransition(root, c.installed); }), c.error);
        EXPECT_EQ(recordExists(), c.recordStays);
        QStringList after = tree();
        // The record line is dropped so the moved-outcome lists hold only the account items; the
        // Unchanged branch compares the full tree instead.
        after.removeAll(QStringLiteral("account-transition.json=") +
                        QString::fromUtf8(c.record.value_or("")));
        switch (c.outcome) {
        case Outcome::Unchanged:
            EXPECT_EQ(tree(), before);
            break;
        case Outcome::ToArchive:
            // Archiving into a folder that already holds a different item (the archived
            // contacts.json) is allowed; only a name present in both places conflicts.
            EXPECT_EQ(after, QStringList({QStringLiteral("AccountArchives/"), archived,
                                          archived + QStringLiteral("Outgoing/"),
                                          archived + QStringLiteral("Outgoing/a/"),
                                          archived + QStringLiteral("Outgoing/a/transfer.json=t"),
                                          archived + QStringLiteral("contacts.json={}")}));
            break;
        case Outcome::ToLive:
            // After the items move back, X's archive folder stays, empty.
            EXPECT_EQ(after,
                      QStringList({QStringLiteral("AccountArchives/"), archived,
                                   QStringLiteral("Outgoing/"), QStringLiteral("Outgoing/a/"),
                                   QStringLiteral("Outgoing/a/transfer.json=t"),
                                   QStringLiteral("contacts.json={}")}));
            break;
        }
    }
}

TEST_F(AccountArchiveTest, AConflictStopsTheSwitchAndKeepsBothCopies)
{
    const QString archived = QStringLiteral("AccountArchives/") + X + u'/';
    put(QStringLiteral("Outgoing/a/transfer.json"), "t");
    put(QStringLiteral("contacts.json"), "live");
    put(QStringLiteral("PublicLinks/link.json"), "l");
    // The archive already holds its own contacts.json, so archiving the live one would overwrite
    // it.
    put(archived + QStringLiteral("contacts.json"), "archived");

    EXPECT_EQ(errorOf([&] { Archive::beginArchive(X, root); }), archivedAlreadyText);
    // "Outgoing" went first and stays moved; the record stays for a later recovery.
    EXPECT_EQ(contentOf(archived + QStringLiteral("Outgoing/a/transfer.json")), "t");
    EXPECT_EQ(contentOf(QStringLiteral("contacts.json")), "live");
    EXPECT_EQ(contentOf(archived + QStringLiteral("contacts.json")), "archived");
    // PublicLinks also stays live, so the archive stops at the conflict instead of skipping past
    // it.
    EXPECT_EQ(contentOf(QStringLiteral("PublicLinks/link.json")), "l");
    EXPECT_TRUE(recordExists());

    // Restoring: "Outgoing" in both places stops before anything moves.
    put(QStringLiteral("Outgoing/b/transfer.json"), "live t");
    // Taken after the second live "Outgoing" is written, so any move made by restore shows as a
    // difference.
    const QStringList before = tree();
    // Both "Outgoing" and "contacts.json" exist live and archived; the unchanged tree shows the
    // check covers every item before the first move.
    EXPECT_EQ(errorOf([&] { Archive::restore(X, root); }), pendingHereText);
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(recordExists());
}

TEST_F(AccountArchiveTest, LinksAndOccupiedPlacesAreRefusedWithoutTouchingAnything)
{
    // A folder beside the sharing root holding items named like account items, so any link that
    // was followed would act on them.
    const QString outside = dir->filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/Outgoing")));
    // Opening for writing creates the empty file; the QFile is discarded at once.
    QFile(outside + QStringLiteral("/contacts.json")).open(QIODevice::WriteOnly);

    // The sharing folder itself a link.
    const QString linkedRoot = dir->filePath(QStringLiteral("Linked"));
    // The whole sharing root is a link to the outside folder.
    ASSERT_TRUE(QFile::link(outside, linkedRoot));
    const std::function<void()> linkedRootWork[] = {
        [&] { Archive::archive(X, linkedRoot); },
        [&] { Archive::restore(X, linkedRoot); },
        [&] { Archive::writeTransitionRecord(X, linkedRoot); },
        [&] { Archive::removeArchive(X, linkedRoot); },
    };
    // Every entry point refuses a linked root with the same message.
    for (const auto &work : linkedRootWork)
        EXPECT_EQ(errorOf(work), symlinkText);
    // The outside folder is unchanged: nothing was moved in, no record or archive folder was
    // written, and nothing was removed.
    QStringList outsideNames =
        QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    outsideNames.sort();
    EXPECT_EQ(outsideNames,
              QStringList({QStringLiteral("Outgoing"), QStringLiteral("contacts.json")}));

    // An account item that is a link is not moved, nor followed.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/Outgoing"),
                            QDir(root).filePath(QStringLiteral("Outgoing"))));
    EXPECT_EQ(errorOf([&] { Archive::archive(X, root); }), symlinkText);
    // The link stays a link at its place, its target untouched.
    EXPECT_TRUE(QFileInfo(QDir(root).filePath(QStringLiteral("Outgoing"))).isSymLink());

    // A linked record is neither read nor removed.
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/contacts.json"), Archive::recordPath(root)));
    EXPECT_EQ(errorOf([&] { Archive::recoverTransition(root, std::nullopt); }), symlinkText);
    EXPECT_EQ(errorOf([&] { Archive::removeTransitionRecord(root); }), symlinkText);
    EXPECT_TRUE(QFileInfo(Archive::recordPath(root)).isSymLink());

    // "AccountArchives" as a regular file.
    ASSERT_TRUE(QFile::remove(QDir(root).filePath(QStringLiteral("Outgoing"))));
    put(QStringLiteral("Outgoing/a/transfer.json"), "t");
    // removeRecursively also returns true when the folder does not exist, so this holds whether or
    // not earlier steps created it.
    ASSERT_TRUE(QDir(QDir(root).filePath(QStringLiteral("AccountArchives"))).removeRecursively());
    put(QStringLiteral("AccountArchives"), "mine");
    // A regular file where the archive folder belongs is refused, and neither it nor the live item
    // is touched.
    EXPECT_EQ(errorOf([&] { Archive::archive(X, root); }), occupiedText);
    EXPECT_EQ(contentOf(QStringLiteral("AccountArchives")), "mine");
    EXPECT_EQ(contentOf(QStringLiteral("Outgoing/a/transfer.json")), "t");
}

TEST_F(AccountArchiveTest, ArchiveRemovalTakesOnlyAValidID)
{
    const QString archived = QStringLiteral("AccountArchives/") + X;
    put(archived + QStringLiteral("/contacts.json"), "{}");
    put(QStringLiteral("keep/contacts.json"), "{}");
    const QString outsideFile = dir->filePath(QStringLiteral("outside.txt"));
    QFile(outsideFile).open(QIODevice::WriteOnly);
    // A link inside X's archive pointing to a file outside the sharing folder, to show that
    // removing the archive does not follow it.
    ASSERT_TRUE(QFile::link(outsideFile, QDir(root).filePath(archived + QStringLiteral("/link"))));

    // "keep" sits beside "AccountArchives", so "../keep" would reach it; path-traversal forms and
    // the empty string are all refused as invalid IDs.
    for (const QString &bad :
         QStringList{QStringLiteral("../keep"), QStringLiteral("../../Sharing"), QStringLiteral(""),
                     X + QStringLiteral("/..")})
        EXPECT_EQ(errorOf([&] { Archive::removeArchive(bad, root); }), invalidIDText)
            << qPrintable(bad);
    EXPECT_EQ(contentOf(QStringLiteral("keep/contacts.json")), "{}");

    // Y has no archive folder, and removing it is still not an error.
    EXPECT_EQ(errorOf([&] { Archive::removeArchive(Y, root); }), QString());
    EXPECT_EQ(errorOf([&] { Archive::removeArchive(X, root); }), QString());
    EXPECT_FALSE(QFileInfo::exists(QDir(root).filePath(archived)));
    // The archive and the link inside it are gone, but the file the link pointed to remains.
    EXPECT_TRUE(QFileInfo::exists(outsideFile));
    // Writing a record validates the ID as well, and nothing is written on refusal.
    EXPECT_EQ(errorOf([&] { Archive::writeTransitionRecord(QStringLiteral("x"), root); }),
              invalidIDText);
    EXPECT_FALSE(recordExists());
}
