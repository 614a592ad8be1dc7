/*
 * Adapts the sharing model to the identity port. Each read forwards to the model, and the model's
 * profile, busy and error signals all feed the one `changed` signal. The model's tasks are
 * returned as they are, except in updateProfile, which awaits the model and turns its outcome into
 * a bool.
 */
#include "sharing/screens/sharingidentityadapter.h"

#include "sharing/sharingmodel.h"

namespace wm {

SharingIdentityAdapter::SharingIdentityAdapter(SharingModel &model, QObject *parent)
    : SharingIdentityPort(parent), m_model(model)
{
    for (auto signal :
         {&SharingModel::profileChanged, &SharingModel::isBusyChanged, &SharingModel::errorChanged})
        connect(&m_model, signal, this, &SharingIdentityPort::changed);
}

std::optional<SharingIdentityPort::Names> SharingIdentityAdapter::profile() const
{
    const std::optional<SharingUser> &user = m_model.profile();
    if (!user)
        return std::nullopt;
    return Names{user->username, user->displayName};
}

bool SharingIdentityAdapter::isBusy() const
{
    return m_model.isBusy();
}

std::optional<QString> SharingIdentityAdapter::error() const
{
    return m_model.error();
}

bool SharingIdentityAdapter::hasAccountRecovery() const
{
    return m_model.accountRecovery().has_value();
}

// The model outlives the sheets: after an await nothing here touches the adapter.
QCoro::Task<> SharingIdentityAdapter::prepareIdentity()
{
    return m_model.prepareIdentity();
}

QCoro::Task<bool> SharingIdentityAdapter::updateProfile(QString username, QString displayName)
{
    // The model is taken into a local reference before the await, so the code after resuming reads
    // no member of the adapter.
    SharingModel &model = m_model;
    const SharingModel::CallOutcome outcome =
        co_await model.updateProfile(std::move(username), std::move(displayName));
    // Only the `ran` outcome yields true; every other outcome of the model reports false.
    co_return outcome == SharingModel::CallOutcome::ran;
}

QCoro::Task<> SharingIdentityAdapter::deleteAccount()
{
    return m_model.deleteAccount(false);
}

} // namespace wm

#include "moc_sharingidentityadapter.cpp"
