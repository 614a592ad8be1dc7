/*
 * Builds the share menu from the choices the items allow and runs at most one chosen target. The
 * share's end is reported through a shared End object that delivers the outcome once. The menu
 * deletes itself one event-loop turn after hiding; targets that finish later still reach End
 * through their own shared_ptr to it.
 */
#include "app/share/sharemenuwidget.h"

#include "core/localizedtext.h"
#include "preview/ui/clipapplicationchooser.h"
#include "ui/viewenvironment.h"

#include <QCursor>
#include <QDialog>
#include <QTimer>

namespace wm {

// The share's one end, shared by the menu and the targets still working after it closed.
struct ShareMenuWidget::End {
    Ended ended;
    void operator()(platform::ShareOutcome outcome)
    {
        // Clearing `ended` before calling it makes every later call, from the menu or from a
        // target, a no-op.
        if (ended)
            std::exchange(ended, nullptr)(std::move(outcome));
    }
    platform::ShareActions::Done asDone()
    {
        // Captures the raw End pointer, so the caller must hold a shared_ptr to End while the
        // returned function runs. A nullopt failure becomes handedOver = true.
        return [self = this](std::optional<QString> failure) {
            platform::ShareOutcome outcome;
            outcome.handedOver = !failure;
            outcome.failure = std::move(failure);
            (*self)(std::move(outcome));
        };
    }
};

ShareMenuWidget::ShareMenuWidget(platform::ShareActions &actions, QList<platform::ShareItem> items,
                                 Ended ended, QWidget *schemeSource)
    : QMenu(nullptr), m_actions(actions), m_items(std::move(items)),
      m_end(std::make_shared<End>(End{std::move(ended)}))
{
    setObjectName(QStringLiteral("WrenmantleShareMenu"));
    if (schemeSource)
        setPalette(ViewEnvironment::widgetPalette(ViewEnvironment::colorScheme(schemeSource)));
    const platform::ShareChoices choices = platform::ShareChoices::forItems(m_items);
    if (choices.copy) {
        connect(addAction(tr8("复制")), &QAction::triggered, this, [this] {
            choose([this] {
                const std::optional<QString> failure = m_actions.copy(m_items);
                m_end->asDone()(failure);
            });
        });
    }
    if (choices.email) {
        connect(addAction(tr8("用邮件发送…")), &QAction::triggered, this, [this] {
            choose([this] {
                // Copied so the email's `done` can still end the share after the menu has deleted
                // itself.
                std::shared_ptr<End> end = m_end;
                m_actions.email(m_items, [end](std::optional<QString> failure) {
                    end->asDone()(std::move(failure));
                });
            });
        });
    }
    if (choices.openWith) {
        connect(addAction(tr8("用其他 App 打开…")), &QAction::triggered, this,
                [this] { choose([this] { openWith(); }); });
    }
    if (!choices.showInFolder.isEmpty()) {
        const QString path = choices.showInFolder;
        addSeparator();
        connect(addAction(tr8("在 Finder 显示")), &QAction::triggered, this, [this, path] {
            choose([this, path] {
                m_actions.reveal(path);
                m_end->asDone()(std::nullopt);
            });
        });
    }
    // A choice's `triggered` follows `aboutToHide` within the same event: only a menu still
    // without a choice one turn later was closed without one.
    connect(this, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this] {
            if (!m_chosen)
                (*m_end)({});
            // The menu is deleted whether or not a choice was made; running targets hold End, not
            // the menu.
            deleteLater();
        });
    });
}

ShareMenuWidget::~ShareMenuWidget()
{
    // Covers a menu destroyed without having been hidden; End ignores the report if the share has
    // already ended.
    if (!m_chosen)
        (*m_end)({});
}

void ShareMenuWidget::choose(const std::function<void()> &run)
{
    // A second trigger is ignored. m_chosen is set before running, so the deferred hide check sees
    // it.
    if (m_chosen)
        return;
    m_chosen = true;
    run();
}

void ShareMenuWidget::openWith()
{
    std::shared_ptr<End> end = m_end;
    // The chooser's callback may run after the menu is gone, so it captures End and the actions
    // object rather than this.
    platform::ShareActions *actions = &m_actions;
    // Open-with uses the first item's file path; with no items, value(0) yields an empty path.
    const QString path = m_items.value(0).filePath;
    QWidget *parent = m_anchor ? m_anchor->window() : nullptr;
    chooseApplication(parent, m_actions.applications(),
                      [end, actions, path](std::optional<QString> applicationID) {
                          if (!applicationID) {
                              (*end)({}); // closed without a choice
                              return;
                          }
                          actions->openWith(*applicationID, path,
                                            [end](std::optional<QString> failure) {
                                                end->asDone()(std::move(failure));
                                            });
                      });
}

void ShareMenuWidget::popUpUnder(QObject *anchor)
{
    auto *widget = qobject_cast<QWidget *>(anchor);
    m_anchor = widget;
    if (widget && widget->isVisible()) {
        // The menu opens 4 pixels below the anchor's bottom-left corner, in global coordinates.
        popup(widget->mapToGlobal(QPoint(0, widget->height() + 4)));
        return;
    }
    // Anchors that are not widgets, or are hidden, fall back to the pointer position.
    popup(QCursor::pos());
}

platform::ShareMenuOpener shareMenuOpener(platform::ShareActions &actions)
{
    return [&actions](QObject *anchor, QList<platform::ShareItem> items,
                      std::function<void(platform::ShareOutcome)> ended) {
        // Unparented and self-deleting once closed; the opener keeps no pointer to it.
        auto *menu = new ShareMenuWidget(actions, std::move(items), std::move(ended),
                                         qobject_cast<QWidget *>(anchor));
        menu->popUpUnder(anchor);
    };
}

} // namespace wm

#include "moc_sharemenuwidget.cpp"
