/*
 * Header lookup and editing shared by requests and responses, and the user-visible message of each
 * HttpError kind.
 */
#include "platform/httprequest.h"

#include "core/localizedtext.h"

namespace wm {

namespace {

// The first header whose name matches without regard to case; nullopt when none does.
std::optional<QByteArray> findHeader(const QList<QPair<QByteArray, QByteArray>> &headers,
                                     const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> HttpRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value)
{
    // Removing every case variant first keeps one entry per name; the new one goes to the end of
    // the order.
    removeHeader(name);
    headers.append({name, value});
}

void HttpRequest::removeHeader(const QByteArray &name)
{
    headers.removeIf([&](const QPair<QByteArray, QByteArray> &header) {
        return header.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<QByteArray> HttpResponse::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// m_message is declared before m_utf8, so the UTF-8 copy that what() returns is made from the
// already moved message.
HttpError::HttpError(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_utf8(m_message.toUtf8())
{}

HttpError HttpError::make(Kind kind)
{
    switch (kind) {
    case Kind::TimedOut:
        return HttpError(kind, tr8("请求超时。"));
    case Kind::CannotConnect:
        return HttpError(kind, tr8("无法连接到服务器。"));
    case Kind::SecureConnectionFailed:
        return HttpError(kind, tr8("无法与服务器建立安全连接。"));
    case Kind::ConnectionLost:
        return HttpError(kind, tr8("网络连接已中断。"));
    case Kind::Cancelled:
        return HttpError(kind, tr8("请求已取消。"));
    case Kind::Other:
        // Other shares the fallback message below.
        break;
    }
    return HttpError(Kind::Other, tr8("网络请求失败。"));
}

} // namespace wm
