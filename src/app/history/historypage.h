#pragma once

#include <QPointer>
#include <QWidget>

#include <QMessageBox>
class QSplitter;
class QStackedWidget;

namespace wm {

class ClipImageCache;
class ClipKeyboardScope;
class ClipPreviewPresenter;
class ClipPreviewWidget;
class HistoryColumn;
class HistoryEmptyStateWidget;
class MainWindow;

// The history page (and, with `favourites`, the clipboard favourites page): the list column on
// the left and the preview or the empty state on the right, with the history keys (Ctrl-C,
// Space, Return, the arrows) active after a click inside or once Tab reached the list, Ctrl-F and
// a pull at the top of the list for the search, and the deletion confirmation.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    HistoryPage(MainWindow &window, ClipImageCache &images, bool favourites,
                QWidget *parent = nullptr);
    ~HistoryPage() override;

    HistoryColumn *column() const { return m_column; }
    ClipPreviewPresenter &preview() const { return *m_preview; }
    bool keyboardActive() const;
    QMessageBox *deletionDialog() const { return m_deletion; }

private:
    QWidget *buildFavouritesHeader();
    void refresh();
    void syncDeletionDialog();

    MainWindow &m_window;
    ClipPreviewPresenter *m_preview;
    HistoryColumn *m_column;
    QSplitter *m_split;
    QStackedWidget *m_right;
    ClipPreviewWidget *m_previewWidget;
    HistoryEmptyStateWidget *m_empty;
    QPointer<QMessageBox> m_deletion;
    ClipKeyboardScope *m_keys = nullptr;
};

// The strip of the favourites section's two sub-pages, "已存文件" and "剪贴板收藏".
class FavouritesTabStrip : public QWidget {
    Q_OBJECT
public:
    explicit FavouritesTabStrip(MainWindow &window, QWidget *parent = nullptr);
    void refresh();

private:
    MainWindow &m_window;
};

} // namespace wm
