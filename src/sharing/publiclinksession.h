#pragma once

#include "sharing/sharingapi.h"

#include <QByteArray>
#include <QString>

namespace wm {

// What the public-link model borrows of the signed-in sharing account: a client for the
// identity's bearer token, the identity's user id as owner of the links, and the 32-byte key
// that seals the link records kept on this computer (SharingModel::localLinksKey).
struct PublicLinkSession {
    SharingAPI api;
    QString ownerID;
    QByteArray localKey;
};

} // namespace wm
