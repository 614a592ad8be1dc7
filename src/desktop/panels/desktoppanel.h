#pragma once

#include <QWidget>
#include <functional>

namespace wm {

// A floating panel: a frameless tool window above the others and on every workspace,
// translucent around its rounded content, that takes the keyboard when shown and never becomes
// the application's main window. Escape runs `onEscape`.
class DesktopPanel : public QWidget {
    Q_OBJECT
public:
    // `identifier` is the object's name ("WrenmantleHistoryPanel", "WrenmantleShelfPanel");
    // `title`, translated, is the window's, as the window list and the screen reader name it.
    DesktopPanel(const QString &identifier, const QString &title, QWidget *content,
                 QWidget *parent = nullptr);

    void setOnEscape(std::function<void()> onEscape) { m_onEscape = std::move(onEscape); }
    QWidget *content() const { return m_content; }

    // Shows the panel at `geometry` (Qt screen coordinates), raised and with the keyboard.
    void present(const QRect &geometry);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_content;
    std::function<void()> m_onEscape;
};

} // namespace wm
