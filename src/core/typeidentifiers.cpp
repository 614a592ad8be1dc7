#include "core/typeidentifiers.h"

#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>

namespace wm::uti {

namespace {

// Identifier, MIME type, extensions (preferred first), parent.
const QList<TypeInfo> &table()
{
    static const QList<TypeInfo> types{
        {data, QStringLiteral("application/octet-stream"), {}, {}},
        {text, {}, {}, data},
        {plainText,
         QStringLiteral("text/plain"),
         {QStringLiteral("txt"), QStringLiteral("text")},
         text},
        {utf8PlainText, QStringLiteral("text/plain;charset=utf-8"), {}, plainText},
        {QStringLiteral("public.utf16-plain-text"), {}, {}, plainText},
        {QStringLiteral("public.rtf"), QStringLiteral("text/rtf"), {QStringLiteral("rtf")}, text},
        {QStringLiteral("public.html"),
         QStringLiteral("text/html"),
         {QStringLiteral("html"), QStringLiteral("htm")},
         text},
        {QStringLiteral("public.xml"),
         QStringLiteral("application/xml"),
         {QStringLiteral("xml")},
         text},
        {QStringLiteral("public.json"),
         QStringLiteral("application/json"),
         {QStringLiteral("json")},
         text},
        {QStringLiteral("public.comma-separated-values-text"),
         QStringLiteral("text/csv"),
         {QStringLiteral("csv")},
         text},
        {QStringLiteral("net.daringfireball.markdown"),
         QStringLiteral("text/markdown"),
         {QStringLiteral("md"), QStringLiteral("markdown")},
         plainText},
        {url, {}, {}, data},
        {fileUrl, {}, {}, url},
        {image, {}, {}, data},
        {png, QStringLiteral("image/png"), {QStringLiteral("png")}, image},
        {jpeg,
         QStringLiteral("image/jpeg"),
         {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("jpe")},
         image},
        {tiff,
         QStringLiteral("image/tiff"),
         {QStringLiteral("tiff"), QStringLiteral("tif")},
         image},
        {QStringLiteral("com.compuserve.gif"),
         QStringLiteral("image/gif"),
         {QStringLiteral("gif")},
         image},
        {QStringLiteral("com.microsoft.bmp"),
         QStringLiteral("image/bmp"),
         {QStringLiteral("bmp")},
         image},
        {QStringLiteral("org.webmproject.webp"),
         QStringLiteral("image/webp"),
         {QStringLiteral("webp")},
         image},
        {QStringLiteral("public.heic"),
         QStringLiteral("image/heic"),
         {QStringLiteral("heic")},
         image},
        {QStringLiteral("public.heif"),
         QStringLiteral("image/heif"),
         {QStringLiteral("heif"), QStringLiteral("hif")},
         image},
        {QStringLiteral("public.avif"),
         QStringLiteral("image/avif"),
         {QStringLiteral("avif")},
         image},
        {QStringLiteral("public.jpeg-2000"),
         QStringLiteral("image/jp2"),
         {QStringLiteral("jp2"), QStringLiteral("j2k")},
         image},
        {QStringLiteral("public.camera-raw-image"), QStringLiteral("image/x-dcraw"), {}, image},
        {QStringLiteral("com.adobe.raw-image"),
         QStringLiteral("image/x-adobe-dng"),
         {QStringLiteral("dng")},
         QStringLiteral("public.camera-raw-image")},
        {QStringLiteral("public.svg-image"),
         QStringLiteral("image/svg+xml"),
         {QStringLiteral("svg")},
         image},
        {QStringLiteral("com.microsoft.ico"),
         QStringLiteral("image/vnd.microsoft.icon"),
         {QStringLiteral("ico")},
         image},
        {QStringLiteral("com.adobe.pdf"),
         QStringLiteral("application/pdf"),
         {QStringLiteral("pdf")},
         data},
        {QStringLiteral("public.zip-archive"),
         QStringLiteral("application/zip"),
         {QStringLiteral("zip")},
         data},
        {QStringLiteral("public.mpeg-4"),
         QStringLiteral("video/mp4"),
         {QStringLiteral("mp4")},
         data},
        {QStringLiteral("com.apple.quicktime-movie"),
         QStringLiteral("video/quicktime"),
         {QStringLiteral("mov")},
         data},
        {QStringLiteral("public.mp3"), QStringLiteral("audio/mpeg"), {QStringLiteral("mp3")}, data},
    };
    return types;
}

const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}

} // namespace

std::optional<TypeInfo> typeForIdentifier(const QString &identifier)
{
    for (const TypeInfo &type : table()) {
        if (type.identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

bool conformsTo(const QString &identifier, const QString &parent)
{
    std::optional<TypeInfo> type = typeForIdentifier(identifier);
    // The table is a tree rooted at public.data, so the walk ends.
    while (type) {
        if (type->identifier.compare(parent, Qt::CaseInsensitive) == 0)
            return true;
        if (type->parent.isEmpty())
            return false;
        type = typeForIdentifier(type->parent);
    }
    return false;
}

std::optional<TypeInfo> typeForMimeType(const QString &mimeType)
{
    const QString wanted = mimeType.trimmed().toLower();
    if (wanted.isEmpty())
        return std::nullopt;
    for (const TypeInfo &type : table()) {
        if (type.mimeType == wanted)
            return type;
    }
    // Aliases ("image/jpg", "application/x-pdf" …) through the shared database.
    const QMimeType known = mimeDatabase().mimeTypeForName(wanted);
    if (known.isValid() && known.name() != wanted)
        return typeForMimeType(known.name());
    return std::nullopt;
}

QString identifierForFileName(const QString &fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension.isEmpty())
        return data;
    for (const TypeInfo &type : table()) {
        if (type.extensions.contains(extension))
            return type.identifier;
    }
    const QMimeType mime = mimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault()) {
        if (const auto type = typeForMimeType(mime.name()))
            return type->identifier;
    }
    return data;
}

QString mimeTypeForFileName(const QString &fileName)
{
    const QMimeType mime = mimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return mime.isValid() && !mime.isDefault() ? mime.name() : QString();
}

QString detectMimeType(const QString &path)
{
    return mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault).name();
}

} // namespace wm::uti
