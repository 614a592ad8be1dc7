/*
 * Builds the two exception types. Each resolves its localized description once, when it is made,
 * and keeps the UTF-8 bytes so that what() returns a pointer that lives as long as the error.
 */
#include "receiver/receivererror.h"

#include "core/localizedtext.h"

namespace wm {

ReceiverError::ReceiverError(Case which, QString description)
    : m_case(which), m_description(std::move(description)), m_utf8(m_description.toUtf8())
{}

ReceiverError ReceiverError::invalidPayload(const QString &text)
{
    return ReceiverError(Case::InvalidPayload, text);
}

ReceiverError ReceiverError::paused()
{
    return ReceiverError(Case::Paused, tr8("Mac 已暂停接收。"));
}

ReceiverError ReceiverError::unavailable()
{
    return ReceiverError(Case::Unavailable, tr8("Mac 接收服务不可用。"));
}

// description() reads only m_case, which is declared before m_utf8 and so is already set.
SetupError::SetupError(Case which) : m_case(which), m_utf8(description().toUtf8()) {}

QString SetupError::description() const
{
    switch (m_case) {
    case Case::InvalidURL:
        return tr8("请输入有效的 HTTPS 服务地址。");
    case Case::MissingToken:
        return tr8("请输入服务器的配对创建密钥。");
    }
    return {};
}

} // namespace wm
