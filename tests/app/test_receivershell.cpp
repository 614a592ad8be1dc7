// The shell's door onto the real receiver model.
#include "app/receivermodelshell.h"
#include "core/clipboardwriter.h"
#include "platform/preferences.h"
#include "receiver/receivermodel.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace wm {
namespace {

// The real model runs with networking off, storage in a temporary folder, a fake pasteboard and
// its own preferences file. dir comes first so it exists before preferences takes a path inside
// it.
struct ModelHarness {
    std::unique_ptr<QTemporaryDir> dir = test::makeTempDir();
    Preferences preferences{dir->filePath(QStringLiteral("prefs.conf"))};
    test::FakePasteboard pasteboard;
    std::unique_ptr<ReceiverModel> model;

    ModelHarness()
    {
        ReceiverModel::Parameters parameters;
        parameters.storageDirectory = dir->path();
        parameters.pasteboard = &pasteboard;
        parameters.allowsNetworking = false;
        parameters.preferences = &preferences;
        model =
            std::make_unique<ReceiverModel>(std::move(parameters), ReceiverModel::Collaborators{});
        // The stored pairing is read off the GUI thread; start-up ends after it.
        test::spinUntil([this] { return !model->loading(); });
    }
};

TEST(ReceiverShell, CopyPutsTheStoredClipBackOnTheClipboard)
{
    ModelHarness h;
    ClipboardPayload payload;
    payload.id = QUuid::createUuid();
    payload.createdAt = QDateTime::currentDateTimeUtc();
    payload.sourceDevice = QStringLiteral("iPhone");
    payload.items = {{ClipboardKind::Text, QStringLiteral("text.txt"),
                      QStringLiteral("public.utf8-plain-text"), QByteArray("再来一次")}};
    // The false argument stores the clip without writing to the pasteboard, as the zero write
    // count checks. This way the single write seen later comes only from the shell.
    const ReceivedClip clip = ClipboardWriter::write(payload, h.pasteboard, h.dir->path(), false);
    EXPECT_EQ(h.pasteboard.writeCount, 0);

    ReceiverModelShell shell(*h.model);
    // Copying writes plain text once and marks this clip as the model's copied one, with no error.
    shell.copy(clip);
    EXPECT_EQ(h.pasteboard.writeCount, 1);
    EXPECT_TRUE(
        h.pasteboard.formats().join(QLatin1Char(' ')).contains(QStringLiteral("text/plain")));
    EXPECT_EQ(h.model->copiedID(), clip.id);
    EXPECT_FALSE(h.model->error().has_value());

    // A clip whose files are gone reports instead of writing.
    ReceivedClip gone = clip;
    gone.payloadURL = QUrl::fromLocalFile(h.dir->filePath(QStringLiteral("missing/payload.json")));
    shell.copy(gone);
    EXPECT_EQ(h.pasteboard.writeCount, 1);
    EXPECT_TRUE(h.model->error().has_value());
}

TEST(ReceiverShell, RecordingSwitchIsStoredAndSectionAndPauseForward)
{
    ModelHarness h;
    ReceiverModelShell shell(*h.model);
    QSignalSpy changed(&shell, &ShellReceiver::changed);
    // The recording switch is written to the preferences file under the model's recording key.
    shell.setClipboardRecording(true);
    EXPECT_TRUE(shell.clipboardRecordingEnabled());
    EXPECT_EQ(h.preferences.boolValue(QString::fromLatin1(ReceiverModel::recordingPreferenceKey)),
              true);
    shell.setSection(QStringLiteral("设置"));
    EXPECT_EQ(h.model->section(), QStringLiteral("设置"));
    // With networking off, sending the clipboard opens the device-send view and sets a send error.
    shell.sendCurrentClipboard();
    EXPECT_TRUE(h.model->showDeviceSend());
    EXPECT_TRUE(h.model->sendError().has_value());
    // The recording, section and send changes should each reach the shell's changed signal, so at
    // least three are expected.
    EXPECT_GE(changed.count(), 3);
}

} // namespace
} // namespace wm
