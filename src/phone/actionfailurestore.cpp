/*
 * Keeps at most one failure notice on disk. record() writes the shortened description and the time
 * as JSON, atomically replacing any earlier file. takeMessage() reads that file once, deletes it,
 * and builds a localized notice only when the record is less than a day old. Failure's toJsonBytes
 * and fromJsonBytes carry the two fields across that round trip.
 */
#include "phone/actionfailurestore.h"

#include "core/fileio.h"
#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/localizedtext.h"

#include <QDir>
#include <QTextBoundaryFinder>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

QString firstCharacters(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++seen;
    }
    return text.left(finder.position());
}

} // namespace

QByteArray ActionFailureStore::Failure::toJsonBytes() const
{
    return json::encode(QJsonObject{{QStringLiteral("createdAt"), json::dateToReference(createdAt)},
                                    {QStringLiteral("message"), message}});
}

ActionFailureStore::Failure ActionFailureStore::Failure::fromJsonBytes(const QByteArray &bytes)
{
    return json::fast::readDocument(bytes, [](const auto &fields) {
        return Failure{fields.requireDate("createdAt"), fields.requireString("message")};
    });
}

QString ActionFailureStore::filePath(const QString &appFolder)
{
    return QDir(appFolder).filePath(QStringLiteral("LatestActionFailure.json"));
}

void ActionFailureStore::record(const QString &description, const QString &appFolder,
                                const QDateTime &now)
{
    const Failure failure{now, firstCharacters(description, maximumMessageLength)};
    fileio::makeFolder(appFolder);
    fileio::tryWriteAtomically(filePath(appFolder), failure.toJsonBytes());
}

std::optional<QString> ActionFailureStore::takeMessage(const QString &appFolder,
                                                       const QDateTime &now)
{
    const QByteArray path = QFile::encodeName(filePath(appFolder));
    struct stat status {};
    // lstat does not follow a symlink, so only a regular file at this path of at most 8,192 bytes
    // is read; anything else is left in place.
    if (::lstat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > maximumFileBytes)
        return std::nullopt;
    const fileio::BoundedRead read = fileio::readBounded(filePath(appFolder), maximumFileBytes);
    if (!read.ok())
        return std::nullopt;
    ::unlink(path.constData()); // read once: from here on the record is gone
    try {
        const Failure failure = Failure::fromJsonBytes(*read.data);
        if (failure.createdAt.msecsTo(now) >= maximumAgeSeconds * 1000)
            return std::nullopt;
        return LocalizedText(QStringLiteral("上次“复制到 Wrenmantle”未能确认发送完成：\n{{0}}"),
                               {failure.message})
            .resolved();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace wm
