#include "desktop/panels/desktoppanel.h"

#include "platform/panelwindowstate.h"

#include <QKeyEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace wm {

DesktopPanel::DesktopPanel(const QString &identifier, const QString &title, QWidget *content,
                           QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_content(content)
{
    setObjectName(identifier);
    setWindowTitle(title);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The panel itself holds the keyboard when shown, so its keys reach the list, not a field.
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    layout->addWidget(content);
}

void DesktopPanel::present(const QRect &geometry)
{
    setGeometry(geometry);
    winId(); // the native window exists before it is mapped
    PanelWindowState::showOnEveryWorkspace(windowHandle());
    show();
    PanelWindowState::showOnEveryWorkspace(windowHandle());
    raise();
    setFocus();
    activateWindow();
}

void DesktopPanel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_onEscape) {
        m_onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace wm

#include "moc_desktoppanel.cpp"
