// wrenmantle-fake-services: the fake sharing service on 127.0.0.1 for trying the application
// by hand (test support only; never installed). Usage: wrenmantle-fake-services --port N
// [--log-requests] [--endless-message-pages N [--endless-manifest-characters C]] (a hostile
// message listing).
#include "support/fakeidentityservice.h"
#include "support/fakesharingaccount.h"
#include "support/fakesharingservice.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Fake sharing service on 127.0.0.1 (plain HTTP), for development."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    parser.addOption(portOption);
    // A hostile listing, for trying how the application bounds its paging.
    const QCommandLineOption endlessOption(
        QStringLiteral("endless-message-pages"),
        QStringLiteral("Answer every message listing with N new messages per list and a further "
                       "cursor, without end."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption manifestOption(
        QStringLiteral("endless-manifest-characters"),
        QStringLiteral("Manifest text of each endless message (characters)."), QStringLiteral("C"),
        QStringLiteral("64"));
    // One line per request ("request METHOD TARGET"), for scripts that follow what the
    // application asked.
    const QCommandLineOption logOption(QStringLiteral("log-requests"),
                                       QStringLiteral("Print every request as it comes."));
    parser.addOption(endlessOption);
    parser.addOption(manifestOption);
    parser.addOption(logOption);
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "wrenmantle-fake-services: --port wants a number from 0 to 65535\n");
        return 2;
    }
    wm::test::FakeSharingService service{quint16(port)};
    if (!service.isListening()) {
        std::fprintf(stderr, "wrenmantle-fake-services: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    const int endless = parser.value(endlessOption).toInt();
    if (endless > 0)
        service.setEndlessMessagePages(endless, parser.value(manifestOption).toLongLong());
    // With a hostile listing always, so that a run can count the pages it was asked for.
    if (endless > 0 || parser.isSet(logOption)) {
        service.setObserver([](const wm::test::RecordedRequest &request) {
            std::printf("request %s %s\n", request.method.constData(), request.target.constData());
            std::fflush(stdout);
        });
    }
    std::printf("WM_SHARING_ORIGIN=%s\n", service.origin().toString().toUtf8().constData());
    // The identity service of the sharing account, on a port of its own; its mails are printed
    // as the loopback links that mark an address verified.
    wm::test::FakeIdentityService identity{QStringLiteral("fake-identity-key-0123456789")};
    if (!identity.isListening()) {
        std::fprintf(stderr, "wrenmantle-fake-services: cannot start the identity service\n");
        return 1;
    }
    // The account endpoints of the sharing service ("auth/config", "account", …), trusting
    // this identity service's logins.
    wm::test::FakeSharingAccount accountEndpoints{service, identity};
    identity.setMailObserver([](const wm::test::FakeIdentityService::Mail &mail) {
        std::printf("mail %s to %s: %s\n", mail.kind.toUtf8().constData(),
                    mail.email.toUtf8().constData(), mail.link.toString().toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("WM_IDENTITY_ORIGIN=%s\n", identity.origin().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
