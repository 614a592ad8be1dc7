#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace wm {

class MainWindow;

// The orange banner below the page while the receiver model holds an error: the text (at most
// three lines) and a close button that clears the error, in the warning orange of the window's
// appearance. Hidden while there is none.
class MainWindowErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit MainWindowErrorBanner(MainWindow &window, QWidget *parent = nullptr);
    QString text() const;
    void refresh();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static constexpr int symbolSide = 14;
    static constexpr int closeSide = 11;

    QColor colour() const;
    void applyScheme();

    MainWindow &m_window;
    QLabel *m_symbol;
    QLabel *m_text;
    QAbstractButton *m_close;
};

} // namespace wm
