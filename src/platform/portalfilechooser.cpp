/*
 * Opens the desktop portal's save and open dialogs by sending FileChooser calls through portalCall
 * and PortalRequest::send. It then turns the response code and the returned "uris" list into local
 * paths for the caller's callback. Whether the chooser exists, and which version it is, is asked
 * once with a blocking Properties.Get call and cached for the rest of the process. Only local file
 * URIs are passed on; any other URI is dropped.
 */
#include "platform/portalfilechooser.h"

#include "platform/portalrequest.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QFile>
#include <QGuiApplication>
#include <QUrl>
#include <QWindow>
#include <algorithm>

namespace wm::platform {

namespace {

const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");

// The portal's name of our window: on X11 its window id, elsewhere none.
QString parentWindow(QWindow *window)
{
    // An empty string tells the portal there is no parent window. For example, X11 window id
    // 0x3a00007 becomes "x11:3a00007".
    if (!window || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window->winId(), 16);
}

// The version of the portal's file chooser, 0 where the session's portal offers none (asked
// once, briefly).
uint chooserVersion()
{
    // The lambda runs once, on first use, so the blocking call of up to three seconds happens at
    // most once. A failed answer is cached as 0 too, so the chooser is never asked again.
    static const uint answer = [] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        call << chooserInterface << QStringLiteral("version");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        // Any error reply, a timeout included, means no chooser.
        if (reply.type() != QDBusMessage::ReplyMessage)
            return 0u;
        // A chooser that answers with no number is taken as the first version.
        const uint version =
            qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toUInt();
        // For example, a reply with no number converts to 0 and is raised to 1, while 4 stays 4.
        return std::max(version, 1u);
    }();
    return answer;
}

} // namespace

bool PortalFileChooser::offered()
{
    return chooserVersion() > 0;
}

bool PortalFileChooser::opensFolders()
{
    // The folder mode came with the chooser's third version; an older one ignores the option
    // and would show a dialog for files instead.
    return chooserVersion() >= 3;
}

void PortalFileChooser::save(QObject *context, QWindow *window, const QString &title, const QString &currentName,
                             const QString &currentFolder,
                             std::function<void(std::optional<QString>)> chosen)
{
    QDBusMessage call = portalCall(chooserInterface, QStringLiteral("SaveFile"));
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("current_name"), currentName);
    // The portal takes the folder as a byte string ending in a NUL, encoded the way file names are
    // encoded on this system, so the terminator is appended by hand.
    if (!currentFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"),
                       QByteArray(QFile::encodeName(currentFolder) + QByteArray(1, '\0')));
    call << parentWindow(window) << title << options;
    // The callback gets the portal's response code, its results and an error text; the lambda
    // takes ownership of chosen.
    PortalRequest::send(call, context,
                        [chosen = std::move(chosen)](uint response, const QVariantMap &results,
                                                     const QString &error) {
                            const QStringList uris =
                                results.value(QStringLiteral("uris")).toStringList();
                            const QUrl uri(uris.value(0));
                            // Only response 0 with no error counts as a choice, and only the first
                            // URI is used. A non-local URI gives none, just as a cancel does.
                            if (error.isEmpty() && response == 0 && uri.isLocalFile())
                                chosen(uri.toLocalFile());
                            else
                                chosen(std::nullopt);
                        });
}

void PortalFileChooser::openFiles(QObject *context, QWindow *window, const QString &title,
                                  std::function<void(QList<QUrl>)> chosen)
{
    open(context, window, title, false, std::move(chosen));
}

void PortalFileChooser::openFolders(QObject *context, QWindow *window, const QString &title,
                                    std::function<void(QList<QUrl>)> chosen)
{
    open(context, window, title, true, std::move(chosen));
}

void PortalFileChooser::open(QObject *context, QWindow *window, const QString &title, bool folders,
                             std::function<void(QList<QUrl>)> chosen)
{
    QDBusMessage call = portalCall(chooserInterface, QStringLiteral("OpenFile"));
    QVariantMap options;
    options.insert(QStringLiteral("modal"), true);
    // Without the directory option the same dialog picks files.
    options.insert(QStringLiteral("multiple"), true);
    if (folders)
        options.insert(QStringLiteral("directory"), true);
    call << parentWindow(window) << title << options;
    PortalRequest::send(call, context,
                        [chosen = std::move(chosen)](uint response, const QVariantMap &results,
                                                     const QString &error) {
                            QList<QUrl> picked;
                            if (error.isEmpty() && response == 0) {
                                for (const QString &text :
                                     results.value(QStringLiteral("uris")).toStringList()) {
                                    const QUrl uri(text);
                                    if (uri.isLocalFile())
                                        picked.append(uri);
                                }
                            }
                            // chosen is called even after a cancel or an error, then with an empty
                            // list.
                            chosen(picked);
                        });
}

} // namespace wm::platform
