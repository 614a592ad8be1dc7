#pragma once

#include "platform/desktopapplications.h"
#include "platform/sharemenu.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace wm::platform {

// What the entries of the share menu do, behind one seam (the menu widget calls these; tests
// give their own). Main thread only. `done` is called exactly once, with nothing once the
// target has taken the items over, or with the failure's sentence.
class ShareActions {
public:
    using Done = std::function<void(std::optional<QString> failure)>;

    virtual ~ShareActions() = default;

    // "复制": texts and links as UTF-8 text (links also as a URI list) and a picture as PNG data,
    // in one clipboard write. Nothing on success, else the sentence.
    virtual std::optional<QString> copy(const QList<ShareItem> &items) = 0;
    // "用邮件发送…": a new message in the user's mail program, texts and links as its body, files
    // and pictures attached as store copies that outlive the share.
    virtual void email(const QList<ShareItem> &items, Done done) = 0;
    // The chooser's list: every application the desktop shows.
    virtual QList<DesktopApplication> applications() = 0;
    // "用其他 App 打开…": a receipted store copy of the file, opened with the application.
    virtual void openWith(const QString &applicationID, const QString &filePath, Done done) = 0;
    // Shows the user's own file in the file manager.
    virtual void reveal(const QString &path) = 0;
};

// The entries the menu offers for the items, in menu order.
struct ShareChoices {
    bool copy = false;     // only texts, links and at most one picture
    bool email = false;    // anything
    bool openWith = false; // exactly one file or picture
    QString showInFolder;  // the first of the user's own files; empty: not offered
    static ShareChoices forItems(const QList<ShareItem> &items);
};

} // namespace wm::platform
