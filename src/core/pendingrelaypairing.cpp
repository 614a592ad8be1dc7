/*
 * Binds the pending relay pairing's secret item to its own service, apart from the active pairing,
 * with its own failure sentences.
 */
#include "core/pendingrelaypairing.h"

#include "core/appidentity.h"

namespace wm {

PendingRelayPairing::PendingRelayPairing(SecretStore &secrets)
    : m_item(secrets, service(), "无法读取待完成的设备连接（{{0}}）。",
             "无法保存待完成的设备连接（{{0}}）。")
{}

QString PendingRelayPairing::service()
{
    return QLatin1String(AppIdentifierPrefix) + QLatin1String(".pending-relay-pairing");
}

} // namespace wm
