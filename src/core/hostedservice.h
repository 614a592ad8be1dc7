#pragma once

#include <QSet>
#include <QString>
#include <QUrl>

// The hosted service that carries both the relay and public links: "https://" and its main host
// as the address, and the two host names it answers under (main first, then the alternative).
namespace wm::HostedService {

const QUrl &origin();
const QSet<QString> &hosts();

} // namespace wm::HostedService
