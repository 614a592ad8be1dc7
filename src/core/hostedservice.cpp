/*
 * Builds the service origin from the first host name and a set holding both names. Each
 * function-local static is made on its first call, and the same object is returned after that.
 */
#include "core/hostedservice.h"

#include <cstdlib>

namespace wm::HostedService {

namespace {

constexpr const char *hostNames[] = {"sync.wrenmantle.app", "sync.wrenmantle.net"};

} // namespace

const QUrl &origin()
{
    static const QUrl url = [] {
        const QUrl parsed(QStringLiteral("https://") + QLatin1String(hostNames[0]),
                          QUrl::StrictMode);
        if (!parsed.isValid())
            std::abort(); // a broken constant is a programming error
        return parsed;
    }();
    return url;
}

const QSet<QString> &hosts()
{
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *host : hostNames)
            set.insert(QString::fromLatin1(host));
        return set;
    }();
    return names;
}

} // namespace wm::HostedService
