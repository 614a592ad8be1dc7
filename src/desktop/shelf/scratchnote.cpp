/*
 * Reads and writes the shelf note as one whole UTF-8 file and throws AppError for every failure
 * except a missing file. load and save share only the path fixed at construction and the byte
 * limit, so they may be called in any order.
 */
#include "desktop/shelf/scratchnote.h"

#include "core/apperror.h"
#include "core/fileio.h"
#include "core/localizedtext.h"
#include "platform/appfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

namespace wm {

namespace {

AppError tooLarge()
{
    return AppError::invalid("便笺最多保存 1 MB 文字。");
}

} // namespace

ScratchNote::ScratchNote()
    : m_path(QDir(platform::appSupportDirectory()).filePath(QStringLiteral("Scratchpad/note.txt")))
{}

ScratchNote::ScratchNote(QString path) : m_path(std::move(path)) {}

QString ScratchNote::load() const
{
    const fileio::BoundedRead read = fileio::readBounded(m_path, maximumBytes);
    if (!read.ok()) {
        switch (read.failure) {
        case fileio::ReadFailure::Missing:
            // Only a missing file is not an error: a note that was never saved reads as empty.
            return QString();
        case fileio::ReadFailure::TooLarge:
            throw tooLarge();
        case fileio::ReadFailure::SymbolicLink:
        case fileio::ReadFailure::NotRegular:
            throw AppError::unavailable("便笺文件不是普通文件，未读取。");
        case fileio::ReadFailure::IoError:
            break;
        }
        throw AppError::unavailable("无法读取便笺文件。");
    }
    // A leading byte-order mark is part of the text, as every other character is.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(*read.data);
    if (decoder.hasError())
        throw AppError::invalid("便笺不是有效的 UTF-8 文字。");
    return text;
}

void ScratchNote::save(const QString &text) const
{
    const QByteArray bytes = text.toUtf8();
    // The limit counts encoded bytes, not characters: 400 000 three-byte CJK characters make 1 200
    // 000 bytes and are refused before any disk access.
    if (bytes.size() > maximumBytes)
        throw tooLarge();
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!fileio::makeFolder(folder))
        throw AppError::unavailable(
            LocalizedText("无法创建文件夹“{{0}}”。", {QDir::toNativeSeparators(folder)}));
    fileio::writeAtomically(m_path, bytes, 0600);
}

} // namespace wm
