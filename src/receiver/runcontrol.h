#pragma once

#include <QObject>

namespace wm {

// The handle of one long-running task: its owner cancels it, which also cuts short a wait the
// task is in. Shared by the owner and the running task, so either may go first.
class RunControl : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    // The waiting task resumes from the event loop, never inside the caller (which may be the
    // owner's destructor).
    void cancel()
    {
        m_cancelled = true;
        QMetaObject::invokeMethod(this, &RunControl::cancelled, Qt::QueuedConnection);
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace wm
