/*
 * Checks that errorDescription turns each kind of caught exception into one user sentence, and
 * that system error codes become localized sentences. Each test pins the preferred language
 * through the L10n override and clears it at the end, so later tests see the default again.
 */
#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/localizedtext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

using namespace wm;

namespace {

// Throws the value and captures it while it is in flight, so each case hands errorDescription a
// real exception_ptr of the exact thrown type, including a plain int that is no exception class.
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
    // English is pinned so the system_error case can compare against a fixed sentence; the
    // AppError message comes back exactly as given, untranslated.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    struct Case {
        const char *name;
        std::exception_ptr error;
        QString text;
    };
    // The cases run from no error at all (a null pointer gives an empty string) through AppError,
    // system_error and runtime_error to a thrown int, which gets the general fallback sentence.
    const Case cases[] = {
        {"none", nullptr, QString()},
        {"own error", caught(AppError(AppError::Kind::Invalid, QStringLiteral("链接无效。"))),
         QStringLiteral("链接无效。")},
        // The localized sentence, never the C library's English or the "prefix: …" of what().
        {"system error", caught(std::system_error(ENOENT, std::generic_category(), "open")),
         QStringLiteral("The file or folder does not exist.")},
        {"standard error", caught(std::runtime_error("broken pipe")),
         QStringLiteral("broken pipe")},
        {"anything else", caught(42), QStringLiteral("Operation not completed")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorDescription(c.error), c.text) << c.name;
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

TEST(ErrorDescription, SystemErrorsUsersMeetHaveTheirOwnSentence)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    const std::pair<int, const char *> cases[] = {
        {ENOENT, "文件或文件夹不存在。"},   {EACCES, "没有权限访问这个位置。"},
        {ENOSPC, "磁盘空间不足。"},         {EROFS, "这个位置只能读取，不能写入。"},
        {EEXIST, "同名项目已存在。"},       {ENAMETOOLONG, "名称或路径太长。"},
        {ENOTDIR, "路径中的某一项不是文件夹。"}, {ELOOP, "路径中含有符号链接，已拒绝。"},
        {0, "读写磁盘时出错。"},           {ENOTSOCK, "文件操作失败（错误 88）。"},
    };
    // Code 0 and a code with no sentence of its own fall back to general sentences rather than to
    // the C library's text.
    for (const auto &[code, sentence] : cases)
        EXPECT_EQ(systemErrorText(code), QString::fromUtf8(sentence)) << code;
    // A file-system failure names the path, then the reason.
    EXPECT_EQ(QString::fromUtf8(fileSystemError(QStringLiteral("/a/b"), ENOSPC).what()),
              QStringLiteral("/a/b: 磁盘空间不足。"));
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

} // namespace
