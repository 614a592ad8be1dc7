#pragma once

#include "core/localizedtext.h"
#include "core/tarnerror.h"
#include "platform/httprequest.h"

#include <QCoroTask>
#include <QString>
#include <exception>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <type_traits>
#include <utility>

namespace wm::test {

// Sentences are compared in their source language.
class ChineseTextEnvironment : public ::testing::Environment {
public:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

// Runs a task to its end on a nested event loop and rethrows what it threw. (QCoro::waitFor
// alone never returns when the task throws.)
template <typename T> T run(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        struct Caught {
            std::exception_ptr error;
        };
        auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<Caught> {
            try {
                co_await std::move(inner);
            } catch (...) {
                co_return Caught{std::current_exception()};
            }
            co_return Caught{};
        }(std::move(task));
        if (const Caught outcome = QCoro::waitFor(std::move(caught)); outcome.error)
            std::rethrow_exception(outcome.error);
    } else {
        using Outcome = std::pair<std::optional<T>, std::exception_ptr>;
        auto caught = [](QCoro::Task<T> inner) -> QCoro::Task<Outcome> {
            try {
                co_return Outcome(co_await std::move(inner), nullptr);
            } catch (...) {
                co_return Outcome(std::nullopt, std::current_exception());
            }
        }(std::move(task));
        Outcome outcome = QCoro::waitFor(std::move(caught));
        if (outcome.second)
            std::rethrow_exception(outcome.second);
        return std::move(*outcome.first);
    }
}

// Runs a task and describes how it ended: "" for success, "invalid: …", "unavailable: …",
// "http: …" or "other: …".
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
        return {};
    } catch (const TarnError &error) {
        return (error.isInvalid() ? QStringLiteral("invalid: ") : QStringLiteral("unavailable: ")) +
               error.message();
    } catch (const HttpError &error) {
        return QStringLiteral("http: ") + error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

} // namespace wm::test

// Readable QString values in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
