/*
 * Drives the sharing page from the sharing model and the shared page state. Reads forward to one
 * or the other, and the model's signals and the state's `changed` all feed this object's
 * `changed`. Friend list changes pass through friendsChanged, which repairs the selected recipient
 * only when the list of ids differs. Model tasks are connected with the model as context, so they
 * keep running when the page goes away. The refresh started by appearing is tied to a stamp of
 * `m_appearance`. Picture imports scan on a worker thread and finish with the model as context.
 */
#include "sharing/screens/sharingpagepresenter.h"

#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "sharing/screens/friendcodepicture.h"
#include "sharing/screens/guestwelcomepresenter.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharing/sharingmodel.h"

#include <QCoroTask>
#include <QFutureWatcher>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace wm {

SharingPagePresenter::SharingPagePresenter(SharingModel &model, SharingPageState &state,
                                           QObject *parent)
    : QObject(parent), m_model(model), m_state(state), m_friendIDs(friendIDs())
{
    for (auto signal :
         {&SharingModel::profileChanged, &SharingModel::errorChanged, &SharingModel::isBusyChanged,
          &SharingModel::progressChanged, &SharingModel::transferLabelChanged,
          &SharingModel::inboxChanged, &SharingModel::savedFilesChanged})
        connect(&m_model, signal, this, &SharingPagePresenter::changed);
    // Friend changes take their own slot, because the recipient may need repairing before
    // `changed` is emitted.
    connect(&m_model, &SharingModel::friendsChanged, this, &SharingPagePresenter::friendsChanged);
    connect(&m_state, &SharingPageState::changed, this, &SharingPagePresenter::changed);
}

bool SharingPagePresenter::hasProfile() const
{
    return m_model.profile().has_value();
}

bool SharingPagePresenter::tabSelected(const QString &tab) const
{
    return m_state.page() == tab;
}

void SharingPagePresenter::selectTab(const QString &tab)
{
    m_state.setPage(tab);
}

bool SharingPagePresenter::refreshEnabled() const
{
    return !m_model.isBusy();
}

// Not bound to the page: the model's refresh runs to its end.
void SharingPagePresenter::refreshPressed()
{
    // With the model as context, the continuation lives as long as the model, not the presenter;
    // the empty lambda only drives the task to its end.
    QCoro::connect(m_model.refresh(), &m_model, [] {});
}

void SharingPagePresenter::openPublicLinks()
{
    m_state.setShowPublicLinks(true);
}

void SharingPagePresenter::openMyCode()
{
    m_state.setShowMyCode(true);
}

SharingPagePresenter::Content SharingPagePresenter::content() const
{
    if (!hasProfile())
        return Content::guest;
    if (m_state.page() == SharingPageState::inboxPage)
        return Content::inbox;
    if (m_state.page() == SharingPageState::sendPage)
        return Content::send;
    return Content::friends;
}

std::optional<QString> SharingPagePresenter::errorText() const
{
    return m_model.error();
}

void SharingPagePresenter::dismissError()
{
    m_model.setError(std::nullopt);
}

bool SharingPagePresenter::showsProgressCard() const
{
    return hasProfile() && m_model.isBusy();
}

QString SharingPagePresenter::progressText() const
{
    // An empty transfer label falls back to "正在连接…".
    return m_model.transferLabel().isEmpty() ? tr8("正在连接…") : m_model.transferLabel();
}

double SharingPagePresenter::progress() const
{
    return m_model.progress();
}

GuestWelcomePresenter *SharingPagePresenter::makeGuestPanel(SharingIdentityPort &identity)
{
    SharingPageState *state = &m_state;
    // The lambdas capture the state pointer, not the presenter. The panel is parented to the
    // presenter and is deleted with it.
    auto *panel = new GuestWelcomePresenter(identity,
                                            {[state] { return state->creatingGuest(); },
                                             [state](bool on) { state->setCreatingGuest(on); }},
                                            {}, false, this);
    // Every page-state change tells the panel to re-read `creatingGuest`. The connection ends when
    // either object is destroyed.
    connect(state, &SharingPageState::changed, panel, &GuestWelcomePresenter::hostChanged);
    return panel;
}

void SharingPagePresenter::appeared()
{
    // A new stamp on each appearance makes the stamp of any earlier appear-time refresh stale.
    m_appearance.renew();
    const QUuid stamp = m_appearance.current();
    // The continuation is dropped with the presenter. For example, appear (stamp A), then
    // disappear (renewed): when the refresh ends, A is no longer current and the selection stays
    // as it is.
    QCoro::connect(m_model.refresh(), this, [this, stamp] {
        if (m_appearance.isCurrent(stamp))
            m_state.syncSelectedFriend(m_model.friends());
    });
}

void SharingPagePresenter::disappeared()
{
    m_appearance.renew(); // the appear-time refresh no longer repairs the selection
    // Discovery ends with the page, and the switch says so when the page comes back.
    m_model.stopNearby();
    // The switch is set off here because the model's discovery was just stopped.
    m_state.setSearchingNearby(false);
}

void SharingPagePresenter::activated()
{
    // Activation runs the same refresh as the button.
    refreshPressed();
}

void SharingPagePresenter::askToDeleteMessage(const SharingMessage &message)
{
    m_state.setMessageToDelete(message);
    m_state.setConfirmDelete(true);
}

void SharingPagePresenter::confirmDeleteMessage()
{
    // Only a pending message is deleted. Clearing it afterwards makes a second confirm do nothing;
    // the dialog flag is reset separately by deleteDialogClosed.
    if (const std::optional<SharingMessage> message = m_state.messageToDelete())
        QCoro::connect(m_model.deleteMessage(*message), &m_model, [] {});
    m_state.setMessageToDelete(std::nullopt);
}

void SharingPagePresenter::cancelDeleteMessage()
{
    m_state.setMessageToDelete(std::nullopt);
}

void SharingPagePresenter::deleteDialogClosed()
{
    m_state.setConfirmDelete(false);
}

void SharingPagePresenter::askToRemoveDownload(const LocalSharedFile &file)
{
    m_state.setFileToDelete(file);
    m_state.setConfirmFileDelete(true);
}

void SharingPagePresenter::confirmRemoveDownload()
{
    // The pending file is cleared in every case, so a repeated confirm removes nothing.
    if (const std::optional<LocalSharedFile> file = m_state.fileToDelete())
        m_model.removeDownload(*file);
    m_state.setFileToDelete(std::nullopt);
}

void SharingPagePresenter::cancelRemoveDownload()
{
    m_state.setFileToDelete(std::nullopt);
}

void SharingPagePresenter::fileDialogClosed()
{
    m_state.setConfirmFileDelete(false);
}

void SharingPagePresenter::importFailed(const QString &description)
{
    m_model.setError(description);
}

void SharingPagePresenter::filePicked(const QString &path)
{
    m_state.setSelectedFile(QUrl::fromLocalFile(path));
}

void SharingPagePresenter::importFriendCode(const QString &path)
{
    SharingModel *model = &m_model;
    // The model is kept as a raw pointer and outlives the page. The state and the presenter are
    // guarded by QPointer, which becomes null when its object is destroyed.
    const QPointer<SharingPageState> state(&m_state);
    const QPointer<SharingPagePresenter> self(this);
    // A watcher owned by the model: the request is made even when the page went away meanwhile.
    auto *watcher = new QFutureWatcher<FriendCodePicture::Scan>(model);
    QObject::connect(watcher, &QFutureWatcherBase::finished, model, [watcher, model, state, self] {
        const FriendCodePicture::Scan scan = watcher->result();
        watcher->deleteLater();
        // Only a scan with outcome `read` is searched; any other outcome is handled as if no
        // friend code was found.
        const std::optional<QString> link = scan.outcome == FriendCodePicture::Scan::Outcome::read
                                                ? FriendCodePicture::firstFriendLink(scan.texts)
                                                : std::nullopt;
        if (link) {
            // The invitation field is filled only while the state exists, but addFriend runs
            // either way.
            if (state)
                state->setInvitation(*link);
            QCoro::connect(model->addFriend(*link), model, [] {});
        } else {
            model->setError(tr8("图片中没有找到 Wrenmantle 好友码。"));
        }
        // The end signal is emitted only while the presenter is alive.
        if (self)
            Q_EMIT self->friendCodeImportEnded();
    });
    // The path is captured by value for the pool thread that runs the scan.
    watcher->setFuture(QtConcurrent::run([path] { return FriendCodePicture::scan(path); }));
}

QString SharingPagePresenter::fileName(const SharingMessage &message) const
{
    return m_model.fileName(message);
}

QString SharingPagePresenter::caption(const SharingMessage &message, bool incoming) const
{
    const QString sender = incoming ? m_model.friendName(message) : tr8("已发送");
    // A sent message of any size reads "已发送 · " followed by its size text.
    return sender + QStringLiteral(" · ") + sizeCaption(message.byteCount);
}

QString SharingPagePresenter::sizeCaption(qint64 bytes)
{
    return formatFileByteCount(bytes);
}

std::optional<QString> SharingPagePresenter::downloadedPath(const SharingMessage &message) const
{
    const std::optional<QUrl> url = m_model.downloadedFile(message);
    if (!url)
        return std::nullopt;
    // QUrl::toLocalFile gives an empty string for a URL that is not a local file.
    return url->toLocalFile();
}

bool SharingPagePresenter::canDownload(const SharingMessage &message) const
{
    // The status must equal "ready" exactly, case included.
    return !m_model.isBusy() && message.status == QStringLiteral("ready");
}

void SharingPagePresenter::download(const SharingMessage &message)
{
    // The check is repeated here, so a call made after the model became busy does nothing.
    if (!canDownload(message))
        return;
    // The download's optional result is not used here.
    QCoro::connect(m_model.download(message), &m_model, [](std::optional<QString>) {});
}

bool SharingPagePresenter::canDelete() const
{
    return !m_model.isBusy();
}

void SharingPagePresenter::showFriendsTab()
{
    m_state.setPage(SharingPageState::friendsPage);
}

void SharingPagePresenter::friendsChanged()
{
    const QStringList ids = friendIDs();
    // The ordered lists of ids are compared. Reordering [a, b] to [b, a] resyncs (keeping the
    // selection), while a change of names alone does not; `changed` is emitted in every case.
    if (ids != m_friendIDs) {
        m_friendIDs = ids;
        m_state.syncSelectedFriend(m_model.friends());
    }
    Q_EMIT changed();
}

QStringList SharingPagePresenter::friendIDs() const
{
    QStringList ids;
    // Ids are listed in the model's order, with duplicates kept.
    for (const SharingUser &person : m_model.friends())
        ids.append(person.id);
    return ids;
}

} // namespace wm

#include "moc_sharingpagepresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_sharingpagestate.cpp"
