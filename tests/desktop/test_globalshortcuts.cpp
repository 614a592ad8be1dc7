// The desktop actions, one key combination, and the hot keys' bindings, storage, registration
// and presses, over an in-memory hot-key backend.
#include "desktop/globalshortcuts.h"
#include "platform/portalhotkeybackend.h"
#include "platform/preferences.h"
#include "support/fakehotkeybackend.h"
#include "support/testhelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

using test::FakeHotKeyBackend;

// The control-and-option pair that every default binding uses; the registration test expects each
// default's modifiers to be 6144, which equals this value.
constexpr quint32 controlOption = DesktopShortcut::controlKey | DesktopShortcut::optionKey;
// The single preferences key under which the whole binding map is stored as JSON data. The tests
// read and write it directly to check what GlobalShortcuts persisted.
const QString storedKey = QString::fromLatin1(GlobalShortcuts::preferenceKey);

// Builds a GlobalShortcuts over a preferences file in a fresh temporary folder and an in-memory
// hot-key backend, and records each invoked action in `invoked`.
struct Shortcuts {
    // When `stored` is given, it is written as raw data under the binding key before the model is
    // built, so the constructor reads it. nullopt leaves the key absent and the model on its
    // defaults.
    explicit Shortcuts(std::optional<QByteArray> stored = std::nullopt)
        : dir(test::makeTempDir()),
          preferences(std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf"))))
    {
        if (stored)
            preferences->setData(storedKey, *stored);
        // The model takes ownership of the backend, so the raw pointer is taken first. It stays
        // valid while `model` lives, and `model` is declared after `dir` and `preferences`, so it
        // is destroyed before them.
        auto owned = std::make_unique<FakeHotKeyBackend>();
        backend = owned.get();
        model = std::make_unique<GlobalShortcuts>(preferences, std::move(owned));
        // The lambda captures `this`, so a Shortcuts must stay where it was built while the model
        // can invoke actions.
        model->setInvoke([this](DesktopAction action) { invoked.append(action); });
    }

    // A missing key gives empty bytes, which QJsonDocument parses to an empty object, so
    // comparisons fail plainly instead of reading nothing.
    QJsonObject storedObject() const
    {
        return QJsonDocument::fromJson(preferences->dataValue(storedKey).value_or(QByteArray()))
            .object();
    }
    // issues() is keyed by each action's raw value, e.g. "history"; an action with no issue yields
    // an empty string.
    QString issue(DesktopAction action) const
    {
        return model->issues().value(DesktopActions::rawValue(action));
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<Preferences> preferences;
    FakeHotKeyBackend *backend = nullptr;
    std::unique_ptr<GlobalShortcuts> model;
    QList<DesktopAction> invoked;
};

// The raw values convert back exactly. Matching is case-sensitive, so "App" gives none, and so
// does an empty string.
TEST(DesktopActionTest, RawValuesRoundTripAndOthersAreNone)
{
    QStringList raws;
    for (DesktopAction action : DesktopActions::allCases()) {
        raws << DesktopActions::rawValue(action);
        EXPECT_EQ(DesktopActions::fromRawValue(DesktopActions::rawValue(action)), action);
    }
    // This order is the order of allCases, which is also the order behind ids 1 to 7 in the
    // registration test.
    EXPECT_EQ(raws, (QStringList{"app", "history", "shelf", "send", "windowCapture",
                                 "regionCapture", "screenCapture"}));
    EXPECT_EQ(DesktopActions::fromRawValue(QStringLiteral("App")), std::nullopt);
    EXPECT_EQ(DesktopActions::fromRawValue(QString()), std::nullopt);
}

// displayText gives the glyph form and linuxDisplayText the word form. With no modifier only the
// key's label is left, as key 10 shows "10" in both.
TEST(DesktopShortcutTest, DisplayTextInBothForms)
{
    struct Case {
        quint32 key, modifiers;
        const char *glyphs, *linux;
    };
    const Case cases[] = {
        {48, 6144, "⌃⌥48", "Ctrl+Alt+48"},
        {40, 4864, "⌃⇧⌘K", "Ctrl+Shift+Super+K"},
        {49, 6144, "⌃⌥Space", "Ctrl+Alt+Space"},
        {36, 6144, "⌃⌥↩", "Ctrl+Alt+Return"},
        {50, 2560, "⌥⇧`", "Alt+Shift+`"},
        {123, 6144 | 1024 | 1, "⌃⌥←", "Ctrl+Alt+Left"}, // other bits are not shown
        {10, 0, "10", "10"},
    };
    for (const Case &c : cases) {
        const DesktopShortcut shortcut{c.key, c.modifiers, true};
        EXPECT_EQ(shortcut.displayText(), QString::fromUtf8(c.glyphs)) << c.glyphs;
        EXPECT_EQ(shortcut.linuxDisplayText(), QString::fromUtf8(c.linux)) << c.linux;
    }
}

// Per the case comments (control 4096, option 2048, shift 512, cmd 256), a shortcut needs control
// or option plus a second of the four modifiers. Option alone fails, and caps lock (1024) does not
// count as the second.
TEST(DesktopShortcutTest, ValidityCountsOnlyTheFourModifiers)
{
    struct Case {
        quint32 modifiers;
        bool valid;
    };
    const Case cases[] = {
        {6144, true},        // control option
        {2560, true},        // shift option
        {4352, true},        // control cmd
        {768, false},        // cmd shift: neither control nor option
        {2048, false},       // option alone
        {2048 | 1024, false}, // option and caps lock: the lock bit does not count
        {0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ((DesktopShortcut{40, c.modifiers, true}.isValid()), c.valid) << c.modifiers;
}

// Without control, alt or meta there is no shortcut, and neither is there for the listed bare
// modifier keys. Meta maps to 256 and the keypad flag is dropped, so control, alt and shift give
// 4096 + 2048 + 512 = 6656.
TEST(DesktopShortcutTest, KeyEventsWithoutControlAltOrSuperAndBareModifiersGiveNone)
{
    EXPECT_EQ(DesktopShortcut::fromKeyEvent(40, Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(DesktopShortcut::fromKeyEvent(40, Qt::NoModifier), std::nullopt);
    for (quint32 bare : {53u, 55u, 56u, 58u, 59u})
        EXPECT_EQ(DesktopShortcut::fromKeyEvent(bare, Qt::ControlModifier), std::nullopt) << bare;
    EXPECT_EQ(DesktopShortcut::fromKeyEvent(40, Qt::MetaModifier),
              (DesktopShortcut{40, 256, true}));
    EXPECT_EQ(DesktopShortcut::fromKeyEvent(
                  48, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier),
              (DesktopShortcut{48, 6656, true}));
}

// install registers each default in allCases order under ids 1 to 7 and
// GlobalShortcuts::signature. A second install neither reinstalls the handler nor doubles the
// registrations.
TEST(GlobalShortcutsTest, DefaultsRegisterSevenUnderIdsOneToSeven)
{
    Shortcuts s;
    s.model->install();
    const QList<FakeHotKeyBackend::Registration> registered = s.backend->registrations();
    ASSERT_EQ(registered.size(), 7);
    const quint32 keys[] = {49, 9, 1, 36, 18, 19, 20};
    const char *shown[] = {"⌃⌥Space", "⌃⌥V", "⌃⌥S", "⌃⌥↩", "⌃⌥1", "⌃⌥2", "⌃⌥3"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(registered[i].key, keys[i]);
        EXPECT_EQ(registered[i].modifiers, 6144u);
        EXPECT_EQ(registered[i].id.id, quint32(i + 1));
        EXPECT_EQ(registered[i].id.signature, GlobalShortcuts::signature);
        EXPECT_EQ(s.model->shortcut(DesktopActions::allCases()[i]).displayText(),
                  QString::fromUtf8(shown[i]));
    }
    EXPECT_TRUE(s.model->issues().isEmpty());
    // Installing again changes nothing.
    s.model->install();
    EXPECT_EQ(s.backend->installCalls, 1);
    EXPECT_EQ(s.backend->registered.size(), 7);
}

// A refused update records its sentence under that action only; preferences and bindings stay
// untouched.
TEST(GlobalShortcutsTest, InvalidAndConflictingUpdatesStoreNothing)
{
    Shortcuts s;
    s.model->install();
    s.model->update({40, DesktopShortcut::cmdKey | DesktopShortcut::shiftKey, true},
                    DesktopAction::history);
    EXPECT_EQ(s.issue(DesktopAction::history), GlobalShortcuts::invalidMessage());
    EXPECT_FALSE(s.preferences->contains(storedKey));
    EXPECT_TRUE(s.model->bindings().isEmpty());

    // Key 49 with control and option is app's default Space, still registered, so history's
    // request is a conflict.
    s.model->update({49, controlOption, true}, DesktopAction::history);
    EXPECT_EQ(s.issue(DesktopAction::history), GlobalShortcuts::conflictMessage());
    EXPECT_FALSE(s.preferences->contains(storedKey));

    // Switched off, `app` no longer conflicts and is stored without checks.
    s.model->update({49, controlOption, false}, DesktopAction::app);
    // Only the changed action is written, with enabled false kept as such; the other six stay
    // unstored defaults.
    EXPECT_EQ(s.storedObject(),
              QJsonDocument::fromJson(R"({"app":{"key":49,"modifiers":6144,"enabled":false}})")
                  .object());
    s.model->update({49, controlOption, true}, DesktopAction::history);
    EXPECT_TRUE(s.issue(DesktopAction::history).isEmpty());
    EXPECT_EQ(s.model->shortcut(DesktopAction::history), (DesktopShortcut{49, controlOption, true}));
    // `app` is unregistered, `history` registered on Space under id 2.
    bool found = false;
    // Id 1 belongs to app, now disabled, so it must be absent. Id 2 is history's slot whatever key
    // it holds, here Space.
    for (const auto &r : s.backend->registrations()) {
        EXPECT_NE(r.id.id, 1u);
        if (r.id.id == 2) {
            found = true;
            EXPECT_EQ(r.key, 49u);
        }
    }
    EXPECT_TRUE(found);

    // Ticking `app` back on, on the combination `history` now holds, is refused.
    s.model->update({49, controlOption, true}, DesktopAction::app);
    EXPECT_EQ(s.issue(DesktopAction::app), GlobalShortcuts::conflictMessage());
    EXPECT_FALSE(s.model->shortcut(DesktopAction::app).enabled);
}

// While recording, an update is still checked: cmd alone is invalid. The sentence then survives
// registerAll, and only a later update of that action or resetToDefaults clears it.
TEST(GlobalShortcutsTest, RefusalMessageSurvivesReregistrationUntilUpdatedOrReset)
{
    Shortcuts s;
    s.model->install();
    s.model->setRecording(true);
    s.model->update({40, DesktopShortcut::cmdKey, true}, DesktopAction::history);
    s.model->setRecording(false);
    EXPECT_EQ(s.issue(DesktopAction::history), GlobalShortcuts::invalidMessage());
    s.model->registerAll();
    EXPECT_EQ(s.issue(DesktopAction::history), GlobalShortcuts::invalidMessage());
    // Updated again: gone.
    s.model->update({40, controlOption, true}, DesktopAction::history);
    EXPECT_TRUE(s.issue(DesktopAction::history).isEmpty());
    // Refused again, then reset: gone, and every default is back.
    s.model->update({49, controlOption, true}, DesktopAction::shelf);
    EXPECT_EQ(s.issue(DesktopAction::shelf), GlobalShortcuts::conflictMessage());
    // resetToDefaults removes the stored key and every binding, clears the issues and registers
    // all seven defaults again.
    s.model->resetToDefaults();
    EXPECT_TRUE(s.model->issues().isEmpty());
    EXPECT_TRUE(s.model->bindings().isEmpty());
    EXPECT_FALSE(s.preferences->contains(storedKey));
    EXPECT_EQ(s.backend->registered.size(), 7);
}

TEST(GlobalShortcutsTest, RegistrationRefusedByTheDesktopIsReported)
{
    Shortcuts s;
    // `taken` makes the backend refuse one combination. Key 9 with control and option is history's
    // default ⌃⌥V, so only history gets refusedMessage and the other six register.
    s.backend->taken.insert({9, 6144});
    s.model->install();
    EXPECT_EQ(s.issue(DesktopAction::history), GlobalShortcuts::refusedMessage());
    EXPECT_EQ(s.model->issues().size(), 1);
    EXPECT_EQ(s.backend->registered.size(), 6);
}

TEST(GlobalShortcutsTest, UnusableStoredValuesMeanDefaultsAndStayUntouched)
{
    // Each value fails a different check: not JSON, not an object, an entry that is no object,
    // missing `enabled`, a string key, a numeric `enabled`, a negative or fractional key, or an
    // incomplete unknown member. Any one failure discards the whole map.
    const QByteArray values[] = {
        "not json",
        "[1, 2]",
        R"({"app": 5})",
        R"({"app": {"key": 49, "modifiers": 6144}})",
        R"({"app": {"key": "49", "modifiers": 6144, "enabled": true}})",
        R"({"app": {"key": 49, "modifiers": 6144, "enabled": 1}})",
        R"({"app": {"key": -1, "modifiers": 6144, "enabled": true}})",
        R"({"app": {"key": 1.5, "modifiers": 6144, "enabled": true}})",
        R"({"app": {"key": 49, "modifiers": 6144, "enabled": false}, "x": {"key": 1}})",
    };
    for (const QByteArray &value : values) {
        Shortcuts s(value);
        s.model->install();
        EXPECT_TRUE(s.model->bindings().isEmpty()) << value.constData();
        EXPECT_EQ(s.backend->registered.size(), 7) << value.constData();
        // Falling back on defaults never rewrites the unusable bytes.
        EXPECT_EQ(s.preferences->dataValue(storedKey), value);
    }
    // A text where data belongs is unusable too.
    auto dir = test::makeTempDir();
    auto preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    const QString text = QStringLiteral(R"({"app":{"key":49,"modifiers":6144,"enabled":false}})");
    // The same JSON saved as a string rather than data is ignored, and the string is left as it
    // was.
    preferences->setString(storedKey, text);
    GlobalShortcuts model(preferences, std::make_unique<FakeHotKeyBackend>());
    EXPECT_TRUE(model.bindings().isEmpty());
    EXPECT_EQ(preferences->stringValue(storedKey), text);
}

TEST(GlobalShortcutsTest, UnknownMembersAreKeptAndWrittenBack)
{
    // A well-formed unknown member counts as a binding but registers nothing, since seven
    // registrations remain. It is written back beside "app" after an update.
    Shortcuts s(R"({"future":{"key":3,"modifiers":6144,"enabled":true}})");
    EXPECT_EQ(s.model->bindings().size(), 1);
    s.model->install();
    EXPECT_EQ(s.backend->registered.size(), 7);
    s.model->update({49, controlOption, false}, DesktopAction::app);
    EXPECT_EQ(s.storedObject().keys(), (QStringList{"app", "future"}));
}

TEST(GlobalShortcutsTest, EditedInvalidBindingGetsTheInvalidSentenceAtEveryRegistration)
{
    // Send stored with cmd (256) alone is invalid. It is skipped at install, so six register, and
    // it is flagged again at the registration an update of app causes.
    Shortcuts s(R"({"send":{"key":36,"modifiers":256,"enabled":true}})");
    s.model->install();
    EXPECT_EQ(s.issue(DesktopAction::send), GlobalShortcuts::invalidMessage());
    EXPECT_EQ(s.backend->registered.size(), 6);
    s.model->update({49, controlOption, false}, DesktopAction::app);
    EXPECT_EQ(s.issue(DesktopAction::send), GlobalShortcuts::invalidMessage());
}

// Recording unregisters everything, and registerAll during recording registers nothing; ending
// recording brings the seven back.
TEST(GlobalShortcutsTest, RecordingUnregistersAndEndingRegistersAgain)
{
    Shortcuts s;
    s.model->install();
    s.model->setRecording(true);
    EXPECT_TRUE(s.backend->registered.isEmpty());
    s.model->registerAll();
    EXPECT_TRUE(s.backend->registered.isEmpty());
    s.model->setRecording(false);
    EXPECT_EQ(s.backend->registered.size(), 7);
}

// press returns whether the signature is the model's. The action runs from the event loop one turn
// later, hence the spin.
TEST(GlobalShortcutsTest, PressRunsTheActionOneTurnLaterAndNotWhileRecording)
{
    Shortcuts s;
    s.model->install();
    EXPECT_TRUE(s.backend->press(GlobalShortcuts::signature, 2));
    EXPECT_TRUE(s.invoked.isEmpty()); // not yet: a turn later
    ASSERT_TRUE(test::spinUntil([&] { return !s.invoked.isEmpty(); }));
    EXPECT_EQ(s.invoked, QList<DesktopAction>{DesktopAction::history});

    // Another signature is not ours; ids 0 and 8 are taken and do nothing.
    EXPECT_FALSE(s.backend->press(0x41424344, 1));
    // Ids 0 and 8 lie outside 1 to 7, so they are accepted under the model's signature but map to
    // no action.
    EXPECT_TRUE(s.backend->press(GlobalShortcuts::signature, 0));
    EXPECT_TRUE(s.backend->press(GlobalShortcuts::signature, 8));
    // Recording when the turn comes: nothing runs.
    EXPECT_TRUE(s.backend->press(GlobalShortcuts::signature, 1));
    s.model->setRecording(true);
    QCoreApplication::processEvents();
    s.model->setRecording(false);
    EXPECT_TRUE(s.backend->press(GlobalShortcuts::signature, 7));
    ASSERT_TRUE(test::spinUntil([&] { return s.invoked.size() == 2; }));
    // One more turn shows no late app invocation arrives.
    QCoreApplication::processEvents();
    EXPECT_EQ(s.invoked,
              (QList<DesktopAction>{DesktopAction::history, DesktopAction::screenCapture}));
}

// When the backend's install fails, isInstalled stays false. Updates are still stored, but nothing
// registers until a later install succeeds.
TEST(GlobalShortcutsTest, WithoutAnInstalledHandlerUpdatesStoreButRegisterNothing)
{
    Shortcuts s;
    s.backend->installs = false;
    s.model->install();
    EXPECT_FALSE(s.model->isInstalled());
    s.model->update({40, controlOption, true}, DesktopAction::history);
    EXPECT_TRUE(s.preferences->contains(storedKey));
    EXPECT_TRUE(s.backend->registered.isEmpty());
    // A later install tries again.
    s.backend->installs = true;
    s.model->install();
    EXPECT_EQ(s.backend->registered.size(), 7);
}

TEST(GlobalShortcutsTest, TheDesktopWithoutHotKeysRefusesEveryEnabledValidAction)
{
    auto dir = test::makeTempDir();
    auto preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    preferences->setData(storedKey,
                         R"({"app":{"key":49,"modifiers":6144,"enabled":false},)"
                         R"("send":{"key":36,"modifiers":256,"enabled":true}})");
    // This backend refuses every registration. Disabled app gets no issue and invalid send keeps
    // the invalid sentence, so the five remaining defaults each get unavailableMessage, for six
    // issues.
    GlobalShortcuts model(preferences, std::make_unique<RefusingHotKeyBackend>());
    model.install();
    EXPECT_EQ(model.issues().size(), 6);
    EXPECT_FALSE(model.issues().contains(QStringLiteral("app")));
    EXPECT_EQ(model.issues().value(QStringLiteral("send")), GlobalShortcuts::invalidMessage());
    // The sentence names the command to bind in the desktop's own settings instead.
    const QString shelf = model.issues().value(QStringLiteral("shelf"));
    EXPECT_EQ(shelf, GlobalShortcuts::unavailableMessage(DesktopAction::shelf));
    // The unavailable sentence embeds the action's command name on a command line the user can
    // bind in the desktop's own settings.
    EXPECT_TRUE(shelf.contains(QStringLiteral("wrenmantle --action quick-shelf"))) << shelf.toStdString();
    EXPECT_NE(shelf, GlobalShortcuts::refusedMessage());
}

// Command names round-trip exactly; other casing, a trailing space, an empty string or a raw value
// such as "history" all give none.
TEST(DesktopActionTest, CommandNamesRoundTripAndOthersAreNone)
{
    QStringList names;
    for (DesktopAction action : DesktopActions::allCases()) {
        names << DesktopActions::commandName(action);
        EXPECT_EQ(DesktopActions::fromCommandName(DesktopActions::commandName(action)), action);
    }
    EXPECT_EQ(names, (QStringList{"main-window", "history-panel", "quick-shelf", "send-clipboard",
                                  "capture-window", "capture-region", "capture-screen"}));
    for (const char *other : {"history", "History-Panel", "", "history-panel "})
        EXPECT_EQ(DesktopActions::fromCommandName(QString::fromLatin1(other)), std::nullopt) << other;
}

// The trigger joins the modifier names with "+" in the order the cases show (CTRL, ALT, SHIFT,
// LOGO), then the key's name. A modifier key alone gives an empty string.
TEST(PortalHotKeyBackendTest, TriggersAreWrittenAsThePortalReadsThem)
{
    const struct {
        quint32 key;
        quint32 modifiers;
        const char *trigger;
    } cases[] = {
        {9, 6144, "CTRL+ALT+v"},          {49, 6144, "CTRL+ALT+space"},
        {36, 6144, "CTRL+ALT+Return"},    {20, 6144, "CTRL+ALT+3"},
        {1, 4096 | 512 | 256, "CTRL+SHIFT+LOGO+s"}, {122, 2048 | 512, "ALT+SHIFT+F1"},
        {27, 6144, "CTRL+ALT+minus"},     {56, 6144, ""}, // a modifier key alone is no trigger
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalHotKeyBackend::trigger(c.key, c.modifiers).toStdString(), c.trigger)
            << c.key;
}

} // namespace
} // namespace wm
