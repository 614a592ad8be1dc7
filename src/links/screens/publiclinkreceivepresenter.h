#pragma once

#include "links/publiclinkcapability.h"
#include "platform/sharemenu.h"

#include <QObject>
#include <QPointer>
#include <optional>

namespace wm {

class FileManagerRevealing;
class PublicLinkModel;

// What the receive sheet of one public link shows and does. It holds the link's capability and
// nothing else: the state is read from the public-link model at the moment it is asked
// (busy first, then a finished copy, else ready to download), so any transfer of the model,
// not only this sheet's download, shows here and blocks closing. Main thread only.
class PublicLinkReceivePresenter : public QObject {
    Q_OBJECT
public:
    enum class State { Working, Done, Ready };

    PublicLinkReceivePresenter(PublicLinkModel &model, PublicLinkCapability capability,
                               FileManagerRevealing &reveal, platform::ShareMenuOpener share,
                         QObject *parent = nullptr);

    const PublicLinkCapability &capability() const { return m_capability; }
    State state() const;
    bool canClose() const; // not while the model is busy
    QString status() const;
    double progress() const;
    std::optional<QString> error() const;
    // The finished copy (Done only): its path and its file name.
    QString downloadedPath() const;
    QString fileName() const;

    // "下载文件": starts the model's download of this link; its outcome reaches the sheet only
    // through the model.
    void download();
    void reveal();
    platform::ShareItem shareItem() const;
    // The share menu under `anchor` for the finished copy.
    void share(QObject *anchor);

Q_SIGNALS:
    void changed();

private:
    QPointer<PublicLinkModel> m_model;
    PublicLinkCapability m_capability;
    FileManagerRevealing &m_reveal;
    platform::ShareMenuOpener m_share;
};

} // namespace wm
