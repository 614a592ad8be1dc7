// The history selection over a real receiver model: how each thing that happens to the history
// moves the selected clip, the multi-selection mode and the ticked clips, and that its values
// are announced only when they change.
#include "core/cryptoenvelope.h"
#include "core/localizedtext.h"
#include "receiver/receivermodel.h"
#include "receiver/screens/historyselection.h"
#include "receivertesthelpers.h"
#include "support/historyselectiontestaccess.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Four text clips "0" … "3", newest first, with the selection made before them as in the
// application.
struct History {
    // The loop runs i from 3 down to 0 and prepends each id, so ids[i] ends up as the clip with
    // text i, made at reference +100−i seconds. Clip "0" (+100 s) is added last and is the newest,
    // so position i in ids matches the position the clips are added in, newest first. Since a
    // recorded clip is selected, ids[0] is selected once construction ends.
    History()
    {
        fixture.clock = referenceTime.addSecs(300); // after every clip made here
        model = fixture.makeModel(pairing);
        selection = std::make_unique<HistorySelection>(*model);
        for (int i = 3; i >= 0; --i) {
            ids.prepend(QUuid::createUuid());
            model->addLocalClip(
                textPayload(ids.first(), referenceTime.addSecs(100 - i), QString::number(i)));
        }
    }

    // Maps positions to the set of their ids. A repeated position counts once, and an empty list
    // gives the empty set used for "nothing ticked".
    QSet<QUuid> idsAt(const QList<int> &positions) const
    {
        QSet<QUuid> result;
        for (int i : positions)
            result.insert(ids[i]);
        return result;
    }
    // Reads model->clips() at call time, so the position indexes whatever list the model shows
    // then, not ids.
    const ReceivedClip &clip(int position) const { return model->clips()[position]; }
    // The favourites section showing only the clips at `positions`.
    void showFavourites(const QList<int> &positions)
    {
        // toggleSaved flips the saved state, so each position is meant to appear once. The toggles
        // run before the section switch, while clip(i) still reads the full history.
        for (int i : positions)
            model->toggleSaved(clip(i));
        model->setSection(QStringLiteral("收藏"));
    }

    ReceiverFixture fixture;
    PairingConfiguration pairing = PairingConfiguration::makeNew("Desk", std::nullopt);
    std::unique_ptr<ReceiverModel> model;
    std::unique_ptr<HistorySelection> selection;
    QList<QUuid> ids;
    QUuid added = QUuid::createUuid(); // the id of a clip a case adds
};

constexpr int none = -1;
constexpr int theAddedClip = -2;

} // namespace

TEST(HistorySelection, EachHistoryEventMovesTheSelectionByItsRule)
{
    // Reset at the end of the test. The loop uses only EXPECT checks, so a failing case still
    // reaches the reset.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-CN")});
    // The payload is sealed with the pairing so it arrives as a received clip. At +200 s it is
    // newer than all four clips (+97…+100 s) and still before the fixture clock (+300 s).
    const auto receive = [](History &h) {
        h.model->acceptIncoming(
            CryptoEnvelope::seal(textPayload(h.added, referenceTime.addSecs(200), "new"),
                                 h.pairing),
            h.pairing, std::nullopt);
    };
    const auto record = [](History &h) {
        h.model->addLocalClip(textPayload(h.added, referenceTime.addSecs(200), "mine"));
    };
    // Captures positions by value and returns the event itself. mergeDeleting({}) gives a merge
    // that removes nothing, used to see that a merge alone picks a selection.
    const auto mergeDeleting = [](QList<int> positions) {
        return [positions](History &h) {
            CloudHistorySyncResult answer;
            answer.deletedIDs = h.idsAt(positions);
            h.model->mergeCloudHistory(answer);
        };
    };
    // The selecting, ticked and selected fields are written into the selection before the event.
    // The three "After" fields are what must hold afterwards. Ticked and selected values are
    // indices into ids, not rows of the current list.
    struct Case {
        const char *name;
        std::function<void(History &)> setUp; // before the selection below is set
        bool selecting;
        QList<int> ticked;
        int selected;
        std::function<void(History &)> event;
        bool selectingAfter;
        QList<int> tickedAfter;
        int selectedAfter;
    };
    // Example: "deleting drops the ticks" ticks {0,1} with 3 selected. Deleting ids[1] leaves
    // ticks {ids[0]} and keeps ids[3] selected. Compare the two "every visible clip" cases:
    // deleting the only favourite ends ticking, while evicting it keeps ticking with no ticks.
    const Case cases[] = {
        {"a received clip is selected", {}, false, {}, 2, receive, false, {}, theAddedClip},
        {"a received clip leaves ticking alone", {}, true, {1}, 2, receive, true, {1}, 2},
        {"a recorded clip is selected", {}, false, {}, 2, record, false, {}, theAddedClip},
        {"a recorded clip leaves ticking alone", {}, true, {1}, 2, record, true, {1}, 2},
        {"deleting the selected clip selects the first visible",
         {},
         false,
         {},
         2,
         [](History &h) { h.model->deleteClips({h.ids[2]}); },
         false,
         {},
         0},
        {"deleting another clip keeps the selection",
         {},
         false,
         {},
         2,
         [](History &h) { h.model->deleteClips({h.ids[0]}); },
         false,
         {},
         2},
        {"deleting drops the ticks of deleted clips",
         {},
         true,
         {0, 1},
         3,
         [](History &h) { h.model->deleteClips({h.ids[1]}); },
         true,
         {0},
         3},
        {"deleting every visible clip ends ticking",
         [](History &h) { h.showFavourites({2}); },
         true,
         {2},
         none,
         [](History &h) { h.model->deleteClips({h.ids[2]}); },
         false,
         {},
         none},
        {"evicting the selected clip selects the first visible",
         {},
         false,
         {},
         2,
         [](History &h) { h.model->evictHistoryClips({h.ids[2]}); },
         false,
         {},
         0},
        {"evicting drops the ticks of evicted clips",
         {},
         true,
         {0, 1},
         3,
         [](History &h) { h.model->evictHistoryClips({h.ids[1]}); },
         true,
         {0},
         3},
        {"evicting every visible clip keeps ticking",
         [](History &h) { h.showFavourites({2}); },
         true,
         {2},
         none,
         [](History &h) { h.model->evictHistoryClips({h.ids[2]}); },
         true,
         {},
         none},
        {"a merge that deletes the selected clip selects the first visible",
         {},
         false,
         {},
         2,
         mergeDeleting({2}),
         false,
         {},
         0},
        {"a merge keeps a selection still listed",
         {},
         false,
         {},
         2,
         mergeDeleting({0}),
         false,
         {},
         2},
        {"a merge with nothing selected selects the first visible",
         {},
         false,
         {},
         none,
         mergeDeleting({}),
         false,
         {},
         0},
        {"a merge drops the ticks of deleted clips",
         {},
         true,
         {0, 1},
         3,
         mergeDeleting({1}),
         true,
         {0},
         3},
        {"a category drops the ticks of hidden clips",
         {},
         true,
         {0, 1},
         3,
         [](History &h) { h.model->setCategory(clipboardKindTitleKey(ClipboardKind::Image)); },
         true,
         {},
         3},
        {"an unchanged search keeps the ticks",
         {},
         true,
         {0, 1},
         3,
         [](History &h) { h.model->setSearch(QString()); },
         true,
         {0, 1},
         3},
        {"unsaving a favourite drops its tick",
         [](History &h) {
             h.showFavourites({1, 2});
         },
         true,
         {1, 2},
         none,
         [](History &h) { h.model->toggleSaved(h.clip(1)); },
         true,
         {2},
         none},
        {"choosing the shown section again ends ticking",
         {},
         true,
         {0},
         0,
         [](History &h) { h.model->setSection(h.model->section()); },
         false,
         {},
         0},
    };
    // Each case builds a fresh History, so one event cannot leak into the next. SCOPED_TRACE puts
    // the case name on every failure.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        History h;
        if (c.setUp)
            c.setUp(h);
        HistorySelectionTestAccess(*h.selection).setIsSelectingHistory(c.selecting);
        HistorySelectionTestAccess(*h.selection).setHistorySelection(h.idsAt(c.ticked));
        // The selected clip is written last, after the set-up and the ticks, with none mapped to
        // no selection.
        h.selection->setSelectedID(c.selected == none ? std::nullopt
                                                      : std::optional<QUuid>(h.ids[c.selected]));

        c.event(h);

        EXPECT_EQ(h.selection->isSelectingHistory(), c.selectingAfter);
        EXPECT_EQ(h.selection->historySelection(), h.idsAt(c.tickedAfter));
        // Mirrors the input mapping: none gives no clip, theAddedClip gives h.added, and any other
        // value gives ids at that position.
        const std::optional<QUuid> expected = c.selectedAfter == none ? std::nullopt
                                              : c.selectedAfter == theAddedClip
                                                  ? std::optional<QUuid>(h.added)
                                                  : std::optional<QUuid>(h.ids[c.selectedAfter]);
        EXPECT_EQ(h.selection->selectedID(), expected);
        // The model keeps whatever is selected from cache cleanup.
        EXPECT_EQ(h.model->clipOnScreen(), expected);
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// Each value is announced once when it changes, and an equal write not at all.
TEST(HistorySelection, AnEqualWriteIsNotAnnounced)
{
    History h;
    // All three cases write the same selection through this reference, so each case's state stays
    // in place for the next.
    HistorySelection &selection = *h.selection;
    using Signal = void (HistorySelection::*)();
    // changed is a pointer to a signal member function, which QSignalSpy accepts directly.
    struct Case {
        const char *name;
        Signal changed;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"selected clip", &HistorySelection::selectedIDChanged,
         [&] { selection.setSelectedID(h.ids[2]); }},
        {"selection mode", &HistorySelection::isSelectingHistoryChanged,
         [&] { HistorySelectionTestAccess(selection).setIsSelectingHistory(true); }},
        {"ticked clips", &HistorySelection::historySelectionChanged,
         [&] { HistorySelectionTestAccess(selection).setHistorySelection({h.ids[0]}); }},
    };
    // Each write must differ from the state it finds, so the first write is announced once and the
    // repeat is not. That is why the selected clip written is ids[2]: ids[0] is already selected
    // after construction and would count zero.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new spy per case starts at zero and listens only to that case's signal, so writes from
        // earlier cases are not counted.
        QSignalSpy spy(&selection, c.changed);
        c.write();
        EXPECT_EQ(spy.count(), 1);
        c.write();
        EXPECT_EQ(spy.count(), 1);
    }
}
