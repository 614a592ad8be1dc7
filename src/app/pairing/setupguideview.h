#pragma once

#include <QWidget>
#include <memory>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace wm {

class SetupGuidePresenter;
class Preferences;

namespace PairingWidgets {
class FilledButton;
class SymbolView;
} // namespace PairingWidgets

// The first-run setup sheet's content, 560 × 600 points on the theme's page background: the
// header with the logo, the three step cards in a scrolling area, and the footer with the
// expired-capture message, the capsule primary button (Return) and "稍后设置" (Escape). Where
// the screen is shorter than that, the content is as tall as it has room for and the step cards
// scroll between the header and the footer, which stay in view. It runs the presenter's refresh
// pass when shown and whenever the application becomes active; finishing without a finish
// action closes the dialog it sits in.
class SetupGuideView : public QWidget {
    Q_OBJECT
public:
    SetupGuideView(SetupGuidePresenter &presenter, std::shared_ptr<Preferences> preferences,
                      QWidget *parent = nullptr);

    struct CardWidgets {
        QLabel *stateLine = nullptr;
        PairingWidgets::SymbolView *check = nullptr;
        QList<QPushButton *> buttons;
        QProgressBar *progress = nullptr;
        QHBoxLayout *controls = nullptr;
    };
    const CardWidgets &screenCard() const { return m_screen; }
    const CardWidgets &loginCard() const { return m_login; }
    const CardWidgets &relayCard() const { return m_relay; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *expiredLabel() const { return m_expired; }
    PairingWidgets::FilledButton *primaryButton() const { return m_primary; }
    QPushButton *laterButton() const { return m_later; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildCard(const QString &symbol, const QString &title, const QString &explanation,
                       CardWidgets &widgets);
    void refresh();
    void closeSheet();

    SetupGuidePresenter &m_presenter;
    QLabel *m_title;
    QLabel *m_subtitle;
    CardWidgets m_screen;
    CardWidgets m_login;
    CardWidgets m_relay;
    QLabel *m_expired;
    PairingWidgets::FilledButton *m_primary;
    QPushButton *m_later;
    QList<QLabel *> m_labels;
};

} // namespace wm
