#include "platform/portalscreenshot.h"

#include "platform/portalrequest.h"

#include <QUrl>

namespace wm::platform {

void PortalScreenshot::take(QObject *context, std::function<void(const PortalScreenshot &)> done)
{
    QDBusMessage call =
        portalCall(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("interactive"), true);
    options.insert(QStringLiteral("modal"), true);
    call << QString() << options; // no parent window: the capture belongs to no window of ours
    PortalRequest::send(call, context,
                        [done = std::move(done)](uint response, const QVariantMap &results,
                                                 const QString &error) {
                            PortalScreenshot result;
                            const QUrl uri(results.value(QStringLiteral("uri")).toString());
                            if (!error.isEmpty()) {
                                result.error = error;
                                if (response == PortalRequest::notOffered)
                                    result.outcome = Outcome::unavailable;
                            } else if (response != 0) {
                                result.outcome = Outcome::cancelled;
                            } else if (uri.isLocalFile()) {
                                result.outcome = Outcome::picture;
                                result.path = uri.toLocalFile();
                            } else {
                                result.error = QStringLiteral("the screenshot portal named no "
                                                              "local file: %1")
                                                   .arg(uri.toString());
                            }
                            done(result);
                        });
}

} // namespace wm::platform
