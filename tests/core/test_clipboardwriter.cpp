/*
 * Tests that ClipboardWriter::write stores a received clip under Received/<uuid> in a temporary
 * folder, puts one combined bundle on a fake pasteboard, and returns a ReceivedClip history row.
 * Each stored clip holds payload.json and one numbered folder per file or image item. The fixture
 * first puts a bundle on the fake pasteboard as another application would. This lets tests prove
 * that refused or clipboard-free writes keep both that content and the change count. It also
 * forces English for localized text, and TearDown restores it. The free tests cover byte-bounded
 * cutting of row texts, filename checks and the JSON round trip of rows.
 */
#include "core/apperror.h"
#include "core/bytecountformat.h"
#include "core/clipboardwriter.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

using namespace wm;
using wm::test::FakePasteboard;

namespace {

ClipboardItem textItem(const QString &text)
{
    // Text rows never show this fixed name as their title. The "only newlines" case falls back to
    // the localized "Text" instead.
    return {ClipboardKind::Text, QStringLiteral("文字"), QStringLiteral("public.utf8-plain-text"),
            text.toUtf8()};
}
ClipboardItem linkItem(const QString &text, const QString &name = QStringLiteral("链接"))
{
    // The "link" case shows that a link row takes this name as its title and the URL text as its
    // subtitle.
    return {ClipboardKind::Link, name, QStringLiteral("public.url"), text.toUtf8()};
}
ClipboardItem fileItem(const QString &name, const QByteArray &data)
{
    return {ClipboardKind::File, name, QStringLiteral("public.data"), data};
}
ClipboardItem imageItem(const QString &name, const QString &type, const QByteArray &data)
{
    return {ClipboardKind::Image, name, type, data};
}

QByteArray encodedImage(const char *format)
{
    // A 4x3 red image, so a PNG rendering of a JPEG can later be recognised by its size.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

ClipboardPayload payloadOf(QList<ClipboardItem> items)
{
    ClipboardPayload payload;
    // A fresh id per call gives every payload its own folder under Received. The fixed createdAt
    // keeps row comparisons deterministic.
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    payload.sourceDevice = QStringLiteral("Pixel");
    payload.items = std::move(items);
    return payload;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file yields an empty array, so an absent stored file fails the comparison instead
    // of stopping the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ClipboardWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
        // Seeded under plain text so expectClipboardUntouched can compare entries after a refused
        // or clipboard-free write.
        m_previous.set(QStringLiteral("text/plain"), "what the user had");
        m_pasteboard.putFromOtherApplication(m_previous);
    }
    // Clears the language override so it does not leak into later tests in the same process.
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    QString base() const { return m_dir->path(); }
    QString clipFolder(const ClipboardPayload &payload) const
    {
        // Expected layout: <base>/Received/<uuid text>, with one folder per clip.
        return base() + QStringLiteral("/Received/") + json::uuidText(payload.id);
    }
    // The clipboard is untouched: same content, same change count.
    void expectClipboardUntouched(qint64 countBefore) const
    {
        EXPECT_EQ(m_pasteboard.changeCount(), countBefore);
        EXPECT_EQ(m_pasteboard.bundle().entries, m_previous.entries);
    }

    // Each test gets its own temporary directory, so folders and files from one test never meet
    // another's.
    std::unique_ptr<QTemporaryDir> m_dir = wm::test::makeTempDir();
    FakePasteboard m_pasteboard;
    PasteboardBundle m_previous;
};

TEST_F(ClipboardWriterTest, StoresFolderLayoutPayloadAndClipboardBundle)
{
    const QByteArray png = encodedImage("PNG");
    const ClipboardPayload payload =
        payloadOf({fileItem(QStringLiteral("same.txt"), "first"), textItem(QStringLiteral("hello")),
                   imageItem(QStringLiteral("shot.png"), QStringLiteral("public.png"), png),
                   fileItem(QStringLiteral("same.txt"), "second")});
    const qint64 before = m_pasteboard.changeCount();

    // The fourth argument stays at its default here, so the bundle goes on the pasteboard. Later
    // tests pass false to store the clip without a pasteboard write; CopyingARowBack checks the
    // change count stays at 1.
    const ReceivedClip row = ClipboardWriter::write(payload, m_pasteboard, base());

    const QString folder = clipFolder(payload);
    EXPECT_EQ(ClipboardPayload::fromJsonBytes(readAll(folder + "/payload.json")), payload);
    // Both items are named same.txt but sit in their own index folders (0 and 3), so neither
    // overwrites the other.
    EXPECT_EQ(readAll(folder + "/0/same.txt"), "first");
    EXPECT_EQ(readAll(folder + "/2/shot.png"), png);
    EXPECT_EQ(readAll(folder + "/3/same.txt"), "second");
    // Index 1 is the text item, which gets no folder; only file and image items are stored as
    // files.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"0", "2", "3", "payload.json"}));

    EXPECT_EQ(row.id, payload.id);
    EXPECT_EQ(row.createdAt, payload.createdAt);
    EXPECT_EQ(row.sourceDevice, QStringLiteral("Pixel"));
    // Kind and title come from the first item, here the file same.txt.
    EXPECT_EQ(row.kind, ClipboardKind::File);
    EXPECT_EQ(row.title, QStringLiteral("same.txt"));
    // The subtitle sums the bytes of every item, text included: "first" 5, "hello" 5, the PNG, and
    // "second" 6.
    EXPECT_EQ(row.subtitle, formatFileByteCount(5 + 5 + png.size() + 6));
    EXPECT_EQ(row.itemCount, 4);
    EXPECT_EQ(row.payloadURL, QUrl::fromLocalFile(folder + "/payload.json"));
    // The preview points at the first stored file.
    EXPECT_EQ(row.previewURL, QUrl::fromLocalFile(folder + "/0/same.txt"));

    // One bundle, written once: the three stored files, the image, the text.
    EXPECT_EQ(m_pasteboard.changeCount(), before + 1);
    const PasteboardBundle &bundle = m_pasteboard.bundle();
    const QByteArray url0 = QUrl::fromLocalFile(folder + "/0/same.txt").toEncoded();
    const QByteArray url2 = QUrl::fromLocalFile(folder + "/2/shot.png").toEncoded();
    const QByteArray url3 = QUrl::fromLocalFile(folder + "/3/same.txt").toEncoded();
    // text/uri-list ends every URL with CRLF. The GNOME list starts with "copy" and separates URLs
    // by bare newlines, with none after the last.
    EXPECT_EQ(bundle.value("text/uri-list"), url0 + "\r\n" + url2 + "\r\n" + url3 + "\r\n");
    EXPECT_EQ(bundle.value("x-special/gnome-copied-files"),
              "copy\n" + url0 + "\n" + url2 + "\n" + url3);
    EXPECT_EQ(bundle.value("image/png"), png);
    EXPECT_EQ(bundle.value("text/plain;charset=utf-8"), "hello");
    // Exactly four entries, so no other MIME types are added for these items.
    EXPECT_EQ(bundle.entries.size(), 4);

    // Writing it again replaces the files in place and gives the same row.
    const ReceivedClip again = ClipboardWriter::write(payload, m_pasteboard, base(), false);
    // A second write with false rebuilds the same row and leaves the first file's content as it
    // was.
    EXPECT_EQ(again.toJson(), row.toJson());
    EXPECT_EQ(readAll(folder + "/0/same.txt"), "first");
}

// A clipboard holds one text: every text and link of the clip goes into it, one per line, in
// the clip's order. It holds one image as well: the first, while every image file is listed.
TEST_F(ClipboardWriterTest, SeveralTextsPasteAsOneTextAndTheFirstImageIsTheImage)
{
    const QByteArray red = encodedImage("PNG");
    // A second, 2x2 blue PNG whose bytes differ from the red one, so the test can tell which image
    // became image/png.
    QImage blueImage(2, 2, QImage::Format_RGB32);
    blueImage.fill(Qt::blue);
    QByteArray blue;
    QBuffer buffer(&blue);
    buffer.open(QIODevice::WriteOnly);
    blueImage.save(&buffer, "PNG");
    const ClipboardPayload payload =
        payloadOf({textItem(QStringLiteral("first line")), imageItem("red.png", "public.png", red),
                   linkItem(QStringLiteral("https://example.com/a")),
                   imageItem("blue.png", "public.png", blue),
                   textItem(QStringLiteral("第二段\nwith two lines"))});
    const ReceivedClip row = ClipboardWriter::write(payload, m_pasteboard, base());

    const PasteboardBundle &bundle = m_pasteboard.bundle();
    // The two texts and the link are joined by newlines in clip order. The newline inside the last
    // text stays as it is.
    EXPECT_EQ(QString::fromUtf8(bundle.value("text/plain;charset=utf-8")),
              QStringLiteral("first line\nhttps://example.com/a\n第二段\nwith two lines"));
    EXPECT_EQ(bundle.value("image/png"), red);
    const QString folder = clipFolder(payload);
    // The URI list names only the two image files (indexes 1 and 3). The texts and the link have
    // no stored file.
    EXPECT_EQ(bundle.value("text/uri-list"),
              QUrl::fromLocalFile(folder + "/1/red.png").toEncoded() + "\r\n" +
                  QUrl::fromLocalFile(folder + "/3/blue.png").toEncoded() + "\r\n");
    // The history row still speaks of the first text.
    EXPECT_EQ(row.title, QStringLiteral("first line"));
    // Title and subtitle come from the first text alone, not from the joined clipboard text.
    EXPECT_EQ(row.subtitle, QStringLiteral("first line"));
}

TEST_F(ClipboardWriterTest, RowTitleAndSubtitle)
{
    // 300 single-byte letters: the cases below expect a title of the first 100 and a subtitle of
    // the first 220.
    const QString longLine = QString(300, QLatin1Char('a'));
    // A family emoji is one character made of five scalars (eight UTF-16 units).
    const QString family = QString::fromUtf8("👨‍👩‍👧");
    // 99 letters plus the family cluster make 100 characters. The title keeps the whole cluster
    // instead of splitting it, and the 104-character line fits the subtitle whole.
    const QString emojiLine = QString(99, QLatin1Char('b')) + family + QStringLiteral("tail");
    struct Case {
        const char *what;
        QList<ClipboardItem> items;
        QString title;
        QString subtitle;
        bool hasPreview;
    };
    const QByteArray jpeg = encodedImage("JPEG");
    // Expected rows. A title skips leading empty lines and ends at the first line break, including
    // U+2028. With nothing left, it falls back to "Text". A row starting with an image takes the
    // image name as title and the total byte size as subtitle. For example, 1000 + 2000 bytes
    // gives "3 KB". Only such rows get a preview.
    const Case cases[] = {
        {"empty lines first",
         {textItem("\n\nHello\r\nWorld")},
         "Hello",
         "\n\nHello\r\nWorld",
         false},
        {"only newlines",
         {textItem(QString::fromUtf8("\r\n\u2028\n"))},
         "Text",
         QString::fromUtf8("\r\n\u2028\n"),
         false},
        {"empty text", {textItem("")}, "Text", "", false},
        {"300 characters", {textItem(longLine)}, longLine.left(100), longLine.left(220), false},
        {"a cluster is one character",
         {textItem(emojiLine)},
         emojiLine.left(99 + family.size()),
         emojiLine,
         false},
        {"link",
         {linkItem("https://example.org/x"), imageItem("i.jpg", "public.jpeg", jpeg)},
         "链接",
         "https://example.org/x",
         false},
        {"text then image",
         {textItem("caption"), imageItem("i.jpg", "public.jpeg", jpeg)},
         "caption",
         "caption",
         false},
        {"image then text",
         {imageItem("i.jpg", "public.jpeg", jpeg), textItem("caption")},
         "i.jpg",
         formatFileByteCount(jpeg.size() + 7),
         true},
        {"image and file",
         {imageItem("i.png", "public.png", QByteArray(1000, 'p')),
          fileItem("f.bin", QByteArray(2000, 'f'))},
         "i.png",
         "3 KB",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ClipboardPayload payload = payloadOf(c.items);
        // false keeps the pasteboard out of it, so only the row is checked.
        const ReceivedClip row = ClipboardWriter::write(payload, m_pasteboard, base(), false);
        EXPECT_EQ(row.title, c.title);
        EXPECT_EQ(row.subtitle, c.subtitle);
        EXPECT_EQ(row.previewURL.has_value(), c.hasPreview);
        // The row's kind is the first item's kind, even when later items differ.
        EXPECT_EQ(row.kind, c.items.first().kind);
    }
}

// One character may be megabytes (a letter under a pile of combining marks): a row keeps a
// bounded start of it, in bytes, and of a source name made the same way.
TEST_F(ClipboardWriterTest, RowTextsStayWithinTheirBytesWhateverOneCharacterHolds)
{
    // One character: 'a' then (maximumTotalBytes - 1) / 2 combining accents of two UTF-8 bytes
    // each. That is 1 + 2 × that count bytes, which is at most the payload total. If the total
    // were 11, that would be 5 accents and 11 bytes.
    const QString huge =
        QLatin1Char('a') + QString((ClipboardPayload::maximumTotalBytes - 1) / 2, QChar(0x0301));
    ClipboardPayload payload = payloadOf({textItem(huge)});
    // 'P' plus 200,000 two-byte accents: 400,001 bytes in one character.
    payload.sourceDevice = QLatin1Char('P') + QString(200'000, QChar(0x0301));
    const ReceivedClip row = ClipboardWriter::write(payload, m_pasteboard, base(), false);
    const struct {
        const char *what;
        QString text;
        QString whole;
        qsizetype maximumBytes;
    } texts[] = {
        {"title", row.title, huge, ReceivedClip::maximumTitleBytes},
        {"subtitle", row.subtitle, huge, ReceivedClip::maximumSubtitleBytes},
        {"source", row.sourceDevice, payload.sourceDevice, ReceivedClip::maximumSourceDeviceBytes},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.what);
        // The cut stays within the bound but less than one four-byte code point short of it, and
        // the kept text is a prefix of the whole.
        EXPECT_LE(t.text.toUtf8().size(), t.maximumBytes);
        EXPECT_GT(t.text.toUtf8().size(), t.maximumBytes - 4);
        EXPECT_TRUE(t.whole.startsWith(t.text));
    }
}

// A text that starts with an invisible character and then one long character gets a title that
// shows something: the cut goes inside the long character rather than leaving the invisible one
// alone. The row is made and read back as the ledger does.
TEST_F(ClipboardWriterTest, TitleIsNeverOnlyInvisibleCharacters)
{
    // One character of 1 + 600 × 2 = 1201 bytes, far beyond the title bound.
    const QString longCharacter = QLatin1Char('a') + QString(600, QChar(0x0301));
    const struct {
        const char *what;
        QString start;
        // Empty for the byte order mark, which the expected title drops.
        QString kept;   // what the title keeps of the start
        bool cutInside; // the title holds part of the long character
    } cases[] = {
        {"zero-width space", QString(QChar(0x200B)), QString(QChar(0x200B)), true},
        {"right-to-left override", QString(QChar(0x202E)), QString(QChar(0x202E)), true},
        {"byte order mark, which decoding drops", QString(QChar(0xFEFF)), QString(), true},
        {"a space and a zero-width joiner", QStringLiteral(" ") + QChar(0x200D),
         QStringLiteral(" ") + QChar(0x200D), true},
        {"a word and a byte order mark", QStringLiteral("x") + QChar(0xFEFF),
         QStringLiteral("x") + QChar(0xFEFF), false},
        {"plain text", QStringLiteral("Note "), QStringLiteral("Note "), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString rest = longCharacter + QStringLiteral(" visible words");
        const ReceivedClip row = ClipboardWriter::write(payloadOf({textItem(c.start + rest)}),
                                                        m_pasteboard, base(), false);
        // The title is also checked after toJson and fromJson, since reading a row cuts its texts
        // again.
        const ReceivedClip read = ReceivedClip::fromJson(row.toJson());
        for (const QString &title : {row.title, read.title}) {
            EXPECT_LE(title.toUtf8().size(), ReceivedClip::maximumTitleBytes);
            EXPECT_TRUE(QString(c.kept + rest).startsWith(title));
            if (c.cutInside) {
                // Cutting inside the long character fills the title to within one byte of the
                // bound, because each accent is two bytes.
                EXPECT_GT(title.toUtf8().size(), ReceivedClip::maximumTitleBytes - 2);
                EXPECT_TRUE(title.startsWith(c.kept + QLatin1Char('a')));
            } else {
                // With something visible first, the title stops before the long character and
                // keeps just the start.
                EXPECT_EQ(title, c.kept);
            }
        }
    }
}

// Expected cuts with a bound of 10 bytes. Whole characters are kept when any fit. Only a single
// character that alone exceeds the bound, or one preceded only by invisible ones, is cut between
// code points.
TEST(ReceivedClipBounds, CutsWithinTheBytesOnACharacterBoundary)
{
    const QString family = QString::fromUtf8("👨‍👩‍👧"); // one character of 18 bytes
    const struct {
        const char *what;
        QString text;
        QString cut;
    } cases[] = {
        {"fits", QStringLiteral("short"), QStringLiteral("short")},
        {"plain letters", QStringLiteral("abcdefghijklmnop"), QStringLiteral("abcdefghij")},
        {"three-byte characters", QString::fromUtf8("汉字汉字"), QString::fromUtf8("汉字汉")},
        {"a pair of surrogates stays whole", QString::fromUtf8("😀😀😀"), QString::fromUtf8("😀😀")},
        {"back before a character that does not fit",
         QStringLiteral("aaaaaaaae") + QChar(0x0301) + QStringLiteral("z"),
         QStringLiteral("aaaaaaaa")},
        {"back before a joined emoji", QStringLiteral("ab") + family, QStringLiteral("ab")},
        {"one character longer than the bound: whole code points",
         QLatin1Char('a') + QString(20, QChar(0x0301)),
         QLatin1Char('a') + QString(4, QChar(0x0301))},
        {"nothing visible before it: inside the character",
         QString(QChar(0x200B)) + QLatin1Char('a') + QString(20, QChar(0x0301)),
         QString(QChar(0x200B)) + QLatin1Char('a') + QString(3, QChar(0x0301))},
        {"an emoji pair stays whole inside",
         QString(QChar(0xFEFF)) + QString::fromUtf8("😀") + QString(10, QChar(0x0301)),
         QString(QChar(0xFEFF)) + QString::fromUtf8("😀") + QChar(0x0301)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ReceivedClip::leftUtf8Bytes(c.text, 10), c.cut);
    }
}

TEST_F(ClipboardWriterTest, ImageOfItsOwnTypeAlsoGoesOnAsPng)
{
    const QByteArray jpeg = encodedImage("JPEG");
    const ClipboardPayload payload = payloadOf({imageItem("a.jpg", "public.jpeg", jpeg)});
    // A JPEG image goes on under its own type and also as a PNG rendering.
    ClipboardWriter::write(payload, m_pasteboard, base());
    const PasteboardBundle &bundle = m_pasteboard.bundle();
    EXPECT_EQ(bundle.value("image/jpeg"), jpeg);
    // The rendering decodes back to the 4x3 size of the source image.
    const QImage rendered = QImage::fromData(bundle.value("image/png"), "PNG");
    EXPECT_EQ(rendered.size(), QSize(4, 3));

    // Bytes that do not decode add no rendering and no error.
    const ClipboardPayload broken =
        payloadOf({imageItem("b.jpg", "public.jpeg", QByteArray("not a jpeg"))});
    // Undecodable bytes still go on under image/jpeg, with no PNG entry and no exception.
    ClipboardWriter::write(broken, m_pasteboard, base());
    EXPECT_FALSE(m_pasteboard.bundle().contains("image/png"));
    EXPECT_EQ(m_pasteboard.bundle().value("image/jpeg"), "not a jpeg");
}

// Refusals before the clipboard is reached leave it untouched.
TEST_F(ClipboardWriterTest, RefusedItemsLeaveTheClipboardAlone)
{
    struct Case {
        const char *what;
        ClipboardItem item;
        ClipboardWriteError::Case error;
        bool itemFileWritten;
    };
    // Invalid links are refused before any file is written, hence itemFileWritten is false.
    const Case cases[] = {
        {"bare word as a link", linkItem("example"), ClipboardWriteError::Case::InvalidLink, false},
        {"link with a space", linkItem("https://exa mple.org"),
         ClipboardWriteError::Case::InvalidLink, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = m_pasteboard.changeCount();
        const ClipboardPayload payload = payloadOf({c.item});
        try {
            ClipboardWriter::write(payload, m_pasteboard, base());
            // ADD_FAILURE, unlike FAIL, lets the loop still check the folder and clipboard state.
            ADD_FAILURE() << "written";
        } catch (const ClipboardWriteError &error) {
            EXPECT_EQ(error.which(), c.error);
        }
        const QString folder = clipFolder(payload);
        // A refused clip leaves no payload.json behind.
        EXPECT_FALSE(QFile::exists(folder + "/payload.json"));
        // The stored item file is expected only when itemFileWritten is set for the case.
        EXPECT_EQ(QFile::exists(folder + "/0/" + c.item.name), c.itemFileWritten);
        expectClipboardUntouched(before);
    }
}

// An image whose type identifier is not a known image type is not refused: it goes on under
// the MIME type its name suggests, or only as its file.
TEST_F(ClipboardWriterTest, ImagesOfUnknownTypesStillReachTheClipboard)
{
    const struct {
        const char *what;
        ClipboardItem item;
        const char *mimeType; // empty: only the file
    } cases[] = {
        {"image declared as text", imageItem("a.png", "public.plain-text", "data"), "image/png"},
        {"image of an unknown type", imageItem("a.png", "com.example.nothing", "data"),
         "image/png"},
        {"unknown type, unknown name", imageItem("a.zzq", "com.example.nothing", "data"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ClipboardPayload payload = payloadOf({c.item});
        ASSERT_NO_THROW(ClipboardWriter::write(payload, m_pasteboard, base()));
        // Each case's image is item 0, so its stored file sits in the clip's 0 folder.
        const QString stored = clipFolder(payload) + "/0/" + c.item.name;
        EXPECT_EQ(m_pasteboard.bundle().value(QStringLiteral("text/uri-list")),
                  QUrl::fromLocalFile(stored).toEncoded() + "\r\n");
        // An empty mimeType means only the URI list is checked.
        if (*c.mimeType) {
            EXPECT_EQ(m_pasteboard.bundle().value(QString::fromLatin1(c.mimeType)),
                      QByteArray("data"));
        }
    }
}

// The system clipboard refuses the write: the stored clip is complete, the user's previous
// clipboard content is still there, and the caller learns of it.
TEST_F(ClipboardWriterTest, RefusedClipboardKeepsThePreviousContent)
{
    // The fake pasteboard now refuses writes, standing in for a clipboard the system will not let
    // the writer reach.
    m_pasteboard.refuseWrites = true;
    const qint64 before = m_pasteboard.changeCount();
    const ClipboardPayload payload = payloadOf({fileItem("a.txt", "abc"), textItem("x")});
    try {
        ClipboardWriter::write(payload, m_pasteboard, base());
        FAIL() << "written";
    } catch (const ClipboardWriteError &error) {
        EXPECT_EQ(error.which(), ClipboardWriteError::Case::PasteboardUnavailable);
        // Compared through tr8, so the expected text follows the language override set in SetUp.
        EXPECT_EQ(error.description(), tr8("暂时无法写入 Mac 剪贴板，请重试。"));
    }
    expectClipboardUntouched(before);
    // Files are stored before the pasteboard is tried, so the clip stays complete on disk even
    // though the write failed.
    EXPECT_EQ(ClipboardPayload::fromJsonBytes(readAll(clipFolder(payload) + "/payload.json")),
              payload);
}

TEST_F(ClipboardWriterTest, ValidationComesFirst)
{
    // An empty payload fails the item-count check.
    const ClipboardPayload empty = payloadOf({});
    try {
        ClipboardWriter::write(empty, m_pasteboard, base());
        FAIL() << "written";
    } catch (const AppError &error) {
        EXPECT_EQ(error.message(), tr8("每次支持 1–20 项内容。"));
    }
    // Validation runs before any storage, so not even the Received folder is created.
    EXPECT_FALSE(QFileInfo::exists(base() + "/Received"));
}

TEST_F(ClipboardWriterTest, CopyingARowBackPutsItsStoredPayloadOnTheClipboard)
{
    const ClipboardPayload payload = payloadOf({textItem("again")});
    const ReceivedClip row = ClipboardWriter::write(payload, m_pasteboard, base(), false);
    // Stored with false: the change count is still the single change made in SetUp.
    expectClipboardUntouched(1);

    // Copying back reads the stored payload.json through the row's payloadURL and puts it on the
    // pasteboard.
    ClipboardWriter::copyToPasteboard(row, m_pasteboard, base());
    EXPECT_EQ(m_pasteboard.bundle().value("text/plain;charset=utf-8"), "again");

    QFile::remove(row.payloadURL.toLocalFile());
    // With payload.json gone, copying the row back throws AppError.
    EXPECT_THROW(ClipboardWriter::copyToPasteboard(row, m_pasteboard, base()), AppError);
}

TEST(SafeFilename, RefusesWhatCannotBeOneFileName)
{
    const QString threeByte = QString::fromUtf8("文");
    // Refused: empty, "." and "..", path separators, a control character, a zero-width character,
    // and names over 255 UTF-8 bytes. Examples are 256 letters, or 86 three-byte characters making
    // 258 bytes.
    const QString refused[] = {"",
                               ".",
                               "..",
                               "a/b",
                               "a\\b",
                               "tab\there",
                               "zero\u200Bwidth",
                               QString(256, QLatin1Char('n')),
                               threeByte.repeated(86)};
    for (const QString &name : refused)
        EXPECT_THROW(ClipboardWriter::safeFilename(name), ClipboardWriteError)
            << name.left(20).toStdString();
    // Accepted at the bound: 255 letters, or 85 × 3 = 255 bytes. Dots are fine as long as the name
    // is not "." or "..".
    const QString accepted[] = {"...",
                                ".hidden",
                                "trailing.",
                                QString(255, QLatin1Char('n')),
                                threeByte.repeated(85),
                                "空格 and spaces.txt"};
    for (const QString &name : accepted)
        EXPECT_EQ(ClipboardWriter::safeFilename(name), name);
}

TEST(ReceivedClipJson, RoundTripAndOptionalPreview)
{
    ReceivedClip row;
    row.id = QUuid::createUuid();
    row.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'250, Qt::UTC);
    row.sourceDevice = QStringLiteral("Pixel");
    row.kind = ClipboardKind::Image;
    row.title = QStringLiteral("a b.png");
    row.subtitle = QStringLiteral("3 KB");
    row.itemCount = 2;
    row.payloadURL = QUrl::fromLocalFile(QStringLiteral("/data/Received/X/payload.json"));
    row.previewURL = QUrl::fromLocalFile(QStringLiteral("/data/Received/X/0/a b.png"));

    const QJsonObject object = row.toJson();
    // The preview is stored as an encoded file URL, with the space written as %20.
    EXPECT_EQ(object.value("previewURL").toString(),
              QStringLiteral("file:///data/Received/X/0/a%20b.png"));
    EXPECT_EQ(object.value("kind").toString(), QStringLiteral("image"));
    EXPECT_EQ(object.value("id").toString(), json::uuidText(row.id));
    const ReceivedClip back = ReceivedClip::fromJson(object);
    EXPECT_EQ(back.toJson(), object);
    EXPECT_EQ(back.previewURL, row.previewURL);
    // An image row maps to the "photo" symbol.
    EXPECT_EQ(back.systemImage(), QStringLiteral("photo"));

    QJsonObject withoutPreview = object;
    withoutPreview.insert("previewURL", QJsonValue::Null);
    // A JSON null previewURL reads back as no preview.
    EXPECT_FALSE(ReceivedClip::fromJson(withoutPreview).previewURL.has_value());
    withoutPreview.remove("previewURL");
    // With the key absent, the row's JSON leaves previewURL out as well.
    EXPECT_FALSE(ReceivedClip::fromJson(withoutPreview).toJson().contains("previewURL"));

    // A row stored before the byte bounds comes back within them.
    QJsonObject older = object;
    // 100,000 two-byte accents make each text far exceed its bound.
    const QString mark(100'000, QChar(0x0301));
    older.insert("title", QString(QLatin1Char('t') + mark));
    older.insert("subtitle", QString(QLatin1Char('s') + mark));
    older.insert("sourceDevice", QString(QLatin1Char('d') + mark));
    const ReceivedClip cut = ReceivedClip::fromJson(older);
    EXPECT_LE(cut.title.toUtf8().size(), ReceivedClip::maximumTitleBytes);
    EXPECT_LE(cut.subtitle.toUtf8().size(), ReceivedClip::maximumSubtitleBytes);
    EXPECT_LE(cut.sourceDevice.toUtf8().size(), ReceivedClip::maximumSourceDeviceBytes);
    // The cut keeps at least the first letter and 100 accents of each text.
    EXPECT_TRUE(cut.title.startsWith(QString(QLatin1Char('t') + mark.left(100))));
    EXPECT_TRUE(cut.subtitle.startsWith(QString(QLatin1Char('s') + mark.left(100))));
    EXPECT_TRUE(cut.sourceDevice.startsWith(QString(QLatin1Char('d') + mark.left(100))));

    // Every listed key is required and throws DecodingError when missing. previewURL is left out
    // because it is optional.
    for (const char *key : {"id", "createdAt", "sourceDevice", "kind", "title", "subtitle",
                            "itemCount", "payloadURL"}) {
        QJsonObject missing = object;
        missing.remove(QString::fromUtf8(key));
        EXPECT_THROW(ReceivedClip::fromJson(missing), json::DecodingError) << key;
    }
}

} // namespace
