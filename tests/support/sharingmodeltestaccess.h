#pragma once

#include "sharing/sharingmodel.h"

namespace wm {

// The sharing model's published values written directly, for fixtures that need a profile, a
// busy flag or a transfer's progress without running the operations that lead to them. Only
// the model changes these values in the program.
class SharingModelTestAccess {
public:
    explicit SharingModelTestAccess(SharingModel &model) : m_model(model) {}

    void setProfile(const std::optional<SharingUser> &value) { m_model.setProfile(value); }
    void setStatus(const QString &value) { m_model.setStatus(value); }
    void setBusy(bool value) { m_model.setBusy(value); }
    void setProgress(double value) { m_model.setProgress(value); }
    void setTransferLabel(const QString &value) { m_model.setTransferLabel(value); }

private:
    SharingModel &m_model;
};

} // namespace wm
