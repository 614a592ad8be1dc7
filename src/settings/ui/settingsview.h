#pragma once

#include "settings/page/settingspagepresenter.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace wm {

class NeutralSwitch;
class Preferences;

// The settings page over its presenter: the header with the help button, the account card,
// the card "外观与同步" and the card "存储与支持". What other areas draw (the history sync
// rows, the cache settings) and the sheets come from `Parts`; a sheet the parts cannot make
// is announced through `notice` as not available yet, and counts as closed at once.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    using SettingsSheet = SettingsPagePresenter::SettingsSheet;
    struct Parts {
        std::shared_ptr<Preferences> preferences;             // required: the logo's style
        std::function<QWidget *(QWidget *parent)> cloudRows;  // none: no history sync rows
        std::function<QWidget *(QWidget *parent)> cacheView;  // none: no cache settings
        // The sheet for a case, parented to `parent`; null when it is not available yet.
        std::function<QDialog *(SettingsSheet, QWidget *parent)> makeSheet;
        std::function<void(const QString &)> notice;
    };
    SettingsView(SettingsPagePresenter &presenter, Parts parts, QWidget *parent = nullptr);

    SettingsPagePresenter &presenter() const { return m_presenter; }
    // The sheet while shown.
    QDialog *openSheet() const { return m_sheet; }
    QWidget *column() const { return m_column; }

    static constexpr int maximumColumnWidth = 720;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeAccountCard();
    QWidget *makeAppearanceCard();
    QWidget *makeStorageCard();
    QWidget *section(const QString &title, QWidget *card);
    // A separator, then a link row that opens `sheet`.
    void addSheetLink(QBoxLayout *rows, QWidget *card, const char *title, const char *symbol,
                      const char *name, SettingsSheet sheet);
    void presentSheet(SettingsSheet sheet);
    void refresh();

    SettingsPagePresenter &m_presenter;
    Parts m_parts;
    QWidget *m_column = nullptr;
    bool m_appeared = false;
    QPointer<QDialog> m_sheet;

    QLabel *m_accountName = nullptr;
    QLabel *m_accountHandle = nullptr;
    QWidget *m_accountCard = nullptr;
    QButtonGroup *m_appearance = nullptr;
    NeutralSwitch *m_login = nullptr;
    QLabel *m_loginStatus = nullptr;
    QProgressBar *m_loginSpinner = nullptr;
    QPushButton *m_openSystemSettings = nullptr;
    QPushButton *m_cancelApproval = nullptr;
    NeutralSwitch *m_relay = nullptr;
    QLabel *m_relayStatus = nullptr;
    NeutralSwitch *m_device = nullptr;
    QLabel *m_deviceLink = nullptr;
    QWidget *m_deviceLinkRow = nullptr; // named by the same words as its label
    QLabel *m_historyCount = nullptr;
    QLabel *m_vaultBytes = nullptr;
    QLabel *m_downloadedBytes = nullptr;
    QLabel *m_pendingBytes = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
};

} // namespace wm
