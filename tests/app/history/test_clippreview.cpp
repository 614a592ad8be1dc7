#include "app/history/clipimagecache.h"
#include "app/history/clippreviewpresenter.h"
#include "app/history/clipstoredtext.h"
#include "app/history/historypage.h"
#include "historytestfixture.h"

#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtEndian>

using namespace wm;
using namespace wm::test;

namespace {

// A BMP header that claims a picture of the given size; the file itself stays tiny.
void writeBmpHeader(const QString &path, qint32 width, qint32 height)
{
    QByteArray bytes(54, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    auto put32 = [&bytes](int offset, quint32 value) {
        qToLittleEndian<quint32>(value, bytes.data() + offset);
    };
    put32(2, 54 + 64);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<quint32>(width));
    put32(22, static_cast<quint32>(height));
    qToLittleEndian<quint16>(1, bytes.data() + 26);
    qToLittleEndian<quint16>(24, bytes.data() + 28);
    bytes.append(QByteArray(64, '\x7f'));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A picture of `size` in one colour saved at `path`; the path, or empty when it was not saved.
QString savedPicture(const QString &path, QSize size, const QColor &colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path) ? path : QString();
}

TEST(ClipImageCache, DecodesScaledDownAndRefusesBeyondTheLimits)
{
    auto dir = makeTempDir();
    const QString large = dir->filePath("large.png");
    QImage picture(3000, 1500, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(large));

    const QImage scaled = ClipImageCache::decodeScaled(large, QSize(128, 128));
    EXPECT_EQ(scaled.size(), QSize(128, 64));
    const QImage small = ClipImageCache::decodeScaled(large, QSize(4000, 4000));
    EXPECT_EQ(small.size(), QSize(3000, 1500)); // never scaled up

    // 11,000 × 10,000 claimed pixels: refused from the header, nothing is allocated.
    const QString huge = dir->filePath("huge.bmp");
    writeBmpHeader(huge, 11000, 10000);
    EXPECT_TRUE(ClipImageCache::decodeScaled(huge, QSize(128, 128)).isNull());

    // A file above 64 MiB is not opened as an image at all.
    const QString big = dir->filePath("big.png");
    QFile::copy(large, big);
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(ClipImageCache::maximumFileBytes + 1));
    file.close();
    EXPECT_TRUE(ClipImageCache::decodeScaled(big, QSize(128, 128)).isNull());

    EXPECT_TRUE(ClipImageCache::decodeScaled(dir->filePath("missing.png"), QSize(8, 8)).isNull());
    EXPECT_TRUE(ClipImageCache::decodeScaled(dir->path(), QSize(8, 8)).isNull());
}

TEST(ClipImageCache, LoadsOffTheCallingThreadAndRemembersTheOutcome)
{
    auto dir = makeTempDir();
    const QString path = dir->filePath("p.png");
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    const QString broken = dir->filePath("broken.png");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    ClipImageCache cache;
    EXPECT_EQ(cache.image(path, QSize(64, 64)).state, ClipImageCache::State::loading);
    EXPECT_EQ(cache.image(broken, QSize(64, 64)).state, ClipImageCache::State::loading);
    ASSERT_TRUE(spinUntil([&] {
        return cache.image(path, QSize(64, 64)).state != ClipImageCache::State::loading &&
               cache.image(broken, QSize(64, 64)).state != ClipImageCache::State::loading;
    }));
    const ClipImageCache::Lookup ready = cache.image(path, QSize(64, 64));
    EXPECT_EQ(ready.state, ClipImageCache::State::ready);
    EXPECT_EQ(ready.image.size(), QSize(64, 64));
    EXPECT_EQ(cache.image(broken, QSize(64, 64)).state, ClipImageCache::State::unreadable);
}

// Pictures far larger than the budget, asked as thumbnails and as previews: the cache never
// holds more bytes than its budget, and a picture larger than the whole budget is kept smaller
// rather than dropped, so that asking for it again answers at once instead of decoding again.
TEST(ClipImageCache, HeldPicturesStayWithinTheByteBudget)
{
    auto dir = makeTempDir();
    QStringList paths;
    for (int i = 0; i < 12; ++i) { // 4.1 MiB each decoded at full size
        paths.append(savedPicture(dir->filePath(QStringLiteral("p%1.png").arg(i)),
                                  QSize(1200, 900), QColor::fromHsv(i * 15, 200, 200)));
        ASSERT_FALSE(paths.last().isEmpty());
    }
    constexpr qsizetype budget = 1024 * 1024;
    ClipImageCache cache(budget);
    for (const QString &path : paths) {
        for (const QSize bound : {QSize(128, 128), ClipPreviewPresenter::previewBound}) {
            ASSERT_TRUE(spinUntil(
                [&] { return cache.image(path, bound).state != ClipImageCache::State::loading; }));
            const ClipImageCache::Lookup got = cache.image(path, bound);
            EXPECT_EQ(got.state, ClipImageCache::State::ready);
            EXPECT_LE(got.image.width(), bound.width());
            EXPECT_LE(got.image.sizeInBytes(), budget);
            EXPECT_GT(cache.heldBytes(), 0);
            EXPECT_LE(cache.heldBytes(), budget);
        }
    }
    QSignalSpy loaded(&cache, &ClipImageCache::loaded);
    EXPECT_EQ(cache.image(paths.last(), ClipPreviewPresenter::previewBound).state,
              ClipImageCache::State::ready);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(loaded.size(), 0);
}

// Hiding the window of a view that shows pictures drops every picture, also one whose decode
// was still running; showing it again and asking decodes the picture anew.
TEST(ClipImageCache, HidingItsViewReleasesEveryPicture)
{
    auto dir = makeTempDir();
    const QString path = savedPicture(dir->filePath("p.png"), QSize(800, 600), Qt::darkGreen);
    ASSERT_FALSE(path.isEmpty());
    const QSize bound(256, 256);

    QWidget window;
    auto *view = new QWidget(&window);
    ClipImageCache cache;
    cache.releaseWhenHidden(view);
    window.show();
    ASSERT_TRUE(spinUntil(
        [&] { return cache.image(path, bound).state == ClipImageCache::State::ready; }));
    EXPECT_GE(cache.heldBytes(), 256 * 192 * 4);

    window.hide();
    EXPECT_EQ(cache.heldBytes(), 0);

    window.show();
    EXPECT_EQ(cache.image(path, bound).state, ClipImageCache::State::loading);
    window.hide(); // while the decode runs
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(cache.heldBytes(), 0);

    window.show();
    ASSERT_TRUE(spinUntil(
        [&] { return cache.image(path, bound).state == ClipImageCache::State::ready; }));
    EXPECT_EQ(cache.image(path, bound).image.size(), QSize(256, 192));
}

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
    model->setClips({clip});
    pane.setClip(clip);
    EXPECT_EQ(pane.kindLine(), QStringLiteral("文字"));
    clip.itemCount = 3;
    pane.setClip(clip);
    EXPECT_EQ(pane.kindLine(), QStringLiteral("文字 · 共 3 个项目"));

    EXPECT_EQ(pane.copyLabel(), QStringLiteral("复制"));
    pane.copy();
    EXPECT_EQ(pane.copyLabel(), QStringLiteral("再次复制"));
    EXPECT_EQ(pane.favouriteSymbol(), QStringLiteral("bookmark"));
    model->setSavedIDs({clip.id}); // from another view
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
    model->setClips({clip});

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
    model->setClips(clips);
    ClipImageCache images(4 * 1024 * 1024);
    HistoryPage page(*window, images, false);
    page.resize(1000, 700);
    page.show();
    for (const ReceivedClip &clip : clips) {
        model->setSelectedID(clip.id);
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

} // namespace
