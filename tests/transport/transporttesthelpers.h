#pragma once

#include "core/apperror.h"
#include "core/localizedtext.h"
#include "platform/httprequest.h"
#include "support/testhelpers.h"

#include <QCoroTask>
#include <QString>
#include <gtest/gtest.h>
#include <ostream>

namespace wm::test {

// Sentences are compared in their source language.
class ChineseTextEnvironment : public ::testing::Environment {
public:
    void SetUp() override { L10n::setPreferredLanguagesOverride(QStringList{"zh-Hans"}); }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

// Runs a task to its end on the event loop and rethrows what it threw.
template <typename T> T run(QCoro::Task<T> task, int timeoutMs = 60000)
{
    return waitForResult(std::move(task), timeoutMs);
}

// Runs a task and describes how it ended: "" for success, "invalid: …", "unavailable: …",
// "http: …" or "other: …".
template <typename T> QString outcomeOf(QCoro::Task<T> task)
{
    try {
        run(std::move(task));
        return {};
    } catch (const AppError &error) {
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
