#pragma once

#include <QWidget>

class QLabel;

namespace wm {

class MainWindow;

// The orange banner below the page while the receiver model holds an error: the text (at most
// three lines) and a close button that clears the error. Hidden while there is none.
class MainWindowErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowErrorBanner(MainWindow &window, QWidget *parent = nullptr);
    QString text() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MainWindow &m_window;
    QLabel *m_text;
};

} // namespace wm
