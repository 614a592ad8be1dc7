#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace wm {

class CloudHistorySync;
class Preferences;

// What the history sync rows use of the sync: its switch, its status line and whether a pass
// runs. CloudHistorySync is adapted to it; `changed` follows all three values.
class CloudHistorySwitch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool enabled() const = 0;
    virtual QString status() const = 0;
    virtual bool isSyncing() const = 0;
    // The sync may refuse: the outcome is read from enabled() and status().
    virtual void setEnabled(bool value) = 0;

Q_SIGNALS:
    void changed();
};

// The history sync rows of the settings: the switch, the sync line under it while sync is on
// (status, spinner, "立即同步") and the folder the history is kept in. No widgets; the rows
// only draw it. The switch keeps no value of its own: it shows the sync's `enabled`.
class CloudHistorySettingsPresenter : public QObject {
    Q_OBJECT
public:
    // `startPass` starts one pass of the receiver model without waiting for it.
    CloudHistorySettingsPresenter(CloudHistorySync &sync, std::shared_ptr<Preferences> preferences,
                                  std::function<void()> startPass, QObject *parent = nullptr);
    CloudHistorySettingsPresenter(CloudHistorySwitch &sync,
                                  std::shared_ptr<Preferences> preferences,
                                  std::function<void()> startPass, QObject *parent = nullptr);

    bool switchOn() const;
    bool showsSyncLine() const { return switchOn(); }
    QString statusText() const;
    bool isSyncing() const;
    bool canSyncNow() const { return !isSyncing(); }
    // The chosen folder's path, empty when none is chosen.
    QString folder() const;

    // The switch: asks the sync; when it did not take, the sync's status becomes the issue the
    // alert "无法更改同步设置" shows; while sync is on afterwards, a pass starts.
    void setCloudHistoryEnabled(bool value);
    void syncNow();
    // Keeps the folder (the store then reports the account change).
    void chooseFolder(const QString &path);

    const std::optional<QString> &syncIssue() const { return m_syncIssue; }
    void clearSyncIssue();

Q_SIGNALS:
    void changed();
    // A refused switch: the alert shows `text`.
    void syncIssueRaised(const QString &text);

private:
    CloudHistorySwitch &m_sync;
    std::shared_ptr<Preferences> m_preferences;
    std::function<void()> m_startPass;
    std::optional<QString> m_syncIssue;
};

} // namespace wm
