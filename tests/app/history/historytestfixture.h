/*
 * Shared ground for the history tests. sampleClip makes one clip with a fresh id, a fixed source
 * device, one item and a payload path that does not exist. HistoryFixture builds an unpaired
 * receiver model, a selection, fake commands and a MainWindow over them and the fake services it
 * holds, in Chinese, and tears the window down before the selection. fillHistory puts a numbered
 * list of clips into the model; titles flattens a menu for comparison.
 */
#pragma once

#include "../../receiver/receivertesthelpers.h"
#include "app/history/mainwindow.h"
#include "fakehistoryservices.h"
#include "support/historyselectiontestaccess.h"
#include "support/receivermodeltestaccess.h"

#include <gtest/gtest.h>

namespace wm::test {

inline ReceivedClip sampleClip(ClipboardKind kind, const QString &title, const QString &subtitle,
                               const QDateTime &createdAt = referenceTime)
{
    ReceivedClip clip;
    // A fresh id per call, so clips with equal titles stay distinct.
    clip.id = QUuid::createUuid();
    clip.createdAt = createdAt;
    clip.sourceDevice = QStringLiteral("Lin's iPhone");
    clip.kind = kind;
    clip.title = title;
    clip.subtitle = subtitle;
    clip.itemCount = 1;
    // Points at a missing file, so a clip reads no stored payload unless a test writes one.
    clip.payloadURL = QUrl::fromLocalFile(QStringLiteral("/nonexistent/payload.json"));
    return clip;
}

// A main window over a real receiver model with scripted neighbours, in Chinese.
class HistoryFixture : public ::testing::Test, public ReceiverFixture {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
        // No pairing configuration: the model starts unpaired.
        model = makeModel(std::nullopt);
        selection = std::make_unique<HistorySelection>(*model);
        commands = std::make_unique<FakeHistoryCommands>(*model);
        // The pairing callback only counts, in pairingShown.
        window = std::make_unique<MainWindow>(
            MainWindow::Services{model.get(), selection.get(), commands.get(), &preview, &cloud,
                                 &vault, [this] { ++pairingShown; }});
    }
    void TearDown() override
    {
        // The window goes first while the selection and model it was given still exist, then the
        // selection, before the language override is cleared.
        window.reset();
        selection.reset();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // `count` clips cycling through text, link, image and file, newest first.
    QList<ReceivedClip> fillHistory(int count)
    {
        QList<ReceivedClip> clips;
        // Traced: i = 5 is a Link titled "Entry 5" with "detail 5", five seconds before
        // referenceTime; subtitles repeat every ten entries.
        const ClipboardKind kinds[] = {ClipboardKind::Text, ClipboardKind::Link,
                                       ClipboardKind::Image, ClipboardKind::File};
        for (int i = 0; i < count; ++i)
            clips.append(sampleClip(kinds[i % 4], QStringLiteral("Entry %1").arg(i),
                                    QStringLiteral("detail %1").arg(i % 10),
                                    referenceTime.addSecs(-i)));
        ReceiverModelTestAccess(*model).setClips(clips);
        return clips;
    }

    QStringList titles(const QList<MainWindow::MenuItem> &items) const
    {
        QStringList result;
        for (const MainWindow::MenuItem &item : items)
            result << (item.separator ? QStringLiteral("—") : item.title);
        return result;
    }

    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<HistorySelection> selection;
    std::unique_ptr<FakeHistoryCommands> commands;
    FakeClipPreviewActions preview;
    FakeCloudHistoryState cloud;
    FakeClipboardFileImporter vault;
    std::unique_ptr<MainWindow> window;
    int pairingShown = 0; // calls of the window's pairing code callback
};

} // namespace wm::test
