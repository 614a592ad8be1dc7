#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <atomic>
#include <exception>
#include <thread>

#include "core/crypto.h"

namespace wm::crypto {

// SHA-256 of bytes that another step is still producing, computed on a thread of its own a
// piece behind the producer, so that producing and hashing take the time of the slower of
// the two instead of their sum. The bytes lie in the caller's buffer: all of them one after
// another, or, with `ringSize`, in a ring of that many bytes in which byte p of the stream is
// at p % ringSize (the producer asks for room before it writes over bytes).
//
// One producer thread calls publish, waitForRoom and finish. When the follower is destroyed
// without finish (an exception passing through), its thread stops and is joined.
class Sha256Follower {
public:
    static constexpr qint64 noRing = 0;

    explicit Sha256Follower(const char *buffer, qint64 ringSize = noRing);
    ~Sha256Follower();
    Sha256Follower(const Sha256Follower &) = delete;
    Sha256Follower &operator=(const Sha256Follower &) = delete;

    // The bytes of the stream below `upTo` are in the buffer and are not changed until hashed.
    void publish(qint64 upTo);
    // Returns once the bytes of the stream below `upTo` may be written: in a ring, once those
    // one ring earlier are hashed.
    void waitForRoom(qint64 upTo);
    // The digest (32 bytes) of the stream's first `length` bytes, all of them published.
    // Throws what hashing threw.
    QByteArray finish(qint64 length);

private:
    // Set beside the length in `m_published` once nothing more is published.
    static constexpr qint64 stopped = qint64(1) << 62;

    void stop(qint64 upTo);
    void run();

    const char *m_buffer;
    const qint64 m_ringSize;
    Sha256Stream m_digest;
    std::atomic<qint64> m_published{0};
    std::atomic<qint64> m_hashed{0};
    qint64 m_lastPublished = 0; // the producer's own copy
    std::exception_ptr m_failure;
    std::thread m_thread; // last: starts once everything above is made
};

// SHA-256 of bytes read in parts into a ring of its own (four parts of 256 KiB), hashed by a
// follower while the next parts are read: for reading a file and hashing it at once.
class RingSha256 {
public:
    static constexpr qint64 partSize = 256 * 1024;

    RingSha256();

    // Where the next part goes: `room` bytes, at most `wanted` and at most a part, once they
    // are free (hashed). Fill them, then tell added how many were written.
    char *next(qint64 wanted, qint64 &room);
    void added(qint64 count);
    qint64 total() const { return m_total; }
    QByteArray finish() { return m_follower.finish(m_total); }

private:
    QByteArray m_ring;
    Sha256Follower m_follower; // after the ring: it reads the ring until it is finished
    qint64 m_total = 0;
};

} // namespace wm::crypto
