#include "receiver/receiverports.h"

#include "core/apperror.h"

namespace wm {

void DeviceInboxSenderHandle::send(const DeviceInboxMessage &)
{
    throw AppError::unavailable("请先连接你的设备。");
}

QCoro::Task<bool> DeviceFileSending::enqueueFiles(QList<ClipboardFileCandidate>,
                                                  PairingConfiguration, QString)
{
    co_return false;
}

} // namespace wm

#include "moc_receiverports.cpp"
// The moc output of this folder's interface header with no source of its own.
#include "moc_historycommands.cpp"
