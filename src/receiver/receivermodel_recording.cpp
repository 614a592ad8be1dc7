// Recording what the user copies on this computer ("即时接力") and sending it to the paired
// device: the look at each clipboard change, the switch, storing a local clip, the explicit
// sends and the files set aside for the file send queue.
#include "receiver/receivermodel.h"

#include "core/apperror.h"
#include "core/clipboardwriter.h"
#include "core/errordescription.h"
#include "core/pasteboard.h"
#include "platform/preferences.h"
#include "receiver/receivererror.h"

#include <QPointer>
#include <QSysInfo>

namespace wm {

namespace {

QString notRecorded(const QString &reason)
{
    return LocalizedText("未记录：{{0}}", {reason}).resolved();
}

} // namespace

QString ReceiverModel::sourceDeviceName() const
{
    const QString name = m_collaborators.computerName ? m_collaborators.computerName()
                                                      : QSysInfo::machineHostName();
    if (!name.trimmed().isEmpty())
        return name;
    return tr8("我的 Mac");
}

void ReceiverModel::checkPasteboard()
{
    const qint64 count = m_pasteboard->changeCount();
    if (count == m_observedPasteboardChangeCount)
        return;
    m_observedPasteboardChangeCount = count;
    if (m_ownPasteboardChangeCount && *m_ownPasteboardChangeCount == count)
        return; // our own write

    setCopiedID(std::nullopt);
    m_ownPasteboardChangeCount.reset();
    if (!m_clipboardRecordingEnabled)
        return;
    setPendingClipboardFiles({});
    if (m_collaborators.copiedInsideApplication && m_collaborators.copiedInsideApplication())
        return;

    // The content is read away from this thread when it belongs to another program: a program
    // that does not hand it over holds up this look only, never the rest of the application.
    m_pasteboard->readContent(&ClipboardCapture::formatsRead,
                              [model = QPointer<ReceiverModel>(this), count,
                               source = sourceDeviceName()](const PasteboardContent &content) {
                                  if (model)
                                      model->captureCopy(count, source, content);
                              });
}

void ReceiverModel::captureCopy(qint64 count, const QString &sourceDevice,
                                const PasteboardContent &content)
{
    // A later change (a copy, or our own write) has its own look.
    if (m_pasteboard->changeCount() != count || !m_clipboardRecordingEnabled)
        return;
    switch (content.outcome) {
    case PasteboardContent::Outcome::Read:
        break;
    case PasteboardContent::Outcome::NoAnswer:
        setRecordingStatus(notRecorded(tr8("复制内容的程序没有及时交出内容。")));
        return;
    case PasteboardContent::Outcome::Replaced:
        return;
    }

    ClipboardCaptureResult result;
    try {
        result =
            ClipboardCapture::capture(ReadPasteboard(*m_pasteboard, content), count, sourceDevice);
    } catch (const std::exception &error) {
        setRecordingStatus(notRecorded(errorDescription(error)));
        return;
    }

    switch (result.kind) {
    case ClipboardCaptureResult::Kind::Ignored:
        if (result.reason)
            setRecordingStatus(*result.reason);
        return;
    case ClipboardCaptureResult::Kind::Files:
        setPendingClipboardFiles(result.files);
        setRecordingStatus(tr8("文件或文件夹可手动导入收藏"));
        return;
    case ClipboardCaptureResult::Kind::Payload:
        break;
    }

    // The content just read can already be a later copy whose change the clipboard has not
    // counted yet; recording it now would record it again when that change is looked at.
    m_pasteboard->whenSettled(
        this, [this, count, payload = *result.payload] { recordCopy(count, payload); });
}

void ReceiverModel::recordCopy(qint64 changeCount, const ClipboardPayload &payload)
{
    // A later change (a copy, or our own write) has its own look, which records what is there.
    if (m_pasteboard->changeCount() != changeCount || !m_clipboardRecordingEnabled)
        return;
    try {
        addLocalClip(payload);
    } catch (const std::exception &error) {
        setRecordingStatus(notRecorded(errorDescription(error)));
        return;
    }
    if (!m_configuration) {
        setRecordingStatus(tr8("已记录；连接设备后可发送新的复制内容"));
        return;
    }
    if (!m_inboxSender) {
        setRecordingStatus(notRecorded(tr8("请先连接你的设备。")));
        return;
    }
    try {
        m_inboxSender->send(DeviceInboxMessage(payload));
        setRecordingStatus(tr8("已记录并加入发送队列"));
    } catch (const std::exception &error) {
        setRecordingStatus(notRecorded(errorDescription(error)));
    }
}

void ReceiverModel::setClipboardRecording(bool enabled)
{
    setClipboardRecordingEnabled(enabled);
    m_preferences->setBool(QString::fromLatin1(recordingPreferenceKey), enabled);
    // What is on the clipboard at the moment of switching is never recorded.
    m_observedPasteboardChangeCount = m_pasteboard->changeCount();
    setPendingClipboardFiles({});
    setRecordingStatus(enabled ? tr8("已开启，等待新的复制") : tr8("自动发送已关闭"));
}

void ReceiverModel::clearPendingClipboardFiles()
{
    setPendingClipboardFiles({});
}

void ReceiverModel::addLocalClip(const ClipboardPayload &payload)
{
    const ReceivedClip entry = ClipboardWriter::write(payload, *m_pasteboard, m_storageDirectory,
                                                      /*writeToPasteboard=*/false);
    ReceiverLedger changed = m_ledger;
    changed.insertClipAtFront(entry);
    changed.appendProcessedID(payload.id);
    // A clip from the device must now be newer than this copy to be taken.
    changed.latestCreatedAt = payload.createdAt;
    changed.latestID = payload.id;
    saveLedger(changed);

    m_ledger = changed;
    setClips(m_ledger.clips);
    Q_EMIT newestClipAdded(entry.id);
    syncCloudHistory();
}

bool ReceiverModel::send(const Pasteboard &pasteboard)
{
    if (!m_configuration)
        throw AppError::unavailable("请先在设备页连接 iPhone 或 iPad。");
    const ClipboardCaptureResult result =
        ClipboardCapture::capture(pasteboard, pasteboard.changeCount(), sourceDeviceName());

    switch (result.kind) {
    case ClipboardCaptureResult::Kind::Payload: {
        const ClipboardPayload &payload = *result.payload;
        addLocalClip(payload);
        const DeviceInboxMessage message(payload);
        if (!m_inboxSender)
            throw AppError::unavailable("请先连接你的设备。");
        m_inboxSender->send(message);
        setSendError(std::nullopt);
        return false;
    }
    case ClipboardCaptureResult::Kind::Files: {
        setPendingClipboardFiles(result.files);
        setSendStatus(tr8("文件需要准备后发送"));
        if (m_allowsNetworking && m_collaborators.signedInToSharing &&
            m_collaborators.signedInToSharing())
            sendClipboardFiles();
        setShowDeviceSend(true);
        return true;
    }
    case ClipboardCaptureResult::Kind::Ignored:
        break;
    }
    if (result.reason)
        throw AppError(AppError::Kind::Invalid, *result.reason);
    throw AppError::invalid(
        "没有可发送的选中内容。请在原 App 中选中文字、图片或文件后使用系统服务。");
}

void ReceiverModel::sendCurrentClipboard()
{
    if (!m_configuration) {
        // Refused before anything is read.
        try {
            send(ReadPasteboard(*m_pasteboard, PasteboardContent{}));
        } catch (const std::exception &error) {
            setSendError(errorDescription(error));
        }
        setShowDeviceSend(true);
        return;
    }
    // Read like a copy being recorded: away from this thread, with a deadline for the program
    // that holds the clipboard.
    m_pasteboard->readContent(
        &ClipboardCapture::formatsRead,
        [model = QPointer<ReceiverModel>(this)](const PasteboardContent &content) {
            if (!model)
                return;
            if (content.outcome == PasteboardContent::Outcome::Replaced) {
                model->sendCurrentClipboard(); // what the clipboard holds now
                return;
            }
            try {
                if (content.outcome == PasteboardContent::Outcome::NoAnswer)
                    throw AppError::unavailable("复制内容的程序没有及时交出内容。");
                model->send(ReadPasteboard(*model->m_pasteboard, content));
            } catch (const std::exception &error) {
                model->setSendError(errorDescription(error));
            }
            model->setShowDeviceSend(true);
        });
}

QCoro::Task<> ReceiverModel::sendClipboardFiles()
{
    if (!m_configuration) {
        setSendError(tr8("请先连接设备。"));
        co_return;
    }
    const QUuid generation = m_connectionGeneration;
    const QList<ClipboardFileCandidate> files = m_pendingClipboardFiles;
    if (files.isEmpty() || !m_collaborators.fileSender)
        co_return;
    const QPointer<ReceiverModel> weak(this);
    const std::shared_ptr<DeviceFileSending> queue = m_collaborators.fileSender;
    bool taken = false;
    try {
        taken = co_await queue->enqueueFiles(files, *m_configuration, sourceDeviceName());
    } catch (const std::exception &) {
        taken = false; // the queue reports its own failures; the files stay listed
    }
    ReceiverModel *model = weak.data();
    if (!model || !taken || generation != model->m_connectionGeneration)
        co_return;
    QSet<QUrl> handedOver;
    for (const ClipboardFileCandidate &file : files)
        handedOver.insert(file.url);
    QList<ClipboardFileCandidate> remaining;
    for (const ClipboardFileCandidate &file : model->m_pendingClipboardFiles) {
        if (!handedOver.contains(file.url))
            remaining.append(file);
    }
    model->setPendingClipboardFiles(remaining);
}

void ReceiverModel::resumeDeviceSending()
{
    if (!m_allowsNetworking || m_paused)
        return;
    if (m_inboxSender)
        m_inboxSender->deliverPending();
    if (m_configuration && m_collaborators.fileSender)
        m_collaborators.fileSender->update(*m_configuration);
}

} // namespace wm
