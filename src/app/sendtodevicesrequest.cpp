#include "app/sendtodevicesrequest.h"

#include "app/singleinstance.h"
#include "core/errordescription.h"
#include "core/tarnerror.h"
#include "core/unicodetext.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <sys/stat.h>

namespace wm {

namespace {

const QString filesMarker = QStringLiteral("files");
const QString textMarker = QStringLiteral("text");

} // namespace

std::optional<SendToDevicesRequest> SendToDevicesRequest::parse(const QStringList &arguments,
                                                                const QString &workingFolder)
{
    SendToDevicesRequest request;
    const QDir folder(workingFolder);
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        if (options && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
            return std::nullopt;
        if (argument.isEmpty())
            return std::nullopt;
        request.paths.append(QDir::cleanPath(folder.absoluteFilePath(argument)));
    }
    return request;
}

QStringList SendToDevicesRequest::toArguments() const
{
    QStringList arguments{QString::fromLatin1(SingleInstance::sendToDevicesRequest)};
    if (text) {
        arguments << textMarker << QString::fromLatin1(text->toBase64());
    } else {
        arguments << filesMarker << paths;
    }
    return arguments;
}

std::optional<SendToDevicesRequest> SendToDevicesRequest::fromArguments(const QStringList &arguments)
{
    if (arguments.size() < 2 ||
        arguments[0] != QLatin1String(SingleInstance::sendToDevicesRequest))
        return std::nullopt;
    SendToDevicesRequest request;
    if (arguments[1] == textMarker && arguments.size() == 3) {
        const auto decoded = QByteArray::fromBase64Encoding(arguments[2].toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        request.text = *decoded;
        return request;
    }
    if (arguments[1] == filesMarker && arguments.size() > 2) {
        request.paths = arguments.mid(2);
        return request;
    }
    return std::nullopt;
}

PasteboardBundle SendToDevicesRequest::bundle() const
{
    PasteboardBundle bundle;
    if (text) {
        if (!unicode::isValidUtf8(*text))
            throw TarnError::invalid("文字编码无效。");
        bundle.set(QStringLiteral("text/plain;charset=utf-8"), *text);
        return bundle;
    }
    QByteArray list;
    for (const QString &path : paths) {
        if (!QDir::isAbsolutePath(path))
            throw fileSystemError(path, ENOENT);
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            throw fileSystemError(path, errno);
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            throw TarnError::invalid("此内容需要手动导入收藏。");
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    bundle.set(QStringLiteral("text/uri-list"), list);
    return bundle;
}

} // namespace wm
