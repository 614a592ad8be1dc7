/*
 * Asks a FileManager1 service on the session bus to select the item, and opens the folder that
 * holds the file whenever there is no bus, no such service, or the call cannot be sent.
 */
#include "receiver/filemanagerreveal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace wm {

void DesktopFileManagerReveal::reveal(const QString &path)
{
    const QString service = QStringLiteral("org.freedesktop.FileManager1");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // A service that is not running but can be activated also counts, since the bus can start it
    // to take the call.
    if (bus.isConnected() && bus.interface() &&
        (bus.interface()->isServiceRegistered(service).value() ||
         bus.interface()->activatableServiceNames().value().contains(service))) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            service, QStringLiteral("/org/freedesktop/FileManager1"), service,
            QStringLiteral("ShowItems"));
        call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}
             << QString();
        // send() only queues the call and awaits no reply, so a failure inside the file manager
        // does not lead to the folder fallback.
        if (bus.send(call))
            return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace wm
