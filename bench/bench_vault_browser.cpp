// The vault browser at the index's largest (100,000 entries) with one folder of 2,000 entries,
// 500 of them folders: the visible rows with every subtitle, a query, and the move sheet's
// list, beside the floor of that work (building the parent index once and sorting the names).
// Each run reports both figures and their ratio (goal: at most 3).
#include "vault/browser/vaultbrowserpresenter.h"
#include "vault/browser/vaultmovedestinations.h"
#include "vault/vaultstore.h"

#include <QCollator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// The index has the root folder "Open" with 2,000 direct children; the first 500 are folders. The
// remaining 97,999 entries go round-robin under those 500 subfolders, so 499 of them get 196
// entries and one gets 195.
struct Fixture {
    QTemporaryDir dir;
    QList<wm::VaultEntry> entries;
    // `moved` is the first child, "Entry 0 ab", which is itself a folder.
    QUuid open;
    QUuid moved;

    Fixture()
    {
        // Every entry shares one creation time, so entries differ only in ids, parents, names and
        // kinds.
        const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
        auto add = [&](std::optional<QUuid> parent, const QString &name, bool folder) {
            entries.append(wm::VaultEntry{QUuid::createUuid(), parent, name,
                                          folder ? wm::VaultKind::Folder : wm::VaultKind::Text,
                                          folder ? "public.folder" : "public.plain-text",
                                          folder ? 0 : 1234, created});
            return entries.last().id;
        };
        open = add(std::nullopt, QStringLiteral("Open"), true);
        QList<QUuid> subfolders;
        for (int i = 0; i < 2000; ++i) {
            const bool folder = i < 500;
            const QUuid id = add(open, QStringLiteral("Entry %1 ab").arg(i), folder);
            if (folder)
                subfolders.append(id);
        }
        moved = entries[1].id;
        // The rest of the index spread over the subfolders.
        for (int i = 0; entries.size() < 100'000; ++i)
            add(subfolders[i % subfolders.size()], QStringLiteral("Deep %1").arg(i), false);
    }
};

// The index is built once and shared by every run.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// The browser time runs from setEntries through the move list, with a fresh presenter each run.
// The floor time that follows covers building the parent index, looking up one folder's 2,000
// children and sorting them.
void BM_BrowserBesideParentIndexAndSort(benchmark::State &state)
{
    Fixture &f = fixture();
    wm::VaultStore store(f.dir.path() + "/Vault");
    double browserSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        store.setEntries(f.entries);
        wm::VaultBrowserPresenter browser(store);
        wm::VaultEntry folder;
        folder.id = f.open;
        folder.kind = wm::VaultKind::Folder;
        browser.activate(folder);
        // The subtitle lengths are summed and passed to DoNotOptimize, so every subtitle is really
        // produced.
        qsizetype length = 0;
        for (const wm::VaultEntry &entry : browser.visibleEntries())
            length += browser.subtitle(entry).size();
        browser.setQuery(QStringLiteral("ab"));
        const QList<wm::VaultMoveDestination> offered =
            wm::VaultMoveDestinations(store.entries()).offered({f.moved});
        benchmark::DoNotOptimize(length + offered.size());
        const Clock::time_point middle = Clock::now();

        const wm::VaultStore::ChildrenIndex index = wm::VaultStore::childrenByParent(f.entries);
        QList<wm::VaultEntry> children = index.value(f.open);
        wm::VaultStore::sortForDisplay(children);
        benchmark::DoNotOptimize(children.size());
        const Clock::time_point end = Clock::now();
        browserSeconds += std::chrono::duration<double>(middle - start).count();
        floorSeconds += std::chrono::duration<double>(end - middle).count();
    }
    state.counters["browser_ms"] = 1000 * browserSeconds / state.iterations();
    state.counters["floor_ms"] = 1000 * floorSeconds / state.iterations();
    state.counters["ratio"] = browserSeconds / floorSeconds;
    // The goal is reported as its own counter beside the measured ratio.
    state.counters["goal_ratio"] = 3;
}
BENCHMARK(BM_BrowserBesideParentIndexAndSort)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
