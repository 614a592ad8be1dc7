/*
 * Helpers shared by the tool's commands: reading the pairing link, building HTTP trust settings,
 * locating the outbox folder, and writing results to standard output and errors to standard error.
 */
#include "phone/tool/phonetoolcontext.h"

#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "core/localizedtext.h"

#include <QSslCertificate>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>

namespace wm::phonetool {

PairingConfiguration readPairing(const QString &link)
{
    QString text = link;
    // Only the first line of standard input is read; anything after it is left unread.
    if (link == u"-") {
        QTextStream input(stdin);
        text = input.readLine();
    }
    return PairingConfiguration::fromPairingURL(text);
}

HttpClient::Settings httpSettings(const QStringList &caFiles)
{
    HttpClient::Settings settings;
    for (const QString &path : caFiles) {
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path);
        // A path that yields no certificate, whether unreadable or empty, stops the command
        // instead of being skipped.
        if (certificates.isEmpty())
            throw AppError::invalid(
                LocalizedText(QStringLiteral("无法读取证书文件“{{0}}”。"), {path}));
        settings.extraCaCertificates.append(certificates);
    }
    return settings;
}

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/wrenmantle-phone");
}

void printLine(const QJsonObject &object)
{
    const QByteArray line = json::encode(object) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushing each line lets a reading process see every event as soon as it happens.
    std::fflush(stdout);
}

void printError(const QString &message)
{
    const QByteArray line = message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace wm::phonetool
