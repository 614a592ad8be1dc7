/*
 * Holds the one table of known type identifiers and answers lookups against it by identifier, by
 * MIME type and by file-name extension, each a linear scan in table order. Conformance is found by
 * following parent links from a type up toward public.item. Where the table has no answer, the
 * MIME and extension lookups turn to one shared QMimeDatabase, which maps an alias or an extension
 * to a MIME name that is looked up in the table again.
 */
#include "core/typeidentifiers.h"

#include "core/fileio.h"

#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>

namespace wm::uti {

namespace {

// Identifier, MIME type, extensions (preferred first), parent.
const QList<TypeInfo> &table()
{
    // The tree follows the conformance other platforms of the user's devices use, so a
    // type read from a phone or the vault index classifies the same everywhere.
    static const QList<TypeInfo> types{
        {QStringLiteral("public.item"), {}, {}, {}},
        {data, QStringLiteral("application/octet-stream"), {}, QStringLiteral("public.item")},
        {QStringLiteral("public.content"), {}, {}, QStringLiteral("public.item")},
        {QStringLiteral("public.folder"), {}, {}, QStringLiteral("public.item")},
        {QStringLiteral("public.directory"), {}, {}, QStringLiteral("public.item")},
        {text, {}, {}, data},
        {plainText, QStringLiteral("text/plain"), {QStringLiteral("txt"), QStringLiteral("text")}, text},
        {utf8PlainText, QStringLiteral("text/plain;charset=utf-8"), {}, plainText},
        {QStringLiteral("public.utf16-plain-text"), {}, {}, plainText},
        {QStringLiteral("public.source-code"), {}, {}, plainText},
        {QStringLiteral("public.rtf"), QStringLiteral("text/rtf"), {QStringLiteral("rtf")}, text},
        {QStringLiteral("public.html"), QStringLiteral("text/html"), {QStringLiteral("html"), QStringLiteral("htm")}, text},
        {QStringLiteral("public.xml"), QStringLiteral("application/xml"), {QStringLiteral("xml")}, text},
        {QStringLiteral("public.json"), QStringLiteral("application/json"), {QStringLiteral("json")}, text},
        {QStringLiteral("public.comma-separated-values-text"), QStringLiteral("text/csv"), {QStringLiteral("csv")}, text},
        {QStringLiteral("net.daringfireball.markdown"), QStringLiteral("text/markdown"), {QStringLiteral("md"), QStringLiteral("markdown")}, plainText},
        {url, {}, {QStringLiteral("url"), QStringLiteral("webloc")}, data},
        {fileUrl, {}, {}, url},
        {image, {}, {}, data},
        {png, QStringLiteral("image/png"), {QStringLiteral("png")}, image},
        {jpeg, QStringLiteral("image/jpeg"), {QStringLiteral("jpeg"), QStringLiteral("jpg"), QStringLiteral("jpe")}, image},
        {tiff, QStringLiteral("image/tiff"), {QStringLiteral("tiff"), QStringLiteral("tif")}, image},
        {QStringLiteral("com.compuserve.gif"), QStringLiteral("image/gif"), {QStringLiteral("gif")}, image},
        {QStringLiteral("com.microsoft.bmp"), QStringLiteral("image/bmp"), {QStringLiteral("bmp")}, image},
        {QStringLiteral("org.webmproject.webp"), QStringLiteral("image/webp"), {QStringLiteral("webp")}, image},
        {QStringLiteral("public.heic"), QStringLiteral("image/heic"), {QStringLiteral("heic")}, image},
        {QStringLiteral("public.heif"), QStringLiteral("image/heif"), {QStringLiteral("heif"), QStringLiteral("hif")}, image},
        {QStringLiteral("public.avif"), QStringLiteral("image/avif"), {QStringLiteral("avif")}, image},
        {QStringLiteral("public.jpeg-2000"), QStringLiteral("image/jp2"), {QStringLiteral("jp2"), QStringLiteral("j2k")}, image},
        {QStringLiteral("public.camera-raw-image"), QStringLiteral("image/x-dcraw"), {}, image},
        {QStringLiteral("com.adobe.raw-image"), QStringLiteral("image/x-adobe-dng"), {QStringLiteral("dng")}, QStringLiteral("public.camera-raw-image")},
        {QStringLiteral("public.svg-image"), QStringLiteral("image/svg+xml"), {QStringLiteral("svg")}, image},
        {QStringLiteral("com.microsoft.ico"), QStringLiteral("image/vnd.microsoft.icon"), {QStringLiteral("ico")}, image},
        {QStringLiteral("public.audiovisual-content"), {}, {}, data},
        {QStringLiteral("public.movie"), {}, {}, QStringLiteral("public.audiovisual-content")},
        {QStringLiteral("public.video"), {}, {}, QStringLiteral("public.movie")},
        {QStringLiteral("public.mpeg-4"), QStringLiteral("video/mp4"), {QStringLiteral("mp4")}, QStringLiteral("public.movie")},
        {QStringLiteral("com.apple.m4v-video"), QStringLiteral("video/x-m4v"), {QStringLiteral("m4v")}, QStringLiteral("public.movie")},
        {QStringLiteral("com.apple.quicktime-movie"), QStringLiteral("video/quicktime"), {QStringLiteral("mov"), QStringLiteral("qt")}, QStringLiteral("public.movie")},
        {QStringLiteral("public.avi"), QStringLiteral("video/x-msvideo"), {QStringLiteral("avi")}, QStringLiteral("public.movie")},
        {QStringLiteral("org.matroska.mkv"), QStringLiteral("video/x-matroska"), {QStringLiteral("mkv")}, QStringLiteral("public.movie")},
        {QStringLiteral("org.webmproject.webm"), QStringLiteral("video/webm"), {QStringLiteral("webm")}, QStringLiteral("public.movie")},
        {QStringLiteral("public.mpeg"), QStringLiteral("video/mpeg"), {QStringLiteral("mpg"), QStringLiteral("mpeg")}, QStringLiteral("public.movie")},
        {QStringLiteral("public.audio"), {}, {}, QStringLiteral("public.audiovisual-content")},
        {QStringLiteral("public.mp3"), QStringLiteral("audio/mpeg"), {QStringLiteral("mp3")}, QStringLiteral("public.audio")},
        {QStringLiteral("public.mpeg-4-audio"), QStringLiteral("audio/mp4"), {QStringLiteral("m4a")}, QStringLiteral("public.audio")},
        {QStringLiteral("com.adobe.pdf"), QStringLiteral("application/pdf"), {QStringLiteral("pdf")}, data},
        {QStringLiteral("public.archive"), {}, {}, data},
        {QStringLiteral("public.zip-archive"), QStringLiteral("application/zip"), {QStringLiteral("zip")}, QStringLiteral("public.archive")},
    };
    // Built on the first call and shared afterwards. Lookups take the first row that matches, so
    // an extension or MIME type listed in two rows resolves to the earlier one. conformsTo stops
    // where a parent names no row.
    return types;
}

// Created once, on first use, and reused by the MIME and extension lookups below.
const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase database;
    return database;
}

} // namespace

// Returns a copy of the first row whose identifier matches regardless of case, so "PUBLIC.PNG"
// yields the row spelled public.png.
std::optional<TypeInfo> typeForIdentifier(const QString &identifier)
{
    for (const TypeInfo &type : table()) {
        if (type.identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            return type;
    }
    return std::nullopt;
}

bool isKnown(const QString &identifier)
{
    return typeForIdentifier(identifier).has_value();
}

bool conformsTo(const QString &identifier, const QString &parent)
{
    // The walk starts at the identifier's own row, so a known type conforms to itself, and an
    // unknown identifier conforms to nothing, not even itself.
    std::optional<TypeInfo> type = typeForIdentifier(identifier);
    // The table is a tree rooted at public.item, so the walk ends.
    while (type) {
        if (type->identifier.compare(parent, Qt::CaseInsensitive) == 0)
            return true;
        if (type->parent.isEmpty())
            return false;
        // Example: public.png, then public.image, then public.data, which makes conformsTo(png,
        // data) true; for parent public.text the walk reaches public.item, whose empty parent ends
        // it with false.
        type = typeForIdentifier(type->parent);
    }
    return false;
}

std::optional<TypeInfo> typeForMimeType(const QString &mimeType)
{
    // The table's MIME types are written in lower case, so " Text/HTML " finds public.html; a
    // parameter such as ";charset=utf-8" must be spelled exactly as in its row.
    const QString wanted = mimeType.trimmed().toLower();
    // Rows without a MIME type hold an empty string, so an empty argument must not reach the scan.
    if (wanted.isEmpty())
        return std::nullopt;
    for (const TypeInfo &type : table()) {
        if (type.mimeType == wanted)
            return type;
    }
    // Aliases ("image/jpg", "application/x-pdf" …) through the shared database.
    const QMimeType known = mimeDatabase().mimeTypeForName(wanted);
    // The database gives an alias its canonical name; when that name differs, the lookup runs once
    // more with it. That second call asks about the canonical name itself, which comes back
    // unchanged, so the recursion goes no deeper. An unknown name gives nullopt.
    if (known.isValid() && known.name() != wanted)
        return typeForMimeType(known.name());
    return std::nullopt;
}

QString identifierForFileName(const QString &fileName)
{
    // Only the last path component is examined, so a dot in a directory name never counts as an
    // extension.
    const QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = fileio::extensionDot(name);
    if (dot < 0)
        return data;
    // Lowered because the table's extensions are lower case: "Photo.JPG" gives "jpg", which is in
    // the public.jpeg row.
    const QString extension = name.mid(dot + 1).toLower();
    for (const TypeInfo &type : table()) {
        if (type.extensions.contains(extension))
            return type.identifier;
    }
    // MatchExtension looks only at the name, so the file need not exist. The default type means no
    // match and is skipped; a recognized MIME type yields an identifier only if typeForMimeType
    // finds a row for it.
    const QMimeType mime = mimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (mime.isValid() && !mime.isDefault()) {
        if (const auto type = typeForMimeType(mime.name()))
            return type->identifier;
    }
    return data;
}

QString mimeTypeForFileName(const QString &fileName)
{
    // Name only, as above; the default type is reported as an empty string rather than by its
    // name.
    const QMimeType mime = mimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    return mime.isValid() && !mime.isDefault() ? mime.name() : QString();
}

QString detectMimeType(const QString &path)
{
    // MatchDefault may read the file's content when the name is not conclusive; when nothing is
    // recognized, the default type's name comes back, not an empty string.
    return mimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault).name();
}

} // namespace wm::uti
