// wrenmantle-http-exit-probe: ends its application object while the shared HTTP client still
// holds a connection to a server on 127.0.0.1, in the way its one argument names, and prints the
// name of every thread still running when the application object's destructor has run its
// cleanup routines ("thread NAME" lines, then "end"):
//   idle       an answered exchange whose connection is kept open
//   waiting    an exchange the server never answers
//   ephemeral  the same through a private connection manager (HttpClient::sendEphemeral)
//   resend     a POST the server takes on a kept-open connection and then closes unanswered:
//              the connection thread asks the application's thread to rewind the body before
//              it sends it again, and waits for the answer
#include "platform/httpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace wm;

namespace {

QList<QByteArray> threadNames()
{
    QList<QByteArray> names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly))
            names.append(name.readAll().trimmed());
    }
    return names;
}

// Added before any other cleanup routine, so it runs last (they run in the reverse order). A
// connection thread whose event loop has ended may still be on its way out for a few
// milliseconds; one still in its event loop never goes by itself.
void reportThreads()
{
    const auto connectionThread = [](const QByteArray &name) {
        return name.startsWith("QNetworkAccess");
    };
    QList<QByteArray> names = threadNames();
    for (int waited = 0;
         waited < 10'000 && std::any_of(names.begin(), names.end(), connectionThread);
         waited += 10) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        names = threadNames();
    }
    for (const QByteArray &name : std::as_const(names))
        std::printf("thread %s\n", name.constData());
    std::printf("end\n");
    std::fflush(stdout);
}

enum class Mode { idle, waiting, ephemeral, resend };

// A plain HTTP/1.1 server on a thread of its own, so that it goes on while the application's
// thread runs no event loop. It answers as `mode` says and never ends: it lives as long as the
// process.
class Server {
public:
    explicit Server(Mode mode) : m_mode(mode)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    quint16 port = 0;
    std::atomic<int> requests{0};
    std::atomic<bool> dropNow{false};

private:
    void serve()
    {
        for (;;) {
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                return;
            while (readRequest(connection)) {
                const int number = ++requests;
                if (m_mode == Mode::idle || (m_mode == Mode::resend && number == 1)) {
                    const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
                    if (::send(connection, answer, sizeof answer - 1, MSG_NOSIGNAL) < 0)
                        break;
                } else if (m_mode == Mode::resend && number == 2) {
                    while (!dropNow)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    break;
                }
            }
            ::close(connection);
        }
    }

    // Reads one request with its body; false when the connection ended first.
    bool readRequest(int connection)
    {
        for (;;) {
            const qsizetype headEnd = m_pending.indexOf("\r\n\r\n");
            if (headEnd >= 0) {
                qsizetype bodyLength = 0;
                for (const QByteArray &line : m_pending.left(headEnd).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        bodyLength = line.mid(15).trimmed().toLongLong();
                }
                if (m_pending.size() >= headEnd + 4 + bodyLength) {
                    m_pending.remove(0, headEnd + 4 + bodyLength);
                    return true;
                }
            }
            char buffer[4096];
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0) {
                m_pending.clear();
                return false;
            }
            m_pending.append(buffer, count);
        }
    }

    Mode m_mode;
    int m_listener = -1;
    QByteArray m_pending;
};

QCoro::Task<> exchange(HttpRequest request, bool ephemeral, int *answered)
{
    try {
        if (ephemeral)
            co_await HttpClient::shared().sendEphemeral(std::move(request));
        else
            co_await HttpClient::shared().send(std::move(request));
    } catch (...) {
    }
    ++*answered;
}

} // namespace

int main(int argc, char **argv)
{
    qAddPostRoutine(reportThreads);
    QCoreApplication app(argc, argv);
    const QString name = app.arguments().value(1);
    const QStringList names{QStringLiteral("idle"), QStringLiteral("waiting"),
                            QStringLiteral("ephemeral"), QStringLiteral("resend")};
    if (!names.contains(name)) {
        std::fprintf(stderr, "usage: wrenmantle-http-exit-probe idle|waiting|ephemeral|resend\n");
        return 2;
    }
    const auto mode = Mode(names.indexOf(name));
    auto *server = new Server(mode); // lives as long as the process, like its thread
    if (server->port == 0)
        return 1;

    HttpRequest get;
    get.url = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server->port));
    get.timeout = std::chrono::minutes(5);
    HttpRequest post = get;
    post.method = "POST";
    post.body = QByteArray(1000, 'x');
    int answered = 0;
    exchange(get, mode == Mode::ephemeral, &answered);

    // The application's thread leaves its event loop once the connection is where the mode
    // wants it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (mode == Mode::idle && answered == 1)
            QCoreApplication::quit();
        if ((mode == Mode::waiting || mode == Mode::ephemeral) && server->requests == 1)
            QCoreApplication::quit();
        if (mode == Mode::resend && answered == 1 && server->requests == 1) {
            ++answered;
            exchange(post, false, &answered);
        }
        if (mode == Mode::resend && server->requests == 2)
            QCoreApplication::quit();
    });
    poll.start(5);
    app.exec();
    if (mode == Mode::resend) {
        // The connection thread finds the connection closed and asks this thread, which no
        // longer answers, to rewind the POST's body.
        server->dropNow = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return 0;
}
