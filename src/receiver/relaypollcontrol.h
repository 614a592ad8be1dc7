#pragma once

#include <QObject>

namespace wm {

// The handle of one relay polling task: stopping the connections cancels it, which also cuts
// short a wait the loop is in. Shared by the model and the running loop, so either may go first.
class RelayPollControl : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    // The waiting loop resumes from the event loop, never inside the caller (which may be the
    // model's destructor).
    void cancel()
    {
        m_cancelled = true;
        QMetaObject::invokeMethod(this, &RelayPollControl::cancelled, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace wm
