#pragma once

#include "platform/shareactions.h"

#include <QMenu>
#include <QPointer>
#include <functional>
#include <memory>

namespace wm {

// The application's share menu, popped up under its button: "复制" (texts, links, a picture),
// "用邮件发送…", "用其他 App 打开…" (the application chooser) and, for the user's own file,
// "在 Finder 显示". Closing it without a choice ends the share with no failure; a chosen entry
// ends it when its target has handed the items over or failed. The share's end is reported
// exactly once, also when the menu is gone by then.
class ShareMenuWidget : public QMenu {
    Q_OBJECT
public:
    using Ended = std::function<void(platform::ShareOutcome)>;

    ShareMenuWidget(platform::ShareActions &actions, QList<platform::ShareItem> items, Ended ended,
                    QWidget *schemeSource = nullptr);
    ~ShareMenuWidget() override;

    // Under `anchor` when it is a widget, else at the pointer. Deletes itself once closed.
    void popUpUnder(QObject *anchor);

private:
    struct End;
    void choose(const std::function<void()> &run);
    void openWith();

    platform::ShareActions &m_actions;
    QList<platform::ShareItem> m_items;
    std::shared_ptr<End> m_end;
    QPointer<QWidget> m_anchor;
    bool m_chosen = false;
};

// The application's `ShareMenuOpener` over `actions` (which must outlive every menu it opens).
platform::ShareMenuOpener shareMenuOpener(platform::ShareActions &actions);

} // namespace wm
