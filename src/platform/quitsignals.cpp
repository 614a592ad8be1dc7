#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wm::platform {

namespace {
int g_signalPipe[2] = {-1, -1};
// Set on the event loop's first turn; read by the handler.
volatile sig_atomic_t g_loopRunning = 0;

// The backstop of an orderly shutdown that does not end.
void shutdownOverdue(int)
{
    ::_exit(1);
}

// Async-signal-safe: before the event loop runs, ends the process; after, writes the signal
// number into the pipe and arms the shutdown deadline.
void forwardSignal(int signalNumber)
{
    if (!g_loopRunning || g_signalPipe[1] < 0)
        ::_exit(0);
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
    ::alarm(QuitSignals::shutdownSeconds);
}
}  // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    if (g_signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
            return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::onReadable);
    QTimer::singleShot(0, this, [] { g_loopRunning = 1; });

    struct sigaction overdue {};
    overdue.sa_handler = shutdownOverdue;
    sigemptyset(&overdue.sa_mask);
    ::sigaction(SIGALRM, &overdue, nullptr);

    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    g_loopRunning = 0;
}

void QuitSignals::onReadable()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(g_signalPipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    Q_EMIT quitRequested(last);
    QCoreApplication::quit();
}

}  // namespace wm::platform

#include "moc_quitsignals.cpp"
