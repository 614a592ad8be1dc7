#pragma once

#include "links/publiclinkrecords.h"
#include "sharing/sharingrecords.h"
#include "links/ui/publiclinkreceiveview.h"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>

class QFileDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace wm {

class PublicLinksPresenter;
class SharingModel;

// The link-sharing sheet "链接分享", at least 600 by 520: create a link for one file (with a
// sharing account), open a pasted link in the receive sheet, the local copies ("已下载") and the
// own links ("我的链接") with their actions, and the progress of the model's transfer while it
// runs. "完成", Escape and the window's close button do nothing while the model is busy.
class PublicLinksView : public QDialog {
    Q_OBJECT
public:
    using Services = PublicLinkReceiveView::Services;

    PublicLinksView(PublicLinkModel &model, SharingModel &sharing, Services services,
                    QWidget *parent = nullptr);

    static constexpr QSize minimumSheetSize{600, 520};

    PublicLinksPresenter &presenter() const { return *m_presenter; }
    QPushButton *doneButton() const { return m_done; }
    QPushButton *createButton() const { return m_create; }
    QLabel *accountHint() const { return m_accountHint; }
    QLineEdit *pasteField() const { return m_paste; }
    QPushButton *openButton() const { return m_open; }
    QWidget *progressSection() const { return m_progressSection; }
    QProgressBar *progressBar() const { return m_progress; }
    QWidget *copiesSection() const { return m_copiesSection; }
    QWidget *linksSection() const { return m_linksSection; }
    // While shown.
    QMessageBox *alertBox() const { return m_alert; }
    QMessageBox *revokeConfirmation() const { return m_revokeBox; }
    QMessageBox *removeConfirmation() const { return m_removeBox; }
    PublicLinkReceiveView *receiveSheet() const { return m_receive; }

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *section(const QString &header, QVBoxLayout **rows, QWidget *parent);
    QWidget *copyRow(const LocalSharedFile &file, QWidget *parent);
    QWidget *linkRow(const LocalPublicLink &link, QWidget *parent);
    void refresh();
    bool m_built = false; // set once every widget exists
    void rebuildRows();
    void pickFile();
    void followDialogs();
    QMessageBox *messageBox(const QString &text, const QString &informative);
    // Opens the box made by `make` in `slot` while `wanted`; its answer goes to `answered`. A box
    // no longer wanted is closed without an answer.
    void followBox(QPointer<QMessageBox> &slot, bool wanted,
                   const std::function<QMessageBox *()> &make,
                   const std::function<void(QMessageBox &)> &answered);

    PublicLinksPresenter *m_presenter = nullptr;
    Services m_services;
    QPushButton *m_done;
    QPushButton *m_create = nullptr;
    QLabel *m_linkIcon = nullptr;
    QLabel *m_accountHint;
    QLineEdit *m_paste;
    QPushButton *m_open;
    QWidget *m_progressSection;
    QLabel *m_status;
    QProgressBar *m_progress;
    QWidget *m_copiesSection;
    QVBoxLayout *m_copyRows = nullptr;
    QWidget *m_linksSection;
    QVBoxLayout *m_linkRows = nullptr;
    QList<QWidget *> m_actionsOff; // disabled while any busy
    QList<LocalSharedFile> m_shownCopies;
    QList<LocalPublicLink> m_shownLinks;
    bool m_rowsBuilt = false;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_revokeBox;
    QPointer<QMessageBox> m_removeBox;
    QPointer<PublicLinkReceiveView> m_receive;
    QPointer<QFileDialog> m_picker;
};

} // namespace wm
