// wrenmantle-phone: acts as the paired phone from the command line, for tests, developers and
// support. It sends clips to the desktop (local network and relay) and receives what the desktop
// sends to the phone.
#include "core/cryptoprocess.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "phone/tool/phonereceiver.h"
#include "phone/tool/phonesendcommand.h"
#include "phone/tool/phonetoolcontext.h"
#include "phone/tool/phonetooloptions.h"
#include "platform/avahiservicediscovery.h"
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

using namespace wm;

namespace {

// Runs one command to its end and leaves the event loop with its exit status.
QCoro::Task<> runCommand(PhoneToolOptions options)
{
    try {
        if (options.command == PhoneToolOptions::Command::Send) {
            QCoro::Task<> sending = phonetool::runSend(std::move(options));
            co_await std::move(sending);
            QCoreApplication::exit(0);
            co_return;
        }
        const PairingConfiguration pairing = phonetool::readPairing(options.link);
        auto *http = new HttpClient(phonetool::httpSettings(options.caFiles), qApp);
        auto *receiver = new PhoneReceiver(pairing, AvahiServiceDiscovery::shared(), *http, qApp);
        receiver->start();
        if (options.timeoutSeconds)
            QTimer::singleShot(std::chrono::seconds(*options.timeoutSeconds), qApp,
                               [] { QCoreApplication::exit(0); });
    } catch (...) {
        phonetool::printError(errorDescription(std::current_exception()));
        QCoreApplication::exit(1);
    }
}

} // namespace

int main(int argc, char **argv)
{
    crypto::keepStateUntilProcessEnd();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wrenmantle-phone"));
    platform::QuitSignals quitSignals;

    PhoneToolOptions options;
    try {
        options = PhoneToolOptions::parse(app.arguments().mid(1));
    } catch (...) {
        phonetool::printError(errorDescription(std::current_exception()));
        return 2;
    }
    if (options.command == PhoneToolOptions::Command::Help) {
        const QByteArray text = PhoneToolOptions::usage().toUtf8() + '\n';
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (options.command == PhoneToolOptions::Command::Version) {
        std::printf("wrenmantle-phone %s\n", WM_SHORT_VERSION);
        return 0;
    }
    QTimer::singleShot(0, &app, [options] { runCommand(options); });
    return app.exec();
}
