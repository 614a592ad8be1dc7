#pragma once

#include "sharing/ui/sharingpageparts.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace wm {

class GuestWelcomePresenter;
class GuestWelcomeView;
class Pasteboard;
class Preferences;
class SharingIdentityAdapter;
class SharingInboxView;
class SharingModel;
class SharingPagePresenter;
class SharingPageState;

// The "分享" section: the header (the title "分享" without a profile, else the tab strip, and
// "链接分享", "我的好友码", "刷新分享"), a hairline, and a scrolling content of at most 720
// wide: the orange error banner, then the guest welcome panel without a profile, or the
// progress card while the model is busy and the selected tab. It hosts the two confirmations,
// the two file choosers, the friend code sheet and the public-links sheet. The page's state is
// one `SharingPageState`, its logic `SharingPagePresenter`; both belong to the page.
class SharingView : public QWidget {
    Q_OBJECT
public:
    // Makes the send ("发送") or friends ("好友") tab over the page's state.
    using TabFactory =
        std::function<QWidget *(const QString &page, SharingPageState &state, QWidget *parent)>;

    struct Services {
        SharingFileActions files;
        Pasteboard *pasteboard = nullptr;         // none: "复制好友码" copies nothing
        std::shared_ptr<Preferences> preferences; // the logo of the guest panel, the sheets
        TabFactory tabs;                          // none: a plain placeholder per tab
        std::function<QDialog *(QWidget *parent)> publicLinks; // none: "链接分享" does nothing
    };

    SharingView(SharingModel &model, Services services, QWidget *parent = nullptr);
    ~SharingView() override;

    SharingPagePresenter &presenter() const { return *m_presenter; }
    SharingPageState &state() const { return *m_state; }

    QLabel *title() const { return m_title; }
    QWidget *tabStrip() const { return m_tabStrip; }
    QAbstractButton *tabButton(const QString &tab) const;
    QAbstractButton *linksButton() const { return m_links; }
    QAbstractButton *myCodeButton() const { return m_myCode; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QWidget *errorBanner() const { return m_banner; }
    QLabel *errorLabel() const { return m_bannerText; }
    QAbstractButton *errorCloseButton() const { return m_bannerClose; }
    QWidget *progressCard() const { return m_progressCard; }
    QLabel *progressLabel() const { return m_progressText; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QWidget *guestPanel() const { return m_guestFrame; }
    GuestWelcomeView *guestView() const { return m_guestView; }
    SharingInboxView *inbox() const { return m_inbox; }
    QWidget *sendTab() const { return m_send; }
    QWidget *friendsTab() const { return m_friends; }
    // The open dialogs and sheets (null otherwise).
    QDialog *deleteDialog() const { return m_deleteDialog; }
    QDialog *fileDeleteDialog() const { return m_fileDeleteDialog; }
    QDialog *myCodeSheet() const { return m_myCodeSheet; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeHeader();
    QWidget *makeBanner();
    QWidget *makeProgressCard();
    QWidget *makeTab(const QString &page);
    void refresh();
    void applyScheme();
    void followState();
    void openDeleteDialog();
    void openFileDeleteDialog();
    void openMyCode();
    void openPublicLinks();
    void openFilePicker();
    void openPictureImporter();

    SharingModel &m_model;
    Services m_s;
    SharingPageState *m_state;
    SharingPagePresenter *m_presenter;
    SharingIdentityAdapter *m_identity;
    GuestWelcomePresenter *m_guest;

    QLabel *m_title = nullptr;
    QWidget *m_tabStrip = nullptr;
    QList<QAbstractButton *> m_tabs;
    QAbstractButton *m_links = nullptr;
    QAbstractButton *m_myCode = nullptr;
    QAbstractButton *m_refresh = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerSymbol = nullptr;
    QLabel *m_bannerText = nullptr;
    QAbstractButton *m_bannerClose = nullptr;
    QWidget *m_progressCard = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QWidget *m_guestFrame = nullptr;
    GuestWelcomeView *m_guestView = nullptr;
    QVBoxLayout *m_content = nullptr;
    SharingInboxView *m_inbox = nullptr;
    QWidget *m_send = nullptr;
    QWidget *m_friends = nullptr;

    QPointer<QDialog> m_deleteDialog;
    QPointer<QDialog> m_fileDeleteDialog;
    QPointer<QDialog> m_myCodeSheet;
    QPointer<QDialog> m_publicLinks;
    QPointer<QDialog> m_filePicker;
    QPointer<QDialog> m_pictureImporter;
};

} // namespace wm
