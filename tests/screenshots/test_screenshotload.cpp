/*
 * Tests how ScreenshotImage::load accepts or refuses a file: pixel limits read from the header,
 * the sentence given for unreadable inputs, the on-disk size limit, and orientation applied while
 * decoding. SetUp gives each test a fresh temporary directory. The fixture's helpers write raw
 * bytes or one-bit PNGs into it. Refusals are compared through renderErrorOf against the localized
 * sentences kTooLarge and kUnreadable, while a missing file is expected to throw std::system_error
 * instead.
 */
#include "core/localizedtext.h"
#include "screenshotfixture.h"
#include "support/testhelpers.h"

#include <QFile>
#include <gtest/gtest.h>
#include <system_error>

using namespace wm;
using namespace wm::test::sentences;
using test::renderErrorOf;

namespace {

class ScreenshotLoad : public ::testing::Test {
protected:
    // A new directory for every test, so fixed names such as "empty.png" never meet files left by
    // another test.
    void SetUp() override { m_dir = test::makeTempDir(); }
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }

    // Writes the bytes unchanged and returns the path, without checking open or write. An empty
    // array leaves an empty file.
    QString writeBytes(const char *name, const QByteArray &bytes) const
    {
        QFile file(path(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }

    // A one-bit picture: large in pixels, small on disk and quick to write.
    QString mono(const char *name, int width, int height) const
    {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(1);
        return test::writeImage(image, path(name));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

TEST_F(ScreenshotLoad, PixelLimitsOnTheHeader)
{
    // 20000 × 2000 = 40,000,000 pixels is accepted. 20001 × 1 is tiny in area, so its refusal
    // comes from the width alone. 8000 × 5001 = 40,008,000 pixels is refused for the total.
    ScreenshotImage largest = ScreenshotImage::load(mono("largest.png", 20000, 2000));
    EXPECT_EQ(largest.pixelSize(), QSize(20000, 2000));
    EXPECT_EQ(largest.sourcePath, path("largest.png"));
    EXPECT_EQ(renderErrorOf([&] { ScreenshotImage::load(mono("wide.png", 20001, 1)); }),
              kTooLarge());
    EXPECT_EQ(renderErrorOf([&] { ScreenshotImage::load(mono("many.png", 8000, 5001)); }),
              kTooLarge());

    // Cut inside the pixel data: a full decode would fail as unreadable, so tooLarge shows the
    // size was refused from the header alone.
    QFile full(mono("header.png", 20001, 1));
    ASSERT_TRUE(full.open(QIODevice::ReadOnly));
    const QByteArray png = full.readAll();
    // left(data + 6) keeps every chunk before IDAT, the four type bytes and two bytes of
    // compressed data, so the header still declares 20001 × 1.
    const qsizetype data = png.indexOf("IDAT");
    // The PNG signature precedes every chunk, so a real IDAT is never at offset 0, and -1 (not
    // found) also fails here.
    ASSERT_GT(data, 0);
    EXPECT_EQ(
        renderErrorOf([&] { ScreenshotImage::load(writeBytes("claims.png", png.left(data + 6))); }),
        kTooLarge());
}

TEST_F(ScreenshotLoad, BadFilesGiveTheirSentences)
{
    // A varied pattern, so that cutting the file in half lands inside its pixel data rather than
    // before it.
    QImage noise(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y) & 255, (x ^ y) * 3 & 255));
    QFile whole(test::writeImage(noise, path("noise.png")));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray png = whole.readAll();

    // A directory named like a PNG must give the unreadable sentence, not a system error.
    QDir(m_dir->path()).mkdir("folder.png");
    const struct {
        const char *name;
        QString file;
    } cases[] = {
        {"empty file", writeBytes("empty.png", {})},
        {"folder", path("folder.png")},
        {"text named .png", writeBytes("text.png", "just some words\n")},
        {"truncated PNG", writeBytes("truncated.png", png.left(png.size() / 2))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderErrorOf([&] { ScreenshotImage::load(c.file); }), kUnreadable());
    }
    EXPECT_THROW(ScreenshotImage::load(path("missing.png")), std::system_error);
}

TEST_F(ScreenshotLoad, FileSizeLimit)
{
    // Sparse files: the size test comes before any read.
    QFile over(path("over.png"));
    ASSERT_TRUE(over.open(QIODevice::WriteOnly));
    // 134,217,729 is one byte over 128 × 1024 × 1024. resize makes the file that long without
    // writing data.
    ASSERT_TRUE(over.resize(134'217'729));
    over.close();
    EXPECT_EQ(renderErrorOf([&] { ScreenshotImage::load(over.fileName()); }), kTooLarge());

    // Exactly the limit passes the size test and fails only as no picture.
    QFile exact(path("exact.png"));
    ASSERT_TRUE(exact.open(QIODevice::WriteOnly));
    ASSERT_TRUE(exact.resize(134'217'728));
    exact.close();
    // 134,217,728 bytes of zeros pass the size test but hold no picture.
    EXPECT_EQ(renderErrorOf([&] { ScreenshotImage::load(exact.fileName()); }), kUnreadable());
}

TEST_F(ScreenshotLoad, OrientationIsAppliedWhileDecoding)
{
    // 40 × 20 stored, left half red and right half blue, tagged "rotate 90° clockwise" (6).
    QImage stored(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            stored.setPixel(x, y, x < 20 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    QImageWriter writer(path("rotated.jpg"), "jpeg");
    writer.setQuality(95);
    // Stores orientation 6 in the JPEG. The 20 × 40 size expected below shows load turned the
    // picture.
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    ASSERT_TRUE(writer.write(stored));

    const ScreenshotImage upright = ScreenshotImage::load(path("rotated.jpg"));
    ASSERT_EQ(upright.pixelSize(), QSize(20, 40));
    // Turned clockwise, the red left half becomes the top 20 rows, so (10, 5) is red and (10, 34)
    // blue. The tolerance 40 absorbs JPEG loss.
    EXPECT_TRUE(test::near(upright.image.pixelColor(10, 5), Qt::red, 40));
    EXPECT_TRUE(test::near(upright.image.pixelColor(10, 34), Qt::blue, 40));
}
