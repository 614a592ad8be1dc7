/*
 * Works out the main window's application icon and re-announces it when the icon style, the
 * appearance preference or the system colour scheme changes. It also runs the start task, keeps
 * the setup-seen flag for the guide, and stores the window frame as one preference string. Its
 * other job is a short notice line. runStartTask runs its icon, permission and guide steps at once
 * and waits only on the history sync. savedFrame and saveFrame share one "x y w h" format, and
 * restoredFrame turns a saved frame into the one to open at.
 */
#include "app/mainwindowpresenter.h"

#include "app/appneighbours.h"
#include "app/autostartcontroller.h"
#include "app/history/mainwindow.h"
#include "app/shellreceiver.h"
#include "platform/preferences.h"
#include "settings/applogostyle.h"
#include "settings/brandimages.h"
#include "settings/systemappearance.h"

#include <QFile>

namespace wm {

MainWindowPresenter::MainWindowPresenter(Neighbours neighbours, QObject *parent)
    : QObject(parent), m_n(std::move(neighbours))
{
    // Only the icon-style and appearance keys re-announce the icon; other writes, such as
    // saveFrame's or the setup flag, pass without a signal.
    connect(m_n.preferences.get(), &Preferences::valueChanged, this, [this](const QString &key) {
        if (key == AppLogoStyle::storageKey() || key == SystemAppearance::preferenceKey())
            Q_EMIT appIconChanged();
    });
    // A new system scheme can change the effective appearance that appIconPath reads, so it
    // re-announces the icon too.
    connect(m_n.systemAppearance, &SystemAppearance::colorSchemeChanged, this,
            &MainWindowPresenter::appIconChanged);
}

const QStringList &MainWindowPresenter::sections()
{
    return MainWindow::sections();
}

QString MainWindowPresenter::tabSymbol(const QString &section)
{
    return MainWindow::tabSymbol(section);
}

QString MainWindowPresenter::appIconPath() const
{
    // An unset appearance preference counts as "system".
    const QString appearance = m_n.preferences->stringValue(SystemAppearance::preferenceKey())
                                   .value_or(QStringLiteral("system"));
    const bool dark = m_n.systemAppearance->colorScheme(appearance) == ColorScheme::dark;
    const QString path =
        BrandImages::path(AppLogoStyle::stored(*m_n.preferences).appIconName(dark));
    // A style whose image file is absent on disk falls back to the application's own icon.
    return QFile::exists(path) ? path : BrandImages::applicationIconPath();
}

bool MainWindowPresenter::setupSeen() const
{
    // A flag that was never written reads as not seen, so the guide shows on a first start.
    return m_n.preferences->boolValue(QString::fromLatin1(setupSeenKey)).value_or(false);
}

QCoro::Task<> MainWindowPresenter::runStartTask()
{
    // The icon is announced before anything is awaited, so the window has it from its first
    // showing.
    Q_EMIT appIconChanged();
    m_n.capturePermission->refresh();
    // This only ever turns the guide on; finishGuide and guideDismissed turn it off.
    if (!setupSeen() || m_n.capturePermission->pendingAction())
        m_n.capturePermission->setShowGuide(true);
    // Only the sync is awaited; every step above runs synchronously when the task starts.
    co_await m_n.receiver->syncCloudHistory();
}

void MainWindowPresenter::finishGuide()
{
    m_n.preferences->setBool(QString::fromLatin1(setupSeenKey), true);
    m_n.autostartController->dismissSuggestion();
    m_n.capturePermission->setShowGuide(false);
}

void MainWindowPresenter::guideDismissed()
{
    // Any dismissal also counts as seen, so the guide does not return on the next start unless a
    // capture action is pending.
    m_n.preferences->setBool(QString::fromLatin1(setupSeenKey), true);
    m_n.capturePermission->clearPendingCapture();
    // Cleared only when still set, since finishGuide may already have turned it off.
    if (m_n.capturePermission->showGuide())
        m_n.capturePermission->setShowGuide(false);
}

QRect MainWindowPresenter::restoredFrame(const std::optional<QRect> &saved, const QRect &available)
{
    // An empty available area accepts any valid saved frame. Example: saved 100,100 600×800 grows
    // to 820×800 at the same position, because expandedTo takes the larger value of each
    // dimension.
    if (saved && saved->isValid() && (available.isEmpty() || saved->intersects(available))) {
        QRect frame = *saved;
        frame.setSize(frame.size().expandedTo(minimumSize));
        return frame;
    }
    // Example: a 1920×1080 area at 0,0 has its centre at 959,539, so a 1010×690 frame moves to
    // 455,195.
    QRect frame(QPoint(0, 0), defaultSize);
    if (!available.isEmpty())
        frame.moveCenter(available.center());
    return frame;
}

std::optional<QRect> MainWindowPresenter::savedFrame() const
{
    const std::optional<QString> text = m_n.preferences->stringValue(QString::fromLatin1(frameKey));
    if (!text)
        return std::nullopt;
    // "10 20 900 600" gives QRect(10,20,900,600); a value with three or five parts, or any
    // non-integer part, gives nullopt.
    const QStringList parts = text->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4)
        return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return QRect(values[0], values[1], values[2], values[3]);
}

void MainWindowPresenter::saveFrame(const QRect &frame)
{
    // An unchanged frame is not rewritten; an unreadable stored value differs, so it is
    // overwritten.
    if (savedFrame() == frame)
        return;
    m_n.preferences->setString(QString::fromLatin1(frameKey), QStringLiteral("%1 %2 %3 %4")
                                                                  .arg(frame.x())
                                                                  .arg(frame.y())
                                                                  .arg(frame.width())
                                                                  .arg(frame.height()));
}

void MainWindowPresenter::setNotice(const QString &notice)
{
    // Setting the same text again emits nothing.
    if (notice == m_notice)
        return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

} // namespace wm

#include "moc_mainwindowpresenter.cpp"

// The moc output of this folder's interface header(s) with no source of their own.
#include "moc_appneighbours.cpp"

#include "moc_shellreceiver.cpp"
