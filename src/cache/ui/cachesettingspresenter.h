#pragma once

#include "cache/cachepolicy.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class CacheMaintenanceDriver;

// The state and actions of the cache settings screen, without widgets. Every setting goes
// through the driver's setCachePolicy and every run through its maintainCache; the screen keeps
// only the capacity as typed, its unit, its own message and whether the clean-up confirmation
// shows. Published: limitText, unit, issue, confirmClear (getter, setter, `<name>Changed`).
class CacheSettingsPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 mebibyte = 1'048'576;
    static constexpr qint64 gibibyte = 1'073'741'824;

    explicit CacheSettingsPresenter(CacheMaintenanceDriver &driver, QObject *parent = nullptr);

    CacheMaintenanceDriver &driver() const { return m_driver; }

    const QString &limitText() const { return m_limitText; }
    void setLimitText(QString value);
    qint64 unit() const { return m_unit; }
    void setUnit(qint64 value);
    const std::optional<QString> &issue() const { return m_issue; }
    void setIssue(std::optional<QString> value);
    bool confirmClear() const { return m_confirmClear; }
    void setConfirmClear(bool value);

    // The capacity in bytes that a typed number stands for in the unit, or nothing when the text
    // is not exactly a plain decimal number (C locale: optional sign, digits with an optional
    // fraction and exponent, nothing before or after) or the result lies outside 128 MiB to
    // 64 GiB. Hexadecimal, "inf", "nan", a comma and spaces are refused.
    static std::optional<qint64> capacityFromText(const QString &text, qint64 unit);

    // Each time the screen shows: the capacity from the policy, then a preview run.
    QCoro::Task<> start();
    void loadLimitFromPolicy();
    void applyLimit();
    void setAutomaticCapacityCleanup(bool on);
    void setRetention(CacheRetention retention);
    void checkNow();        // an ordinary run by the policy
    void requestClear();    // shows the confirmation
    void confirmClearAll(); // the confirmation's destructive action: a reclaim-all run
    void cancelClear();     // the confirmation's cancel action

    // What the screen shows, derived from the driver's published state.
    QString totalText() const;   // the cache total, or the "calculating" word without a plan
    QString reclaimText() const; // the reclaimable amount, or the "calculating" word
    QString statusText() const;  // issue, else the run's error, else its status
    bool canClear() const;       // a plan with something reclaimable
    bool busy() const;

Q_SIGNALS:
    void limitTextChanged();
    void unitChanged();
    void issueChanged();
    void confirmClearChanged();
    // Anything shown from the driver changed (plan, busy, status, error, policy).
    void displayChanged();

private:
    void save(const CachePolicy &policy);

    CacheMaintenanceDriver &m_driver;
    QString m_limitText = QStringLiteral("4");
    qint64 m_unit = gibibyte;
    std::optional<QString> m_issue;
    bool m_confirmClear = false;
    qint64 m_observedCapacity;
};

} // namespace wm
