#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Uniform type identifiers ("public.png", "public.utf8-plain-text", …) as stored clips and the
// phone use them, mapped to the MIME types and file-name extensions of this desktop. The one
// table of these names lives in typeidentifiers.cpp.
namespace wm::uti {

inline const QString data = QStringLiteral("public.data");
inline const QString text = QStringLiteral("public.text");
inline const QString plainText = QStringLiteral("public.plain-text");
inline const QString utf8PlainText = QStringLiteral("public.utf8-plain-text");
inline const QString url = QStringLiteral("public.url");
inline const QString fileUrl = QStringLiteral("public.file-url");
inline const QString image = QStringLiteral("public.image");
inline const QString png = QStringLiteral("public.png");
inline const QString tiff = QStringLiteral("public.tiff");
inline const QString jpeg = QStringLiteral("public.jpeg");
inline const QString folder = QStringLiteral("public.folder");
inline const QString movie = QStringLiteral("public.movie");
inline const QString video = QStringLiteral("public.video");

struct TypeInfo {
    QString identifier;     // canonical spelling
    QString mimeType;       // empty when the type has none
    QStringList extensions; // preferred first
    QString parent;         // the type it conforms to directly; empty for public.item
};

// The known type of an identifier (compared without regard to letter case, as identifiers are).
std::optional<TypeInfo> typeForIdentifier(const QString &identifier);
bool isKnown(const QString &identifier);

// True when the identifier is known and is the parent type or conforms to it.
bool conformsTo(const QString &identifier, const QString &parent);

// The known type whose MIME type (or one of its aliases) this is.
std::optional<TypeInfo> typeForMimeType(const QString &mimeType);

// The data type conforming to public.data that a file name's extension names: the table first,
// then the shared MIME database by name; public.data when neither knows the extension.
QString identifierForFileName(const QString &fileName);

// The MIME type the shared MIME database gives a file name's extension; empty when it knows
// none.
QString mimeTypeForFileName(const QString &fileName);

// The MIME type the shared MIME database detects for a file (by name and content).
QString detectMimeType(const QString &path);

} // namespace wm::uti
