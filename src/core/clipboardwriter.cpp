#include "core/clipboardwriter.h"

#include "core/errordescription.h"

#include "core/apperror.h"
#include "core/atomicfile.h"
#include "core/cliprowtext.h"
#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/pasteboard.h"
#include "core/typeidentifiers.h"
#include "core/unicodetext.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cerrno>
#include <cstring>

namespace wm {

namespace {

// Received clips may hold passwords copied on the phone: nobody else on this computer reads them.
constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString uriListFormat = QStringLiteral("text/uri-list");
const QString gnomeFilesFormat = QStringLiteral("x-special/gnome-copied-files");
const QString pngFormat = QStringLiteral("image/png");

void makeFolderOrThrow(const QString &path)
{
    errno = 0;
    if (!fileio::makeFolder(path, folderMode))
        throw fileSystemError(path, errno);
}

// The MIME type an image goes on the clipboard under: its identifier's, else the one its file
// name suggests when that is an image type; empty when neither says.
QString imageMimeType(const QString &typeIdentifier, const QString &fileName)
{
    const auto type = uti::typeForIdentifier(typeIdentifier);
    if (type && uti::conformsTo(type->identifier, uti::image) && !type->mimeType.isEmpty())
        return type->mimeType;
    const QString byName = uti::mimeTypeForFileName(fileName);
    return byName.startsWith(QLatin1String("image/")) ? byName : QString();
}

// The one clipboard bundle a clip becomes: every stored file as a URI list (plain and in the
// form GNOME file managers paste), the first image in its own type and as PNG (a clipboard holds
// one image; later images are still in the URI list), and every text and link, joined by line
// breaks in the clip's order, as UTF-8 text.
struct BundleParts {
    QList<QUrl> files;
    PasteboardBundle image;
    std::optional<QString> text;

    void addText(const QString &more) { text = text ? *text + QLatin1Char('\n') + more : more; }

    PasteboardBundle assemble() const
    {
        PasteboardBundle bundle;
        if (!files.isEmpty()) {
            QByteArray uriList;
            QByteArray gnome("copy");
            for (const QUrl &url : files) {
                uriList += url.toEncoded() + "\r\n";
                gnome += '\n' + url.toEncoded();
            }
            bundle.set(uriListFormat, uriList);
            bundle.set(gnomeFilesFormat, gnome);
        }
        for (const auto &[format, bytes] : image.entries)
            bundle.set(format, bytes);
        if (text)
            bundle.set(utf8TextFormat, text->toUtf8());
        return bundle;
    }
};

} // namespace

QByteArray pngRendering(const QByteArray &data, bool applyOrientation)
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input);
    reader.setAutoTransform(applyOrientation);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

QString ClipboardWriter::safeFilename(const QString &name)
{
    if (!unicode::isSafeFileName(name))
        throw ClipboardWriteError::unsafeFilename();
    return name;
}

QString ClipboardWriter::clipFolder(const QString &directory, const QUuid &id)
{
    return directory + QStringLiteral("/Received/") + json::uuidText(id);
}

ReceivedClip ClipboardWriter::write(const ClipboardPayload &payload, Pasteboard &pasteboard,
                                    const QString &directory, bool writeToPasteboard)
{
    Stored stored = store(payload, directory, writeToPasteboard);
    // Everything is prepared before the clipboard is touched, and it is replaced in one step:
    // a refusal leaves the user's previous content where it was.
    if (writeToPasteboard && !pasteboard.write(stored.clipboardContent))
        throw ClipboardWriteError::pasteboardUnavailable();
    return std::move(stored.row);
}

ClipboardWriter::Stored ClipboardWriter::store(const ClipboardPayload &payload,
                                               const QString &directory,
                                               bool prepareClipboardContent)
{
    const bool writeToPasteboard = prepareClipboardContent;
    payload.validate();
    if (payload.items.isEmpty())
        throw ClipboardWriteError::emptyPayload();

    const QString folder = clipFolder(directory, payload.id);
    makeFolderOrThrow(folder);

    BundleParts parts;
    QString firstText;
    std::optional<QUrl> previewURL;
    for (qsizetype i = 0; i < payload.items.size(); ++i) {
        const ClipboardItem &item = payload.items.at(i);
        switch (item.kind) {
        case ClipboardKind::Text: {
            if (!unicode::isValidUtf8(item.data))
                throw ClipboardWriteError::invalidText();
            const QString text = QString::fromUtf8(item.data);
            parts.addText(text);
            if (i == 0)
                firstText = text;
            break;
        }
        case ClipboardKind::Link: {
            if (!unicode::isValidUtf8(item.data))
                throw ClipboardWriteError::invalidLink();
            const QString text = QString::fromUtf8(item.data);
            const QUrl parsed(text, QUrl::StrictMode);
            if (!parsed.isValid() || parsed.scheme().isEmpty())
                throw ClipboardWriteError::invalidLink();
            parts.addText(text);
            if (i == 0)
                firstText = text;
            break;
        }
        case ClipboardKind::Image:
        case ClipboardKind::File: {
            const QString name = safeFilename(item.name);
            const QString itemFolder = folder + QLatin1Char('/') + QString::number(i);
            makeFolderOrThrow(itemFolder);
            const QString path = itemFolder + QLatin1Char('/') + name;
            // The item folder holds the name the clip came with, whatever it is; the temporary
            // file is made in the clip folder, where every name is ours.
            fileio::AtomicFile file(path, fileMode, folder);
            file.write(item.data);
            file.commit();
            const QUrl url = QUrl::fromLocalFile(path);
            parts.files.append(url);
            if (item.kind == ClipboardKind::Image && parts.image.isEmpty()) {
                const QString mimeType = imageMimeType(item.typeIdentifier, name);
                // An image of a type nobody here knows still goes on as its file.
                if (!mimeType.isEmpty())
                    parts.image.set(mimeType, item.data);
                // Most applications paste PNG; the rendering is only worth its cost when the
                // clipboard is actually written.
                if (writeToPasteboard && mimeType != pngFormat) {
                    const QByteArray png = pngRendering(item.data);
                    if (!png.isEmpty())
                        parts.image.set(pngFormat, png);
                }
            }
            if (i == 0)
                previewURL = url;
            break;
        }
        }
    }

    const QString payloadPath = folder + QStringLiteral("/payload.json");
    fileio::writeAtomically(payloadPath, payload.toJsonBytes(), fileMode);

    ReceivedClip row;
    row.id = payload.id;
    row.createdAt = payload.createdAt;
    row.sourceDevice = payload.sourceDevice;
    row.kind = payload.items.first().kind;
    row.title = cliprow::title(payload, firstText);
    row.subtitle = cliprow::subtitle(payload, firstText);
    row.itemCount = payload.items.size();
    row.payloadURL = QUrl::fromLocalFile(payloadPath);
    row.previewURL = previewURL;
    row.keepWithinBounds();
    return Stored{row, writeToPasteboard ? parts.assemble() : PasteboardBundle{}};
}

void ClipboardWriter::copyToPasteboard(const ReceivedClip &clip, Pasteboard &pasteboard,
                                       const QString &directory)
{
    const QString path = clip.payloadURL.toLocalFile();
    QFile file(path);
    errno = 0;
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw fileSystemError(path.isEmpty() ? clip.payloadURL.toString() : path, errno);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileSystemError(path, errno);
    write(ClipboardPayload::fromJsonBytes(bytes), pasteboard, directory, true);
}

} // namespace wm
