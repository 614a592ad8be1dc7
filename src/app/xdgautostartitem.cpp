/*
 * Manages launch at login through one XDG autostart desktop entry file in a chosen folder.
 * registerItem writes the entry with an escaped Exec line. status reads the file back to decide
 * whether it is enabled. unregisterItem deletes the file and reports the outcome on a later
 * event-loop turn.
 */
#include "app/xdgautostartitem.h"

#include "core/apperror.h"
#include "core/errordescription.h"
#include "core/fileio.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace wm {

namespace {

// Upper bound, 64 KiB, on the bytes status reads from the entry file.
constexpr qint64 entryReadLimit = 64 * 1024;

} // namespace

XdgAutostartItem::XdgAutostartItem(QString autostartFolder, QString executablePath)
    : m_folder(std::move(autostartFolder)), m_executable(std::move(executablePath))
{}

QString XdgAutostartItem::defaultFolder()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty or relative XDG_CONFIG_HOME is ignored, and the path falls back to ~/.config under
    // the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString XdgAutostartItem::execValue(const QString &program)
{
    // An argument with reserved characters is put in double quotes, with ", `, $ and \ escaped
    // by a backslash; the value is then a string, in which a backslash is written twice; a
    // percent sign is doubled so it is not read as a field code.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    // Quoting applies to the whole argument as soon as any one character is reserved.
    for (QChar c : program)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString argument;
    for (QChar c : program) {
        if (needsQuotes && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            argument += QLatin1Char('\\');
        argument += c;
    }
    if (needsQuotes)
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    // Doubling runs after quoting, so a backslash added by the escape step is doubled too: /a b/x$
    // becomes "/a b/x\$" after quoting and "/a b/x\\$" after this step.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // This applies whether or not quotes were added; for example 50% becomes 50%%.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return argument;
}

QString XdgAutostartItem::entryPath() const
{
    return m_folder + QStringLiteral("/wrenmantle.desktop");
}

int XdgAutostartItem::status() const
{
    const fileio::BoundedRead read = fileio::readBounded(entryPath(), entryReadLimit);
    // A missing file means not registered; any other read failure gives notFound rather than
    // enabled.
    if (!read.ok())
        return read.failure == fileio::ReadFailure::Missing ? notRegistered : notFound;
    bool inMainGroup = false;
    // Only keys inside the [Desktop Entry] group count; any other group header stops matching
    // until that group appears again.
    for (const QByteArray &raw : read.data->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Either switch-off marks the entry as not registered even though the file exists; a file
        // with neither of them, or with no [Desktop Entry] group at all, counts as enabled.
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return notRegistered;
    }
    return enabled;
}

std::optional<QString> XdgAutostartItem::registerItem()
{
    const QFileInfo folder(m_folder);
    // A missing folder is made private (0700); an errno of 0 after a failed make is reported as
    // EACCES, so a failure always comes with a message.
    if (!folder.exists() && !fileio::makeFolder(m_folder, 0700))
        return systemErrorText(errno ? errno : EACCES);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Wrenmantle\n"
                                         "Exec=%1\n"
                                         "Icon=wrenmantle\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(m_executable));
    try {
        // The entry is written atomically so that status never reads a half-written file; a write
        // failure returns the AppError's message.
        fileio::writeAtomically(entryPath(), entry.toUtf8(), 0644);
    } catch (const AppError &error) {
        return error.message();
    }
    return std::nullopt;
}

void XdgAutostartItem::unregisterItem(Completion done)
{
    std::optional<QString> failure;
    // A file that is already gone counts as success.
    if (::unlink(QFile::encodeName(entryPath()).constData()) != 0 && errno != ENOENT)
        failure = systemErrorText(errno);
    // The completion always runs on a later event-loop turn, on success as well as on failure.
    QTimer::singleShot(0, [done = std::move(done), failure] { done(failure); });
}

void XdgAutostartItem::openSystemSettings()
{
    // Opens the autostart folder itself with the desktop's default handler for local folders.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder));
}

} // namespace wm
