#pragma once

#include <QObject>

namespace wm {

// The handle of one relay polling task: stopping the connections cancels it, which also cuts
// short a wait the loop is in. Shared by the model and the running loop, so either may go first.
class RelayPollControl : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel()
    {
        m_cancelled = true;
        Q_EMIT cancelled();
    }

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

} // namespace wm
