#pragma once

#include "cache/cachebusysource.h"

#include <QPointer>

namespace wm {

class PublicLinkModel;

// The public-link model as a busy flag for cache maintenance: busy while a public-link transfer
// (creation, upload, revocation, download) runs.
class PublicLinkBusySource : public CacheBusySource {
    Q_OBJECT
public:
    explicit PublicLinkBusySource(PublicLinkModel &links, QObject *parent = nullptr);

    bool busy() const override;

private:
    QPointer<PublicLinkModel> m_links;
};

} // namespace wm
