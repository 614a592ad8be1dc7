#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "core/typeidentifiers.h"

#include <gtest/gtest.h>

using namespace wm;

namespace {

TEST(TypeIdentifiers, FileNamesToIdentifiers)
{
    struct Case {
        const char *name;
        const char *identifier;
    };
    const Case cases[] = {
        {"photo.PNG", "public.png"}, // extensions compare without case
        {"scan.jpg", "public.jpeg"},
        {"notes.txt", "public.plain-text"},
        {"key.asc", "public.plain-text"}, // known only to the shared MIME database
        {"report.docx", "public.data"},   // a MIME type without an identifier of ours
        {"thing.wrenx", "public.data"},   // an extension nobody knows
        {"Makefile", "public.data"},      // no extension
        {"archive.tar.zip", "public.zip-archive"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uti::identifierForFileName(QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.identifier))
            << c.name;
}

TEST(TypeIdentifiers, ConformanceAndMimeTypes)
{
    EXPECT_TRUE(uti::conformsTo(QStringLiteral("public.png"), QStringLiteral("public.image")));
    EXPECT_TRUE(uti::conformsTo(QStringLiteral("PUBLIC.JPEG"), QStringLiteral("public.data")));
    EXPECT_TRUE(uti::conformsTo(QStringLiteral("public.image"), QStringLiteral("public.image")));
    EXPECT_FALSE(
        uti::conformsTo(QStringLiteral("public.plain-text"), QStringLiteral("public.image")));
    EXPECT_FALSE(
        uti::conformsTo(QStringLiteral("com.example.unknown"), QStringLiteral("public.data")));

    EXPECT_EQ(uti::typeForIdentifier(QStringLiteral("Public.Tiff"))->identifier,
              QStringLiteral("public.tiff"));
    EXPECT_EQ(uti::typeForIdentifier(QStringLiteral("public.jpeg"))->extensions.first(),
              QStringLiteral("jpeg"));
    EXPECT_EQ(uti::typeForMimeType(QStringLiteral("image/png"))->identifier,
              QStringLiteral("public.png"));
    EXPECT_EQ(uti::typeForMimeType(QStringLiteral("image/pjpeg"))->identifier,
              QStringLiteral("public.jpeg"));
    EXPECT_FALSE(uti::typeForMimeType(QStringLiteral("application/x-nothing-known")).has_value());
}

TEST(ByteCountFormat, FileStyle)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    struct Case {
        qint64 bytes;
        const char *text;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {3000, "3 KB"},
        {1499, "1 KB"},
        {960'000, "960 KB"}, // within a megabyte's rounding, yet well short of 1,000 KB
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {999'999, "1 MB"},
        {1'500'000, "1.5 MB"},
        {8'388'608, "8.4 MB"},
        {2'000'000, "2 MB"},
        {1'234'567'890, "1.23 GB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFileByteCount(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
