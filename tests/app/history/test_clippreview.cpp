#include "app/history/clippreviewpresenter.h"
#include "app/history/clipstoredtext.h"
#include "app/history/historypage.h"
#include "historytestfixture.h"
#include "support/receivermodeltestaccess.h"
#include "support/testpictures.h"
#include "ui/clipimagecache.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QThreadPool>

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
    ASSERT_TRUE(spinUntil([&] {
        return page.preview().content() == ClipPreviewPresenter::Content::text &&
               !page.preview().displayText().isEmpty();
    }));
    EXPECT_LE(page.preview().displayText().size(), 64);
    EXPECT_TRUE(page.preview().displayText().startsWith(QLatin1Char('a')));
    const auto *area = page.findChild<QPlainTextEdit *>();
    ASSERT_TRUE(area);
    EXPECT_EQ(area->toPlainText(), page.preview().displayText());
    EXPECT_LE(page.preview().sourceTooltip().size(), 500);

    QElapsedTimer drawing;
    drawing.start();
    const QPixmap shot = page.grab();
    EXPECT_FALSE(shot.isNull());
    EXPECT_LT(drawing.elapsed(), 5000); // the whole text takes minutes
}

} // namespace
