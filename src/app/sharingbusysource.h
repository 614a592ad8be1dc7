#pragma once

#include "cache/cachebusysource.h"

#include <QPointer>

namespace wm {

class SharingModel;

// The sharing model as a busy flag for cache maintenance: busy while a sharing operation runs.
class SharingBusySource : public CacheBusySource {
    Q_OBJECT
public:
    explicit SharingBusySource(SharingModel &sharing, QObject *parent = nullptr);

    bool busy() const override;

private:
    QPointer<SharingModel> m_sharing;
};

} // namespace wm
