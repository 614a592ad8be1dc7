/*
 * Maps file names to type identifiers and tells whether one identifier descends from another,
 * using a fixed table whose rows each give an identifier, its parent and its extensions. On first
 * use the table becomes two hashes, identifier to parent and extension to identifier, kept in one
 * function-local static that every public function reads. forFileName looks up the text after the
 * last dot, and conformsTo climbs the parent hash from the identifier towards the root.
 */
#include "vault/vaulttypeidentifiers.h"

#include <QHash>

namespace wm::vaulttypes {

namespace {

// One row of the table; `extensions` holds lowercase names without dots, and an empty string gives
// the row no extension.
struct TypeRow {
    const char *identifier;
    const char *parent;     // nullptr at the root
    const char *extensions; // space separated
};

// A small conformance tree: enough to tell links, plain text, images and movies apart.
constexpr TypeRow kTypes[] = {
    {"public.item", nullptr, ""},
    {"public.data", "public.item", ""},
    {"public.content", "public.item", ""},
    {"public.folder", "public.item", ""},
    {"public.directory", "public.item", ""},
    {"public.url", "public.data", "url webloc"},
    {"public.file-url", "public.url", ""},
    {"public.text", "public.data", ""},
    {"public.plain-text", "public.text", "txt text"},
    {"public.utf8-plain-text", "public.plain-text", ""},
    {"public.utf16-plain-text", "public.plain-text", ""},
    {"net.daringfireball.markdown", "public.plain-text", "md markdown"},
    {"public.comma-separated-values-text", "public.text", "csv"},
    {"public.html", "public.text", "html htm"},
    {"public.json", "public.text", "json"},
    {"public.xml", "public.text", "xml"},
    {"public.source-code", "public.plain-text", ""},
    {"public.rtf", "public.text", "rtf"},
    {"public.image", "public.data", ""},
    {"public.png", "public.image", "png"},
    {"public.jpeg", "public.image", "jpg jpeg"},
    {"public.heic", "public.image", "heic"},
    {"public.heif", "public.image", "heif"},
    {"public.tiff", "public.image", "tif tiff"},
    {"com.compuserve.gif", "public.image", "gif"},
    {"org.webmproject.webp", "public.image", "webp"},
    {"com.microsoft.bmp", "public.image", "bmp"},
    {"public.svg-image", "public.image", "svg"},
    {"public.audiovisual-content", "public.data", ""},
    {"public.movie", "public.audiovisual-content", ""},
    {"public.video", "public.movie", ""},
    {"public.mpeg-4", "public.movie", "mp4"},
    {"com.apple.m4v-video", "public.movie", "m4v"},
    {"com.apple.quicktime-movie", "public.movie", "mov qt"},
    {"public.avi", "public.movie", "avi"},
    {"org.matroska.mkv", "public.movie", "mkv"},
    {"org.webmproject.webm", "public.movie", "webm"},
    {"public.mpeg", "public.movie", "mpg mpeg"},
    {"public.audio", "public.audiovisual-content", ""},
    {"public.mp3", "public.audio", "mp3"},
    {"public.mpeg-4-audio", "public.audio", "m4a"},
    {"com.adobe.pdf", "public.data", "pdf"},
    {"public.zip-archive", "public.data", "zip"},
    {"public.archive", "public.data", ""},
};

// Built once from kTypes: `parents` holds every identifier, including the root with an empty
// parent, so isKnown and the conformsTo walk both read it.
struct Tables {
    QHash<QString, QString> parents;
    QHash<QString, QString> byExtension;
    Tables()
    {
        for (const TypeRow &type : kTypes) {
            const QString identifier = QLatin1String(type.identifier);
            // The root maps to an empty QString, which is what stops the conformsTo loop when the
            // walk passes the top.
            parents.insert(identifier, type.parent ? QLatin1String(type.parent) : QString());
            // SkipEmptyParts turns "" into no entries and "jpg jpeg" into two, both mapped to
            // public.jpeg; QHash::insert replaces, so a later row would win for a repeated
            // extension.
            for (const QString &extension :
                 QString::fromLatin1(type.extensions).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                byExtension.insert(extension, identifier);
        }
    }
};

const Tables &tables()
{
    // A function-local static is built on the first call, and C++ guarantees that construction
    // happens once even with concurrent first calls.
    static const Tables instance;
    return instance;
}

} // namespace

QString forFileName(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 (".profile"), no dot (-1) or a trailing dot ("notes.") leaves no usable
    // extension, so these give public.data.
    if (dot <= 0 || dot == fileName.size() - 1)
        return data;
    // Lowercasing matches the lowercase table: "Clip.MOV" has its dot at 4, gives "mov" and so
    // com.apple.quicktime-movie; an unlisted extension falls back to public.data.
    return tables().byExtension.value(fileName.mid(dot + 1).toLower(), data);
}

bool isKnown(const QString &identifier)
{
    return tables().parents.contains(identifier);
}

bool conformsTo(const QString &identifier, const QString &ancestor)
{
    QString cursor = identifier;
    // Each step moves one level up; the deepest rows, such as public.utf8-plain-text, reach the
    // empty root parent after five steps, well inside the 16-step cap.
    for (int depth = 0; depth < 16 && !cursor.isEmpty(); ++depth) {
        if (cursor == ancestor)
            return true;
        // An identifier missing from the table stops the walk with false rather than treating it
        // as a root.
        const auto found = tables().parents.constFind(cursor);
        if (found == tables().parents.constEnd())
            return false;
        // For public.jpeg against public.data the cursor goes public.jpeg, public.image,
        // public.data and matches on the third step.
        cursor = *found;
    }
    return false;
}

} // namespace wm::vaulttypes
