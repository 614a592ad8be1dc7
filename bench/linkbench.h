#pragma once

// What the public-link benchmarks share: a 256 MiB file in 4 MiB chunks, and a public-link model
// over a sharing model whose link requests are answered in process (InProcessLinkService).
#include "core/crypto.h"
#include "inprocesslinkservice.h"
#include "links/model/publiclinkmodel.h"
#include "sharing/sharingmodel.h"

#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace wm::bench {

class LinkBench {
public:
    static constexpr qint64 fileBytes = 256LL * 1024 * 1024;
    static constexpr qint64 chunk = SharingCrypto::chunkSize;
    static constexpr qint64 chunkCount = fileBytes / chunk;

    // `identity` holds the sharing model's identity hooks (left empty: no identity). While
    // `registering` returns true, clients come from `registrar` (the account service that
    // registers an identity) instead of the in-process link service.
    explicit LinkBench(SharingModel::Collaborators identity = {},
                       std::function<SharingAPI(const QString &)> registrar = {})
    {
        if (!identity.loadIdentity) {
            identity.loadIdentity = [] { return std::optional<SharingIdentity>(); };
            identity.saveIdentity = [](const SharingIdentity &) {};
            identity.removeIdentity = [] {};
        }
        identity.makeAPI = [this, registrar](const QString &token) {
            return registrar && registering ? registrar(token)
                                            : InProcessLinkService::client(links, token);
        };
        sharing = std::make_unique<SharingModel>(dir.filePath("Sharing"), identity);
        model = std::make_unique<PublicLinkModel>(
            *sharing, dir.filePath("Sharing"),
            [this](const QString &token) { return InProcessLinkService::client(links, token); });
    }

    // Chunk `index` of the file: random bytes, the same for every call.
    QByteArray fileChunk(qint64 index)
    {
        if (m_chunks.isEmpty()) {
            for (qint64 i = 0; i < chunkCount; ++i)
                m_chunks.append(crypto::randomBytes(chunk));
        }
        return m_chunks.at(index);
    }

    QTemporaryDir dir;
    std::shared_ptr<InProcessLinkService> links = std::make_shared<InProcessLinkService>();
    bool registering = true;
    std::unique_ptr<SharingModel> sharing;
    std::unique_ptr<PublicLinkModel> model;

private:
    QList<QByteArray> m_chunks;
};

} // namespace wm::bench
