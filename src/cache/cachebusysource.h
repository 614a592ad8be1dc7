#pragma once

#include <QObject>

namespace wm {

// A busy flag of a neighbour whose work may hold on to cache files: the device file send queue,
// the sharing model, the public-link model, the vault store, an iCloud history pass. While any
// is busy cache maintenance waits; each change of the flag asks for a new run.
class CacheBusySource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~CacheBusySource() override = default;

    virtual bool busy() const = 0;

Q_SIGNALS:
    void busyChanged();
};

} // namespace wm
