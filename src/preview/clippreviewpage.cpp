/*
 * Decides which preview page a file gets and reads the image, text or facts behind it. Every read
 * opens the file through openNoFollow, so a link or a non-regular file yields nothing. kindOf and
 * loadImage are separate calls: loadImage checks readability again and adds the pixel limits, so a
 * file kindOf calls an image can still come back null.
 */
#include "preview/clippreviewpage.h"

#include "core/displaytext.h"
#include "preview/clipimageediting.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm::ClipPreviewPage {

namespace {

// A regular file opened read-only without following a link; closed and false otherwise.
bool openNoFollow(const QString &path, QFile &file)
{
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; such a file is then refused
    // by the S_ISREG test.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    // fstat runs on the descriptor already opened, so the type tested is that of the very file
    // that will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace

Kind kindOf(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    // inherits also accepts subtypes of PDF.
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::pdf;
    // mimeTypeForFile with default matching weighs the content as well as the name.
    if (type.name().startsWith(QLatin1String("image/"))) {
        QFile file;
        if (openNoFollow(path, file) && QImageReader(&file).canRead())
            return Kind::image;
        return Kind::fallback;
    }
    if (type.inherits(QStringLiteral("text/plain")))
        return Kind::text;
    return Kind::fallback;
}

QImage loadImage(const QString &path, const QSize &bound)
{
    QFile file;
    if (!openNoFollow(path, file))
        return {};
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || !ClipImageEditing::withinPixelLimits(size.width(), size.height()))
        return {};
    // Only a source larger on some side is scaled. For example, 4000×3000 in an 800×600 bound
    // reads as 800×600, and 400×300 stays 400×300.
    if (size.width() > bound.width() || size.height() > bound.height())
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio));
    return reader.read();
}

QString loadText(const QString &path)
{
    QFile file;
    if (!openNoFollow(path, file))
        return {};
    QByteArray bytes = file.read(maximumTextBytes);
    const bool longer = !file.read(1).isEmpty();
    if (longer) {
        // The last character whole or not at all: a UTF-8 sequence cut short is dropped.
        qsizetype lead = bytes.size() - 1;
        // Walks back over at most three continuation bytes (10xxxxxx) to the lead byte of the last
        // sequence. For example, an ending E4 B8 moves lead to E4, gives length 3, and since lead
        // + 3 exceeds the size, both bytes are dropped.
        while (lead > 0 && bytes.size() - lead < 4 && (quint8(bytes.at(lead)) & 0xC0) == 0x80)
            --lead;
        const quint8 first = lead >= 0 ? quint8(bytes.at(lead)) : 0;
        const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (lead >= 0 && lead + length > bytes.size())
            bytes.truncate(lead);
    }
    displaytext::Shown shown = displaytext::show(QString::fromUtf8(bytes), displaytext::preview);
    // When displaytext's last cut sits on the final character, its mark already ends the text, so
    // no second ellipsis is added.
    const bool endsInCut = !shown.whole() && shown.cuts.last().at == shown.text.size() - 1;
    if (longer && !endsInCut)
        shown.text += QChar(0x2026);
    return shown.text;
}

FileFacts factsOf(const QString &path)
{
    FileFacts facts;
    const QFileInfo info(path);
    facts.name = info.fileName();
    struct stat status {};
    // lstat does not follow a link, so a link or any non-regular entry keeps size -1.
    if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode))
        facts.size = status.st_size;
    // MatchExtension picks the type by name alone, without reading content.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    facts.typeName = type.comment();
    facts.iconName = type.iconName();
    return facts;
}

} // namespace wm::ClipPreviewPage
