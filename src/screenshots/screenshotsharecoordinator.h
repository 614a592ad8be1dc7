#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>

namespace wm {

class ScreenshotEditorModel;

// The share button's work: one preparation at a time (clicks meanwhile are ignored); the menu
// opens under the button only while the button's window is still shown; failures become the
// editor's issue. Main thread only.
class ScreenshotShareCoordinator : public QObject {
    Q_OBJECT
public:
    // `anchorShown` tells whether the button is still in a visible window.
    ScreenshotShareCoordinator(ScreenshotEditorModel &model, QObject *anchor,
                               std::function<bool()> anchorShown, QObject *parent = nullptr);

    // The button's click.
    void share();
    bool preparing() const { return m_preparing; }

private:
    QCoro::Task<> prepare();

    QPointer<ScreenshotEditorModel> m_model;
    QPointer<QObject> m_anchor;
    std::function<bool()> m_anchorShown;
    bool m_preparing = false;
};

} // namespace wm
