// Helpers shared by the fuzz targets: the input split into a selector byte and the rest, a check
// that ends the run with a report, the fixed pairing the protocol readers use, and an
// application object for the readers that need an event loop.
#pragma once

#include "core/apperror.h"
#include "core/cryptoerror.h"
#include "core/jsoncoding.h"
#include "core/pairingconfiguration.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <initializer_list>
#include <optional>

namespace wm::fuzz {

struct Input {
    quint8 selector = 0;
    QByteArray rest;
};

// The first byte picks what the rest is; an empty input has no rest.
inline Input split(const uint8_t *data, size_t size)
{
    if (size == 0)
        return {};
    return {data[0], QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1))};
}

// Hands the rest of the input to the reader the selector picks (modulo their number).
inline void dispatch(const Input &input,
                     std::initializer_list<std::function<void(const QByteArray &)>> readers)
{
    const auto *reader = readers.begin() + input.selector % readers.size();
    (*reader)(input.rest);
}

// A broken promise of the reader: reported like a crash, with the input saved by libFuzzer.
#define WM_FUZZ_EXPECT(condition)                                                                  \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "broken promise: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// Runs a reader that may refuse its input: only the documented failures may come out, and a
// refusal the user sees carries its sentence.
template <typename Read> void allowingRefusals(Read read)
{
    try {
        read();
    } catch (const AppError &error) {
        WM_FUZZ_EXPECT(!error.description().isEmpty());
    } catch (const json::DecodingError &) {
    } catch (const CryptoError &) {
    }
}

// The pairing of the worked example in docs/protocol.md, so its packets open.
inline const PairingConfiguration &pairing()
{
    static const PairingConfiguration configuration = [] {
        PairingConfiguration c;
        c.channelID = QStringLiteral("7b6c1a2e-3f4d-4e5a-9b8c-0d1e2f3a4b5c");
        c.relayToken = QStringLiteral("ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8");
        c.relayURL = QUrl(QStringLiteral("https://relay.example.com"));
        c.encryptionKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                              "101112131415161718191a1b1c1d1e1f");
        c.receiverName = QStringLiteral("Studio Mac");
        c.serviceName = c.channelID;
        return c;
    }();
    return configuration;
}

// The packet of that worked example.
inline QByteArray examplePacket()
{
    return QByteArrayLiteral(
        "{\"channelID\":\"7b6c1a2e-3f4d-4e5a-9b8c-0d1e2f3a4b5c\",\"clipID\":\"5D7E2B1C-9A3F-4C6D-"
        "8E0A-1B2C3D4E5F60\",\"sealed\":\"EBESExQVFhcYGRobBtz7ZCyoTtauNHw/NU5Ra+5hdjor8nuTjp3AXXxh"
        "EOwV2xUytotXrk1wv2XJrlc2K/l3Ms66G8D/LX4FtqLiXTXaEwEgym5ZHqIPpaPjjN9J2LCXRM4VbPOSZyeJ3o1fCm"
        "Ud9ILLPMQJapYbGh+/xzLyog261o7Ci9z3wRTbln+/+eZSE5q1wVuV6LLRrGZFjXcNJSL758LarTroxZGIRbC+6ST"
        "rirOb2QJk2f1RAmycH9CbxlDYBZfNm26W7Z9pQ4FxbYiY6oDRZ/1DJHto/qqeLTEnxiHKDyql/IgU4pomu4bY2La5"
        "1tMq9w==\",\"version\":1}");
}

// One application object for the whole run (readers that use sockets or timers need it).
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    return *app;
}

namespace detail {
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error,
                      bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs a coroutine to its end and returns its value, or rethrows what it threw. A coroutine
// that does not end within the bound is a finding (a reader that waits for bytes never coming).
template <typename T> T finish(QCoro::Task<T> task, int boundMs = 20000)
{
    application();
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = detail::capture(std::move(task), &result, &error, &done);
    QElapsedTimer clock;
    clock.start();
    while (!done && clock.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    WM_FUZZ_EXPECT(done);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

} // namespace wm::fuzz
