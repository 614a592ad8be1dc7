/*
 * Keeps one PairingConfiguration as JSON in a SecretStore under the given service and the account
 * "primary". Both load and save validate the configuration. A store failure becomes
 * AppError::unavailable, with the store's status put into the failure sentence that the owning
 * store supplies.
 */
#include "core/pairingsecretitem.h"

#include "core/apperror.h"
#include "core/localizedtext.h"
#include "core/secretstore.h"

namespace wm {

namespace {

// The status is the single argument of the sentence, filling its placeholder {{0}}.
AppError failure(const char *key, int status)
{
    return AppError::unavailable(
        LocalizedText(QString::fromUtf8(key), {QString::number(status)}));
}

} // namespace

PairingSecretItem::PairingSecretItem(SecretStore &secrets, QString service,
                                     const char *readFailureKey, const char *writeFailureKey)
    : m_secrets(secrets), m_service(std::move(service)), m_readFailureKey(readFailureKey),
      m_writeFailureKey(writeFailureKey)
{}

std::optional<PairingConfiguration> PairingSecretItem::load() const
{
    const SecretStore::ReadResult result = m_secrets.read(m_service, QLatin1String(account));
    if (result.status == secretstatus::itemNotFound)
        return std::nullopt;
    if (result.status != secretstatus::success)
        throw failure(m_readFailureKey, result.status);
    // A success that carries no data still counts as a read failure. The success status is
    // reported because no other status exists.
    if (!result.data)
        throw failure(m_readFailureKey, secretstatus::success);
    PairingConfiguration configuration = PairingConfiguration::fromJsonBytes(*result.data);
    configuration.validate();
    return configuration;
}

void PairingSecretItem::save(const PairingConfiguration &configuration) const
{
    configuration.validate();
    const int status =
        m_secrets.save(m_service, QLatin1String(account), configuration.toJsonBytes());
    if (status != secretstatus::success)
        throw failure(m_writeFailureKey, status);
}

void PairingSecretItem::clear() const
{
    m_secrets.remove(m_service, QLatin1String(account));
}

} // namespace wm
