#pragma once

#include <QStringList>
#include <QUrl>
#include <optional>

namespace wm {

// Which of the URLs handed to the application at once is acted on. A public link
// ("wrenmantle://file…") anywhere in the list wins over a friend code ("wrenmantle://friend…");
// within a kind the first one wins; at most one URL is chosen. Scheme and host are compared
// exactly, letter case included, so the URLs are taken as the texts they arrived as (QUrl
// lower-cases both while parsing).
struct UrlDispatch {
    enum class Target { publicLink, friendCode };

    Target target;
    QUrl url;
    QString text; // the URL as it arrived

    static std::optional<UrlDispatch> choose(const QStringList &urlTexts);
};

} // namespace wm
