#pragma once

#include <QString>

namespace wm {

// What one successful delivery of a clip to the Mac reports.
struct DeliveryReceipt {
    QString route; // the winning route's name: "本地" (local network) or "公网" (relay)
    bool deliveredToMac = false; // the Mac itself acknowledged the packet (local route only)
};

} // namespace wm
