#pragma once

#include "core/pairingconfiguration.h"
#include "phone/tool/phonetooloptions.h"
#include "platform/httpclient.h"

#include <QJsonObject>
#include <QString>

// What both commands of the phone peer tool share: the pairing, the HTTP trust, the data folder
// and the way results are written.
namespace wm::phonetool {

// The pairing from --link ("-": the first line of standard input), validated.
PairingConfiguration readPairing(const QString &link);

// The system's trusted roots plus the --ca-file certificates (verification always stays on).
// Throws AppError::invalid "无法读取证书文件“{{0}}”。".
HttpClient::Settings httpSettings(const QStringList &caFiles);

// The tool's own folder for its outbox: "wrenmantle-phone" in the XDG data folder, apart from
// the desktop application's.
QString dataFolder();

// One compact JSON object per line on standard output, flushed at once.
void printLine(const QJsonObject &object);
// One sentence on standard error.
void printError(const QString &message);

} // namespace wm::phonetool
