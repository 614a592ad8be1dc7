/*
 * Binds the active pairing's secret item to its service name and to its read and write failure
 * sentences.
 */
#include "core/pairingstore.h"

#include "core/appidentity.h"

namespace wm {

PairingStore::PairingStore(SecretStore &secrets)
    : m_item(secrets, service(), "无法读取配对信息（{{0}}）。", "无法保存配对信息（{{0}}）。")
{}

QString PairingStore::service()
{
    return QLatin1String(AppIdentifierPrefix) + QLatin1String(".pairing");
}

} // namespace wm
