/*
 * Keeps the screen-capture permission state for the UI. refresh asks the preflight check, reloads
 * the held-back capture from preferences and picks a status sentence, announcing each through its
 * signal. A capture started without permission is stored as a compact JSON record (action name
 * plus creation time in seconds from a fixed reference) and synced at once, so it outlives the
 * process. Loading drops records that fail to parse, name a non-capture action, lie in the future
 * or are older than the lifetime. resumePendingCapture removes the record before handing its
 * action to resumeCapture, so each stored capture runs at most once.
 */
#include "screenshots/screencapturepermissioncontroller.h"

#include "core/localizedtext.h"
#include "platform/preferences.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace wm {

namespace {

// Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
constexpr qint64 kReferenceEpochMs = 978'307'200'000;

// Signed seconds from the reference, as a double so fractions of a second survive; times before
// the reference give negative values.
double secondsSinceReference(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - kReferenceEpochMs) / 1000.0;
}

// The stored names of the actions; setPendingCapture writes them and actionFromRaw reads them
// back, so they must stay stable.
const char *rawValue(DesktopAction action)
{
    switch (action) {
    case DesktopAction::app:
        return "app";
    case DesktopAction::history:
        return "history";
    case DesktopAction::shelf:
        return "shelf";
    case DesktopAction::send:
        return "send";
    case DesktopAction::windowCapture:
        return "windowCapture";
    case DesktopAction::regionCapture:
        return "regionCapture";
    case DesktopAction::screenCapture:
        return "screenCapture";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

std::optional<DesktopAction> actionFromRaw(const QString &raw)
{
    // Linear search over all seven actions, comparing with rawValue; any other string, including
    // one differing only in case, yields nullopt.
    for (DesktopAction action :
         {DesktopAction::app, DesktopAction::history, DesktopAction::shelf, DesktopAction::send,
          DesktopAction::windowCapture, DesktopAction::regionCapture, DesktopAction::screenCapture})
        if (raw == QLatin1String(rawValue(action)))
            return action;
    return std::nullopt;
}

struct Pending {
    DesktopAction action;
    double created; // seconds since the reference date
};

// Both keys must be there with the right types, the action one of the seven.
std::optional<Pending> decodePending(const QByteArray &bytes)
{
    // A parse error, or a top-level array or scalar, rejects the record.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue action = object.value(QLatin1String("action"));
    const QJsonValue created = object.value(QLatin1String("created"));
    // created must be a JSON number; a numeric string is rejected.
    if (!action.isString() || !created.isDouble())
        return std::nullopt;
    const std::optional<DesktopAction> parsed = actionFromRaw(action.toString());
    if (!parsed)
        return std::nullopt;
    return Pending{*parsed, created.toDouble()};
}

} // namespace

bool ScreenCapturePermissionController::isCaptureAction(DesktopAction action)
{
    return action == DesktopAction::windowCapture || action == DesktopAction::regionCapture ||
           action == DesktopAction::screenCapture;
}

ScreenCapturePermissionController::ScreenCapturePermissionController(
    std::shared_ptr<Preferences> preferences, Clock now, Check preflight, Check request,
    QObject *parent)
    : QObject(parent), m_preferences(std::move(preferences)), m_now(std::move(now)),
      m_preflight(std::move(preflight)), m_request(std::move(request))
{
    refresh();
}

void ScreenCapturePermissionController::refresh()
{
    setGranted(m_preflight());
    setPendingAction(loadPendingCapture());
    // Three sentences: granted; asked before but not granted (requestedKey set by requestAccess);
    // never asked. A missing requestedKey counts as never asked.
    if (m_granted)
        setStatusText(tr8("已允许截图"));
    else if (m_preferences->boolValue(requestedKey()).value_or(false))
        setStatusText(tr8("允许后，如系统提示，请重新打开 Wrenmantle。"));
    else
        setStatusText(tr8("截取窗口或屏幕时需要授权。"));
}

std::optional<DesktopAction> ScreenCapturePermissionController::loadPendingCapture()
{
    const std::optional<QByteArray> data = m_preferences->dataValue(pendingCaptureKey());
    if (!data)
        return std::nullopt;
    const std::optional<Pending> pending = decodePending(*data);
    // Every rejected record is deleted from preferences, so a bad or stale entry is read only
    // once.
    const auto discard = [this] {
        m_preferences->remove(pendingCaptureKey());
        return std::nullopt;
    };
    if (!pending || !isCaptureAction(pending->action))
        return discard();
    // A negative age means a creation time in the future, and NaN means the stored time was not a
    // finite number; both are dropped. Example: created 1000, now 1600 gives age 600, kept because
    // the lifetime is inclusive; now 1601 gives 601, dropped.
    const double age = secondsSinceReference(m_now()) - pending->created;
    if (std::isnan(age) || age < 0)
        return discard();
    if (secondsSinceReference(m_now()) - pending->created > pendingCaptureLifetime)
        return discard();
    return pending->action;
}

void ScreenCapturePermissionController::setPendingCapture(DesktopAction action)
{
    // Non-capture actions are ignored and leave any stored record untouched.
    if (!isCaptureAction(action))
        return;
    QJsonObject record;
    record.insert(QLatin1String("action"), QLatin1String(rawValue(action)));
    record.insert(QLatin1String("created"), secondsSinceReference(m_now()));
    m_preferences->setData(pendingCaptureKey(),
                           QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Synced at once so the record is on disk even if the process ends right after.
    m_preferences->sync();
    setPendingAction(action);
    // Storing a capture shows the guide; resumePendingCapture hides it again.
    setShowGuide(true);
}

void ScreenCapturePermissionController::clearPendingCapture()
{
    m_preferences->remove(pendingCaptureKey());
    setPendingAction(std::nullopt);
}

void ScreenCapturePermissionController::requestAccess()
{
    // Refreshes first, so a permission already granted skips the request and leaves requestedKey
    // alone.
    refresh();
    if (m_granted)
        return;
    m_preferences->setBool(requestedKey(), true);
    m_request(); // the answer shows through the next preflight
    // Refreshes again so granted and the status sentence reflect whatever the request changed.
    refresh();
}

void ScreenCapturePermissionController::resumePendingCapture()
{
    refresh();
    if (!m_granted || !m_pendingAction)
        return;
    const DesktopAction action = *m_pendingAction;
    // The record is removed and the pending action cleared before resumeCapture runs, so a later
    // refresh or resume cannot run the same action again.
    m_preferences->remove(pendingCaptureKey());
    setPendingAction(std::nullopt);
    setShowGuide(false);
    // Without a resumeCapture callback the held action is still dropped.
    if (resumeCapture)
        resumeCapture(action);
}

void ScreenCapturePermissionController::setShowGuide(bool show)
{
    // Guarded, unlike the three setters below: no signal when the value is unchanged.
    if (show == m_showGuide)
        return;
    m_showGuide = show;
    Q_EMIT showGuideChanged();
}

// Not guarded: every refresh announces granted, pending action and status in that order, also
// unchanged, so that whoever asked for a refresh hears its outcome.
void ScreenCapturePermissionController::setGranted(bool granted)
{
    m_granted = granted;
    Q_EMIT grantedChanged();
}

void ScreenCapturePermissionController::setStatusText(const QString &text)
{
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void ScreenCapturePermissionController::setPendingAction(std::optional<DesktopAction> action)
{
    m_pendingAction = action;
    Q_EMIT pendingActionChanged();
}

} // namespace wm

#include "moc_screencapturepermissioncontroller.cpp"
