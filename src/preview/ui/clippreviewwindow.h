#pragma once

#include "preview/clippreviewwindowmodel.h"
#include "settings/colorscheme.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace wm {

class ClipPreviewPageView;

// The floating preview panel ("WrenmantlePreviewPanel"): frameless, on top, dragged by its
// background, with the header (name, "i / n" with the paging buttons, markup, share, open with,
// close) over the page. While it is shown it watches the application's mouse presses and key
// presses (the rules are its model's): a click into the main window or one of the application's
// panels dismisses it, Esc and Space close it, the arrows page. After dismissal it hides and
// deletes itself.
class ClipPreviewWindow : public QWidget {
    Q_OBJECT
public:
    ClipPreviewWindow(ClipPreviewWindowModel::Parameters parameters, ColorScheme scheme,
                      QWidget *parentWindow = nullptr);
    ~ClipPreviewWindow() override;

    ClipPreviewWindowModel &model() { return *m_model; }
    ClipPreviewPageView &page() { return *m_page; }
    QToolButton *shareButton() const { return m_share; }
    QPushButton *openWithButton() const { return m_openWith; }

    // Places the panel over its parent window, shows it and gives it the keyboard.
    void present();

    // The standard alert with the error's sentence: on the panel while it is shown and no other
    // dialog is open on it, else application-modal.
    static void showFailure(QPointer<ClipPreviewWindow> window, const QString &sentence);

Q_SIGNALS:
    void shareRequested();
    void openWithRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildContent();
    void refresh();
    void finishDismissal();
    ClipPreviewWindowModel::ClickTarget classify(QWidget *window) const;

    ClipPreviewWindowModel *m_model = nullptr;
    QPointer<QWidget> m_parentWindow;
    ColorScheme m_scheme;
    QLabel *m_filename = nullptr;
    QWidget *m_navigation = nullptr;
    QLabel *m_position = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_share = nullptr;
    QPushButton *m_openWith = nullptr;
    QToolButton *m_close = nullptr;
    ClipPreviewPageView *m_page = nullptr;
    int m_shownIndex = -1;
    std::optional<QPoint> m_dragOffset;
    bool m_monitoring = false;
};

} // namespace wm
