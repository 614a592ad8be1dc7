#pragma once

// What the copy benchmarks share: the size from WM_BENCH_COPY_BYTES or --copy-bytes=N (default
// 1 GiB), a source file of that size, and the plain read-and-write copy that is the disk's
// limit.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstring>
#include <functional>

namespace wm::bench {

inline qint64 copyBytes(int argc, char **argv)
{
    qint64 bytes = 1'073'741'824;
    if (const QByteArray env = qgetenv("WM_BENCH_COPY_BYTES"); !env.isEmpty())
        bytes = env.toLongLong();
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--copy-bytes=", 13) == 0)
            bytes = QByteArray(argv[i] + 13).toLongLong();
    return bytes;
}

inline void writeSource(const QString &path, qint64 bytes)
{
    QByteArray block(1'048'576, Qt::Uninitialized);
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 131) & 0xff);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (qint64 written = 0; written < bytes; written += block.size())
        file.write(block.constData(), std::min<qint64>(block.size(), bytes - written));
}

inline void plainCopy(const QString &from, const QString &to)
{
    QFile in(from);
    QFile out(to);
    in.open(QIODevice::ReadOnly);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(1'048'576, Qt::Uninitialized);
    for (qint64 got = in.read(block.data(), block.size()); got > 0;
         got = in.read(block.data(), block.size()))
        out.write(block.constData(), got);
}

// Runs `copy` (timed by the caller's manual time; returns a clean-up to run untimed) and the
// plain copy of `source` in every iteration, in alternating order so that neither always finds
// the other's pages in memory; reports "plain_ms" and "ratio" (copy / plain).
inline void compareWithPlainCopy(benchmark::State &state, const QString &source,
                                 const QString &scratch, qint64 bytes,
                                 const std::function<std::function<void()>()> &copy)
{
    double copySeconds = 0;
    double plainSeconds = 0;
    bool plainFirst = false;
    auto runPlain = [&] {
        QElapsedTimer timer;
        timer.start();
        plainCopy(source, scratch);
        plainSeconds += timer.nsecsElapsed() / 1e9;
        QFile::remove(scratch);
    };
    for (auto _ : state) {
        if (plainFirst)
            runPlain();
        QElapsedTimer timer;
        timer.start();
        const std::function<void()> cleanUp = copy();
        const double seconds = timer.nsecsElapsed() / 1e9;
        cleanUp();
        if (!plainFirst)
            runPlain();
        plainFirst = !plainFirst;
        copySeconds += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["plain_ms"] = 1000 * plainSeconds / state.iterations();
    state.counters["ratio"] = copySeconds / plainSeconds;
}

} // namespace wm::bench
