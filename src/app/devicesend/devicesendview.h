/*
 * Declares the device send sheet: a QDialog over a DeviceSendPresenter that it holds by reference,
 * so the presenter must outlive the view. Accessors expose the buttons, the progress bar and the
 * welcome panel built in the constructor. The private members are the widgets that refresh
 * updates, plus two row signatures that let fillFiles and fillJobs skip rebuilding unchanged rows.
 */
#pragma once

#include <QDialog>
#include <QList>
#include <memory>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace wm {

class DeviceSendPresenter;
class GuestWelcomeView;
class Preferences;

// The device send sheet over its presenter: a window-modal dialog of 560×580 without a window
// title, one scrolling column and "完成" below it. The window's close button and Escape, like
// "完成", do nothing while a sharing identity is being made.
class DeviceSendView : public QDialog {
    Q_OBJECT
public:
    DeviceSendView(DeviceSendPresenter &presenter, std::shared_ptr<Preferences> preferences,
                      QWidget *parent = nullptr);

    DeviceSendPresenter &presenter() const { return m_presenter; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *sendButton() const { return m_send; }
    GuestWelcomeView *welcome() const { return m_welcome; }
    QProgressBar *progressBar() const { return m_progress; }
    // Returns a copy of the current buttons in job order. The list is replaced whenever the job
    // rows are rebuilt, so pointers from an earlier call can refer to widgets already scheduled
    // for deletion.
    QList<QPushButton *> cancelButtons() const { return m_cancelButtons; }
    QPushButton *resumeButton() const { return m_resume; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *doneButton() const { return m_done; }

    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    void fillFiles();
    void fillJobs();

    DeviceSendPresenter &m_presenter;
    QWidget *m_pairedArea = nullptr;
    QPushButton *m_connect = nullptr;
    QLabel *m_sendStatus = nullptr;
    QLabel *m_pending = nullptr;
    QLabel *m_paused = nullptr;
    QLabel *m_sendError = nullptr;
    QWidget *m_filesArea = nullptr;
    QLabel *m_filesHeader = nullptr;
    QVBoxLayout *m_fileRows = nullptr;
    QWidget *m_guestArea = nullptr;
    GuestWelcomeView *m_welcome = nullptr;
    QPushButton *m_send = nullptr;
    QWidget *m_progressArea = nullptr;
    QLabel *m_progressTitle = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_queueStatus = nullptr;
    QLabel *m_queueError = nullptr;
    QWidget *m_jobsArea = nullptr;
    QLabel *m_jobsLine = nullptr;
    QVBoxLayout *m_jobRows = nullptr;
    QList<QPushButton *> m_cancelButtons;
    QPushButton *m_resume = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_done = nullptr;
    // Row signatures last built: "symbol/name" lines for files, and id-and-title lines for jobs.
    QString m_shownFiles;
    QString m_shownJobs;
};

} // namespace wm
