/*
 * Turns the send-to-devices command line into a request, carries it between processes as a string
 * list, and converts it into clipboard content. parse resolves each argument against the working
 * folder through resolvedPath. toArguments and fromArguments encode text as base64 and paths as
 * plain arguments, so the running instance rebuilds the same request. bundle checks each path with
 * stat and builds either UTF-8 text or a URI list.
 */
#include "app/sendtodevicesrequest.h"

#include "app/singleinstance.h"
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/unicodetext.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace wm {

namespace {

const QString filesMarker = QStringLiteral("files");
const QString textMarker = QStringLiteral("text");

// The absolute path as the system walks it: its folder part through realpath (each link is
// followed before a ".." after it), the last name kept as given, so that a link named there
// stays the name the user chose. Text is never cleaned: "lnk/../a" is the "a" beside the link's
// target, as for `cat`. A path whose folder cannot be resolved stays as written and is refused
// by that name when it is read.
QString resolvedPath(const QString &absolute)
{
    QString path = absolute;
    // Trailing slashes are dropped so the last name can be found: "/a/b//" becomes "/a/b", and the
    // root "/" keeps its slash.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A path with no slash, or the root alone, is returned unchanged.
    if (slash < 0 || path.size() == 1)
        return absolute;
    const QString name = path.mid(slash + 1);
    // A last name of "." or ".." is itself a step to walk, so the whole path goes through realpath
    // and nothing is appended.
    const bool wholePath = name == QLatin1String(".") || name == QLatin1String("..");
    // For example, "/tmp/x/file" resolves "/tmp/x" and keeps "file", while "/file" resolves "/".
    const QString folder = wholePath ? path : slash == 0 ? QStringLiteral("/") : path.left(slash);
    // With a null buffer realpath allocates the result, which is released with free below.
    char *real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real)
        return absolute;
    QString resolved = QFile::decodeName(real);
    std::free(real);
    if (wholePath)
        return resolved;
    // realpath gives "/" for the root, so a slash is added only when missing: "/" plus "file"
    // gives "/file".
    if (!resolved.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved + name;
}

} // namespace

std::optional<SendToDevicesRequest> SendToDevicesRequest::parse(const QStringList &arguments,
                                                                const QString &workingFolder)
{
    SendToDevicesRequest request;
    const QDir folder(workingFolder);
    // After "--" options turns false, and every later argument counts as a path.
    bool options = true;
    for (const QString &argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
            continue;
        }
        // A lone "-" is a path; any other argument starting with a dash before "--" rejects the
        // whole request.
        if (options && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-"))
            return std::nullopt;
        // An empty argument rejects the request instead of naming the working folder.
        if (argument.isEmpty())
            return std::nullopt;
        request.paths.append(resolvedPath(folder.absoluteFilePath(argument)));
    }
    return request;
}

QStringList SendToDevicesRequest::toArguments() const
{
    QStringList arguments{QString::fromLatin1(SingleInstance::sendToDevicesRequest)};
    if (text) {
        // Base64 lets any bytes travel as one argument.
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
    // Text needs exactly three arguments, and any base64 decoding error rejects the request.
    if (arguments[1] == textMarker && arguments.size() == 3) {
        const auto decoded = QByteArray::fromBase64Encoding(arguments[2].toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        request.text = *decoded;
        return request;
    }
    // A files request needs at least one path.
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
            throw AppError::invalid("文字编码无效。");
        bundle.set(QStringLiteral("text/plain;charset=utf-8"), *text);
        return bundle;
    }
    QByteArray list;
    for (const QString &path : paths) {
        // Paths are checked in order and the first failure throws; a relative path is reported as
        // ENOENT.
        if (!QDir::isAbsolutePath(path))
            throw fileSystemError(path, ENOENT);
        struct stat status {};
        if (::stat(QFile::encodeName(path).constData(), &status) != 0)
            throw fileSystemError(path, errno);
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            throw AppError::invalid("此内容需要手动导入收藏。");
        // Each path becomes an encoded file URL ended by CRLF, the line ending text/uri-list uses.
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    bundle.set(QStringLiteral("text/uri-list"), list);
    return bundle;
}

} // namespace wm
