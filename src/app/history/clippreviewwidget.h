#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace wm {

class ElidedLabel;

class ClipPreviewPresenter;

// The right pane of the history page: header with enlarge, share and favourite buttons, the
// preview area (picture, text or file), and the action bar.
class ClipPreviewWidget : public QWidget {
    Q_OBJECT
public:
    ClipPreviewWidget(ClipPreviewPresenter &presenter, QWidget *parent = nullptr);
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    class PictureArea;
    class TextArea;
    class FileArea;

    void showText(); // the text area once it holds the presenter's text, else the loading page

    ClipPreviewPresenter &m_presenter;
    ElidedLabel *m_title;
    QLabel *m_kind;
    QAbstractButton *m_enlarge;
    QAbstractButton *m_share;
    QAbstractButton *m_favourite;
    QStackedWidget *m_area;
    PictureArea *m_picture;
    TextArea *m_text;
    FileArea *m_file;
    QPushButton *m_copy;
    QPushButton *m_second;
    QLabel *m_device;
    QLabel *m_time;
    QWidget *m_source;
    QAbstractButton *m_reveal;
};

// What the right pane shows while no visible clip is selected.
class HistoryEmptyStateWidget : public QWidget {
    Q_OBJECT
public:
    explicit HistoryEmptyStateWidget(class MainWindow &window, QWidget *parent = nullptr);
    void refresh();

private:
    MainWindow &m_window;
    QLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_button;
};

} // namespace wm
