/*
 * Builds the real SharingModel and AccountAccessModel for tests. Every identity, archive and
 * pending-deletion hook forwards to one SharingIdentityStore owned by the caller, and every API or
 * account client is aimed at the origin of the fake sharing or identity service. Call
 * makeSharingModel first, because makeAccountModel takes the sharing model it returns by
 * reference. The hooks capture the store and both services by reference, so those must outlive
 * both models.
 */
#pragma once

// The sharing model and the account model of one computer, over a folder and one Secret Service
// store, talking to the fake sharing and identity services on 127.0.0.1.
#include "sharing/accountaccessmodel.h"
#include "sharing/sharingidentitystore.h"
#include "sharing/sharingmodel.h"
#include "support/fakeidentityservice.h"
#include "support/fakesharingservice.h"

#include <memory>

namespace wm::test {

// Each call builds a new SharingAPI for whatever token the model passes. Nothing is cached, so a
// token the model has just changed is used on the next request.
inline SharingAPI apiAt(const FakeSharingService &service, const QString &token)
{
    return SharingAPI(token, service.origin(), SharingAPI::defaultTransport());
}

// Uses the configuration the model passes in but overrides the endpoints to the fake identity
// service's origin. This keeps requests local even when the configuration names other endpoints.
inline FirebaseAccountClient clientAt(const FakeIdentityService &identityService,
                                      const AccountConfiguration &configuration)
{
    return FirebaseAccountClient(configuration, FirebaseAccountClient::defaultTransport(),
                                 FirebaseAccountClient::Endpoints::at(identityService.origin()));
}

// A sharing model over a folder and one Secret Service store, talking to the fake services.
inline std::unique_ptr<SharingModel> makeSharingModel(const QString &root,
                                                      SharingIdentityStore &store,
                                                      const FakeSharingService &service,
                                                      const FakeIdentityService &identityService)
{
    // The live, archived and removal hooks all go to the same store. A test can therefore check
    // the store directly after a model call, and a rebuilt model finds what the previous one left.
    SharingModel::Collaborators c;
    c.loadIdentity = [&store] { return store.load(); };
    c.saveIdentity = [&store](const SharingIdentity &saved) { store.save(saved); };
    c.removeIdentity = [&store] { store.remove(); };
    c.makeAPI = [&service](const QString &token) { return apiAt(service, token); };
    c.archiveIdentity = [&store](const SharingIdentity &kept) { store.archive(kept); };
    c.loadArchivedIdentity = [&store](const QString &id) { return store.loadArchived(id); };
    c.removeArchivedIdentity = [&store](const QString &id) { store.removeArchived(id); };
    c.makeAccountClient = [&identityService](const AccountConfiguration &configuration) {
        return clientAt(identityService, configuration);
    };
    // The root is passed through unchanged. Callers give a folder inside a temporary directory, so
    // the model's files go away with it.
    return std::make_unique<SharingModel>(root, c);
}

inline std::unique_ptr<AccountAccessModel>
makeAccountModel(SharingModel &sharing, SharingIdentityStore &store,
                 const FakeSharingService &service, const FakeIdentityService &identityService)
{
    // Only the API, client and deletion hooks are set here. The account model reaches the identity
    // itself through the sharing model passed by reference.
    AccountAccessModel::Collaborators a;
    a.makeAPI = [&service](const QString &token) { return apiAt(service, token); };
    a.makeClient = [&identityService](const AccountConfiguration &configuration) {
        return clientAt(identityService, configuration);
    };
    // The intent is optional: the tests save std::nullopt to clear a pending deletion, and
    // loadPendingDeletion then reports none.
    a.loadDeletion = [&store] { return store.loadPendingDeletion(); };
    a.saveDeletion = [&store](const std::optional<AccountDeletionIntent> &intent) {
        store.savePendingDeletion(intent);
    };
    return std::make_unique<AccountAccessModel>(sharing, a);
}

} // namespace wm::test
