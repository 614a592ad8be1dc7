// The peer tool as a separate program against the desktop's own transport on loopback.
#include "core/cryptoenvelope.h"
#include "phonetesthelpers.h"
#include "platform/httpclient.h"
#include "support/fakerelay.h"
#include "support/fakeservicediscovery.h"
#include "support/testhelpers.h"
#include "transport/deviceinboxenvelope.h"
#include "transport/deviceinboxsender.h"
#include "transport/localframing.h"
#include "transport/localoperation.h"
#include "transport/localreceiver.h"
#include "transport/relayclient.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;
using namespace std::chrono_literals;

namespace {

// The tool in its own process, with a private data folder and Chinese texts.
class PhoneTool {
public:
    // Runs the binary whose path the build supplies as WM_PHONE_TOOL. XDG_DATA_HOME moves its data
    // folder into the test's directory, which is where the tests later look for its outbox.
    // LANGUAGE=zh_CN selects the Chinese texts the expectations use, and LC_ALL=C.UTF-8 keeps the
    // locale's encoding UTF-8.
    explicit PhoneTool(const QString &dataHome)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dataHome);
        environment.insert("LANGUAGE", "zh_CN");
        environment.insert("LC_ALL", "C.UTF-8");
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(WM_PHONE_TOOL));
    }
    // A tool still running here, for instance after a failed assertion ended a test early, is
    // asked to terminate and given up to 5 seconds.
    ~PhoneTool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }

    // Standard input is closed right after the optional input, so a tool that reads the link from
    // "-" meets end of input after that line.
    void start(const QStringList &arguments, const QByteArray &input = {})
    {
        process.setArguments(arguments);
        process.start();
        // ASSERT inside this void helper only returns from start; the calling test carries on and
        // fails later on the missing output.
        ASSERT_TRUE(process.waitForStarted());
        if (!input.isEmpty())
            process.write(input);
        process.closeWriteChannel();
    }
    // Runs the event loop (the desktop side lives in this process) until the tool has ended.
    int finish(int timeoutMs = 120'000)
    {
        spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
        collect();
        // A crash or kill maps to -1, so it can never equal an expected exit code.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // The JSON lines printed so far.
    QList<QJsonObject> lines()
    {
        // All output accumulates in out, so each call re-parses from the very first line and its
        // results include every earlier line. Empty pieces, such as the tail after the final
        // newline, are skipped; a piece that is not a JSON object becomes an empty object.
        collect();
        QList<QJsonObject> objects;
        for (const QByteArray &line : out.split('\n')) {
            if (!line.isEmpty())
                objects.append(QJsonDocument::fromJson(line).object());
        }
        return objects;
    }
    // Rescans all lines on every spin, so when several lines match, the last one is returned.
    // Waiting also stops when the tool exits, in which case the result is empty if the event never
    // appeared.
    std::optional<QJsonObject> waitForLine(const QString &event, int timeoutMs = 60'000)
    {
        std::optional<QJsonObject> found;
        spinUntil(
            [&] {
                for (const QJsonObject &line : lines()) {
                    if (line.value("event").toString() == event)
                        found = line;
                }
                return found.has_value() || process.state() == QProcess::NotRunning;
            },
            timeoutMs);
        return found;
    }
    // Trimmed so expectations can compare against the bare message without its trailing newline.
    QString errors()
    {
        collect();
        return QString::fromUtf8(err).trimmed();
    }

    QProcess process;

private:
    // Drains both pipes into the buffers; every public reader calls this first, so output written
    // between calls is not lost.
    void collect()
    {
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
    }
    QByteArray out;
    QByteArray err;
};

// A relay with one paired channel, and its certificate in the PEM file the tool's --ca-file reads.
struct RelayChannel {
    // relay is declared before pairing, so it is built first and relay.rootUrl() is already valid
    // in pairing's initializer. The channel is registered with the pairing's token, and
    // caFileWritten records whether the PEM file was written, for tests to assert on, since a
    // constructor cannot use ASSERT.
    explicit RelayChannel(const QString &folder)
        : pairing(PairingConfiguration::makeNew("Desk", relay.rootUrl())),
          caFile(folder + "/relay-ca.pem")
    {
        relay.addChannel(pairing.channelID, pairing.relayToken);
        QFile pem(caFile);
        caFileWritten =
            pem.open(QIODevice::WriteOnly) && pem.write(relay.certificate().toPem()) > 0;
    }

    FakeRelay relay;
    const PairingConfiguration pairing;
    const QString caFile;
    bool caFileWritten = false;
};

QString textOf(const ClipboardPayload &payload)
{
    // An empty payload gives an empty string instead of calling first() on an empty list.
    return payload.items.isEmpty() ? QString() : QString::fromUtf8(payload.items.first().data);
}

} // namespace

TEST(PhoneToolSend, TheDesktopListenerOpensThePacketAndTheToolChecksItsReceipt)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    struct Case {
        const char *name;
        bool macAccepts;
        bool linkOnStandardInput;
        int exitCode;
        QString error;
    };
    const Case cases[] = {
        {"accepted", true, false, 0, {}},
        {"accepted, link read from standard input", true, true, 0, {}},
        {"refused by the desktop's handler", false, false, 1, "设备尚未确认接收。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto home = makeTempDir();
        FakeServiceDiscovery discovery;
        const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
        QList<ClipboardPayload> opened;
        // The handler records every packet it opens before deciding, so even the refused case
        // shows the packet arrived. Throwing makes the receipt unconfirmed, which the tool turns
        // into exit code 1 and the not-confirmed message.
        LocalReceiver desktop(
            pairing, std::nullopt,
            [&, accepts = c.macAccepts](QByteArray packet) -> QCoro::Task<> {
                opened.append(CryptoEnvelope::open(packet, pairing));
                if (!accepts)
                    throw AppError::invalid("x");
                co_return;
            },
            [](bool, std::optional<QString>) {}, discovery);
        desktop.start();
        // port() stays 0 until the listener is bound, and the tool needs the real port.
        ASSERT_TRUE(spinUntil([&] { return desktop.port() != 0; }));

        PhoneTool tool(home->path());
        const QString text = QString::fromUtf8("héllo from the phone 👋");
        // "-" makes the tool read the link from standard input, fed here as the URL plus a
        // newline. --host and --port aim it straight at the listener, and --local-only keeps the
        // relay out of the attempt.
        tool.start({"send", "--link", c.linkOnStandardInput ? "-" : pairing.pairingURL(), "--host",
                    "127.0.0.1", "--port", QString::number(desktop.port()), "--local-only",
                    "--text", text},
                   c.linkOnStandardInput ? pairing.pairingURL().toUtf8() + "\n" : QByteArray());
        EXPECT_EQ(tool.finish(), c.exitCode) << tool.errors().toStdString();
        EXPECT_EQ(tool.errors(), c.error);

        // In all three cases the desktop opened exactly one packet, the refused case included.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(textOf(opened.first()), text);
        EXPECT_EQ(opened.first().sourceDevice, "wrenmantle-phone");
        if (c.exitCode == 0) {
            // On success the tool prints exactly one JSON line carrying the clip id, the "local"
            // route, its localized name and a confirmed deliveredToMac.
            const QList<QJsonObject> lines = tool.lines();
            ASSERT_EQ(lines.size(), 1);
            EXPECT_EQ(lines[0].value("id").toString(), json::uuidText(opened.first().id));
            EXPECT_EQ(lines[0].value("via").toString(), "local");
            EXPECT_EQ(lines[0].value("route").toString(), "本地");
            EXPECT_TRUE(lines[0].value("deliveredToMac").toBool());
            // Without a relay the confirmed packet leaves the outbox.
            EXPECT_TRUE(QDir(home->path() + "/wrenmantle-phone/Outbox/" + pairing.channelID)
                            .entryList(QDir::Files)
                            .isEmpty());
        }
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(PhoneToolSend, ThroughTheRelayTheDesktopFindsThePacketOnItsChannel)
{
    const auto home = makeTempDir();
    RelayChannel channel(home->path());
    ASSERT_TRUE(channel.caFileWritten);
    FakeRelay &relay = channel.relay;
    const PairingConfiguration &pairing = channel.pairing;
    const QString &caFile = channel.caFile;
    const QString image = home->path() + "/dot.png";
    {
        QFile png(image);
        ASSERT_TRUE(png.open(QIODevice::WriteOnly));
        // Writes these base64 bytes to dot.png so that --file has an image to attach.
        png.write(QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4"
                                         "2mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    }

    PhoneTool tool(home->path());
    // --relay-only skips the local route, and --ca-file lets the tool trust the fake relay's
    // certificate.
    tool.start({"send", "--link", pairing.pairingURL(), "--relay-only", "--ca-file", caFile,
                "--text", "via relay", "--file", image});
    ASSERT_EQ(tool.finish(), 0) << tool.errors().toStdString();

    // The desktop's own poll of the channel gets the packet and opens it as the clip.
    HttpClient http{HttpClient::Settings{{relay.certificate()}, {}}};
    const RelayBatch batch = waitForResult(RelayClient(pairing, http).fetch(0, 0));
    ASSERT_EQ(batch.items.size(), 1);
    const ClipboardPayload clip = CryptoEnvelope::open(batch.items[0].body, pairing);
    // The relay item id is the clip id in lowercase uuidText form.
    EXPECT_EQ(batch.items[0].id, json::uuidText(clip.id).toLower());
    // Two items: the --text content first, then the attached file with its name and type
    // identifier.
    ASSERT_EQ(clip.items.size(), 2);
    EXPECT_EQ(textOf(clip), "via relay");
    EXPECT_EQ(clip.items[1].kind, ClipboardKind::Image);
    EXPECT_EQ(clip.items[1].name, "dot.png");
    EXPECT_EQ(clip.items[1].typeIdentifier, "public.png");

    const QList<QJsonObject> lines = tool.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value("via").toString(), "relay");
    // The relay accepted the packet but no desktop confirmed it, so deliveredToMac is false; the
    // outbox copy is still gone once the relay has it.
    EXPECT_FALSE(lines[0].value("deliveredToMac").toBool());
    EXPECT_TRUE(QDir(home->path() + "/wrenmantle-phone/Outbox/" + pairing.channelID)
                    .entryList(QDir::Files)
                    .isEmpty());
}

TEST(PhoneToolSend, CommandLineMistakesGoToStandardErrorWithAFailingStatus)
{
    const auto home = makeTempDir();
    const QString link = PairingConfiguration::makeNew("Desk", std::nullopt).pairingURL();
    struct Case {
        QStringList arguments;
        QString error;
    };
    // Cases in order: no link, no content, contradictory route flags, port 99999 (beyond the
    // 16-bit range), a send-only option given to receive, a link that does not decode, and
    // --relay-only for a pairing made without a relay URL.
    const Case cases[] = {
        {{"send", "--text", "x"}, "缺少参数 --link。"},
        {{"send", "--link", link}, "请用 --text 或 --file 指定要发送的内容。"},
        {{"send", "--link", link, "--text", "x", "--relay-only", "--local-only"},
         "参数 --relay-only 与 --local-only 不能同时使用。"},
        {{"send", "--link", link, "--text", "x", "--port", "99999", "--host", "h"},
         "参数 --port 的取值无效。"},
        {{"receive", "--link", link, "--text", "x"}, "未知的命令或参数：--text"},
        {{"send", "--link", "wrenmantle://pair?data=***", "--text", "x"},
         "配对码无效，请重新扫描这台电脑上的二维码。"},
        {{"send", "--link", link, "--relay-only", "--text", "x"}, "尚未配置公网服务。"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // A new process for each case, all sharing one data folder.
        PhoneTool tool(home->path());
        tool.start(c.arguments);
        // Every mistake gives a non-zero exit, exactly one message on standard error, and nothing
        // on standard output.
        EXPECT_NE(tool.finish(), 0);
        EXPECT_EQ(tool.errors(), c.error);
        EXPECT_TRUE(tool.lines().isEmpty());
    }
}

TEST(PhoneToolReceive, PrintsWhatTheDeviceInboxSenderDeliversOverTheLocalNetwork)
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-CN"});
    const auto home = makeTempDir();
    FakeServiceDiscovery discovery;
    HttpClient http;
    const PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);

    PhoneTool phone(home->path());
    // In receive mode the tool listens for up to 60 seconds and first prints a "listening" line
    // with its service name and port.
    phone.start({"receive", "--link", pairing.pairingURL(), "--timeout", "60"});
    const auto listening = phone.waitForLine("listening");
    ASSERT_TRUE(listening.has_value()) << phone.errors().toStdString();
    // The advertised name is the pairing's service name with "-mobile" appended.
    EXPECT_EQ(listening->value("service").toString(), pairing.serviceName + "-mobile");
    // The tool advertises through the system's DNS-SD; the desktop here browses the fake one.
    discovery.publish(listening->value("service").toString(),
                      QString::fromLatin1(LocalFraming::serviceType),
                      quint16(listening->value("port").toInt()));

    // A clip packet is not something the desktop sends to the phone: refused in the receipt.
    const ServiceEndpoint phoneEndpoint{listening->value("service").toString(),
                                        QString::fromLatin1(LocalFraming::serviceType), "local",
                                        "127.0.0.1", quint16(listening->value("port").toInt())};
    // Connects straight to the tool's endpoint and sends a sealed clip packet, a kind the tool
    // does not accept, so send fails with the not-confirmed message.
    LocalOperation stray(phoneEndpoint, pairing);
    EXPECT_EQ(appErrorMessageOf([&] {
                  waitForResult(stray.send(CryptoEnvelope::seal(textClip("stray"), pairing)));
              }),
              "设备尚未确认接收。");

    // The sender keeps its queue under home/desktop and finds the phone through the fake discovery
    // entry published above.
    DeviceInboxSender desktop(pairing, home->path() + "/desktop", discovery, http);
    desktop.start();
    const DeviceInboxMessage message(textClip("from the desk"));
    desktop.send(message);

    const auto printed = phone.waitForLine("message");
    ASSERT_TRUE(printed.has_value()) << phone.errors().toStdString();
    EXPECT_EQ(printed->value("route").toString(), "local");
    // The printed message rebuilt with fromJson equals the one sent.
    EXPECT_EQ(DeviceInboxMessage::fromJson(printed->value("message").toObject()), message);
    // The tool's receipt confirmed it: the desktop's queue is empty.
    EXPECT_TRUE(spinUntil([&] { return desktop.pendingCount() == 0; }));
    EXPECT_EQ(desktop.status(), "手机已通过本地连接接收");
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(PhoneToolReceive, PollsTheRelayAndSkipsItsOwnClipPackets)
{
    const auto home = makeTempDir();
    RelayChannel channel(home->path());
    ASSERT_TRUE(channel.caFileWritten);
    FakeRelay &relay = channel.relay;
    const PairingConfiguration &pairing = channel.pairing;
    const QString &caFile = channel.caFile;
    // The channel carries both directions: a clip the phone sent earlier, then the desktop's
    // device message.
    const ClipboardPayload ownClip = textClip("sent by the phone");
    // Relay items are keyed by the lowercase uuidText of the id, matching what the desktop-side
    // fetch expects.
    relay.store(pairing.channelID, json::uuidText(ownClip.id).toLower(),
                CryptoEnvelope::seal(ownClip, pairing));
    const DeviceInboxMessage message(textClip("from the desk"));
    relay.store(pairing.channelID, json::uuidText(message.id).toLower(),
                DeviceInboxEnvelope::seal(message, pairing));

    PhoneTool phone(home->path());
    phone.start(
        {"receive", "--link", pairing.pairingURL(), "--ca-file", caFile, "--timeout", "60"});
    // The clip stored first must be skipped, so the first printed message is the device message.
    const auto printed = phone.waitForLine("message");
    ASSERT_TRUE(printed.has_value()) << phone.errors().toStdString();
    EXPECT_EQ(printed->value("route").toString(), "relay");
    EXPECT_EQ(DeviceInboxMessage::fromJson(printed->value("message").toObject()), message);

    // A second message arriving during the long poll is printed too, and only once.
    const DeviceInboxMessage later(textClip("later"));
    relay.store(pairing.channelID, json::uuidText(later.id).toLower(),
                DeviceInboxEnvelope::seal(later, pairing));
    // Counts "message" lines over all output since start; two means the later message was printed
    // too.
    EXPECT_TRUE(spinUntil([&] {
        int messages = 0;
        for (const QJsonObject &line : phone.lines())
            messages += line.value("event").toString() == "message";
        return messages == 2;
    }));
    // Counting again after the wait checks the total is still two, so neither message was printed
    // twice by then.
    int messages = 0;
    for (const QJsonObject &line : phone.lines())
        messages += line.value("event").toString() == "message";
    EXPECT_EQ(messages, 2);
}
