#include "support/testhelpers.h"
#include "support/testpictures.h"
#include "ui/clipimagecache.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>
#include <QWidget>
#include <QtEndian>

using namespace wm;
using namespace wm::test;

namespace {

// The largest picture area of the history's preview pane.
constexpr QSize previewBound{1800, 1800};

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
        for (const QSize bound : {QSize(128, 128), previewBound}) {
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
    EXPECT_EQ(cache.image(paths.last(), previewBound).state,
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

} // namespace
