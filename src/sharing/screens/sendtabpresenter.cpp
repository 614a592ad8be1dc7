/*
 * Presents the send tab without state of its own: the chosen friend, chosen file, picker flag,
 * drop highlight and delete target are written to the shared page state, and the lists and the
 * busy flag come from the model. A file arrives by drop or through the page's picker. send
 * resolves the chosen friend against the current friends list and hands the model a local path,
 * then clears the file only after a completed send. Pending uploads can be resumed or cancelled
 * and sent messages queued for deletion, all blocked while the model is busy.
 */
#include "sharing/screens/sendtabpresenter.h"

#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "sharing/screens/sharingpagestate.h"
#include "sharing/sharingmodel.h"

#include <QCoroTask>

namespace wm {

SendTabPresenter::SendTabPresenter(SharingModel &sharing, SharingPageState &state, QObject *parent)
    : QObject(parent), m_sharing(sharing), m_state(state)
{
    // Relays every model signal whose data a getter reads, plus the page state's, as one changed
    // signal.
    for (auto signal : {&SharingModel::friendsChanged, &SharingModel::pendingTransfersChanged,
                        &SharingModel::outboxChanged, &SharingModel::isBusyChanged,
                        &SharingModel::messageDetailsChanged})
        connect(&m_sharing, signal, this, &SendTabPresenter::changed);
    connect(&m_state, &SharingPageState::changed, this, &SendTabPresenter::changed);
}

bool SendTabPresenter::hasFriends() const
{
    return !m_sharing.friends().isEmpty();
}

QList<SendTabPresenter::Recipient> SendTabPresenter::recipients() const
{
    QList<Recipient> options;
    // Labels follow the friends list order; the id, not the label, identifies the choice.
    for (const SharingUser &person : m_sharing.friends())
        options.append({person.id, LocalizedText(QStringLiteral("{{0}} · @{{1}}"),
                                                   {person.displayName, person.username})
                                       .resolved()});
    return options;
}

QString SendTabPresenter::selectedFriendID() const
{
    return m_state.selectedFriendID();
}

void SendTabPresenter::selectFriend(const QString &id)
{
    m_state.setSelectedFriendID(id);
}

void SendTabPresenter::addFriend()
{
    m_state.setPage(SharingPageState::friendsPage);
}

QString SendTabPresenter::dropSymbol() const
{
    return m_state.selectedFile() ? QStringLiteral("doc") : QStringLiteral("arrow.down.doc");
}

QString SendTabPresenter::dropTitle() const
{
    // The name shown is the URL's last path segment, whatever kind of URL was chosen.
    if (const auto &file = m_state.selectedFile())
        return file->fileName();
    return tr8("将照片、视频或文件拖到这里");
}

QString SendTabPresenter::chooseTitle() const
{
    return m_state.selectedFile() ? tr8("更换文件") : tr8("选择文件");
}

bool SendTabPresenter::chooseEnabled() const
{
    return !m_sharing.isBusy();
}

bool SendTabPresenter::dropTargeted() const
{
    return m_state.dropTargeted();
}

void SendTabPresenter::chooseFile()
{
    // Only raises the page's picker flag; the page opens the importer.
    if (chooseEnabled())
        m_state.setShowFilePicker(true);
}

void SendTabPresenter::setDropTargeted(bool targeted)
{
    m_state.setDropTargeted(targeted);
}

bool SendTabPresenter::acceptDrop(const QList<QUrl> &urls)
{
    // A false result lets the view refuse the drop; the busy and empty cases set no error, unlike
    // the several-file case.
    if (m_sharing.isBusy() || urls.isEmpty())
        return false;
    // Several URLs are refused as a whole, the earlier file stays chosen, and the message goes to
    // the model's error.
    if (urls.size() > 1) {
        m_sharing.setError(tr8("请每次发送一个文件。"));
        return false;
    }
    // Taken as dropped: the model judges what it names when it is sent.
    m_state.setSelectedFile(urls.first());
    return true;
}

bool SendTabPresenter::sendEnabled() const
{
    // selectedFriend is resolved against the current friends list, so a friend removed after being
    // chosen disables sending.
    return m_state.selectedFile() && m_state.selectedFriend(m_sharing.friends()) &&
           !m_sharing.isBusy();
}

void SendTabPresenter::send()
{
    const std::optional<QUrl> file = m_state.selectedFile();
    const std::optional<SharingUser> recipient = m_state.selectedFriend(m_sharing.friends());
    // Rechecks the file and the recipient but not the busy flag; the model reports that case as
    // refusedWhileBusy.
    if (!file || !recipient)
        return;
    // Anything but a local file goes on as no path at all, which the model refuses like a
    // folder.
    const QString path = file->isLocalFile() ? file->toLocalFile() : QString();
    // The send belongs to the page, not to this tab: its outcome still reaches the page's
    // state when the tab has gone.
    SharingModel *sharing = &m_sharing;
    SharingPageState *state = &m_state;
    // The continuation captures raw pointers and is tied to the page state, so it runs only while
    // that state lives; any other outcome leaves the file chosen and the error as the model set
    // it.
    QCoro::connect(m_sharing.send(path, *recipient), state,
                   [sharing, state](SharingModel::SendOutcome outcome) {
                       // A sent file leaves the page even when the refresh after it failed:
                       // choosing it again would send it twice.
                       if (outcome == SharingModel::SendOutcome::refusedWhileBusy)
                           sharing->setError(tr8("请先等待当前传输完成。"));
                       else if (outcome == SharingModel::SendOutcome::sent)
                           state->setSelectedFile(std::nullopt);
                   });
}

QList<SendTabPresenter::PendingRow> SendTabPresenter::pendingRows() const
{
    QList<PendingRow> rows;
    // One row per unfinished upload, captioned with the recipient's name and the formatted byte
    // count.
    for (const PendingShare &transfer : m_sharing.pendingTransfers())
        rows.append({transfer, LocalizedText(QStringLiteral("发给 {{0}} · {{1}}"),
                                               {transfer.recipientName,
                                                formatFileByteCount(transfer.byteCount)})
                                   .resolved()});
    return rows;
}

bool SendTabPresenter::transferActionsEnabled() const
{
    return !m_sharing.isBusy();
}

void SendTabPresenter::resume(const PendingShare &transfer)
{
    // Resume and cancel share the busy guard; their outcomes surface only through the model's
    // signals.
    if (!transferActionsEnabled())
        return;
    QCoro::connect(m_sharing.resume(transfer), &m_sharing, [] {});
}

void SendTabPresenter::cancel(const PendingShare &transfer)
{
    if (!transferActionsEnabled())
        return;
    // No confirmation: the transfer is dropped at once.
    QCoro::connect(m_sharing.cancelTransfer(transfer), &m_sharing, [] {});
}

QList<SharingMessage> SendTabPresenter::sentMessages() const
{
    return m_sharing.outbox();
}

QString SendTabPresenter::fileName(const SharingMessage &message) const
{
    return m_sharing.fileName(message);
}

QString SendTabPresenter::sentCaption(const SharingMessage &message) const
{
    return LocalizedText(QStringLiteral("{{0}} · {{1}}"),
                           {tr8("已发送"), formatFileByteCount(message.byteCount)})
        .resolved();
}

void SendTabPresenter::askToDelete(const SharingMessage &message)
{
    if (!transferActionsEnabled())
        return;
    // The message is stored before the flag is raised, so the confirmation appears with its target
    // already set; deletion itself waits for the page's confirmation.
    m_state.setMessageToDelete(message);
    m_state.setConfirmDelete(true);
}

} // namespace wm

#include "moc_sendtabpresenter.cpp"
