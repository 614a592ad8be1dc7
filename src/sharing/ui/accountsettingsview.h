#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace wm {

class AccountSettingsPresenter;
class GuestWelcomeView;
class SettingsSheetHeader;
class Preferences;

// The sheet "账户与安全" over its presenter, 510 wide: the header, the login row, the profile
// form or the guest welcome panel, the last failure and the action bar. The window's close
// button and Escape do nothing while a save or a deletion runs. `makeAccountView` builds the
// account screen the login row presents in a sheet of its own.
class AccountSettingsView : public QDialog {
    Q_OBJECT
public:
    using AccountViewMaker = std::function<QWidget *(QWidget *parent)>;
    AccountSettingsView(AccountSettingsPresenter &presenter,
                           std::shared_ptr<Preferences> preferences,
                           AccountViewMaker makeAccountView, QWidget *parent = nullptr);

    AccountSettingsPresenter &presenter() const { return m_presenter; }
    SettingsSheetHeader *header() const { return m_header; }
    QAbstractButton *loginRow() const { return m_loginRow; }
    QWidget *form() const { return m_form; }
    QLineEdit *displayNameField() const { return m_displayName; }
    QLineEdit *usernameField() const { return m_username; }
    GuestWelcomeView *welcome() const { return m_welcome; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *deleteButton() const { return m_delete; }
    QPushButton *saveButton() const { return m_save; }
    QProgressBar *spinner() const { return m_spinner; }
    // While shown.
    QMessageBox *deleteConfirmation() const { return m_confirmation; }
    QDialog *accountSheet() const { return m_accountSheet; }

    static constexpr int sheetWidth = 510;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeForm();
    void refresh();
    void presentAccountScreen();
    void askDelete();

    AccountSettingsPresenter &m_presenter;
    AccountViewMaker m_makeAccountView;
    std::shared_ptr<Preferences> m_preferences;
    SettingsSheetHeader *m_header;
    QAbstractButton *m_loginRow;
    QLabel *m_loginHeadline = nullptr;
    QLabel *m_loginSubtitle = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_displayName = nullptr;
    QLineEdit *m_username = nullptr;
    GuestWelcomeView *m_welcome;
    QLabel *m_error;
    QWidget *m_actions;
    QPushButton *m_delete;
    QProgressBar *m_spinner;
    QPushButton *m_save;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QDialog> m_accountSheet;
};

} // namespace wm
