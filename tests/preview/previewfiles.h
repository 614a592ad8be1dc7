#pragma once

// Files the preview tests make: pictures whose header claims any size, a two-frame GIF, plain
// files of a given size, and modes.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

namespace wm::test {

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeSized(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.resize(size);
}

inline QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A real 1 × 1 PNG whose header then claims `width` × `height` (with a correct checksum): the
// header is all a size check reads.
inline QByteArray pngClaiming(quint32 width, quint32 height)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    QByteArray bytes = pngBytes(pixel);
    // signature (8), length (4), "IHDR" (4), then width and height; the CRC covers type + data.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    const quint32 crc =
        quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17));
    qToBigEndian(crc, bytes.data() + 29);
    return bytes;
}

// A 1 × 1 GIF with `frames` frames.
inline QByteArray gifFrames(int frames)
{
    QByteArray bytes = QByteArrayLiteral("GIF89a");
    bytes += QByteArray::fromHex("01000100"
                                 "800000"); // 1 × 1, two-colour table
    bytes += QByteArray::fromHex("000000"
                                 "ffffff"); // the table
    for (int i = 0; i < frames; ++i) {
        bytes += QByteArray::fromHex("21f904"
                                     "000a00"
                                     "0000"); // frame delay
        bytes += QByteArray::fromHex("2c"
                                     "00000000"
                                     "01000100"
                                     "00"); // image descriptor
        bytes += QByteArray::fromHex("02"
                                     "024401"
                                     "00"); // one pixel of colour 0
    }
    bytes += char(0x3b);
    return bytes;
}

inline int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace wm::test
