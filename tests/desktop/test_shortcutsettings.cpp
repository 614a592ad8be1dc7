// The shortcut settings sheet: its state over the hot keys, the key recorder, and renders of
// the sheet (PNG files under test-output/desktop).
#include "core/localizedtext.h"
#include "desktop/globalshortcuts.h"
#include "desktop/shortcutsettingspresenter.h"
#include "desktop/ui/shortcutrecorder.h"
#include "desktop/ui/shortcutsettingsview.h"
#include "platform/hotkeybackend.h"
#include "platform/preferences.h"
#include "support/fakehotkeybackend.h"
#include "support/renderpng.h"
#include "ui/viewenvironment.h"

#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

using test::FakeHotKeyBackend;

// Each Sheet owns a fresh preferences file in its own temporary folder, so no test sees shortcuts
// stored by another. Members are built in declaration order, so `dir` exists before `preferences`
// names a file inside it, and they are destroyed in reverse, so the presenter goes before the
// shortcuts it refers to.
struct Sheet {
    Sheet()
        : dir(test::makeTempDir()),
          preferences(std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf"))))
    {
        // The backend is handed over to GlobalShortcuts, but a raw pointer to it is kept first so
        // tests can inspect its `registered` list afterwards.
        auto owned = std::make_unique<FakeHotKeyBackend>();
        backend = owned.get();
        shortcuts = std::make_unique<GlobalShortcuts>(preferences, std::move(owned));
        // The shortcuts are installed before the presenter is built over them; the tests then
        // expect seven registrations on the fake backend whenever no recording is running.
        shortcuts->install();
        presenter = std::make_unique<ShortcutSettingsPresenter>(*shortcuts);
    }
    ShortcutSettingsPresenter::Row row(DesktopAction action) const
    {
        // Rows are read by the action's position in `DesktopActions::allCases()`, so the presenter
        // must list one row per action in that order, and the action must be one of those cases.
        return presenter->rows()[DesktopActions::allCases().indexOf(action)];
    }

    std::unique_ptr<QTemporaryDir> dir;
    std::shared_ptr<Preferences> preferences;
    // Not owned: it stays valid only while `shortcuts` holds the backend.
    FakeHotKeyBackend *backend = nullptr;
    std::unique_ptr<GlobalShortcuts> shortcuts;
    std::unique_ptr<ShortcutSettingsPresenter> presenter;
};

// A key press as the X11 platform delivers it: with its key symbol.
QKeyEvent keyPress(int key, Qt::KeyboardModifiers modifiers, quint32 keysym = 0)
{
    // The key symbol travels as the event's native virtual key, with scan code and native
    // modifiers left at zero; a keysym of 0 stands for an event made by hand.
    return QKeyEvent(QEvent::KeyPress, key, modifiers, 0, keysym, 0);
}

TEST(ShortcutSettingsPresenterTest, RowsInActionOrderWithLinuxKeyNames)
{
    Sheet s;
    QStringList shown;
    // Collects each row's shown combination, in row order, for one comparison against all seven
    // expected names.
    for (const auto &row : s.presenter->rows())
        shown << row.combination;
    EXPECT_EQ(shown, (QStringList{"Ctrl+Alt+Space", "Ctrl+Alt+V", "Ctrl+Alt+S", "Ctrl+Alt+Return",
                                  "Ctrl+Alt+1", "Ctrl+Alt+2", "Ctrl+Alt+3"}));
    EXPECT_EQ(s.presenter->rows()[0].symbolName, QStringLiteral("macwindow"));
}

TEST(ShortcutSettingsPresenterTest, RecordingSuspendsHotKeysUntilItEnds)
{
    Sheet s;
    // Starting a recording unregisters every hot key, so the keys being pressed reach the recorder
    // rather than firing actions.
    s.presenter->startRecording(DesktopAction::history);
    EXPECT_TRUE(s.shortcuts->isRecording());
    EXPECT_TRUE(s.backend->registered.isEmpty());
    EXPECT_TRUE(s.row(DesktopAction::history).recording);
    // Moving the recording to another row keeps them suspended.
    s.presenter->startRecording(DesktopAction::shelf);
    EXPECT_TRUE(s.backend->registered.isEmpty());
    // Escape: nothing changes, the hot keys come back.
    s.presenter->record(std::nullopt);
    EXPECT_FALSE(s.shortcuts->isRecording());
    EXPECT_EQ(s.backend->registered.size(), 7);
    // No preference key after cancelling shows that cancelling wrote nothing to the preferences
    // file.
    EXPECT_FALSE(s.preferences->contains(QString::fromLatin1(GlobalShortcuts::preferenceKey)));
    // Reset during a recording ends it first.
    s.presenter->startRecording(DesktopAction::send);
    // Reset ends the recording before restoring defaults, so the registrations come back and no
    // row is left in recording state.
    s.presenter->resetToDefaults();
    EXPECT_EQ(s.presenter->recording(), std::nullopt);
    EXPECT_EQ(s.backend->registered.size(), 7);
    // Closing the sheet while recording registers again.
    s.presenter->startRecording(DesktopAction::send);
    // Closing must restore registrations too, or the hot keys would stay off after the sheet goes
    // away.
    s.presenter->close();
    EXPECT_EQ(s.backend->registered.size(), 7);
}

TEST(ShortcutSettingsPresenterTest, CheckboxOffStoresAndOnAgainConflictShowsTheMessage)
{
    Sheet s;
    // Turning a row off stores nothing as an issue: the row is simply disabled with an empty
    // message.
    s.presenter->setEnabled(DesktopAction::app, false);
    EXPECT_FALSE(s.row(DesktopAction::app).enabled);
    EXPECT_TRUE(s.row(DesktopAction::app).issue.isEmpty());
    s.presenter->startRecording(DesktopAction::history);
    // The history row records a combination that is then shown as Ctrl+Alt+Space, the text the
    // first row shows by default.
    s.presenter->record(DesktopShortcut{49, 6144, true});
    EXPECT_EQ(s.row(DesktopAction::history).combination, QStringLiteral("Ctrl+Alt+Space"));
    // Turning the row back on now clashes with the history row, so it stays disabled and carries
    // the conflict message instead.
    s.presenter->setEnabled(DesktopAction::app, true);
    EXPECT_FALSE(s.row(DesktopAction::app).enabled);
    EXPECT_EQ(s.row(DesktopAction::app).issue, GlobalShortcuts::conflictMessage());
}

TEST(ShortcutRecorderTest, KeysAsTheRecorderTakesThem)
{
    std::vector<std::optional<DesktopShortcut>> recorded;
    int beeps = 0;
    // Each accepted key, or a cancel, reaches this callback; rejected keys go to the beep callback
    // instead and record nothing.
    ShortcutRecorder recorder([&](std::optional<DesktopShortcut> s) { recorded.push_back(s); });
    recorder.setBeep([&] { ++beeps; });

    recorder.record(keyPress(Qt::Key_K, Qt::NoModifier, 0x6b)); // K alone
    recorder.record(keyPress(Qt::Key_K, Qt::ShiftModifier, 0x4b)); // Shift-K
    recorder.record(keyPress(Qt::Key_Control, Qt::ControlModifier, 0xffe3)); // bare Control
    recorder.record(keyPress(Qt::Key_Control, Qt::ControlModifier | Qt::AltModifier, 0xffe4));
    recorder.record(keyPress(0x01001103, Qt::ControlModifier, 0xfe03)); // AltGr: a modifier
    recorder.record(keyPress(Qt::Key_Odiaeresis, Qt::ControlModifier | Qt::AltModifier, 0xf6));
    // All six presses so far are refused, each with one beep and none recorded: a plain key, Shift
    // alone, bare modifiers, AltGr, and the Ctrl+Alt press with that key symbol.
    EXPECT_EQ(beeps, 6);
    EXPECT_TRUE(recorded.empty());

    // Escape cancels even with modifiers held, and a cancel is recorded as an empty value.
    recorder.record(keyPress(Qt::Key_Escape, Qt::ControlModifier | Qt::ShiftModifier, 0xff1b));
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0], std::nullopt);

    // Super+K: taken as it is (update refuses it); keypad and shifted symbols map to their keys.
    recorder.record(keyPress(Qt::Key_K, Qt::MetaModifier, 0x6b));
    recorder.record(keyPress(Qt::Key_Exclam, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 0x21));
    recorder.record(keyPress(Qt::Key_1, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier, 0xffb1));
    // Without a key symbol (events made by hand) the Qt key decides.
    recorder.record(keyPress(Qt::Key_Tab, Qt::ControlModifier | Qt::AltModifier));
    ASSERT_EQ(recorded.size(), 5u);
    EXPECT_EQ(recorded[1], (DesktopShortcut{40, 256, true}));
    EXPECT_EQ(recorded[2], (DesktopShortcut{18, 6656, true}));
    EXPECT_EQ(recorded[3], (DesktopShortcut{83, 6144, true}));
    EXPECT_EQ(recorded[4], (DesktopShortcut{48, 6144, true}));
    // The count is still six, so none of the last four presses beeped: each was recorded.
    EXPECT_EQ(beeps, 6);
}

TEST(ShortcutSettingsViewTest, RecordingSuperKThroughTheSheetKeepsTheMessageAfterwards)
{
    Sheet s;
    // Only the view is given the beep counter here; the recorder inside it is expected to use it.
    ShortcutSettingsView view(*s.presenter);
    int beeps = 0;
    view.setBeep([&] { ++beeps; });
    view.show();
    QWidget *history = view.findChild<QWidget *>(QStringLiteral("row-history"));
    ASSERT_TRUE(history);
    auto *button = history->findChild<QPushButton *>(QStringLiteral("combination"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Ctrl+Alt+V"));
    // Clicking the combination button starts recording: a recorder widget appears and the backend
    // is emptied.
    button->click();
    ASSERT_TRUE(view.recorder());
    EXPECT_TRUE(s.backend->registered.isEmpty());
    // It takes the keyboard a turn after it appears.
    ASSERT_TRUE(test::spinUntil([&] { return view.recorder() && view.recorder()->hasFocus(); }));

    QTest::keyClick(view.recorder(), Qt::Key_K);
    // A plain K is refused with a beep, and the recorder stays open for another try.
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(view.recorder());
    // Super+K is accepted by the recorder, which closes; the shortcuts then refuse it, so the hot
    // keys return unchanged.
    QTest::keyClick(view.recorder(), Qt::Key_K, Qt::MetaModifier);
    EXPECT_FALSE(view.recorder());
    EXPECT_EQ(s.backend->registered.size(), 7);
    QCoreApplication::processEvents();
    // The row is looked up again after queued events run, so the check reads the row widget the
    // view shows now.
    history = view.findChild<QWidget *>(QStringLiteral("row-history"));
    auto *issue = history->findChild<QLabel *>(QStringLiteral("issue"));
    ASSERT_TRUE(issue);
    EXPECT_EQ(issue->text(), GlobalShortcuts::invalidMessage());
    // The stored history key keeps its earlier value, so the refused combination was never saved.
    EXPECT_EQ(s.shortcuts->shortcut(DesktopAction::history).key, 9u);

    // Recording again and cancelling with Escape leaves everything as it was.
    history->findChild<QPushButton *>(QStringLiteral("combination"))->click();
    ASSERT_TRUE(view.recorder());
    QTest::keyClick(view.recorder(), Qt::Key_Escape, Qt::AltModifier);
    EXPECT_FALSE(view.recorder());
    EXPECT_EQ(s.backend->registered.size(), 7);

    // Hiding the sheet during a recording registers the hot keys again.
    view.findChild<QWidget *>(QStringLiteral("row-send"))
        ->findChild<QPushButton *>(QStringLiteral("combination"))
        ->click();
    // The send row's button starts a new recording, which again empties the backend.
    EXPECT_TRUE(s.backend->registered.isEmpty());
    view.hide();
    EXPECT_EQ(s.backend->registered.size(), 7);
}

// Where the desktop offers no global shortcuts, each row names the command to bind in the
// desktop's own settings; the user selects it there and copies it.
TEST(ShortcutSettingsViewTest, TheCommandToBindCanBeSelectedAndCopied)
{
    auto dir = test::makeTempDir();
    auto preferences = std::make_shared<Preferences>(dir->filePath(QStringLiteral("p.conf")));
    // A refusing backend makes installation fail, so each row shows an issue naming the command to
    // bind instead of a working hot key.
    GlobalShortcuts shortcuts(preferences, std::make_unique<RefusingHotKeyBackend>());
    shortcuts.install();
    ShortcutSettingsPresenter presenter(shortcuts);
    ShortcutSettingsView view(presenter);
    view.show();
    QWidget *row = view.findChild<QWidget *>(QStringLiteral("row-shelf"));
    ASSERT_TRUE(row);
    auto *issue = row->findChild<QLabel *>(QStringLiteral("issue"));
    ASSERT_TRUE(issue);
    const QString command = QStringLiteral("wrenmantle --action quick-shelf");
    const qsizetype at = issue->text().indexOf(command);
    // On failure the whole label text is printed, to show what the row said instead.
    ASSERT_GE(at, 0) << issue->text().toStdString();
    // Selecting only the command's span proves the label's text can be selected; the flag check
    // then confirms the keyboard can do it too.
    issue->setSelection(int(at), int(command.size()));
    EXPECT_EQ(issue->selectedText(), command);
    EXPECT_TRUE(issue->textInteractionFlags() & Qt::TextSelectableByKeyboard);
}

// Each combination button is heard as what it sets, its row's title, with the combination as its
// description; it comes before the row's switch, which has the same title.
TEST(ShortcutSettingsViewTest, CombinationButtonsAreNamedByTheirRow)
{
    Sheet s;
    ShortcutSettingsView view(*s.presenter);
    for (const ShortcutSettingsPresenter::Row &row : s.presenter->rows()) {
        SCOPED_TRACE(row.title.toStdString());
        QWidget *block = view.findChild<QWidget *>(QStringLiteral("row-") +
                                                   DesktopActions::rawValue(row.action));
        ASSERT_TRUE(block);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(
            block->findChild<QPushButton *>(QStringLiteral("combination")));
        QAccessibleInterface *box = QAccessible::queryAccessibleInterface(
            block->findChild<QCheckBox *>(QStringLiteral("enabled")));
        ASSERT_TRUE(button && box);
        // The button's name is its row's title and its description the combination, so the
        // combination text is announced as extra detail.
        EXPECT_EQ(button->text(QAccessible::Name), row.title);
        EXPECT_EQ(button->text(QAccessible::Description), row.combination);
        EXPECT_EQ(box->text(QAccessible::Name), row.title);
        QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(block);
        // The button must come before the switch among the row's accessible children.
        EXPECT_LT(parent->indexOfChild(button), parent->indexOfChild(box));
    }
}

// Runs the render once per colour scheme.
class ShortcutSettingsRender : public ::testing::TestWithParam<ColorScheme> {};

// The sheet with a message under a row (the message reads at 4.5:1 against the sheet).
TEST_P(ShortcutSettingsRender, SheetToPng)
{
    // The override is set before the sheet is built, so every row's text is made in that language.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    Sheet s;
    // Leaves one row with a message, one switched off and one recording, so the picture shows each
    // state.
    s.presenter->startRecording(DesktopAction::shelf);
    s.presenter->record(DesktopShortcut{40, 768, true}); // Shift-Super-K: a message
    s.presenter->setEnabled(DesktopAction::screenCapture, false);
    s.presenter->startRecording(DesktopAction::windowCapture);

    QWidget root;
    root.setAutoFillBackground(true);
    // Both the palette and the scheme are set on the root, so the view inherits the same look from
    // it.
    root.setPalette(ViewEnvironment::widgetPalette(GetParam()));
    ViewEnvironment::setColorScheme(&root, GetParam());
    auto *layout = new QVBoxLayout(&root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ShortcutSettingsView(*s.presenter, &root));
    // The sheet is sized to its own content before grabbing; the expected width of 580 checks that
    // size.
    root.adjustSize();
    const QImage image = root.grab().toImage();
    // The override is cleared right after the grab and before any assertion, so a failing ASSERT
    // cannot leave it set for later tests.
    L10n::setPreferredLanguagesOverride(std::nullopt);
    EXPECT_TRUE(test::hasContent(image));
    EXPECT_EQ(image.width(), 580);
    const QList<QLabel *> messages = root.findChildren<QLabel *>(QStringLiteral("issue"));
    ASSERT_FALSE(messages.isEmpty());
    for (QLabel *message : messages)
        EXPECT_GE(test::readableContrast(
                      image.copy(QRect(message->mapTo(&root, QPoint()), message->size()))),
                  4.5)
            << message->text().toStdString();
    // Each scheme writes its own file, so the two runs do not overwrite each other.
    const QString name = GetParam() == ColorScheme::dark ? QStringLiteral("shortcuts-dark.png")
                                                         : QStringLiteral("shortcuts-light.png");
    EXPECT_TRUE(image.save(test::renderOutputPath(QStringLiteral("desktop"), name)));
}

// Dark and light each get their own instance of the render test.
INSTANTIATE_TEST_SUITE_P(Schemes, ShortcutSettingsRender,
                         ::testing::Values(ColorScheme::light, ColorScheme::dark));

} // namespace
} // namespace wm
