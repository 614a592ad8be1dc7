#pragma once

#include "vault/browser/vaultexportlinks.h"

#include <QPointer>

namespace wm {

class PublicLinkModel;
class SharingModel;

// The export sheet's public links over the application's public-link model.
class PublicLinkVaultExportLinks final : public VaultExportLinks {
    Q_OBJECT
public:
    explicit PublicLinkVaultExportLinks(PublicLinkModel &links, QObject *parent = nullptr);

    QList<LocalPublicLink> links() const override;
    bool busy() const override;
    double progress() const override;
    QString status() const override;
    std::optional<QString> error() const override;
    void reload() override;
    QCoro::Task<void> createLink(QString path) override;
    QCoro::Task<void> resumeUpload(LocalPublicLink link) override;

private:
    QPointer<PublicLinkModel> m_links;
};

// The export sheet's sharing identity over the application's sharing model.
class SharingVaultExportIdentity final : public VaultExportSharing {
    Q_OBJECT
public:
    explicit SharingVaultExportIdentity(SharingModel &sharing, QObject *parent = nullptr);

    bool hasProfile() const override;
    bool isBusy() const override;

private:
    QPointer<SharingModel> m_sharing;
};

} // namespace wm
