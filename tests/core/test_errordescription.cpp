#include "core/errordescription.h"
#include "core/localizedtext.h"
#include "core/tarnerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

using namespace wm;

namespace {

template <typename Error> std::exception_ptr caught(Error error)
{
    try {
        throw error;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ErrorDescription, OneSentencePerKindOfError)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString text;
    };
    const Case cases[] = {
        {"none", nullptr, QString()},
        {"own error", caught(TarnError(TarnError::Kind::Invalid, QStringLiteral("链接无效。"))),
         QStringLiteral("链接无效。")},
        // The system's sentence, not the "prefix: sentence" of what().
        {"system error", caught(std::system_error(ENOENT, std::generic_category(), "open")),
         QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"standard error", caught(std::runtime_error("broken pipe")),
         QStringLiteral("broken pipe")},
        {"anything else", caught(42), QStringLiteral("Operation not completed")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorDescription(c.error), c.text) << c.name;
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
