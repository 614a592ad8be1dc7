#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class QAbstractButton;
class QStackedWidget;

namespace wm {

class ClipImageCache;
class ElidedLabel;
class HistoryListView;
class MainWindow;

// The header controls of the history: category menu (or "完成" while selecting), count, search
// button and the actions menu. Placed by the column and by the favourites page header.
class HistoryHeaderTools : public QWidget {
    Q_OBJECT
public:
    HistoryHeaderTools(MainWindow &window, QWidget *parent = nullptr);
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    MainWindow &m_window;
    QToolButton *m_category;
    QPushButton *m_done;
    QLabel *m_count;
    QAbstractButton *m_search;
    QToolButton *m_actions;
};

// The left column of the history page: header, search bar, clipboard import notice, the list
// and the bottom bar (status, or the selection bar while selecting).
class HistoryColumn : public QWidget {
    Q_OBJECT
public:
    HistoryColumn(MainWindow &window, ClipImageCache &images, QWidget *parent = nullptr);

    HistoryListView *list() const { return m_list; }
    QLineEdit *searchField() const { return m_searchField; }
    void refresh();

    // At least 240 points wide, and as wide as its content needs (the notice's two buttons side
    // by side with their whole titles), so that the page's split view widens it (up to its
    // maximum) rather than cutting the titles.
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSearchBar();
    QWidget *buildNotice();
    QWidget *buildBottomBar();

    MainWindow &m_window;
    HistoryHeaderTools *m_header = nullptr;
    QWidget *m_headerRow = nullptr;
    QWidget *m_searchBar = nullptr;
    QLineEdit *m_searchField = nullptr;
    QWidget *m_notice = nullptr;
    QLabel *m_noticeText = nullptr;
    QAbstractButton *m_noticeClose = nullptr;
    QWidget *m_noticeOffer = nullptr;
    QWidget *m_noticeProgress = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_progressStatus = nullptr;
    HistoryListView *m_list = nullptr;
    QStackedWidget *m_bottom = nullptr;
    QWidget *m_statusDot = nullptr;
    ElidedLabel *m_status = nullptr;
    QPushButton *m_selectAll = nullptr;
    QLabel *m_selectionCount = nullptr;
    QAbstractButton *m_delete = nullptr;
};

} // namespace wm
