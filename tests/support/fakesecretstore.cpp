/*
 * Keeps secrets in a map keyed by service and account, with switches that make each kind of call
 * fail.
 */
#include "support/fakesecretstore.h"

namespace wm::test {

SecretStore::ReadResult FakeSecretStore::read(const QString &service, const QString &account)
{
    // readStatus takes precedence over readSucceedsWithoutData, which takes precedence over the
    // lookup.
    if (readStatus)
        return {*readStatus, std::nullopt};
    if (readSucceedsWithoutData)
        return {secretstatus::success, std::nullopt};
    const auto found = items.constFind({service, account});
    if (found == items.constEnd())
        return {secretstatus::itemNotFound, std::nullopt};
    return {secretstatus::success, *found};
}

int FakeSecretStore::save(const QString &service, const QString &account, const QByteArray &data)
{
    // The count goes up before the status check, so failed saves are counted too.
    ++saveCount;
    if (saveStatus)
        return *saveStatus;
    items.insert({service, account}, data);
    return secretstatus::success;
}

int FakeSecretStore::remove(const QString &service, const QString &account)
{
    if (removeStatus)
        return *removeStatus;
    // Removing an absent item answers itemNotFound.
    return items.remove({service, account}) > 0 ? secretstatus::success
                                                : secretstatus::itemNotFound;
}

} // namespace wm::test
