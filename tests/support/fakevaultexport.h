#pragma once

// Fakes of what the vault's export sheet talks to: the public links, the sharing identity, the
// desktop's default application and the share menu.
#include "platform/desktopopener.h"
#include "platform/sharemenu.h"
#include "vault/browser/vaultexportlinks.h"

#include <QCoroTimer>
#include <QTimer>
#include <functional>

namespace wm::test {

class FakeExportLinks final : public VaultExportLinks {
public:
    QList<LocalPublicLink> records;
    bool isBusy = false;
    double fraction = 0;
    QString statusText;
    std::optional<QString> failure;
    int reloads = 0;
    QStringList created;
    // What a creation or a resumed upload does to the records (after one turn of the loop).
    std::function<void(FakeExportLinks &)> onCreate;
    std::function<void(FakeExportLinks &, const LocalPublicLink &)> onResume;

    QList<LocalPublicLink> links() const override { return records; }
    bool busy() const override { return isBusy; }
    double progress() const override { return fraction; }
    QString status() const override { return statusText; }
    std::optional<QString> error() const override { return failure; }
    void reload() override { ++reloads; }
    QCoro::Task<void> createLink(QString path) override
    {
        created.append(path);
        isBusy = true;
        Q_EMIT changed();
        QTimer turn;
        turn.setSingleShot(true);
        turn.start(0);
        co_await turn;
        if (onCreate)
            onCreate(*this);
        isBusy = false;
        Q_EMIT changed();
    }
    QCoro::Task<void> resumeUpload(LocalPublicLink link) override
    {
        if (onResume)
            onResume(*this, link);
        Q_EMIT changed();
        co_return;
    }
};

class FakeExportSharing final : public VaultExportSharing {
public:
    bool profile = true;
    bool busy = false;
    bool hasProfile() const override { return profile; }
    bool isBusy() const override { return busy; }
};

class FakeDesktopOpener final : public DesktopOpener {
public:
    bool succeeds = true;
    QStringList opened;
    bool openWithDefaultApplication(const QString &path) override
    {
        opened.append(path);
        return succeeds;
    }
};

// Records every share request and ends it with `outcome`.
struct FakeShareMenu {
    QList<QList<platform::ShareItem>> requests;
    platform::ShareOutcome outcome;
    platform::ShareMenuOpener opener()
    {
        return [this](QObject *, QList<platform::ShareItem> items,
                      std::function<void(platform::ShareOutcome)> ended) {
            requests.append(items);
            ended(outcome);
        };
    }
};

// A link record with a fresh id.
inline LocalPublicLink makeLink(bool ready, std::optional<QString> expiresAt = std::nullopt)
{
    LocalPublicLink link;
    link.capability = PublicLinkCapability::generate();
    link.ready = ready;
    link.expiresAt = std::move(expiresAt);
    return link;
}

} // namespace wm::test
