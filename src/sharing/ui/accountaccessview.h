#pragma once

#include "sharing/ui/accountaccesspresenter.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace wm {

// The thin widget of the account screen "账户与安全": the header, one card for the account's
// state, the feedback line and the footnote, with the two confirmations and the alert
// "账户操作未完成" as message boxes. Everything it shows and starts goes through the presenter.
// Return in a field starts nothing (no button is a default button); close and Escape are
// refused while an operation runs. Coming back to the application continues a pending
// verification.
class AccountAccessView : public QWidget {
    Q_OBJECT
public:
    explicit AccountAccessView(AccountAccessPresenter &presenter, QWidget *parent = nullptr);

    // The controls by role, for the tests.
    QWidget *control(const QString &name) const;

    // The confirmation or alert on screen, if any (window-modal, opened from the event loop).
    QMessageBox *dialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildSignIn();
    QWidget *buildVerification();
    QWidget *buildRecovery();
    QWidget *buildDeletion();
    QWidget *buildManagement();
    QWidget *buildUnavailable();
    QWidget *buildLoading();
    void refresh();
    void presentDialogs();
    QPushButton *button(const QString &name, const char *text, bool primary = false);
    QLineEdit *field(const QString &name, const char *placeholder, bool secret);
    QLabel *note(const QString &text, bool secondary = true);
    QWidget *withSymbol(const QString &symbol, int side, QWidget *label);
    QMessageBox *confirmation(const char *title, const char *text, const char *confirm);

    AccountAccessPresenter &m_presenter;
    bool m_appeared = false;
    QPointer<QMessageBox> m_dialog;
    QPointer<QPushButton> m_dialogConfirm;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QScrollArea *m_scroll = nullptr;
    QStackedWidget *m_cards = nullptr;
    QWidget *m_shownPage = nullptr;
    QLabel *m_feedback = nullptr;
    QWidget *m_feedbackRow = nullptr;
    QLabel *m_footnote = nullptr;
    QPushButton *m_close = nullptr;
    QHash<QString, QWidget *> m_controls;
    QHash<AccountAccessPresenter::Card, QWidget *> m_cardPages;
};

// The presenter and its view for one sheet: the view owns the presenter.
QWidget *makeAccountAccessView(AccountAccessPresenter::Collaborators collaborators,
                               QWidget *parent = nullptr);

} // namespace wm
