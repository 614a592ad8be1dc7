#include "receiver/receiverports.h"

#include "core/tarnerror.h"

namespace wm {

void DeviceInboxSenderHandle::send(const DeviceInboxMessage &)
{
    throw TarnError::unavailable("请先连接你的设备。");
}

QCoro::Task<bool> DeviceFileSending::enqueueFiles(QList<ClipboardFileCandidate>,
                                                  PairingConfiguration, QString)
{
    co_return false;
}

} // namespace wm

#include "moc_receiverports.cpp"
