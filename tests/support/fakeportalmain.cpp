// wrenmantle-fake-portal: the desktop portal's Screenshot and GlobalShortcuts interfaces on the
// session bus (org.freedesktop.portal.Desktop), as a desktop offers them, for tests of the
// program's portal paths. Every call is written to standard output, one line each. Test support:
// never installed.
//
//   wrenmantle-fake-portal [--screenshot PNG] [--screenshot-response N] [--no-global-shortcuts]
//                          [--no-screenshot] [--save-folder DIR] [--open FILE]...
//                          [--open-folder DIR]... [--file-chooser-version N]
//                          [--color-scheme N]
//
// A screenshot answers N (0 done, 1 cancelled, 2 refused; default 0) and, when done, a copy of PNG
// in a folder of the fake's own, which goes when the fake ends (on SIGTERM too): it is made in the
// session's runtime folder ($XDG_RUNTIME_DIR), so that one a SIGKILL left goes with the session
// rather than staying in the temporary folder. --no-global-shortcuts leaves that interface out, as
// GNOME 43's portal does; --no-screenshot leaves the Screenshot interface out. --save-folder,
// --open and --open-folder offer the FileChooser interface (version N, default 3): SaveFile answers
// the proposed name in DIR; OpenFile, like the real chooser, picks files, or folders only when its
// option `directory` is true, and one of them unless `multiple` is true: it answers the FILEs, or
// in its folder mode the DIRs (cancelled when it has none of the kind asked for); before version 3
// it has no folder mode and ignores the option, as the real one did. --color-scheme offers the
// Settings interface with only "org.freedesktop.appearance" / "color-scheme" (N: 0 no preference,
// 1 dark, 2 light); any other setting is not found, as on a desktop that lacks it. The interface
// org.wrenmantle.test.FakePortal on /org/wrenmantle/test drives the fake: Activate(s id) presses a
// bound shortcut of the newest session, SetScreenshotResponse(u N) changes the next answers,
// FailScreenshots(s name) makes the next Screenshot calls fail with the D-Bus error `name`, as a
// portal without a working screenshot backend does (an empty name ends that), SetColorScheme(u N)
// changes the colour scheme and announces it as the desktop does when the user switches.
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

struct Shortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

Q_DECLARE_METATYPE(Shortcut)

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

struct State {
    QString picture;
    uint screenshotResponse = 0;
    QString screenshotError;
    std::optional<QTemporaryDir> folder; // made at the first picture
    int pictures = 0;
    QString session;
    QList<Shortcut> bound;
    QString saveFolder;
    QStringList openFiles;   // what OpenFile answers
    QStringList openFolders; // what OpenFile answers in its folder mode
    uint chooserVersion = 3;
    std::optional<uint> colorScheme; // none: no Settings interface
};

State *state = nullptr;

// The path of an object the portal makes for the caller of `call`, by the handle-token
// convention: kind ("request", "session"), the caller's unique name, the caller's token.
QString handlePath(const QDBusMessage &call, const QString &kind, const QString &token)
{
    QString sender = call.service().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/%2/%3/%4").arg(portalPath, kind, sender, token);
}

// Writes the call's line, and answers its Request a moment after the call returns.
QDBusObjectPath answerLater(const QDBusMessage &call, const QVariantMap &options,
                            const QString &line, uint response, const QVariantMap &results)
{
    if (!line.isEmpty())
        say(line);
    const QString path = handlePath(call, QStringLiteral("request"),
                                    options.value(QStringLiteral("handle_token")).toString());
    QTimer::singleShot(100, [path, response, results] {
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        QDBusConnection::sessionBus().send(signal);
    });
    return QDBusObjectPath(path);
}

class ScreenshotAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    explicit ScreenshotAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 2; }

public Q_SLOTS:
    QDBusObjectPath Screenshot(const QString &parent, const QVariantMap &options,
                               const QDBusMessage &message)
    {
        const QString line = QStringLiteral("Screenshot parent=%1 interactive=%2")
                                 .arg(parent, options.value(QStringLiteral("interactive")).toBool()
                                                  ? QStringLiteral("true")
                                                  : QStringLiteral("false"));
        if (!state->screenshotError.isEmpty()) {
            say(line + QStringLiteral(" error=") + state->screenshotError);
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                state->screenshotError, QStringLiteral("no screenshot backend")));
            return {};
        }
        QVariantMap results;
        if (state->screenshotResponse == 0 && !state->picture.isEmpty()) {
            if (!state->folder) {
                const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
                state->folder.emplace((runtime.isEmpty() ? QDir::tempPath() : runtime) +
                                      QStringLiteral("/wrenmantle-fake-portal-XXXXXX"));
            }
            const QString copy =
                QDir(state->folder->path())
                    .filePath(QStringLiteral("Screenshot-%1.png").arg(++state->pictures));
            QFile::copy(state->picture, copy);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(copy).toString());
        }
        return answerLater(message, options, line, state->screenshotResponse, results);
    }
};

class ShortcutsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)
public:
    explicit ShortcutsAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 1; }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap &options, const QDBusMessage &message)
    {
        state->session =
            handlePath(message, QStringLiteral("session"),
                       options.value(QStringLiteral("session_handle_token")).toString());
        state->bound.clear();
        return answerLater(message, options, QStringLiteral("CreateSession %1").arg(state->session),
                           0, {{QStringLiteral("session_handle"), state->session}});
    }

    QDBusObjectPath BindShortcuts(const QDBusObjectPath &session, const QList<Shortcut> &shortcuts,
                                  const QString &, const QVariantMap &options,
                                  const QDBusMessage &message)
    {
        if (session.path() == state->session)
            state->bound = shortcuts;
        QStringList lines;
        for (const Shortcut &shortcut : shortcuts)
            lines << QStringLiteral("BindShortcuts %1 %2 %3")
                         .arg(shortcut.id,
                              shortcut.properties.value(QStringLiteral("preferred_trigger")).toString(),
                              shortcut.properties.value(QStringLiteral("description")).toString());
        return answerLater(message, options, lines.join(QLatin1Char('\n')), 0, {});
    }
};

class FileChooserAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    explicit FileChooserAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return state->chooserVersion; }

public Q_SLOTS:
    QDBusObjectPath SaveFile(const QString &parent, const QString &title, const QVariantMap &options,
                             const QDBusMessage &message)
    {
        const QString name = options.value(QStringLiteral("current_name")).toString();
        const QString path = QDir(state->saveFolder).filePath(name);
        return answerLater(
            message, options,
            QStringLiteral("SaveFile parent=%1 title=%2 current_name=%3")
                .arg(parent.section(QLatin1Char(':'), 0, 0), title, name),
            0, {{QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(path).toString()}}});
    }

    QDBusObjectPath OpenFile(const QString &parent, const QString &title,
                             const QVariantMap &options, const QDBusMessage &message)
    {
        const bool multiple = options.value(QStringLiteral("multiple")).toBool();
        const bool directory =
            state->chooserVersion >= 3 && options.value(QStringLiteral("directory")).toBool();
        QStringList uris;
        for (const QString &path : directory ? state->openFolders : state->openFiles)
            if (multiple || uris.isEmpty())
                uris.append(QUrl::fromLocalFile(path).toString());
        const auto yesNo = [](bool value) {
            return value ? QStringLiteral("true") : QStringLiteral("false");
        };
        return answerLater(message, options,
                           QStringLiteral("OpenFile parent=%1 title=%2 multiple=%3 directory=%4")
                               .arg(parent.section(QLatin1Char(':'), 0, 0), title, yesNo(multiple),
                                    yesNo(directory)),
                           uris.isEmpty() ? 1 : 0, {{QStringLiteral("uris"), uris}});
    }
};

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");

class SettingsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)
public:
    explicit SettingsAdaptor(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    uint version() const { return 2; }

public Q_SLOTS:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        say(QStringLiteral("ReadOne %1 %2").arg(nameSpace, key));
        if (nameSpace != appearanceNamespace || key != colorSchemeKey) {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(
                message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                         QStringLiteral("Requested setting not found")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(*state->colorScheme));
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

class Control : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.wrenmantle.test.FakePortal")
public Q_SLOTS:
    bool Activate(const QString &id)
    {
        bool found = false;
        for (const Shortcut &shortcut : std::as_const(state->bound))
            found = found || shortcut.id == id;
        say(QStringLiteral("Activate %1 %2").arg(id, found ? QStringLiteral("bound")
                                                            : QStringLiteral("unbound")));
        if (!found)
            return false;
        QDBusMessage signal = QDBusMessage::createSignal(
            portalPath, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(state->session)) << id << qulonglong(0)
               << QVariantMap();
        return QDBusConnection::sessionBus().send(signal);
    }

    void SetScreenshotResponse(uint response) { state->screenshotResponse = response; }
    void FailScreenshots(const QString &name) { state->screenshotError = name; }

    bool SetColorScheme(uint scheme)
    {
        if (!state->colorScheme)
            return false;
        say(QStringLiteral("SetColorScheme %1").arg(scheme));
        state->colorScheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(
            portalPath, QStringLiteral("org.freedesktop.portal.Settings"),
            QStringLiteral("SettingChanged"));
        signal << appearanceNamespace << colorSchemeKey
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        return QDBusConnection::sessionBus().send(signal);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // SIGTERM ends the event loop, so the folder of the pictures is removed on the way out.
    wm::platform::QuitSignals quitSignals;
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<QList<Shortcut>>();
    qRegisterMetaType<QDBusVariant>(); // the Settings interface's change signal
    State shared;
    state = &shared;
    bool shortcuts = true;
    bool screenshots = true;
    // The options that take a value, and where it goes.
    const std::map<QString, std::function<void(const QString &)>> valued{
        {QStringLiteral("--screenshot"), [&](const QString &value) { shared.picture = value; }},
        {QStringLiteral("--screenshot-response"),
         [&](const QString &value) { shared.screenshotResponse = value.toUInt(); }},
        {QStringLiteral("--save-folder"), [&](const QString &value) { shared.saveFolder = value; }},
        {QStringLiteral("--open"), [&](const QString &value) { shared.openFiles.append(value); }},
        {QStringLiteral("--open-folder"),
         [&](const QString &value) { shared.openFolders.append(value); }},
        {QStringLiteral("--file-chooser-version"),
         [&](const QString &value) { shared.chooserVersion = value.toUInt(); }},
        {QStringLiteral("--color-scheme"),
         [&](const QString &value) { shared.colorScheme = value.toUInt(); }},
    };
    const QStringList arguments = app.arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const auto option = valued.find(arguments[i]);
        if (option != valued.end() && i + 1 < arguments.size())
            option->second(arguments[++i]);
        else if (arguments[i] == QLatin1String("--no-global-shortcuts"))
            shortcuts = false;
        else if (arguments[i] == QLatin1String("--no-screenshot"))
            screenshots = false;
        else {
            std::fprintf(stderr, "wrenmantle-fake-portal: unknown argument %s\n",
                         arguments[i].toLocal8Bit().constData());
            return 2;
        }
    }
    QObject portal;
    if (screenshots)
        new ScreenshotAdaptor(&portal);
    if (shortcuts)
        new ShortcutsAdaptor(&portal);
    if (!shared.saveFolder.isEmpty() || !shared.openFiles.isEmpty() ||
        !shared.openFolders.isEmpty())
        new FileChooserAdaptor(&portal);
    if (shared.colorScheme)
        new SettingsAdaptor(&portal);
    Control control;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(portalPath, &portal, QDBusConnection::ExportAdaptors) ||
        !bus.registerObject(QStringLiteral("/org/wrenmantle/test"), &control,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "wrenmantle-fake-portal: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "fakeportalmain.moc"
