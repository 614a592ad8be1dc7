#pragma once

#include "sharing/screens/sharingaccountports.h"

namespace wm {

class SharingModel;

// The sharing identity port over the sharing model, for the guest welcome panel and the sharing
// account sheet.
class SharingIdentityAdapter : public SharingIdentityPort {
    Q_OBJECT
public:
    explicit SharingIdentityAdapter(SharingModel &model, QObject *parent = nullptr);
    std::optional<Names> profile() const override;
    bool isBusy() const override;
    std::optional<QString> error() const override;
    bool hasAccountRecovery() const override;
    QCoro::Task<> prepareIdentity() override;
    QCoro::Task<bool> updateProfile(QString username, QString displayName) override;
    QCoro::Task<> deleteAccount() override;

private:
    SharingModel &m_model;
};

} // namespace wm
