/*
 * Turns the public-link model's state into what one receive sheet shows. Nothing is cached: each
 * getter reads the model when asked, and the constructor relays every relevant model signal as
 * changed so the sheet reads again. The QPointer makes each getter fall back to a neutral value
 * once the model is gone. download, reveal and share check the state before acting.
 */
#include "links/screens/publiclinkreceivepresenter.h"

#include "links/model/publiclinkmodel.h"
#include "links/screens/linksharemenu.h"
#include "platform/filemanagerrevealing.h"

#include <QCoroTask>
#include <QFileInfo>

namespace wm {

PublicLinkReceivePresenter::PublicLinkReceivePresenter(PublicLinkModel &model,
                                                       PublicLinkCapability capability,
                                                       FileManagerRevealing &reveal,
    platform::ShareMenuOpener share,
                                                       QObject *parent)
    : QObject(parent), m_model(&model), m_capability(std::move(capability)), m_reveal(reveal), m_share(std::move(share))
{
    for (auto signal : {&PublicLinkModel::busyChanged, &PublicLinkModel::progressChanged,
                        &PublicLinkModel::statusChanged, &PublicLinkModel::errorChanged,
                        &PublicLinkModel::downloadedChanged})
        connect(&model, signal, this, &PublicLinkReceivePresenter::changed);
}

PublicLinkReceivePresenter::State PublicLinkReceivePresenter::state() const
{
    // A vanished model reads as Ready, but download checks m_model again, so nothing starts.
    if (!m_model)
        return State::Ready;
    if (m_model->busy())
        return State::Working;
    return m_model->downloaded() ? State::Done : State::Ready;
}

bool PublicLinkReceivePresenter::canClose() const
{
    return !m_model || !m_model->busy();
}

QString PublicLinkReceivePresenter::status() const
{
    return m_model ? m_model->status() : QString();
}

double PublicLinkReceivePresenter::progress() const
{
    return m_model ? m_model->progress() : 0;
}

std::optional<QString> PublicLinkReceivePresenter::error() const
{
    return m_model ? m_model->error() : std::nullopt;
}

QString PublicLinkReceivePresenter::downloadedPath() const
{
    if (state() != State::Done)
        return {};
    // Done implies the model exists and has a finished copy, so the optional holds a value here.
    return *m_model->downloaded();
}

QString PublicLinkReceivePresenter::fileName() const
{
    return QFileInfo(downloadedPath()).fileName();
}

void PublicLinkReceivePresenter::download()
{
    if (m_model && state() == State::Ready)
        QCoro::connect(m_model->download(m_capability), m_model.data(), [] {});
}

void PublicLinkReceivePresenter::reveal()
{
    const QString path = downloadedPath();
    // Outside Done the path is empty, so nothing is revealed.
    if (!path.isEmpty())
        m_reveal.reveal(path);
}

platform::ShareItem PublicLinkReceivePresenter::shareItem() const
{
    return platform::ShareItem::fileItem(downloadedPath(), true);
}

void PublicLinkReceivePresenter::share(QObject *anchor)
{
    if (state() == State::Done)
        openLinkShareMenu(m_share, anchor, shareItem(), m_model);
}

} // namespace wm

#include "moc_publiclinkreceivepresenter.cpp"
