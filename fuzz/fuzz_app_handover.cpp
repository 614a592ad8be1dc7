// What the application is handed from outside its own process. The first byte chooses (even or
// odd):
//   even: the URLs it is opened with, one per line (UTF-8); the one chosen goes on to the
//         reader of its kind, as the application does;
//   odd:  the bytes a second process writes to the single-instance socket, then closes.
// A chosen URL is one of those handed over and of the kind chosen; the running instance takes
// arguments exactly when the bytes begin with one whole frame of a JSON array of texts, and
// then takes those texts.
#include "app/singleinstance.h"
#include "app/urldispatch.h"
#include "core/apperror.h"
#include "core/jsoncoding.h"
#include "fuzzsupport.h"
#include "links/publiclinkcapability.h"
#include "sharing/sharingmodel.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

namespace {

void urls(const QByteArray &bytes)
{
    const QStringList texts = QString::fromUtf8(bytes).split(u'\n');
    const std::optional<wm::UrlDispatch> chosen = wm::UrlDispatch::choose(texts);
    if (!chosen)
        return;
    WM_FUZZ_EXPECT(texts.contains(chosen->text));
    const bool publicLink = chosen->target == wm::UrlDispatch::Target::publicLink;
    // The dispatcher judges the address as a URL (an empty user part, "wrenmantle://@file/…",
    // still names the host "file"); the readers below then judge the text itself.
    const QUrl url(chosen->text);
    WM_FUZZ_EXPECT(url.scheme() == u"wrenmantle" &&
                   url.host() == (publicLink ? u"file" : u"friend"));
    try {
        if (publicLink)
            wm::PublicLinkCapability::parse(chosen->text);
        else
            wm::SharingModel::readFriendCode(chosen->text);
    } catch (const wm::AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const wm::json::DecodingError &) {
    }
}

// What the running instance must take from these bytes, if anything.
std::optional<QStringList> expectedArguments(const QByteArray &bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.constData());
    if (length > wm::SingleInstance::maximumMessageBytes || bytes.size() - 4 < qsizetype(length))
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4, length));
    if (!document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

struct Instance {
    QTemporaryDir folder;
    wm::SingleInstance *instance = nullptr;
    std::optional<QStringList> taken;
    int connections = 0;

    Instance()
    {
        wm::fuzz::application();
        instance = new wm::SingleInstance(folder.path() + QStringLiteral("/instance"));
        if (!instance->listen())
            std::abort();
        QObject::connect(instance->findChild<QLocalServer *>(), &QLocalServer::newConnection,
                         [this] { ++connections; });
        QObject::connect(instance, &wm::SingleInstance::argumentsReceived,
                         [this](const QStringList &arguments) { taken = arguments; });
        QObject::connect(instance, &wm::SingleInstance::sendRequested,
                         [this](const QStringList &arguments,
                                const wm::SingleInstance::Answer &answer) {
                             taken = arguments;
                             answer(std::nullopt);
                         });
    }
};

void frames(const QByteArray &bytes)
{
    static Instance *running = new Instance;
    running->taken.reset();
    auto *server = running->instance->findChild<QLocalServer *>();
    QLocalSocket peer;
    peer.connectToServer(running->folder.path() + QStringLiteral("/instance"));
    WM_FUZZ_EXPECT(peer.waitForConnected(2000));
    peer.write(bytes);
    while (peer.bytesToWrite() > 0 && peer.waitForBytesWritten(2000)) {
    }
    peer.disconnectFromServer();
    // Until the instance has let go of every connection (it aborts, answers or sees the end).
    QElapsedTimer clock;
    clock.start();
    const int before = running->connections;
    while (clock.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (running->connections > before && server->findChildren<QLocalSocket *>().isEmpty())
            break;
    }
    WM_FUZZ_EXPECT(running->connections > before);
    WM_FUZZ_EXPECT(server->findChildren<QLocalSocket *>().isEmpty());
    WM_FUZZ_EXPECT(running->taken == expectedArguments(bytes));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wm::fuzz::dispatch(wm::fuzz::split(data, size), {urls, frames});
    return 0;
}
