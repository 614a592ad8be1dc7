/*
 * Runs the one-button identity creation. start sets the host's busy flag through the Submitting
 * closures and asks the port to prepare an identity. finished clears the flag and judges the
 * result by whether a profile now exists. The failure text is kept here, apart from the model's
 * error, and exposed only when showsErrors is set.
 */
#include "sharing/screens/guestwelcomepresenter.h"

#include "core/localizedtext.h"
#include "sharing/screens/sharingaccountports.h"

#include <QCoroTask>

namespace wm {

GuestWelcomePresenter::GuestWelcomePresenter(SharingIdentityPort &sharing, Submitting submitting,
                                             std::function<void()> onCreated, bool showsErrors,
                                             QObject *parent)
    : QObject(parent), m_sharing(sharing), m_submitting(std::move(submitting)),
      m_onCreated(std::move(onCreated)), m_showsErrors(showsErrors)
{
    connect(&m_sharing, &SharingIdentityPort::changed, this, &GuestWelcomePresenter::changed);
}

bool GuestWelcomePresenter::startEnabled() const
{
    return !m_sharing.isBusy() && !m_submitting.get();
}

bool GuestWelcomePresenter::showsProgress() const
{
    return m_submitting.get();
}

std::optional<QString> GuestWelcomePresenter::failureText() const
{
    return m_showsErrors ? m_failure : std::nullopt;
}

void GuestWelcomePresenter::start()
{
    if (!startEnabled())
        return;
    m_submitting.set(true);
    // Clears the previous failure, so a retry does not show the old message while it runs.
    m_failure.reset();
    Q_EMIT changed();
    QCoro::connect(m_sharing.prepareIdentity(), this, [this] { finished(); });
}

void GuestWelcomePresenter::finished()
{
    m_submitting.set(false);
    // Success is judged by the profile, not the error; onCreated runs after changed, and only when
    // one was given.
    if (m_sharing.profile()) {
        Q_EMIT changed();
        if (m_onCreated)
            m_onCreated();
        return;
    }
    // A failure without model error text gets the generic retry message.
    m_failure = m_sharing.error().value_or(tr8("暂时无法创建，请稍后重试。"));
    Q_EMIT changed();
}

} // namespace wm

#include "moc_guestwelcomepresenter.cpp"
