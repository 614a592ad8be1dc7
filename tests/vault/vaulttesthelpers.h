#pragma once

#include "core/apperror.h"
#include "core/localizedtext.h"
#include "support/testhelpers.h"
#include "vault/vaultentry.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QThreadPool>
#include <QUuid>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <type_traits>

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace wm::test {

// Takes every thread of the global pool until released (at the latest when destroyed): work
// handed to the pool meanwhile waits, as a store opening on a slow disk does.
class GlobalPoolGate {
public:
    GlobalPoolGate() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i)
            QThreadPool::globalInstance()->start([this] {
                ++m_taken;
                m_gate.acquire();
            });
        while (m_taken < m_threads)
            QThread::msleep(1);
    }
    ~GlobalPoolGate() { release(); }
    GlobalPoolGate(const GlobalPoolGate &) = delete;
    GlobalPoolGate &operator=(const GlobalPoolGate &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate.release(m_threads);
        QThreadPool::globalInstance()->waitForDone();
    }

private:
    const int m_threads;
    std::atomic<int> m_taken = 0;
    QSemaphore m_gate;
    bool m_released = false;
};

// Sentences are compared in their source language.
inline void useSourceLanguage()
{
    L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"});
}

// Runs `call` and returns the message of the AppError it throws ("" when none / another).
inline QString appErrorMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const AppError &error) {
        return error.message();
    } catch (const std::exception &other) {
        return QStringLiteral("<other: %1>").arg(QString::fromUtf8(other.what()));
    }
    return QString();
}

// What a coroutine ended with.
template <typename T> struct Outcome {
    std::optional<T> value;
    QString error; // the AppError message, "<other: …>" for other errors, empty on success
};

// Runs a task to its end; a task without a value gives `true` on success.
template <typename T> auto outcome(QCoro::Task<T> &&task)
{
    Outcome<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    try {
        if constexpr (std::is_void_v<T>) {
            waitForResult(std::move(task), 60000);
            result.value = true;
        } else {
            result.value = waitForResult(std::move(task), 60000);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        result.error = appErrorMessage([failure] { std::rethrow_exception(failure); });
    }
    return result;
}

inline VaultEntry makeEntry(const QString &name, VaultKind kind = VaultKind::File,
                            std::optional<QUuid> parent = std::nullopt, qint64 bytes = 0)
{
    return VaultEntry{QUuid::createUuid(),
                      parent,
                      name,
                      kind,
                      kind == VaultKind::Folder ? "public.folder" : "public.data",
                      bytes,
                      QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return mode_t(-1);
    return info.st_mode & 07777;
}

} // namespace wm::test
