#pragma once

// One user of the fake sharing service for the people tests: an in-memory identity store, a
// folder and a sharing model over them, registered under `username` (none: no identity).
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakesecretstore.h"
#include "support/fakesharingservice.h"
#include "transport/transporttesthelpers.h"

namespace wm::test {

struct SharingPerson {
    std::unique_ptr<QTemporaryDir> dir = makeTempDir();
    FakeSecretStore secrets;
    SharingIdentityStore store{secrets};
    std::unique_ptr<SharingModel> model;

    SharingPerson(FakeSharingService &service, const QString &username,
                  ServiceDiscovery *discovery = nullptr)
    {
        start(service, discovery);
        if (!username.isEmpty())
            run(model->updateProfile(username, username));
    }
    const SharingUser &user() const { return *model->profile(); }

    // A model over the same folder and identity, as after a restart of the program.
    void start(FakeSharingService &service, ServiceDiscovery *discovery = nullptr)
    {
        model.reset();
        SharingModel::Collaborators c;
        c.loadIdentity = [this] { return store.load(); };
        c.saveIdentity = [this](const SharingIdentity &identity) { store.save(identity); };
        c.removeIdentity = [this] { store.remove(); };
        c.archiveIdentity = [this](const SharingIdentity &identity) { store.archive(identity); };
        c.makeAPI = [&service](const QString &token) {
            return SharingAPI(token, service.origin(), SharingAPI::defaultTransport());
        };
        c.discovery = discovery;
        model = std::make_unique<SharingModel>(dir->filePath(QStringLiteral("Sharing")), c);
    }
};

} // namespace wm::test
