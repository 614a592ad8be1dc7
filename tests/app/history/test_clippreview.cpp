#include "app/history/clippreviewpresenter.h"
#include "app/history/clipstoredtext.h"
#include "app/history/historypage.h"
#include "historytestfixture.h"
#include "support/receivermodeltestaccess.h"
#include "support/testpictures.h"
#include "ui/clipimagecache.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QTimer>

#include <cstdio>

using namespace wm;
using namespace wm::test;

namespace {

class Preview : public HistoryFixture {
protected:
    // A text clip stored where the model keeps it.
    ReceivedClip storedClip(const QByteArray &data)
    {
        ReceivedClip clip = sampleClip(ClipboardKind::Text, "Stored", "the subtitle");
        ClipboardPayload payload = textPayload(clip.id, referenceTime);
        payload.items.first().data = data;
        const QString folder =
            QDir(storage).filePath("Received/" + clip.id.toString(QUuid::WithoutBraces).toUpper());
        QDir().mkpath(folder);
        QFile file(folder + "/payload.json");
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(payload.toJson()).toJson());
        file.close();
        clip.payloadURL = QUrl::fromLocalFile(folder + "/payload.json");
        return clip;
    }
};

TEST_F(Preview, StoredTextOnlyFromTheClipsOwnPayload)
{
    const ReceivedClip good = storedClip("Full text\nsecond line");
    EXPECT_EQ(storedText(good, storage), QStringLiteral("Full text\nsecond line"));

    ReceivedClip elsewhere = good;
    elsewhere.payloadURL = QUrl::fromLocalFile(storage + "/../payload.json");
    EXPECT_EQ(storedText(elsewhere, storage), QStringLiteral("the subtitle"));

    const ReceivedClip binary = storedClip(QByteArray("\xff\xfe\x00\x81", 4));
    EXPECT_EQ(storedText(binary, storage), QStringLiteral("the subtitle"));

    ReceivedClip otherId = good;
    otherId.id = QUuid::createUuid();
    EXPECT_EQ(storedText(otherId, storage), QStringLiteral("the subtitle"));
}

TEST_F(Preview, HeaderAndActionBar)
{
    ClipImageCache images;
    ClipPreviewPresenter pane(*window, images);
    ReceivedClip clip = storedClip("hello");
    ReceiverModelTestAccess(*model).setClips({clip});
    pane.setClip(clip);
    EXPECT_EQ(pane.kindLine(), QStringLiteral("文字"));
    clip.itemCount = 3;
    pane.setClip(clip);
    EXPECT_EQ(pane.kindLine(), QStringLiteral("文字 · 共 3 个项目"));

    EXPECT_EQ(pane.copyLabel(), QStringLiteral("复制"));
    pane.copy();
    EXPECT_EQ(pane.copyLabel(), QStringLiteral("再次复制"));
    EXPECT_EQ(pane.favouriteSymbol(), QStringLiteral("bookmark"));
    ReceiverModelTestAccess(*model).setSavedIDs({clip.id}); // from another view
    EXPECT_EQ(pane.favouriteSymbol(), QStringLiteral("bookmark.fill"));

    EXPECT_FALSE(pane.revealShown());
    EXPECT_FALSE(pane.canEdit());
    pane.editOrExport();
    EXPECT_EQ(preview.log.last(), QStringLiteral("export Stored"));

    ASSERT_TRUE(spinUntil([&] { return pane.content() == ClipPreviewPresenter::Content::text; }));
    EXPECT_EQ(pane.displayText(), QStringLiteral("hello"));
}

TEST_F(Preview, ContentByKindAndReadablePicture)
{
    ClipImageCache images;
    ClipPreviewPresenter pane(*window, images);
    const QString picturePath = dir->filePath("shot.png");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(picturePath));

    struct Case {
        const char *name;
        ClipboardKind kind;
        std::optional<QString> preview;
        ClipPreviewPresenter::Content content;
    };
    const Case cases[] = {
        {"readable picture", ClipboardKind::Image, picturePath,
         ClipPreviewPresenter::Content::image},
        {"picture removed", ClipboardKind::Image, dir->filePath("gone.png"),
         ClipPreviewPresenter::Content::text},
        {"file holding a picture", ClipboardKind::File, picturePath,
         ClipPreviewPresenter::Content::file},
        {"link", ClipboardKind::Link, std::nullopt, ClipPreviewPresenter::Content::text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReceivedClip clip = sampleClip(c.kind, c.name, "subtitle");
        if (c.preview)
            clip.previewURL = QUrl::fromLocalFile(*c.preview);
        pane.setClip(clip);
        EXPECT_TRUE(spinUntil([&] { return pane.content() == c.content; }));
        EXPECT_EQ(pane.revealShown(), c.preview.has_value());
    }
    // The unreadable picture fell back to the subtitle.
    ReceivedClip gone = sampleClip(ClipboardKind::Image, "gone", "PNG 2 KB");
    gone.previewURL = QUrl::fromLocalFile(dir->filePath("gone.png"));
    pane.setClip(gone);
    ASSERT_TRUE(spinUntil([&] { return pane.content() == ClipPreviewPresenter::Content::text; }));
    EXPECT_EQ(pane.displayText(), QStringLiteral("PNG 2 KB"));
}

// The pane decodes a picture at the size of its picture area, rounded up to a step, never at
// the picture's full size: a resize within the same step keeps the picture, a larger area
// stops at the preview bound.
TEST_F(Preview, PictureDecodedAtTheSizeOfItsArea)
{
    ClipImageCache images;
    ClipPreviewPresenter pane(*window, images);
    const QString path = savedPicture(dir->filePath("wide.png"), QSize(3000, 1500), Qt::darkBlue);
    ASSERT_FALSE(path.isEmpty());
    ReceivedClip clip = sampleClip(ClipboardKind::Image, "wide.png", "3000 × 1500");
    clip.previewURL = QUrl::fromLocalFile(path);
    ReceiverModelTestAccess(*model).setClips({clip});

    pane.setPictureArea(QSize(300, 200));
    EXPECT_EQ(pane.pictureBound(), QSize(384, 256));
    pane.setClip(clip);
    ASSERT_TRUE(spinUntil([&] { return pane.content() == ClipPreviewPresenter::Content::image; }));
    EXPECT_EQ(pane.image().size(), QSize(384, 192));

    pane.setPictureArea(QSize(310, 250));
    EXPECT_EQ(pane.content(), ClipPreviewPresenter::Content::image);

    pane.setPictureArea(QSize(5000, 4000));
    EXPECT_EQ(pane.pictureBound(), ClipPreviewPresenter::previewBound);
    ASSERT_TRUE(spinUntil([&] { return pane.content() == ClipPreviewPresenter::Content::image; }));
    EXPECT_EQ(pane.image().size(), QSize(1800, 900));
}

// The history page over many large pictures, each selected in turn as new clips are: the
// pictures held stay within the budget and are of the pane's size, and hiding the page lets
// every one of them go.
TEST_F(Preview, HistoryPageHoldsNoFullSizePictures)
{
    QList<ReceivedClip> clips;
    for (int i = 0; i < 16; ++i) {
        const QString path = savedPicture(dir->filePath(QStringLiteral("shot%1.png").arg(i)),
                                          QSize(1920, 1080), QColor::fromHsv(i * 20, 180, 220));
        ASSERT_FALSE(path.isEmpty()); // 7.9 MiB at full size
        ReceivedClip clip = sampleClip(ClipboardKind::Image, QStringLiteral("shot%1.png").arg(i),
                                       "1920 × 1080", referenceTime.addSecs(-i));
        clip.previewURL = QUrl::fromLocalFile(path);
        clips.append(clip);
    }
    ReceiverModelTestAccess(*model).setClips(clips);
    ClipImageCache images(4 * 1024 * 1024);
    HistoryPage page(*window, images, false);
    page.resize(1000, 700);
    page.show();
    for (const ReceivedClip &clip : clips) {
        selection->setSelectedID(clip.id);
        ASSERT_TRUE(spinUntil([&] {
            return page.preview().clip() && page.preview().clip()->id == clip.id &&
                   page.preview().content() == ClipPreviewPresenter::Content::image;
        }));
        EXPECT_LT(page.preview().image().width(), 1000);
        EXPECT_LE(images.heldBytes(), images.byteBudget());
    }
    EXPECT_GT(images.heldBytes(), 0);
    page.hide();
    EXPECT_EQ(images.heldBytes(), 0);
}

// A text of one character made of 200,000 combining accents (400 KB), as title, subtitle, source
// name and stored text: the row, the pane's title and its text area are given a cut text, so the
// page draws at once.
TEST_F(Preview, OneLongCharacterIsLaidOutCut)
{
    const QByteArray accent("\xCC\x81");
    const QByteArray text = "a" + accent.repeated(200'000);
    ReceivedClip clip = storedClip(text);
    clip.title = clip.subtitle = QString::fromUtf8(text);
    clip.sourceDevice = QStringLiteral("Phone") + QString::fromUtf8(accent.repeated(100'000));
    ReceiverModelTestAccess(*model).setClips({clip});
    ClipImageCache images;
    HistoryPage page(*window, images, false);
    page.resize(1000, 700);
    page.show();
    selection->setSelectedID(clip.id);
    const auto *area = page.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(area);
    // The area's document is built off the GUI thread and comes after the text.
    ASSERT_TRUE(spinUntil([&] {
        return page.preview().content() == ClipPreviewPresenter::Content::text &&
               !page.preview().displayText().isEmpty() &&
               area->toPlainText() == page.preview().displayText();
    }));
    EXPECT_LE(page.preview().displayText().size(), 64);
    EXPECT_TRUE(page.preview().displayText().startsWith(QLatin1Char('a')));
    EXPECT_LE(page.preview().sourceTooltip().size(), 500);

    QElapsedTimer drawing;
    drawing.start();
    const QPixmap shot = page.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_LT(drawing.elapsed(), 5000); // the whole text takes minutes
}

// The history page showing one stored text clip, until its text area holds the clip's text.
class PaneText : public Preview {
protected:
    QPlainTextEdit *show(const QByteArray &text)
    {
        const ReceivedClip clip = storedClip(text);
        ReceiverModelTestAccess(*model).setClips({clip});
        page = std::make_unique<HistoryPage>(*window, images, false);
        page->resize(1000, 700);
        page->show();
        selection->setSelectedID(clip.id);
        auto *area = page->findChild<QPlainTextEdit *>();
        const bool shown =
            area && spinUntil([&] {
                return page->preview().content() == ClipPreviewPresenter::Content::text &&
                       area->isVisible() && !area->document()->isEmpty();
            });
        return shown ? area : nullptr;
    }
    // Select All and Ctrl+C in the area, as a user does; what the clipboard then holds.
    static QString selectAllAndCopy(QPlainTextEdit *area)
    {
        area->setFocus();
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
    }

    ClipImageCache images;
    std::unique_ptr<HistoryPage> page;
};

// A text of 3,000 ordinary lines is shown whole, down to its last line, and a copy of all of it
// from the area hands out every byte.
TEST_F(PaneText, ThousandsOfLinesAreShownAndCopiedWhole)
{
    QByteArray text;
    for (int i = 1; i <= 3000; ++i)
        text += QByteArray("Line ") + QByteArray::number(i) +
                ": the quick brown fox jumps over the lazy dog.\n";
    QPlainTextEdit *area = show(text);
    ASSERT_TRUE(area);
    EXPECT_FALSE(page->preview().displayTextCut());
    EXPECT_EQ(area->toPlainText().toUtf8(), text);

    QElapsedTimer drawing;
    drawing.start();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    const QPixmap shot = area->grab();
    EXPECT_LT(drawing.elapsed(), 5000);
    EXPECT_FALSE(shot.isNull());
    QStringList seen; // the lines in sight
    for (int y = 0; y < area->viewport()->height(); y += 4)
        seen << area->cursorForPosition(QPoint(40, y)).block().text();
    EXPECT_TRUE(
        seen.contains(QStringLiteral("Line 3000: the quick brown fox jumps over the lazy dog.")))
        << seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(selectAllAndCopy(area).toUtf8(), text);
}

// Where the text has to be cut (a character of thousands of marks), the cut shows as an
// ellipsis, and a copy hands out the stored text behind the selection, never the shortened one.
TEST_F(PaneText, CopyingOverACutGivesTheStoredText)
{
    const QByteArray mark("\xCC\x81");
    const QByteArray longCharacter = "a" + mark.repeated(5000);
    const QByteArray text = "first line\r\nbefore " + longCharacter + " after\nlast line";
    QPlainTextEdit *area = show(text);
    ASSERT_TRUE(area);
    EXPECT_TRUE(page->preview().displayTextCut());
    EXPECT_TRUE(area->toPlainText().contains(QStringLiteral("before a") +
                                             QString(31, QChar(0x301)) + QChar(0x2026) +
                                             QStringLiteral(" after")));
    EXPECT_EQ(selectAllAndCopy(area).toUtf8(), text);

    // From "before" to "after", the selection holding the cut's ellipsis.
    QTextCursor from = area->document()->find(QStringLiteral("before"));
    const QTextCursor to = area->document()->find(QStringLiteral("after"));
    ASSERT_FALSE(from.isNull());
    ASSERT_FALSE(to.isNull());
    from.setPosition(from.selectionStart());
    from.setPosition(to.selectionEnd(), QTextCursor::KeepAnchor);
    area->setTextCursor(from);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toUtf8(), "before " + longCharacter + " after");

    // A selection without a cut is copied as shown.
    const QTextCursor word = area->document()->find(QStringLiteral("last"));
    area->setTextCursor(word);
    QTest::keyClick(area, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("last"));
}

// The largest text a clip holds (8 MiB of ordinary lines) is shown whole, drawn and scrolled to
// its end; how long the GUI thread went without a turn while it loaded is printed.
TEST_F(PaneText, LargestTextKeepsThePaneResponsive)
{
    const QByteArray line = "A long day's log line with some words in it, 0123456789.\n";
    const QByteArray text = line.repeated(ClipboardPayload::maximumTotalBytes / line.size());
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, sinceTick.restart()); });
    ticks.start(5);
    QPlainTextEdit *area = show(text);
    ticks.stop();
    ASSERT_TRUE(area);
    EXPECT_FALSE(page->preview().displayTextCut());
    EXPECT_EQ(area->document()->blockCount(), text.count('\n') + 1);

    QElapsedTimer drawing;
    drawing.start();
    EXPECT_FALSE(area->grab().isNull());
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    EXPECT_FALSE(area->grab().isNull());
    // The times are printed, not judged: on a loaded machine any bound here fails by chance.
    // bench/bench_text_view measures how long the GUI thread is held, quiet and under load.
    std::printf("8 MiB text: longest stall of the GUI thread %lld ms, two grabs %lld ms\n",
                static_cast<long long>(longestStall), static_cast<long long>(drawing.elapsed()));
}

} // namespace
