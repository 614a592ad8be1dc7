#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wm {

class VaultExportPresenter;

// The export sheet: the file card, "预览", "保存到文件" and "分享文件", and the public link
// section. It cannot be closed while a save or an upload runs.
class VaultExportSheet : public QDialog {
    Q_OBJECT
public:
    VaultExportSheet(VaultExportPresenter &presenter, QWidget *parent = nullptr);

    QLabel *sizeLabel() const { return m_size; }
    QLabel *noticeLabel() const { return m_notice; }
    QProgressBar *savingIndicator() const { return m_savingBar; }
    QLabel *issueLabel() const { return m_issue; }
    QLabel *linkStateLabel() const { return m_linkState; }
    QPushButton *linkButton() const { return m_linkButton; }
    QPushButton *doneButton() const { return m_done; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void saveToFile();

    VaultExportPresenter &m_presenter;
    QLabel *m_icon = nullptr;
    QLabel *m_size = nullptr;
    QList<QPushButton *> m_actions;
    QProgressBar *m_savingBar = nullptr;
    QLabel *m_savingLabel = nullptr;
    QLabel *m_notice = nullptr;
    QProgressBar *m_upload = nullptr;
    QLabel *m_uploadLabel = nullptr;
    QLabel *m_linkState = nullptr;
    QLabel *m_linkNote = nullptr;
    QPushButton *m_linkButton = nullptr;
    QLabel *m_issue = nullptr;
    QPushButton *m_done = nullptr;
    bool m_loaded = false;
};

} // namespace wm
