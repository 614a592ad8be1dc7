#pragma once

#include "receiver/devicefilesendports.h"

#include <QPointer>

namespace wm {

class SharingModel;

// The sharing model as the device file send queue reads it: the profile's id as the owner of
// new jobs, and its busy mark.
class SharingFileSendAccount : public DeviceFileSharingAccount {
    Q_OBJECT
public:
    explicit SharingFileSendAccount(SharingModel &sharing, QObject *parent = nullptr);

    std::optional<QString> ownerID() const override;
    bool busy() const override;

private:
    QPointer<SharingModel> m_sharing;
};

} // namespace wm
