/*
 * Picks at most one incoming URL text to act on. A text counts only if it parses strictly, starts
 * with the lower-case scheme, and its parsed host and its written host both equal the wanted host
 * exactly.
 */
#include "app/urldispatch.h"

namespace wm {

namespace {

// The host exactly as written in the text: the authority after "//", without user information
// and port. Empty when the text has no authority.
QString writtenHost(const QString &text)
{
    // The first colon ends the scheme, and "//" must follow it; "s:path" has no authority and
    // yields an empty host.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0 || text.mid(colon + 1, 2) != QLatin1String("//"))
        return {};
    const qsizetype start = colon + 3;
    qsizetype end = start;
    // The authority runs up to the first '/', '?' or '#', or to the end of the text.
    while (end < text.size() && !QStringLiteral("/?#").contains(text.at(end)))
        ++end;
    QString authority = text.mid(start, end - start);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    const qsizetype port = authority.lastIndexOf(QLatin1Char(':'));
    // A bracketed IPv6 host such as "[::1]" ends with ']', so its own colons are kept. "File:80"
    // becomes "File", which does not equal "file", so the text is rejected even though QUrl would
    // report "file".
    if (port >= 0 && !authority.endsWith(QLatin1Char(']')))
        authority = authority.left(port);
    return authority;
}

bool matches(const QString &text, const QUrl &url, QLatin1StringView host)
{
    // The prefix is checked on the raw text because QUrl lower-cases the scheme while parsing.
    if (!url.isValid() || !text.startsWith(QLatin1String("wrenmantle:")))
        return false;
    return url.scheme() == QLatin1String("wrenmantle") && url.host() == host &&
           writtenHost(text) == host;
}

} // namespace

std::optional<UrlDispatch> UrlDispatch::choose(const QStringList &urlTexts)
{
    QList<QUrl> urls;
    for (const QString &text : urlTexts)
        urls.append(QUrl(text, QUrl::StrictMode));
    // Every text is tried for a public link before any is tried for a friend code, so a public
    // link late in the list beats a friend code earlier in it.
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (matches(urlTexts[i], urls[i], QLatin1StringView("file")))
            return UrlDispatch{Target::publicLink, urls[i], urlTexts[i]};
    }
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (matches(urlTexts[i], urls[i], QLatin1StringView("friend")))
            return UrlDispatch{Target::friendCode, urls[i], urlTexts[i]};
    }
    return std::nullopt;
}

} // namespace wm
