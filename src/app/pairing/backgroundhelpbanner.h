#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace wm {

class BackgroundHelpPresenter;

// The launch-at-login banner above the main window's page, on the theme's surface colour;
// hidden while the login item does not suggest it.
class BackgroundHelpBanner : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundHelpBanner(BackgroundHelpPresenter &presenter, QWidget *parent = nullptr);

    QLabel *descriptionLabel() const { return m_description; }
    QPushButton *mainButton() const { return m_main; }
    QPushButton *declineButton() const { return m_decline; }
    QPushButton *helpButton() const { return m_help; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    BackgroundHelpPresenter &m_presenter;
    QLabel *m_title;
    QLabel *m_description;
    QPushButton *m_main;
    QPushButton *m_decline;
    QPushButton *m_help;
};

} // namespace wm
