#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace wm {

class FeedbackPresenter;
class SettingsSheetHeader;

// Asks the user where to save a file, without blocking: `chosen` gets the path, or nothing
// when the dialog was cancelled.
using SaveDialogOpener = std::function<void(QWidget *parent, const QString &defaultName,
                                            std::function<void(std::optional<QString>)> chosen)>;

// The desktop's save dialog for a plain-text file.
SaveDialogOpener textSaveDialog();

// The "意见反馈" sheet over its presenter: the editor, the support address, and copy, export,
// mail and share for the report. The presenter outlives the sheet (usually its child).
class FeedbackView : public QDialog {
    Q_OBJECT
public:
    FeedbackView(FeedbackPresenter &presenter, SaveDialogOpener saveDialog,
                    QWidget *parent = nullptr);

    FeedbackPresenter &presenter() const { return m_presenter; }
    SettingsSheetHeader *header() const { return m_header; }
    QPlainTextEdit *editor() const { return m_editor; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *mailButton() const { return m_mail; }
    QAbstractButton *shareButton() const { return m_share; }
    QLabel *noticeLabel() const { return m_notice; }
    QLabel *mailErrorLabel() const { return m_mailError; }
    // The export alert while shown.
    QMessageBox *exportAlert() const { return m_alert; }

    static constexpr int sheetWidth = 570;

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void startExport();

    FeedbackPresenter &m_presenter;
    SaveDialogOpener m_saveDialog;
    SettingsSheetHeader *m_header;
    QPlainTextEdit *m_editor;
    QLabel *m_notice;
    QLabel *m_mailError;
    QPushButton *m_copy;
    QPushButton *m_export;
    QPushButton *m_mail;
    QAbstractButton *m_share;
    QPointer<QMessageBox> m_alert;
};

} // namespace wm
