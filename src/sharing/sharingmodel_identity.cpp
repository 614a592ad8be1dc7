/*
 * Creates, confirms and renames the user's sharing identity. updateProfile checks the user name
 * and display name and, with the busy flag set, passes them to registerIdentity; prepareIdentity
 * calls it with a random "wm_" name when no profile is shown yet. registerIdentity first re-reads
 * a missing identity and finishes start-up, then checks a saved but unregistered identity against
 * the server's "me" record, and only after that saves a new or renamed identity locally and sends
 * it. Each server record is accepted only when its id and public key match the stored identity,
 * and is then saved, made the profile and followed by refresh.
 */
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "core/unicodetext.h"
#include "sharing/sharingapierror.h"
#include "sharing/sharingmodel.h"

#include <QRegularExpression>

namespace wm {

// Throws unless the record carries the stored identity's id and public key. The confirmed copy is
// saved before memory and profile change, so a throwing save leaves the model as it was.
void SharingModel::applyServerProfile(const SharingUser &record)
{
    if (!m_identity || record.id != m_identity->user.id ||
        record.publicKey != m_identity->user.publicKey)
        throw AppError::invalid("分享身份校验失败。");
    SharingIdentity confirmed = *m_identity;
    confirmed.user = record;
    confirmed.registered = true;
    m_collaborators.saveIdentity(confirmed);
    m_identity = confirmed;
    setProfile(record);
}

QCoro::Task<> SharingModel::prepareIdentity()
{
    if (m_profile)
        co_return;
    // Sixteen hex digits of a random UUID: with "wm_" that is a 19-character name, inside the 3–24
    // range the pattern in updateProfile demands.
    const QString hex =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().remove(u'-').left(16);
    co_await updateProfile(QStringLiteral("wm_") + hex, tr8("Wrenmantle 用户"));
}

QCoro::Task<SharingModel::CallOutcome> SharingModel::updateProfile(QString username,
                                                                   QString displayName)
{
    // A busy model reports the refusal apart from a run; a name that fails the check below still
    // counts as ran, with the error set.
    if (m_isBusy)
        co_return CallOutcome::refusedWhileBusy;
    const QString u = username.trimmed().toLower();
    const QString d = displayName.trimmed();
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z0-9_]{3,24}\\z"));
    if (!pattern.match(u).hasMatch() || d.isEmpty() || unicode::graphemeCount(d) > 80) {
        setError(tr8("用户名需为 3–24 位小写字母、数字或下划线；昵称为 1–80 字。"));
        co_return CallOutcome::ran;
    }
    setBusy(true);
    co_await registerIdentity(u, d);
    setBusy(false);
    co_return CallOutcome::ran;
}

QCoro::Task<> SharingModel::registerIdentity(QString u, QString d)
{
    // Start-up may have failed to read the store (a locked keyring): read it again before
    // anything could make a new identity over the real one, and then run the rest of the
    // start-up, so that the contacts pinned before are in place before anything is pinned.
    if (!m_identity) {
        try {
            m_identity = co_await readIdentity();
        } catch (...) {
            setError(errorDescription(std::current_exception()));
            co_return;
        }
        if (!m_startedUp) {
            setError(std::nullopt);
            if (!finishStartUp())
                co_return;
        }
        if (m_identity && m_identity->registered) {
            setProfile(m_identity->user);
            setError(std::nullopt);
            co_await refresh();
            co_return;
        }
    }

    // A saved identity that was never confirmed may already exist at the service: GET "me" with
    // its token adopts the server's record. Only a 401 answer falls through to registering it; any
    // other failure stops here with the error shown.
    if (m_identity && !m_identity->registered) {
        try {
            const SharingAPI api = heldAPI(m_identity->token);
            const QString me = QStringLiteral("me");
            const SharingUser record = co_await api.get<SharingUser>(me);
            applyServerProfile(record);
            co_await refresh();
            co_return;
        } catch (const SharingAPIError &error) {
            if (error.status() != 401) {
                setError(error.message());
                co_return;
            }
        } catch (...) {
            setError(errorDescription(std::current_exception()));
            co_return;
        }
    }

    // A rename keeps the keys and token of the existing identity; only when there is none is a new
    // identity generated with these names.
    SharingIdentity next;
    if (m_identity) {
        next = *m_identity;
        next.user.username = u;
        next.user.displayName = d;
    } else {
        next = SharingIdentity::generate(u, d);
    }
    try {
        // Stored before the request, so the keys the service is about to receive are already kept
        // here; a failed save stops before anything is sent.
        m_collaborators.saveIdentity(next);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        co_return;
    }
    m_identity = next;

    try {
        const SharingAPI api = heldAPI(next.token);
        QJsonObject body;
        body.insert(QStringLiteral("username"), u);
        body.insert(QStringLiteral("displayName"), d);
        // A registered identity is renamed with PATCH "me" and just the two names; a new one is
        // sent with PUT to "identities", its full user JSON replacing the body.
        const QByteArray method =
            next.registered ? QByteArrayLiteral("PATCH") : QByteArrayLiteral("PUT");
        const QString path = next.registered ? QStringLiteral("me") : QStringLiteral("identities");
        if (!next.registered)
            body = next.user.toJson();
        const QByteArray reply = co_await api.send(method, path, body);
        const SharingUser record = SharingUser::fromJsonBytes(reply);
        if (record.id != next.user.id || record.publicKey != next.user.publicKey)
            throw AppError::invalid("分享身份校验失败。");
        SharingIdentity confirmed = next;
        confirmed.user = record;
        confirmed.registered = true;
        m_collaborators.saveIdentity(confirmed);
        m_identity = confirmed;
        setProfile(record);
        setError(std::nullopt);
    } catch (...) {
        setError(errorDescription(std::current_exception()));
        co_return;
    }
    co_await refresh();
}

} // namespace wm
