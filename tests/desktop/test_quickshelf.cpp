// The scratch note on disk and the quick shelf's model over a real vault in a temporary folder.
#include "core/apperror.h"
#include "core/localizedtext.h"
#include "desktop/shelf/scratchnote.h"
#include "shelftestfixture.h"

#include <QElapsedTimer>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

using namespace wm;
using namespace wm::test;

namespace {

// The byte bound every case measures against: load takes a file of exactly limit bytes and refuses
// limit + 1, and save takes 1,048,575 encoded bytes but refuses 1,048,578.
const qint64 limit = ScratchNote::maximumBytes;

// Keeps only the permission bits (07777 covers rwx plus setuid, setgid and sticky) and uses lstat,
// so a link reports its own mode; a failed lstat gives 0, which never matches the 0600 the cases
// expect.
mode_t modeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Folds the outcome of load into one comparable string: the AppError's message, or the marker
// "<loaded>" when load returned without throwing.
QString loadError(const ScratchNote &note)
{
    try {
        note.load();
    } catch (const AppError &error) {
        return error.message();
    }
    return QStringLiteral("<loaded>");
}

// Each character is one QChar but three UTF-8 bytes, so 349,525 characters encode to 1,048,575
// bytes; this is how the save case tells encoded bytes from string length.
QString cjk(qsizetype characters)
{
    return QString(characters, QChar(0x4E2D)); // 中: three UTF-8 bytes
}

} // namespace

using ScratchNoteTest = ShelfFixture;

TEST_F(ScratchNoteTest, NoFileReadsAsEmptyAndMakesNoFolder)
{
    // Reading must create nothing on disk, so the folder that would hold the note is checked to be
    // still absent.
    EXPECT_EQ(ScratchNote(notePath).load(), QString());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(notePath).absolutePath()));
}

TEST_F(ScratchNoteTest, TheLimitIsInclusiveOnLoad)
{
    writeNote(QByteArray(limit, 'a'));
    EXPECT_EQ(ScratchNote(notePath).load().size(), limit);
    // One byte past the bound makes load throw, and loadError returns the size notice.
    writeNote(QByteArray(limit + 1, 'a'));
    EXPECT_EQ(loadError(ScratchNote(notePath)), tr8("便笺最多保存 1 MB 文字。"));
}

TEST_F(ScratchNoteTest, LinksFifosAndBytesThatAreNotUtf8AreRefused)
{
    // 0xff and 0xfe cannot occur in UTF-8, so decoding fails with the UTF-8 notice.
    writeNote("\xff\xfe not text");
    EXPECT_EQ(loadError(ScratchNote(notePath)), tr8("便笺不是有效的 UTF-8 文字。"));

    const QString target = dir->filePath(QStringLiteral("elsewhere.txt"));
    QFile(target).open(QIODevice::WriteOnly);
    QFile::remove(notePath);
    // The link points at an existing regular file, so its refusal shows load judges the note path
    // itself, not what the link leads to.
    ASSERT_TRUE(QFile::link(target, notePath));
    EXPECT_EQ(loadError(ScratchNote(notePath)), tr8("便笺文件不是普通文件，未读取。"));

    QFile::remove(notePath);
    // Load answers with the non-regular-file notice instead of blocking, as opening a FIFO for
    // reading would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(notePath).constData(), 0600), 0);
    EXPECT_EQ(loadError(ScratchNote(notePath)), tr8("便笺文件不是普通文件，未读取。"));
}

TEST_F(ScratchNoteTest, TheLimitCountsUtf8BytesOnSave)
{
    const ScratchNote note(notePath);
    note.save(cjk(349'525)); // 1,048,575 bytes; also makes the missing folders
    EXPECT_EQ(noteOnDisk().size(), 1'048'575);
    // A known earlier content, so the refused save below can be shown to leave the file untouched.
    note.save(QStringLiteral("old"));
    try {
        note.save(cjk(349'526)); // 1,048,578 bytes
        ADD_FAILURE() << "saved over the limit";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), tr8("便笺最多保存 1 MB 文字。"));
    }
    EXPECT_EQ(noteOnDisk(), "old");
    // A byte-order mark is kept as text, not dropped.
    note.save(QStringLiteral("\uFEFFx"));
    EXPECT_EQ(note.load(), QStringLiteral("\uFEFFx"));
}

TEST_F(ScratchNoteTest, EverySaveLeavesAPrivateFileAndEmptyIsAnEmptyFile)
{
    writeNote("wide open");
    // The file starts readable by others, so the 0600 afterwards shows a save resets the mode
    // instead of keeping the old one.
    ASSERT_EQ(::chmod(QFile::encodeName(notePath).constData(), 0644), 0);
    const ScratchNote note(notePath);
    // An empty QString still writes a zero-length file rather than removing the note.
    note.save(QString());
    EXPECT_TRUE(QFileInfo::exists(notePath));
    EXPECT_EQ(noteOnDisk(), QByteArray());
    EXPECT_EQ(modeOf(notePath), mode_t(0600));
}

using ShelfNote = ShelfFixture;

// Whatever made the note unreadable, the run neither edits nor writes it.
TEST_F(ShelfNote, AnUnreadableNoteIsNeverEditedNorWritten)
{
    // prepare makes the note unreadable in one way; notice is the message the model must show
    // after loading it.
    struct Case {
        const char *name;
        std::function<void()> prepare;
        QString notice;
    };
    // The link case points here; its content is checked after the loop to show no write went
    // through the link.
    const QString target = dir->filePath(QStringLiteral("target.txt"));
    const std::vector<Case> cases = {
        {"too large", [&] { writeNote(QByteArray(limit + 1, 'a')); },
         tr8("便笺最多保存 1 MB 文字。")},
        {"not UTF-8", [&] { writeNote("ab\xc3"); }, tr8("便笺不是有效的 UTF-8 文字。")},
        {"link",
         [&] {
             QFile file(target);
             file.open(QIODevice::WriteOnly);
             file.write("target");
             file.close();
             QFile::remove(notePath);
             // The folder is made first so QFile::link can place the link even when no note was
             // written yet.
             QDir().mkpath(QFileInfo(notePath).absolutePath());
             QFile::link(target, notePath);
         },
         tr8("便笺文件不是普通文件，未读取。")},
        {"FIFO",
         [&] {
             QFile::remove(notePath);
             QDir().mkpath(QFileInfo(notePath).absolutePath());
             ::mkfifo(QFile::encodeName(notePath).constData(), 0600);
         },
         tr8("便笺文件不是普通文件，未读取。")},
    };
    // The file as it stands, without ever opening a FIFO (that would wait for a writer).
    const auto snapshot = [&]() -> QByteArray {
        // lstat looks at the entry itself, so a link or FIFO is recognised by type without
        // following or opening it.
        struct stat info {};
        if (::lstat(QFile::encodeName(notePath).constData(), &info) != 0)
            return "<none>";
        if (S_ISFIFO(info.st_mode))
            return "<fifo>";
        // The marker keeps a link from comparing equal to a plain file with the same bytes.
        if (S_ISLNK(info.st_mode))
            return "<link>" + noteOnDisk();
        return noteOnDisk();
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Taken before the model exists, so anything the model writes later shows as a difference.
        const QByteArray before = snapshot();
        // With a 1 ms save delay, any delayed write the edits below might schedule has long fired
        // during the 20 ms wait.
        QuickShelfModel &shelf = makeModel(std::chrono::milliseconds(1));
        EXPECT_EQ(shelf.notice(), c.notice);
        EXPECT_FALSE(shelf.readable());
        EXPECT_FALSE(shelf.isSaved());
        shelf.updateNote(QStringLiteral("typed"));
        EXPECT_EQ(shelf.note(), QString());
        EXPECT_EQ(shelf.notice(), c.notice);
        // A dropped text is refused too, and this path answers with the size notice whatever made
        // the note unreadable.
        shelf.appendDroppedText(QStringLiteral("dropped"));
        EXPECT_EQ(shelf.note(), QString());
        EXPECT_EQ(shelf.notice(), tr8("便笺最多保存 1 MB 文字。"));
        shelf.flushNote();
        QTest::qWait(20);
        // Destroying the fixture's model ends the run; a write on shutdown would show up in the
        // snapshot.
        model.reset(); // the end of the run
        EXPECT_EQ(snapshot(), before);
        QFile::remove(notePath);
    }
    QFile targetFile(target);
    ASSERT_TRUE(targetFile.open(QIODevice::ReadOnly));
    // The link's target still holds its own bytes, so nothing was written through the link.
    EXPECT_EQ(targetFile.readAll(), "target");
}

TEST_F(ShelfNote, EditsUpToTheLimitAreTakenAndTheNextByteIsRefused)
{
    writeNote("before");
    QuickShelfModel &shelf = makeModel();
    ASSERT_TRUE(shelf.readable());
    EXPECT_EQ(shelf.note(), QStringLiteral("before"));
    // All ASCII, so limit characters are also limit UTF-8 bytes.
    const QString full(limit, QLatin1Char('a'));
    shelf.updateNote(full);
    EXPECT_EQ(shelf.note(), full);
    EXPECT_FALSE(shelf.notice());
    // One character over: the model keeps its previous text whole and shows the size notice
    // instead of truncating.
    shelf.updateNote(full + QLatin1Char('b'));
    EXPECT_EQ(shelf.note(), full);
    EXPECT_EQ(shelf.notice(), tr8("便笺最多保存 1 MB 文字。"));
    shelf.flushNote();
    EXPECT_EQ(noteOnDisk().size(), limit);
    EXPECT_EQ(modeOf(notePath), mode_t(0600));
}

// The delayed write comes one interval after the last edit, never before, and only once.
TEST_F(ShelfNote, IsSavedTurnsTrueOnceOneIntervalAfterTheLastEdit)
{
    const auto delay = std::chrono::milliseconds(150);
    QuickShelfModel &shelf = makeModel(delay);
    ASSERT_TRUE(shelf.isSaved());
    // Every isSavedChanged records the new value, so the count of true entries is the number of
    // separate saves.
    QList<bool> savedStates;
    QObject::connect(&shelf, &QuickShelfModel::isSavedChanged, &shelf,
                     [&] { savedStates.append(shelf.isSaved()); });
    shelf.updateNote(QStringLiteral("a"));
    EXPECT_FALSE(shelf.isSaved());
    // Time passes between the edits with no event handled, so the first edit's write cannot
    // come before the second edit however long the pause turns out on a busy machine.
    QThread::msleep(60);
    shelf.updateNote(QStringLiteral("ab"));
    // Started just before the last edit, so its elapsed time is a lower bound on the time since
    // that edit.
    QElapsedTimer sinceLastEdit;
    sinceLastEdit.start();
    shelf.updateNote(QStringLiteral("abc"));
    EXPECT_FALSE(shelf.isSaved());
    ASSERT_TRUE(spinUntil([&] { return shelf.isSaved(); }));
    // No write before one full delay after the last edit, so each edit restarts the wait.
    EXPECT_GE(sinceLastEdit.elapsed(), delay.count());
    EXPECT_EQ(noteOnDisk(), "abc");
    // Give a second, wrongly kept timer the chance to fire: still one change to true.
    QTest::qWait(int(delay.count()) * 2);
    EXPECT_EQ(savedStates.count(true), 1);
    EXPECT_EQ(savedStates.last(), true);

    // The same text again still counts as an edit; an earlier notice stays.
    shelf.updateNote(QString(limit + 1, QLatin1Char('x')));
    const auto notice = shelf.notice();
    shelf.updateNote(QStringLiteral("abc"));
    EXPECT_FALSE(shelf.isSaved());
    EXPECT_EQ(shelf.notice(), notice);
}

TEST_F(ShelfNote, AFlushWritesAtOnceAndTheWaitingWriteStillComes)
{
    QuickShelfModel &shelf = makeModel(std::chrono::milliseconds(300));
    shelf.updateNote(QStringLiteral("flushed"));
    // Flushing writes at once and marks the note saved, well before the 300 ms delay.
    shelf.flushNote();
    EXPECT_TRUE(shelf.isSaved());
    EXPECT_EQ(noteOnDisk(), "flushed");
    // Changed behind the model's back; the delayed write still pending from the edit then writes
    // "flushed" over it.
    writeNote("changed behind our back");
    EXPECT_TRUE(spinUntil([&] { return noteOnDisk() == "flushed"; }));
}

TEST_F(ShelfNote, AFailedWriteKeepsTheTextAndSaysWhy)
{
    QuickShelfModel &shelf = makeModel();
    // The note's folder cannot be made: a file sits where it should be.
    QDir().mkpath(dir->filePath(QStringLiteral("App")));
    // A plain file at the path of the note's folder, so making that folder fails on flush.
    QFile blocker(QFileInfo(notePath).absolutePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    shelf.updateNote(QStringLiteral("kept"));
    shelf.flushNote();
    EXPECT_FALSE(shelf.isSaved());
    EXPECT_EQ(shelf.note(), QStringLiteral("kept"));
    ASSERT_TRUE(shelf.notice());
    EXPECT_TRUE(shelf.notice()->contains(QStringLiteral("Scratchpad")));
}

using ShelfDrops = ShelfFixture;

TEST_F(ShelfDrops, DroppedTextIsAppendedAfterOneLineFeed)
{
    QuickShelfModel &shelf = makeModel();
    EXPECT_TRUE(shelf.importDroppedItems(ShelfDrop{{}, QStringLiteral("abc")}));
    EXPECT_EQ(shelf.note(), QStringLiteral("abc")); // no line feed before the first text
    EXPECT_TRUE(shelf.importDroppedItems(ShelfDrop{{}, QStringLiteral("def")}));
    EXPECT_EQ(shelf.note(), QStringLiteral("abc\ndef"));
    EXPECT_FALSE(shelf.isSaved());
    shelf.flushNote();
    EXPECT_EQ(noteOnDisk(), "abc\ndef");
}

TEST_F(ShelfDrops, TextThatWouldFillTheNoteIsRefusedCountingTheSeparator)
{
    QuickShelfModel &shelf = makeModel();
    // A drop of exactly limit bytes is refused even into an empty note, where no separator is
    // added, though updateNote takes the same size; the call still returns true, so the result
    // says the drop was handled, not that the text fit.
    EXPECT_TRUE(shelf.importDroppedItems(ShelfDrop{{}, QString(limit, QLatin1Char('a'))}));
    EXPECT_EQ(shelf.note(), QString());
    EXPECT_EQ(shelf.notice(), tr8("便笺最多保存 1 MB 文字。"));
    shelf.appendDroppedText(QString(limit - 1, QLatin1Char('a')));
    EXPECT_EQ(shelf.note().size(), limit - 1);
}

TEST_F(ShelfDrops, ThreeFilesAreSavedAndMoreThanTwentyAreRefused)
{
    QuickShelfModel &shelf = makeModel();
    QList<QUrl> many;
    for (int i = 0; i < 21; ++i)
        many.append(makeFile(QStringLiteral("f%1.txt").arg(i)));
    // Refused before any work starts: not busy and nothing in the vault.
    EXPECT_FALSE(shelf.importDroppedItems(ShelfDrop{many, std::nullopt}));
    EXPECT_EQ(shelf.notice(), tr8("每次最多拖入 20 项。"));
    EXPECT_FALSE(shelf.busy());
    EXPECT_TRUE(vault->entries().isEmpty());

    // A drop with files and text saves the files only.
    EXPECT_TRUE(shelf.importDroppedItems(ShelfDrop{many.mid(0, 3), QStringLiteral("text")}));
    EXPECT_TRUE(shelf.busy());
    // Any file drop while busy is refused; text still goes into the note.
    EXPECT_FALSE(shelf.importDroppedItems(ShelfDrop{many.mid(5, 1), std::nullopt}));
    EXPECT_EQ(shelf.notice(), tr8("每次最多拖入 20 项。"));
    EXPECT_TRUE(shelf.importDroppedItems(ShelfDrop{{}, QStringLiteral("while busy")}));
    EXPECT_EQ(shelf.note(), QStringLiteral("while busy"));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(shelf.notice(), LocalizedText("已保存 {{0}} 项", {QStringLiteral("3")}).resolved());
    ASSERT_EQ(vault->entries().size(), 3);
    for (const VaultEntry &entry : vault->entries())
        EXPECT_FALSE(entry.parentID);
}

TEST_F(ShelfDrops, OneUnreadableItemStopsTheDropAndSavesNothing)
{
    QuickShelfModel &shelf = makeModel();
    // From the Linux drag data: each uri-list entry is one file item.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"),
                 (makeFile(QStringLiteral("one.txt")).toString() + QStringLiteral("\r\n") +
                  QStringLiteral("https://example.org/two.txt\r\n") +
                  makeFile(QStringLiteral("three.txt")).toString() + QStringLiteral("\r\n"))
                     .toUtf8());
    // fromMimeData keeps the remote URL as a file item next to the two local ones, so the refusal
    // comes from the import, not from parsing.
    const ShelfDrop drop = ShelfDrop::fromMimeData(mime);
    ASSERT_EQ(drop.files.size(), 3);
    // The drop is taken and work starts; only when it ends does the unreadable item stop it, and
    // neither local file is kept.
    EXPECT_TRUE(shelf.importDroppedItems(drop));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(shelf.notice(), tr8("无法读取拖入的文件。"));
    EXPECT_TRUE(vault->entries().isEmpty());

    // A local file that is gone: the vault's own sentence, and nothing saved either.
    QFile::remove(makeFile(QStringLiteral("gone.txt")).toLocalFile());
    EXPECT_TRUE(shelf.importDroppedItems(
        ShelfDrop{{makeFile(QStringLiteral("one.txt")),
                   QUrl::fromLocalFile(dir->filePath(QStringLiteral("in/gone.txt")))},
                  std::nullopt}));
    ASSERT_TRUE(waitUntilIdle());
    // The exact notice comes from the vault; only the one-item success notice is ruled out, and
    // the existing file is not saved either.
    EXPECT_NE(shelf.notice(), LocalizedText("已保存 {{0}} 项", {QStringLiteral("1")}).resolved());
    EXPECT_TRUE(vault->entries().isEmpty());

    // Neither files nor text: refused, nothing changes.
    const auto notice = shelf.notice();
    EXPECT_FALSE(shelf.importDroppedItems(ShelfDrop{}));
    EXPECT_EQ(shelf.notice(), notice);
}

TEST_F(ShelfDrops, ChosenFilesPassThroughToTheVaultsOwnLimit)
{
    QuickShelfModel &shelf = makeModel();
    QList<QUrl> chosen;
    for (int i = 0; i < 25; ++i)
        chosen.append(makeFile(QStringLiteral("c%1.txt").arg(i)));
    // Chosen files skip the drop's 20-item check; the vault refuses 25 itself with its own notice.
    shelf.importFiles(chosen);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(shelf.notice(), tr8("每次请选择 1–20 项内容。"));
    shelf.importFiles(chosen.mid(0, 2));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(shelf.notice(), LocalizedText("已保存 {{0}} 项", {QStringLiteral("2")}).resolved());
}

TEST_F(ShelfDrops, TheNoteGoesToTheVaultAsAText)
{
    QuickShelfModel &shelf = makeModel();
    // With an empty note there is nothing to send: the model does not get busy and sets no notice.
    shelf.saveNoteToVault();
    EXPECT_FALSE(shelf.busy());
    EXPECT_FALSE(shelf.notice());
    // Whitespace alone still counts as content and is sent.
    shelf.updateNote(QStringLiteral(" \n"));
    shelf.saveNoteToVault();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(shelf.notice(), tr8("已保存到收藏"));
    ASSERT_EQ(vault->entries().size(), 1);
    // Named from the localized note title plus ".txt", at the vault's top level.
    EXPECT_EQ(vault->entries().first().name, tr8("便笺") + QStringLiteral(".txt"));
    EXPECT_FALSE(vault->entries().first().parentID);
}

TEST_F(ShelfDrops, APreviewRemovesItsExportCopyWhenDismissed)
{
    QuickShelfModel &shelf = makeModel();
    shelf.importFiles({makeFile(QStringLiteral("look.txt"), "look at me")});
    ASSERT_TRUE(waitUntilIdle());
    const auto notice = shelf.notice();
    shelf.preview(vault->entries().first());
    ASSERT_TRUE(waitUntilIdle());
    // previewed collects the URLs the fixture was asked to show; the shelf previews an exported
    // copy, not the vault entry itself.
    ASSERT_EQ(previewed.size(), 1);
    const QString copy = previewed.first().toLocalFile();
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(shelf.notice(), notice);
    ASSERT_TRUE(dismissPreview);
    // The stored dismiss callback removes both the copy and the folder it was exported into.
    dismissPreview();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
}

TEST(ShelfFavourites, TheFiveNewestTopLevelEntriesNewestFirst)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    QList<VaultEntry> entries;
    // Makes an entry created the given minutes after start and returns its id, so a later entry
    // can name it as parent.
    const auto add = [&](const QString &name, int minutes, std::optional<QUuid> parent = {},
                         VaultKind kind = VaultKind::File) {
        VaultEntry entry;
        entry.id = QUuid::createUuid();
        entry.parentID = parent;
        entry.name = name;
        entry.kind = kind;
        entry.createdAt = start.addSecs(60 * minutes);
        entries.append(entry);
        return entry.id;
    };
    const QUuid folder = add(QStringLiteral("folder"), 3, std::nullopt, VaultKind::Folder);
    add(QStringLiteral("one"), 1);
    add(QStringLiteral("five"), 5);
    add(QStringLiteral("two"), 2);
    add(QStringLiteral("six-a"), 6);
    add(QStringLiteral("six-b"), 6);
    add(QStringLiteral("zero"), 0);
    // The newest entry of all, but inside the folder, so it is left out.
    add(QStringLiteral("inside, newest"), 99, folder);
    QStringList names;
    for (const VaultEntry &entry : QuickShelfModel::recentFavourites(entries))
        names.append(entry.name);
    // Newest first by creation: the two at minute 6 in the order they were added, then 5, the
    // folder at 3, and 2; minutes 1 and 0 fall off.
    EXPECT_EQ(names, (QStringList{QStringLiteral("six-a"), QStringLiteral("six-b"),
                                  QStringLiteral("five"), QStringLiteral("folder"),
                                  QStringLiteral("two")}));
    // A list holding only a nested entry gives nothing.
    EXPECT_TRUE(QuickShelfModel::recentFavourites({entries.last()}).isEmpty());
}
