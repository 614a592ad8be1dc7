/*
 * Chooses the user-facing sentence for a refusal from the sharing service and stores it with the
 * status and code. messageFor looks the code up in a fixed table of code groups first and falls
 * back to a sentence chosen by HTTP status. A known code therefore always outranks its status.
 */
#include "sharing/sharingapierror.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

// A row groups the error codes that share one sentence; that sentence goes through tr8 only when
// it is chosen, not when the table is built.
struct CodeRow {
    std::initializer_list<const char *> codes;
    const char *message;
};

// In evaluation order; every code of a row shares its sentence.
const CodeRow codeRows[] = {
    {{"account_not_configured"}, "邮箱登录暂未开放，请稍后重试。"},
    {{"account_credentials_rejected", "account_recent_login_required"},
     "登录验证已失效，请重新输入邮箱和密码。"},
    {{"account_email_verification_required"}, "请先打开验证邮件确认邮箱，再回来登录。"},
    {{"account_already_linked"}, "此邮箱已绑定另一份分享身份，本次未合并或覆盖任何内容。"},
    {{"identity_already_linked", "account_recovery_already_exists"},
     "当前身份已绑定账户，请使用原账户和恢复码登录。"},
    {{"last_login_method"}, "不能移除最后一种登录方式。"},
    {{"account_service_unavailable"}, "账户服务暂时无法连接，请稍后重试。"},
    {{"account_not_linked"}, "此邮箱尚未关联分享身份。"},
    {{"account_login_required_for_deletion"}, "请先重新登录账户，再删除。"},
    {{"account_deletion_in_progress"}, "此账户正在删除，暂时不能绑定或恢复。"},
    {{"account_deletion_unconfirmed"},
     "账户删除结果暂时未能确认，凭证已保留，可稍后重试；若仍失败，请先重新登录。"},
    {{"download_quota_exceeded"}, "此分享的下载额度暂已用完，请稍后再试或联系发送者。"},
    {{"username_taken", "username_exists"}, "这个用户名已被使用，请换一个。"},
    {{"not_friends", "friendship_required"}, "需要对方确认好友请求后才能发送。"},
    {{"blocked"}, "暂时无法向这个用户发送请求。"},
    {{"storage_limit", "global_quota_exceeded", "sharing_storage_limit"},
     "云端暂存空间已满，请清理已领取内容或稍后再试。"},
    {{"quota_exceeded", "identity_quota_exceeded", "pending_quota_exceeded"},
     "待领取文件已达到容量上限，请先清理已完成的分享。"},
    {{"not_found", "user_not_found", "message_not_found"}, "未找到用户或文件，文件也可能已过期。"},
};

} // namespace

SharingAPIError::SharingAPIError(int status, QString code, QString message)
    : m_status(status), m_code(std::move(code)), m_message(std::move(message)),
      m_utf8(m_message.toUtf8())
{}

QString SharingAPIError::messageFor(int status, const QString &code)
{
    for (const CodeRow &row : codeRows) {
        for (const char *candidate : row.codes) {
            // Codes match exactly, case included, and the first row holding the code wins. An
            // empty code matches no row and falls through to the status. A 404 carrying
            // "username_taken" gets the user-name sentence, not the 404 one.
            if (code == QLatin1String(candidate))
                return tr8(row.message);
        }
    }
    switch (status) {
    case 413:
        return tr8("文件超过限制；单文件最多 1 GB。");
    case 429:
        return tr8("操作太频繁或暂存额度已满，请稍后重试。");
    case 401:
        return tr8("分享身份未获授权，请稍后重试。");
    case 404:
        return tr8("分享服务尚未开通或内容已过期。");
    default:
        // Any other status, such as 500, fills {{0}} with its number.
        return LocalizedText(QStringLiteral("分享暂时未完成（{{0}}），可稍后继续。"),
                               {QString::number(status)})
            .resolved();
    }
}

} // namespace wm
