#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace wm {

// The header row of a settings sheet: the title (already localized by the caller, shown as
// plain text) and a round close button at the trailing edge. The button and the Escape key
// close the sheet that contains the header; while `canDismiss` is false neither reacts, and
// Escape does not reach the sheet either.
class SettingsSheetHeader : public QWidget {
    Q_OBJECT
public:
    SettingsSheetHeader(const QString &title, bool canDismiss, QWidget *parent = nullptr);

    QString title() const;
    bool canDismiss() const { return m_canDismiss; }
    void setCanDismiss(bool canDismiss);

    QAbstractButton *closeButton() const { return m_close; }

Q_SIGNALS:
    // Emitted when the header closes its sheet (a QDialog is rejected, any other window closed).
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void dismiss();
    void watchWindow();

    QLabel *m_title;
    QAbstractButton *m_close;
    bool m_canDismiss;
    QPointer<QWidget> m_watchedWindow;
};

} // namespace wm
