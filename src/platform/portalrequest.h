#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <functional>

namespace wm::platform {

inline constexpr const char *portalService = "org.freedesktop.portal.Desktop";
inline constexpr const char *portalPath = "/org/freedesktop/portal/desktop";

// True in a Wayland session (an X11 program under XWayland included): there the screen and the
// keyboard belong to the compositor, and programs reach them through the desktop portal.
bool waylandSession();

// The call of a portal method on the portal's object, arguments to be appended.
QDBusMessage portalCall(const QString &interface, const QString &method);

// One portal call answered through a Request object: the portal replies with the request's
// path at once and sends the outcome later as its Response signal (0 done, 1 cancelled by the
// user, 2 ended otherwise, refusals included). Follows the handle-token convention, so a
// Response sent before the reply is not missed. Main thread only.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // `error` is empty when the portal answered; then `response` and `results` hold the answer.
    // Otherwise `response` is `notOffered` when nothing on the bus offers the call (no portal
    // service, or one without that interface or method), and 2 for any other failure.
    using Done =
        std::function<void(uint response, const QVariantMap &results, const QString &error)>;

    // Sends `call`, whose last argument must be its options map (a handle token is added to
    // it), and calls `done` once, unless `context` is gone by then.
    static void send(QDBusMessage call, QObject *context, Done done);

    static constexpr uint notOffered = 3;

private Q_SLOTS:
    void respond(uint response, const QVariantMap &results);

private:
    PortalRequest(QObject *context, Done done);
    void follow(const QString &path);
    void finish(uint response, const QVariantMap &results, const QString &error);

    Done m_done;
    QString m_path;
    bool m_finished = false;
};

} // namespace wm::platform
