/*
 * Drives ClipboardCapture::capture against a FakePasteboard filled as if by another application,
 * and checks which of three Result kinds comes back. Ignored carries an optional reason sentence,
 * Payload carries inline items, and Files lists candidates for a manual import. The fixture pins
 * the preferred language for each test and gives it a fresh temporary directory for real files. An
 * injected FileReader lets a test count reads, or change the file system and the pasteboard
 * between the size survey and the read. The last test checks that formatsRead names every format
 * the capture asks for, so content read ahead captures the same way.
 */
#include "core/apperror.h"
#include "core/clipboardcapture.h"
#include "core/localizedtext.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace wm;
using wm::test::FakePasteboard;

namespace {

using Result = ClipboardCaptureResult;

// Sets each format/data pair on a new bundle in list order, with format names given as UTF-8 C
// strings.
PasteboardBundle bundleOf(std::initializer_list<std::pair<const char *, QByteArray>> entries)
{
    PasteboardBundle bundle;
    for (const auto &[format, data] : entries)
        bundle.set(QString::fromUtf8(format), data);
    return bundle;
}

// Each path becomes an encoded file URL followed by CRLF, so the body ends with a separator, as in
// a text/uri-list.
QByteArray uriList(const QStringList &paths)
{
    QByteArray list;
    for (const QString &path : paths)
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    return list;
}

// The ASSERT_* macros inside this void helper end only the helper on failure, not the calling
// test, since gtest fatal assertions return from the current function.
void writeFile(const QString &path, qint64 size, char fill = 'x')
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(size, fill)), size);
}

// Passes the pasteboard's current change count, so the capture sees the content as unchanged since
// it was observed. The source device name is fixed, and the reader defaults to the real bounded
// reader.
Result
captureFrom(FakePasteboard &pasteboard,
            const ClipboardCapture::FileReader &reader = ClipboardCapture::defaultFileReader())
{
    return ClipboardCapture::capture(pasteboard, pasteboard.changeCount(),
                                     QStringLiteral("我的 Mac"), reader);
}

class ClipboardCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins the language so localized names and sentences resolve the same way on every
        // machine. TearDown clears the override so later tests get the default again.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Created anew for each test; path() joins a file name into it.
    std::unique_ptr<QTemporaryDir> m_dir = wm::test::makeTempDir();
    FakePasteboard m_pasteboard;
};

// Content that is not taken, and why.
TEST_F(ClipboardCaptureTest, IgnoredContentAndReasons)
{
    // One expected reason shared by all four marker cases: concealed, transient, a password hint
    // of "secret", and the application's own internal format.
    const QString protectedText = tr8("已跳过受保护或临时内容");
    QStringList twentyOneLinks;
    // Twenty-one distinct links, one more than the 20-item limit, so the count rule and not any
    // link rule is what stops them.
    for (int i = 0; i < 21; ++i)
        twentyOneLinks << QStringLiteral("https://example.org/%1").arg(i);
    struct Case {
        const char *what;
        PasteboardBundle bundle;
        std::optional<QString> reason;
    };
    // A reason of nullopt means the content is ignored silently. A sentence means the user is told
    // why it was skipped.
    const Case cases[] = {
        {"nothing on the clipboard", {}, std::nullopt},
        {"concealed marker in mixed case",
         bundleOf({{"text/plain", "hunter2"}, {"org.nspasteboard.ConcealedType", ""}}),
         protectedText},
        {"transient marker",
         bundleOf({{"text/plain", "x"}, {"org.nspasteboard.TransientType", ""}}), protectedText},
        {"password manager hint",
         bundleOf({{"text/plain", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}),
         protectedText},
        {"our own internal content",
         bundleOf({{"text/plain", "x"}, {"org.wrenmantle.Wrenmantle.internal", ""}}),
         protectedText},
        {"only an empty text", bundleOf({{"text/plain", ""}}), std::nullopt},
        {"nothing readable", bundleOf({{"application/x-custom", "abc"}}), std::nullopt},
        {"21 items",
         bundleOf({{"text/uri-list", twentyOneLinks.join(QStringLiteral("\r\n")).toUtf8()}}),
         tr8("一次最多处理 20 项内容")},
        {"files mixed with a link",
         bundleOf({{"text/uri-list", "file:///tmp/a.txt\r\nhttps://example.org/\r\n"}}),
         tr8("混合文件内容请手动导入")},
        {"a text above 8 MiB", bundleOf({{"text/plain;charset=utf-8", QByteArray(8'388'609, 'a')}}),
         tr8("内容超过 8 MiB，请作为文件发送")},
    };
    // One pasteboard is reused across cases; SCOPED_TRACE attaches the case label to any failure
    // inside the iteration.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_pasteboard.putFromOtherApplication(c.bundle);
        const Result result = captureFrom(m_pasteboard);
        EXPECT_EQ(result.kind, Result::Kind::Ignored);
        EXPECT_EQ(result.reason, c.reason);
    }
}

// Only the hint value "secret" hides content, as in the password case above; "public" lets the
// text through as a normal payload.
TEST_F(ClipboardCaptureTest, PasswordHintOtherThanSecretDoesNotHideContent)
{
    m_pasteboard.putFromOtherApplication(
        bundleOf({{"text/plain", "visible"}, {"x-kde-passwordManagerHint", "public"}}));
    const Result result = captureFrom(m_pasteboard);
    ASSERT_EQ(result.kind, Result::Kind::Payload);
    EXPECT_EQ(result.payload->items.first().data, "visible");
}

TEST_F(ClipboardCaptureTest, MovedChangeCountReadsNothing)
{
    m_pasteboard.putFromOtherApplication(bundleOf({{"text/plain", "old"}}));
    // The count is taken before the second put, so capture is handed a stale value.
    const qint64 seen = m_pasteboard.changeCount();
    m_pasteboard.putFromOtherApplication(bundleOf({{"text/plain", "new"}}));
    // A stale change count makes capture read nothing and return Ignored without a reason, instead
    // of taking the newer content.
    const Result result = ClipboardCapture::capture(m_pasteboard, seen, QStringLiteral("我的 Mac"));
    EXPECT_EQ(result.kind, Result::Kind::Ignored);
    EXPECT_FALSE(result.reason.has_value());
}

// What each kind of content becomes.
TEST_F(ClipboardCaptureTest, ItemsMadeFromTextLinksAndImages)
{
    struct Case {
        const char *what;
        PasteboardBundle bundle;
        QList<ClipboardItem> items;
    };
    // The length is given explicitly so the array holds exactly these 9 bytes.
    const QByteArray png("\x89PNG fake", 9);
    // Covers the format priority: UTF-8 text over plain text, one Link item per URI with '#'
    // comment lines skipped, PNG over TIFF and over text, and 8,388,608 bytes (exactly 8 MiB)
    // still accepted inline.
    const Case cases[] = {
        {"UTF-8 text",
         bundleOf({{"text/plain;charset=utf-8", "héllo 世界"}, {"text/plain", "ignored"}}),
         {{ClipboardKind::Text, tr8("文字"), QStringLiteral("public.utf8-plain-text"),
           "héllo 世界"}}},
        {"plain text",
         bundleOf({{"text/plain", "line 1\nline 2"}}),
         {{ClipboardKind::Text, tr8("文字"), QStringLiteral("public.utf8-plain-text"),
           "line 1\nline 2"}}},
        {"two links in a URI list",
         bundleOf(
             {{"text/uri-list", "# comment\r\nhttps://example.org/a?b=1\r\nmailto:x@y.z\r\n"}}),
         {{ClipboardKind::Link, tr8("链接"), QStringLiteral("public.url"),
           "https://example.org/a?b=1"},
          {ClipboardKind::Link, tr8("链接"), QStringLiteral("public.url"), "mailto:x@y.z"}}},
        {"PNG and TIFF: the PNG wins",
         bundleOf({{"image/tiff", "TIFF"}, {"image/png", png}, {"text/plain", "caption"}}),
         {{ClipboardKind::Image, QStringLiteral("Image.png"), QStringLiteral("public.png"), png}}},
        {"JPEG",
         bundleOf({{"image/jpeg", "JPEG"}}),
         {{ClipboardKind::Image, QStringLiteral("Image.jpeg"), QStringLiteral("public.jpeg"),
           "JPEG"}}},
        {"exactly 8 MiB of text",
         bundleOf({{"text/plain", QByteArray(8'388'608, 'a')}}),
         {{ClipboardKind::Text, tr8("文字"), QStringLiteral("public.utf8-plain-text"),
           QByteArray(8'388'608, 'a')}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_pasteboard.putFromOtherApplication(c.bundle);
        const Result result = captureFrom(m_pasteboard);
        ASSERT_EQ(result.kind, Result::Kind::Payload);
        EXPECT_EQ(result.payload->items, c.items);
        EXPECT_EQ(result.payload->sourceDevice, QStringLiteral("我的 Mac"));
        // Every captured payload gets a non-null id.
        EXPECT_FALSE(result.payload->id.isNull());
    }
}

// A picture is stored under its name, so the extension follows a real "." in every language,
// whatever stop the language's word for a picture ends with.
TEST_F(ClipboardCaptureTest, PictureNameKeepsItsExtensionInEveryLanguage)
{
    // The expected name is the localized word for a picture plus ".png". The extension stays after
    // an ASCII '.' whatever punctuation the language would use.
    const struct {
        const char *language;
        QString name;
    } cases[] = {
        {"en", QStringLiteral("Image.png")},
        {"ja", QStringLiteral("画像.png")},
        {"zh-Hans", QStringLiteral("图片.png")},
        {"zh-Hant", QStringLiteral("圖片.png")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Changing the override in mid-test is allowed; TearDown still resets it.
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(c.language)});
        m_pasteboard.putFromOtherApplication(bundleOf({{"image/png", "\x89PNG"}}));
        const Result result = captureFrom(m_pasteboard);
        ASSERT_EQ(result.kind, Result::Kind::Payload);
        EXPECT_EQ(result.payload->items.first().name, c.name);
    }
}

// A listed PNG that yields no bytes stops the image rules (TIFF is not tried); the text follows.
TEST_F(ClipboardCaptureTest, ListedImageWithoutDataFallsBackToText)
{
    // The fake lists image/png but yields no bytes for it. The capture then gives up on images
    // altogether, skips the TIFF, and falls back to the text.
    m_pasteboard.formatsWithoutData = {QStringLiteral("image/png")};
    m_pasteboard.putFromOtherApplication(
        bundleOf({{"image/png", "x"}, {"image/tiff", "TIFF"}, {"text/plain", "caption"}}));
    const Result result = captureFrom(m_pasteboard);
    ASSERT_EQ(result.kind, Result::Kind::Payload);
    ASSERT_EQ(result.payload->items.size(), 1);
    EXPECT_EQ(result.payload->items.first().kind, ClipboardKind::Text);
    EXPECT_EQ(result.payload->items.first().data, "caption");
}

TEST_F(ClipboardCaptureTest, ThreeFilesAtTheLimitGoInlineOneByteMoreDoesNot)
{
    // The sizes add up to 1,000,000 + 3,388,608 + 4,000,000 = 8,388,608 bytes, exactly the inline
    // budget, so all three are read into File items. The text/plain entry is not used because the
    // file list takes priority.
    const QStringList paths{path(QStringLiteral("notes.txt")), path(QStringLiteral("photo.png")),
                            path(QStringLiteral("blob"))};
    writeFile(paths[0], 1'000'000);
    writeFile(paths[1], 3'388'608);
    writeFile(paths[2], 4'000'000);
    m_pasteboard.putFromOtherApplication(
        bundleOf({{"text/uri-list", uriList(paths)}, {"text/plain", "paths as text"}}));

    Result result = captureFrom(m_pasteboard);
    ASSERT_EQ(result.kind, Result::Kind::Payload);
    const QList<ClipboardItem> &items = result.payload->items;
    ASSERT_EQ(items.size(), 3);
    // The type identifier follows the extension: .txt gives public.plain-text, .png gives
    // public.png, and a name with no extension gives public.data.
    const QStringList expectedTypes{QStringLiteral("public.plain-text"),
                                    QStringLiteral("public.png"), QStringLiteral("public.data")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].kind, ClipboardKind::File);
        EXPECT_EQ(items[i].name, QFileInfo(paths[i]).fileName());
        EXPECT_EQ(items[i].typeIdentifier, expectedTypes[i]);
        EXPECT_EQ(items[i].data.size(), QFileInfo(paths[i]).size());
    }

    // One byte more makes the total 8,388,609, over the budget, so the capture returns Files. The
    // counting reader shows that it decided from the surveyed sizes without opening any file.
    writeFile(paths[2], 4'000'001);
    int reads = 0;
    result = captureFrom(m_pasteboard, [&](const QString &p, qint64 max) {
        ++reads;
        return fileio::readBounded(p, max);
    });
    ASSERT_EQ(result.kind, Result::Kind::Files);
    EXPECT_EQ(reads, 0); // decided from the sizes alone
    ASSERT_EQ(result.files.size(), 3);
    EXPECT_EQ(result.files[2].name, QStringLiteral("blob"));
    EXPECT_EQ(result.files[2].byteCount, 4'000'001);
    EXPECT_FALSE(result.files[2].isDirectory);
}

// Files that are not plain regular files are handed over for a manual import, unread.
TEST_F(ClipboardCaptureTest, FolderAndSymbolicLinkAreCandidates)
{
    // A folder, a symbolic link, or a link next to a regular file all send every path to the
    // manual import, unread. In the third case both paths come back, not only the link.
    const QString folder = path(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = path(QStringLiteral("target.txt"));
    writeFile(target, 10);
    const QString link = path(QStringLiteral("link.txt"));
    // The link points to an existing 10-byte file, so it is the link itself and not a dangling
    // target that turns it away.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);

    struct Case {
        const char *what;
        QStringList paths;
        bool firstIsDirectory;
    };
    const Case cases[] = {{"folder", {folder}, true},
                          {"symbolic link", {link}, false},
                          {"link beside a file", {target, link}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_pasteboard.putFromOtherApplication(bundleOf({{"text/uri-list", uriList(c.paths)}}));
        int reads = 0;
        const Result result = captureFrom(m_pasteboard, [&](const QString &p, qint64 max) {
            ++reads;
            return fileio::readBounded(p, max);
        });
        ASSERT_EQ(result.kind, Result::Kind::Files);
        EXPECT_EQ(reads, 0);
        ASSERT_EQ(result.files.size(), c.paths.size());
        EXPECT_EQ(result.files.first().url, QUrl::fromLocalFile(c.paths.first()));
        EXPECT_EQ(result.files.first().isDirectory, c.firstIsDirectory);
    }
}

TEST_F(ClipboardCaptureTest, MissingFileThrowsFileSystemError)
{
    m_pasteboard.putFromOtherApplication(
        bundleOf({{"text/uri-list", uriList({path(QStringLiteral("gone.txt"))})}}));
    // A file that does not exist throws AppError instead of being ignored.
    EXPECT_THROW(captureFrom(m_pasteboard), AppError);
}

// A file swapped for a FIFO between the survey and the read: the default reader must neither
// block on the open nor read it.
TEST_F(ClipboardCaptureTest, FileReplacedByFifoIsRefusedAtOnce)
{
    const QString file = path(QStringLiteral("pipe.txt"));
    writeFile(file, 5);
    m_pasteboard.putFromOtherApplication(bundleOf({{"text/uri-list", uriList({file})}}));
    // Runs after the survey has seen a 5-byte regular file. It removes that file, puts a FIFO at
    // the same path, then calls the real reader. Opening a FIFO for reading blocks until a writer
    // appears, so a reader that opened it would hang.
    const auto swapThenRead = [&](const QString &p, qint64 max) {
        EXPECT_EQ(::unlink(QFile::encodeName(p).constData()), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0);
        return ClipboardCapture::defaultFileReader()(p, max);
    };
    QElapsedTimer clock;
    clock.start();
    try {
        captureFrom(m_pasteboard, swapThenRead);
        FAIL() << "a FIFO was read";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), tr8("此内容需要手动导入收藏。"));
    }
    // The 2-second bound shows that the refusal came at once and not after a blocked open.
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(ClipboardCaptureTest, ReadOutcomesAfterTheSurvey)
{
    const QString file = path(QStringLiteral("data.bin"));
    writeFile(file, 100);
    m_pasteboard.putFromOtherApplication(bundleOf({{"text/uri-list", uriList({file})}}));

    // Grew past the budget after the survey: the manual import, nothing kept.
    Result result = captureFrom(m_pasteboard, [](const QString &, qint64 max) {
        // The reader reports max + 1 bytes, more than the budget allows, so the capture keeps
        // nothing and returns Files for a manual import.
        return fileio::BoundedRead{QByteArray(max + 1, 'g'), fileio::ReadFailure::IoError};
    });
    EXPECT_EQ(result.kind, Result::Kind::Files);

    // Became unreadable (a link now): the open fails.
    try {
        captureFrom(m_pasteboard, [](const QString &, qint64) {
            // No data together with a SymbolicLink failure turns into an AppError with the
            // unreadable-file sentence, not into Files.
            return fileio::BoundedRead{std::nullopt, fileio::ReadFailure::SymbolicLink};
        });
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), tr8("无法读取此文件，请手动导入收藏。"));
    }

    // The clipboard changed while the file was read: dropped.
    result = captureFrom(m_pasteboard, [&](const QString &p, qint64 max) {
        // New content is put during the read, so the change count moves and the read bytes are
        // dropped as Ignored, with no reason.
        m_pasteboard.putFromOtherApplication(bundleOf({{"text/plain", "later"}}));
        return fileio::readBounded(p, max);
    });
    EXPECT_EQ(result.kind, Result::Kind::Ignored);
    EXPECT_FALSE(result.reason.has_value());
}

TEST_F(ClipboardCaptureTest, FileNameThatCannotBeAnItemNameFailsValidation)
{
    // The file system accepts a tab in the name, but item name validation rejects control
    // characters, so the capture fails with the invalid name or type sentence.
    const QString file = path(QStringLiteral("tab\there.txt"));
    writeFile(file, 3);
    m_pasteboard.putFromOtherApplication(bundleOf({{"text/uri-list", uriList({file})}}));
    try {
        captureFrom(m_pasteboard);
        FAIL() << "no error";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), tr8("文件名称或类型无效。"));
    }
}

} // namespace

// A reading done ahead of the capture fetches only the formats formatsRead() names: the capture
// must never need another one, or content read that way would be captured differently.
TEST_F(ClipboardCaptureTest, TheFormatsReadAheadAreAllTheCaptureReads)
{
    // Notes every format whose bytes are asked for.
    class NotingPasteboard : public FakePasteboard {
    public:
        // Records each format whose bytes are requested; `asked` is mutable because data() is
        // const.
        QByteArray data(const QString &format) const override
        {
            asked.append(format);
            return FakePasteboard::data(format);
        }
        mutable QStringList asked;
    };
    const QString file = path(QStringLiteral("small.txt"));
    writeFile(file, 5);
    const QByteArray png("\x89PNG fake", 9);
    // Covers each branch of the capture: UTF-8 versus plain text, HTML beside text, image
    // priority, a JPEG with empty bytes, a file list, a link, password hints in other letter
    // cases, and an unusable format.
    const PasteboardBundle bundles[] = {
        bundleOf({{"text/plain;charset=utf-8", "utf-8"}, {"text/plain", "plain"}}),
        bundleOf({{"text/plain", "plain"}, {"text/html", "<b>html</b>"}}),
        bundleOf({{"image/tiff", "TIFF"}, {"image/png", png}, {"text/plain", "caption"}}),
        bundleOf({{"image/jpeg", ""}, {"text/plain", "caption of a picture without bytes"}}),
        bundleOf({{"text/uri-list", uriList({file})}, {"text/plain", file.toUtf8()}}),
        bundleOf({{"text/uri-list", "https://example.org/\r\n"}}),
        bundleOf({{"X-KDE-PasswordManagerHint", "secret"}, {"text/plain", "hunter2"}}),
        bundleOf({{"x-kde-passwordmanagerhint", "public"}, {"text/plain", "shown"}}),
        bundleOf({{"application/x-other", "other"}}),
    };
    for (const PasteboardBundle &bundle : bundles) {
        SCOPED_TRACE(bundle.formats().join(QLatin1Char(' ')).toStdString());
        NotingPasteboard pasteboard;
        pasteboard.putFromOtherApplication(bundle);
        const Result whole = captureFrom(pasteboard);
        // Computed from the format names alone, without touching the data.
        const QStringList readAhead = ClipboardCapture::formatsRead(bundle.formats());
        for (const QString &format : std::as_const(pasteboard.asked))
            EXPECT_TRUE(readAhead.contains(format)) << format.toStdString();

        // Captured from what was read ahead, the content gives the same result.
        PasteboardContent content;
        // Reads ahead through the formatsRead selector; the callback keeps the content read.
        pasteboard.readContent(&ClipboardCapture::formatsRead,
                               [&](PasteboardContent read) { content = std::move(read); });
        // The read-ahead fetched exactly the formats formatsRead named, in the same order.
        EXPECT_EQ(content.data.formats(), readAhead);
        // Captures again from the content read ahead, wrapped in ReadPasteboard, and expects the
        // same kind and reason. Only the payload items are compared.
        const Result ahead =
            ClipboardCapture::capture(ReadPasteboard(pasteboard, content), pasteboard.changeCount(),
                                      QStringLiteral("我的 Mac"));
        EXPECT_EQ(ahead.kind, whole.kind);
        EXPECT_EQ(ahead.reason, whole.reason);
        if (whole.payload && ahead.payload) {
            EXPECT_EQ(ahead.payload->items, whole.payload->items);
        }
    }
}
