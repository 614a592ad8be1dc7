#pragma once

#include "links/publiclinkcapability.h"
#include "platform/sharemenu.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace wm {

class FileManagerRevealing;
class Preferences;
class PublicLinkModel;
class PublicLinkReceivePresenter;

// The receive sheet of one public link, 600 by 460: the logo, the title, the explanation, then
// exactly one of the progress bar (the model is busy), the finished copy (its name, the share
// button, "在 Finder 中显示") or "下载文件", and the model's error line under it in every state.
// "完成", Escape and the window's close button do nothing while the model is busy.
class PublicLinkReceiveView : public QDialog {
    Q_OBJECT
public:
    struct Services {
        FileManagerRevealing *reveal = nullptr; // required
        platform::ShareMenuOpener share;
        std::shared_ptr<Preferences> preferences; // the logo's style and the appearance
    };

    PublicLinkReceiveView(PublicLinkModel &model, PublicLinkCapability capability,
                          Services services, QWidget *parent = nullptr);

    static constexpr QSize sheetSize{600, 460};

    PublicLinkReceivePresenter &presenter() const { return *m_presenter; }
    const PublicLinkCapability &capability() const;
    QPushButton *doneButton() const { return m_done; }
    QPushButton *downloadButton() const { return m_download; }
    QPushButton *shareButton() const { return m_share; }
    QPushButton *revealButton() const { return m_reveal; }
    QProgressBar *progressBar() const { return m_progress; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *fileNameLabel() const { return m_fileName; }
    QLabel *errorLabel() const { return m_error; }

    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    bool m_built = false; // set once every widget exists

    PublicLinkReceivePresenter *m_presenter = nullptr;
    QPushButton *m_done;
    QWidget *m_working;
    QLabel *m_status;
    QProgressBar *m_progress;
    QLabel *m_fileName;
    QPushButton *m_share;
    QPushButton *m_reveal;
    QPushButton *m_download;
    QLabel *m_error;
};

} // namespace wm
