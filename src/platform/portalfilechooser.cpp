#include "platform/portalfilechooser.h"

#include "platform/portalrequest.h"

#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>

namespace wm::platform {

namespace {

const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");

// The portal's name of our window: on X11 its window id, elsewhere none.
QString parentWindow(QWindow *window)
{
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

} // namespace

bool PortalFileChooser::offered()
{
    static const bool answer = [] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << chooserInterface << QStringLiteral("version");
        return QDBusConnection::sessionBus().call(call, QDBus::Block, 3000).type() ==
               QDBusMessage::ReplyMessage;
    }();
    return answer;
}

void PortalFileChooser::save(QObject *context, QWindow *window, const QString &title, const QString &currentName,
                             const QString &currentFolder,
                             std::function<void(std::optional<QString>)> chosen)
{
    QDBusMessage call = portalCall(chooserInterface, QStringLiteral("SaveFile"));
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("current_name"), currentName);
    if (!currentFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"),
                       QByteArray(QFile::encodeName(currentFolder) + QByteArray(1, '\0')));
    call << parentWindow(window) << title << options;
    PortalRequest::send(call, context,
                        [chosen = std::move(chosen)](uint response, const QVariantMap &results,
                                                     const QString &error) {
                            const QStringList uris =
                                results.value(QStringLiteral("uris")).toStringList();
                            const QUrl uri(uris.value(0));
                            if (error.isEmpty() && response == 0 && uri.isLocalFile())
                                chosen(uri.toLocalFile());
                            else
                                chosen(std::nullopt);
                        });
}

void PortalFileChooser::openFiles(QObject *context, QWindow *window, const QString &title,
                                  std::function<void(QList<QUrl>)> chosen)
{
    QDBusMessage call = portalCall(chooserInterface, QStringLiteral("OpenFile"));
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), true);
    call << parentWindow(window) << title << options;
    PortalRequest::send(call, context,
                        [chosen = std::move(chosen)](uint response, const QVariantMap &results,
                                                     const QString &error) {
                            QList<QUrl> files;
                            if (error.isEmpty() && response == 0) {
                                for (const QString &text :
                                     results.value(QStringLiteral("uris")).toStringList()) {
                                    const QUrl uri(text);
                                    if (uri.isLocalFile())
                                        files.append(uri);
                                }
                            }
                            chosen(files);
                        });
}

} // namespace wm::platform
