#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

class DeviceSendSources;
class GuestWelcomePresenter;
class SharingIdentityPort;

// The device send sheet without widgets: everything waiting for the paired phone (the outbox,
// the copied files and folders, the stored file jobs) and the actions that start, resume, retry
// or cancel it. It keeps no state of its own beyond `creatingGuest`, the embedded guest welcome
// panel's busy flag; every action goes to the models behind `sources`.
class DeviceSendPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr int width = 560;
    static constexpr int height = 580;
    static constexpr int listedFiles = 5;

    struct Outbox {
        QString status;
        std::optional<QString> pendingLine; // only from one waiting item
        bool pausedLine = false;
        std::optional<QString> error;
    };
    struct FileRow {
        QString name;
        QString symbol; // "folder" or "doc"
    };
    struct Files {
        QString header;
        QList<FileRow> rows; // the first five
        bool guestPanel = false; // in place of the send button: no sharing identity yet
        bool sendEnabled = false;
    };
    struct QueueProgress {
        enum class Kind { none, bar, indeterminate, status };
        Kind kind = Kind::none;
        QString title;
        double value = 0; // of a bar, out of 1
        bool divider() const { return kind == Kind::bar || kind == Kind::indeterminate; }
    };
    struct JobRow {
        QUuid id;
        QString title;
        bool cancelEnabled = false;
    };

    // `now` dates the job rows; null: the current time.
    DeviceSendPresenter(DeviceSendSources &sources, SharingIdentityPort &sharing,
                        std::function<QDateTime()> now = {}, QObject *parent = nullptr);
    ~DeviceSendPresenter() override;

    bool paired() const;
    Outbox outbox() const;
    std::optional<Files> files() const; // none without pending files
    QueueProgress queueProgress() const;
    std::optional<QString> queueError() const;
    QString jobsLine() const; // empty without jobs
    QList<JobRow> jobs() const;
    bool showsResumeConnection() const;
    bool retryEnabled() const;
    bool creatingGuest() const { return m_creatingGuest; }
    // "完成", the window's close button and Escape.
    bool canDismiss() const { return !m_creatingGuest; }

    GuestWelcomePresenter &welcome() const { return *m_welcome; }

    // "连接设备": the devices section, then the sheet closes.
    void connectDevice();
    // "准备并发送文件"; nothing while disabled.
    void sendFiles();
    // "取消发送"; nothing while the queue is busy.
    void cancelJob(const QUuid &id);
    // "继续连接"
    void resumeConnection();
    // "重试待发送"; nothing while disabled.
    void retry();
    // "完成"; nothing while an identity is being made.
    void done();

Q_SIGNALS:
    void changed();
    // The sheet closes.
    void dismissRequested();

private:
    void setCreatingGuest(bool creating);
    // The guest panel made an identity: the files go out, then one delivery pass.
    void identityCreated();

    DeviceSendSources &m_sources;
    SharingIdentityPort &m_sharing;
    std::function<QDateTime()> m_now;
    bool m_creatingGuest = false;
    GuestWelcomePresenter *m_welcome;
};

} // namespace wm
