#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <memory>

namespace wm {

// Thrown when the operation's caller asked it to stop. Carries a ready sentence so a caller that
// reports failures ("缓存整理未完成：…") can show it like any other error.
class CancellationError : public std::exception {
public:
    CancellationError();
    const QString &description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A flag shared between the task that runs blocking work and the one that may cancel it.
// Copies share the flag; a default-made token is never cancelled.
class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }
    void throwIfCancelled() const
    {
        if (isCancelled())
            throw CancellationError();
    }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace wm
