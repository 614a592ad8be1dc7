// Published state of the receiver model: setters with their change behaviour, derived values.
#include "receiver/receivermodel.h"

#include "core/jsoncoding.h"

namespace wm {

// Published values: an unchanged value is not announced again.
#define WM_GUARDED_SETTER(Setter, member, signal, Type)                                            \
    void ReceiverModel::Setter(Type value)                                                         \
    {                                                                                              \
        if (member == value)                                                                       \
            return;                                                                                \
        member = std::move(value);                                                                 \
        Q_EMIT signal();                                                                           \
    }

WM_GUARDED_SETTER(setPaused, m_paused, pausedChanged, bool)
WM_GUARDED_SETTER(setLocalReady, m_localReady, localReadyChanged, bool)
WM_GUARDED_SETTER(setCloudReady, m_cloudReady, cloudReadyChanged, bool)
WM_GUARDED_SETTER(setPairingBusy, m_pairingBusy, pairingBusyChanged, bool)
WM_GUARDED_SETTER(setError, m_error, errorChanged, std::optional<QString>)
WM_GUARDED_SETTER(setRelayURLText, m_relayURLText, relayURLTextChanged, QString)
WM_GUARDED_SETTER(setSetupToken, m_setupToken, setupTokenChanged, QString)
WM_GUARDED_SETTER(setClipboardRecordingEnabled, m_clipboardRecordingEnabled,
                  clipboardRecordingEnabledChanged, bool)
WM_GUARDED_SETTER(setRecordingStatus, m_recordingStatus, recordingStatusChanged, QString)
WM_GUARDED_SETTER(setSendStatus, m_sendStatus, sendStatusChanged, QString)
WM_GUARDED_SETTER(setSendPendingCount, m_sendPendingCount, sendPendingCountChanged, int)
WM_GUARDED_SETTER(setSendError, m_sendError, sendErrorChanged, std::optional<QString>)
WM_GUARDED_SETTER(setShowDeviceSend, m_showDeviceSend, showDeviceSendChanged, bool)
WM_GUARDED_SETTER(setLoading, m_loading, loadingChanged, bool)
WM_GUARDED_SETTER(setConfiguration, m_configuration, configurationChanged,
                  std::optional<PairingConfiguration>)

#undef WM_GUARDED_SETTER

// The history can be long, so no element comparison: only the same shared list comes back
// unchanged; any other list given here is one a change to the ledger made.
void ReceiverModel::setClips(QList<ReceivedClip> value)
{
    if (value.constData() == m_clips.constData() && value.size() == m_clips.size())
        return;
    m_clips = std::move(value);
    Q_EMIT clipsChanged();
}

void ReceiverModel::setSavedIDs(QSet<QUuid> value)
{
    if (value == m_savedIDs)
        return;
    ++m_cacheRevision;
    m_savedIDs = std::move(value);
    Q_EMIT savedIDsChanged();
}

void ReceiverModel::setClipOnScreen(std::optional<QUuid> value)
{
    if (value == m_clipOnScreen)
        return;
    ++m_cacheRevision;
    m_clipOnScreen = std::move(value);
    if (m_clipOnScreen)
        touchLease(*m_clipOnScreen);
}

void ReceiverModel::setCopiedID(std::optional<QUuid> value)
{
    if (value == m_copiedID)
        return;
    ++m_cacheRevision;
    m_copiedID = std::move(value);
    Q_EMIT copiedIDChanged();
}

void ReceiverModel::setPendingClipboardFiles(QList<ClipboardFileCandidate> value)
{
    // Mostly cleared when nothing waits; a list read from the clipboard is a new one.
    if (value.isEmpty() && m_pendingClipboardFiles.isEmpty())
        return;
    ++m_cacheRevision;
    m_pendingClipboardFiles = std::move(value);
    Q_EMIT pendingClipboardFilesChanged();
}

void ReceiverModel::setSearch(QString value)
{
    if (value != m_search) {
        m_search = std::move(value);
        Q_EMIT searchChanged();
    }
    Q_EMIT historyFilterApplied();
}

void ReceiverModel::setCategory(QString value)
{
    if (value != m_category) {
        m_category = std::move(value);
        Q_EMIT categoryChanged();
    }
    Q_EMIT historyFilterApplied();
}

// Choosing a section is announced also when it is the section already shown (it ends the
// history's multi-selection).
void ReceiverModel::setSection(QString value)
{
    if (value != m_section) {
        m_section = std::move(value);
        Q_EMIT sectionChanged();
    }
    Q_EMIT sectionChosen();
}

LocalizedText ReceiverModel::statusText() const
{
    if (m_loading)
        return LocalizedText("正在读取已保存的设置…");
    if (m_paused)
        return LocalizedText("设备连接已暂停");
    if (m_localReady || m_cloudReady)
        return LocalizedText("等待新的分享");
    if (isPaired())
        return LocalizedText("正在连接…");
    if (m_clipboardRecordingEnabled)
        return LocalizedText("记录这台 Mac 的复制内容");
    return LocalizedText("连接你的 iPhone");
}

QList<ReceivedClip> ReceiverModel::visibleClips() const
{
    const bool favouritesOnly = m_section == QStringLiteral("收藏");
    const bool allKinds = m_category == QStringLiteral("全部");
    QList<ReceivedClip> result;
    for (const ReceivedClip &clip : m_clips) {
        if (favouritesOnly && !m_savedIDs.contains(clip.id))
            continue;
        if (!allKinds && m_category != clipboardKindTitleKey(clip.kind))
            continue;
        if (!m_search.isEmpty() && !QString(clip.title + QLatin1Char(' ') + clip.subtitle)
                                        .contains(m_search, Qt::CaseInsensitive))
            continue;
        result.append(clip);
    }
    return result;
}

QDateTime ReceiverModel::now() const
{
    return m_collaborators.clock ? m_collaborators.clock() : QDateTime::currentDateTimeUtc();
}

} // namespace wm

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_receivermodel.cpp"
