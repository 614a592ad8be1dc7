#include "core/sha256follower.h"

#include <algorithm>
#include <chrono>

namespace wm::crypto {

namespace {

// Watches `value` for a moment before the caller sleeps on it: the next piece is usually a
// fraction of a millisecond away, less than waking a sleeping thread can take. True when it
// moved away from `seen`.
bool movesSoon(const std::atomic<qint64> &value, qint64 seen)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(500);
    do {
        for (int i = 0; i < 64; ++i) {
            if (value.load(std::memory_order_acquire) != seen)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (Clock::now() < until);
    return false;
}

void waitFor(const std::atomic<qint64> &value, qint64 seen)
{
    if (!movesSoon(value, seen))
        value.wait(seen, std::memory_order_acquire);
}

} // namespace

Sha256Follower::Sha256Follower(const char *buffer, qint64 ringSize)
    : m_buffer(buffer), m_ringSize(ringSize), m_thread([this] { run(); })
{}

Sha256Follower::~Sha256Follower()
{
    if (m_thread.joinable()) {
        stop(m_lastPublished);
        m_thread.join();
    }
}

void Sha256Follower::publish(qint64 upTo)
{
    m_lastPublished = upTo;
    m_published.store(upTo, std::memory_order_release);
    m_published.notify_one();
}

void Sha256Follower::waitForRoom(qint64 upTo)
{
    if (m_ringSize == noRing)
        return;
    for (;;) {
        const qint64 hashed = m_hashed.load(std::memory_order_acquire);
        if (hashed >= upTo - m_ringSize || hashed < 0) // below zero: hashing failed and stopped
            return;
        waitFor(m_hashed, hashed);
    }
}

QByteArray Sha256Follower::finish(qint64 length)
{
    stop(length);
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_digest.finish();
}

void Sha256Follower::stop(qint64 upTo)
{
    m_published.store(upTo | stopped, std::memory_order_release);
    m_published.notify_one();
}

void Sha256Follower::run()
{
    try {
        qint64 hashed = 0;
        for (;;) {
            const qint64 state = m_published.load(std::memory_order_acquire);
            const qint64 upTo = state & ~stopped;
            while (hashed < upTo) {
                // In a ring, up to its end at most, then on from its start.
                const qint64 at = m_ringSize == noRing ? hashed : hashed % m_ringSize;
                const qint64 take =
                    m_ringSize == noRing ? upTo - hashed : std::min(upTo - hashed, m_ringSize - at);
                m_digest.update(QByteArrayView(m_buffer + at, take));
                hashed += take;
                m_hashed.store(hashed, std::memory_order_release);
                m_hashed.notify_one();
            }
            if (state & stopped)
                return;
            waitFor(m_published, state);
        }
    } catch (...) {
        m_failure = std::current_exception();
        m_hashed.store(-1, std::memory_order_release); // a producer waiting for room goes on
        m_hashed.notify_one();
    }
}

RingSha256::RingSha256()
    : m_ring(qsizetype(4 * partSize), Qt::Uninitialized),
      m_follower(m_ring.constData(), 4 * partSize)
{}

char *RingSha256::next(qint64 wanted, qint64 &room)
{
    const qint64 at = m_total % m_ring.size();
    // A part never runs past the ring's end, so it stays in one piece.
    room = std::min({wanted, partSize, qint64(m_ring.size()) - at});
    m_follower.waitForRoom(m_total + room);
    return m_ring.data() + at;
}

void RingSha256::added(qint64 count)
{
    m_total += count;
    m_follower.publish(m_total);
}

} // namespace wm::crypto
