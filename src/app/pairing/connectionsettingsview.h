#pragma once

#include <QPointer>
#include <QWidget>

class QDialog;
class QLabel;

namespace wm {

class ConnectionSettingsPresenter;
class SettingsSheetHeader;
class RelaySetupForm;
class RelaySetupPresenter;
class SharingAccountAccess;

// The connection settings sheet's content, 460 points wide: title with its close button (which,
// like Escape, does nothing while a connection is being set up), the note, and the relay form
// in its settings mode. When shown inside a dialog it reports that dialog's end to the
// presenter, whatever ended it.
class ConnectionSettingsView : public QWidget {
    Q_OBJECT
public:
    ConnectionSettingsView(ConnectionSettingsPresenter &presenter, RelaySetupPresenter &form,
                           SharingAccountAccess &account, QWidget *parent = nullptr);

    SettingsSheetHeader *header() const { return m_header; }
    RelaySetupForm *form() const { return m_form; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    ConnectionSettingsPresenter &m_presenter;
    SettingsSheetHeader *m_header;
    QLabel *m_note;
    RelaySetupForm *m_form;
    QPointer<QDialog> m_watched;
};

} // namespace wm
