#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace wm {

class CacheSettingsPresenter;
class NeutralSwitch;

// The cache settings block of the settings page's storage section: capacity with its unit,
// automatic capacity cleanup, retention, the cache total and what could be reclaimed, "check
// now" and the confirmed clean-up, and one status line. A thin view over the presenter; it
// starts the presenter (a preview run) each time it is shown.
class CacheSettingsView : public QWidget {
    Q_OBJECT
public:
    explicit CacheSettingsView(CacheSettingsPresenter &presenter, QWidget *parent = nullptr);

    // For tests and the settings page.
    QLineEdit *limitField() const { return m_limitField; }
    QComboBox *unitPicker() const { return m_unitPicker; }
    QComboBox *retentionPicker() const { return m_retentionPicker; }
    QPushButton *applyButton() const { return m_applyButton; }
    QPushButton *checkButton() const { return m_checkButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    NeutralSwitch *capacitySwitch() const { return m_capacitySwitch; }
    QLabel *totalLabel() const { return m_totalLabel; }
    QLabel *reclaimLabel() const { return m_reclaimLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QProgressBar *busyIndicator() const { return m_busyIndicator; }
    QMessageBox *confirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildCapacityRow();
    QWidget *buildRetentionRow();
    QWidget *buildReclaimRow();
    void refresh();
    void refreshLimit();
    void showConfirmation(bool show);
    void applySecondaryColours();

    CacheSettingsPresenter &m_presenter;
    QLabel *m_totalLabel = nullptr;
    QProgressBar *m_busyIndicator = nullptr;
    NeutralSwitch *m_capacitySwitch = nullptr;
    QLineEdit *m_limitField = nullptr;
    QComboBox *m_unitPicker = nullptr;
    QPushButton *m_applyButton = nullptr;
    QComboBox *m_retentionPicker = nullptr;
    QLabel *m_explanation = nullptr;
    QWidget *m_reclaimRow = nullptr;
    QLabel *m_reclaimLabel = nullptr;
    QPushButton *m_checkButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace wm
