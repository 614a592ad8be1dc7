/*
 * Answers questions about desktop applications through GIO: which one opens a file by default,
 * which ones can open it, which are installed and which are running, and launches one by its
 * desktop-file id with a file or a link. Every file question first goes through contentTypeOf, and
 * an unknown type gives no application. describe turns each GIO entry into a DesktopApplication
 * and drops those without an id, so every application handed out can be launched later by that id.
 * GIO objects are released before each function returns.
 */
#include "platform/desktopapplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wm {

namespace {

// The content type GIO reports for the path, describing a symbolic link itself rather than its
// target; empty when the query fails or reports no type, which callers take as unknown.
QString contentTypeOf(const QString &path)
{
    GFile *file = g_file_new_for_path(QFile::encodeName(path).constData());
    GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    QString type;
    if (info) {
        if (const char *text = g_file_info_get_content_type(info))
            type = QString::fromUtf8(text);
        g_object_unref(info);
    }
    g_object_unref(file);
    return type;
}

// Takes a possibly null entry without taking ownership; the icon is kept in GIcon's string form,
// and the executable stays empty when the entry names none.
std::optional<DesktopApplication> describe(GAppInfo *info)
{
    const char *id = info ? g_app_info_get_id(info) : nullptr;
    if (!id)
        return std::nullopt; // an entry without a desktop-file id cannot be launched by id
    DesktopApplication application;
    application.id = QString::fromUtf8(id);
    application.name = QString::fromUtf8(g_app_info_get_display_name(info));
    if (GIcon *icon = g_app_info_get_icon(info)) {
        gchar *text = g_icon_to_string(icon);
        application.iconName = QString::fromUtf8(text);
        g_free(text);
    }
    if (const char *executable = g_app_info_get_executable(info))
        application.executable = QString::fromUtf8(executable);
    return application;
}

// Takes ownership of the list and frees it with its entries after copying them; with shownOnly,
// entries GIO says should not be shown are skipped.
QList<DesktopApplication> describeAll(GList *list, bool shownOnly)
{
    QList<DesktopApplication> result;
    for (GList *item = list; item; item = item->next) {
        auto *info = G_APP_INFO(item->data);
        if (shownOnly && !g_app_info_should_show(info))
            continue;
        if (std::optional<DesktopApplication> application = describe(info))
            result.append(*application);
    }
    g_list_free_full(list, g_object_unref);
    return result;
}

} // namespace

std::optional<DesktopApplication> GioDesktopApplications::defaultFor(const QString &path)
{
    const QString type = contentTypeOf(path);
    if (type.isEmpty())
        return std::nullopt;
    // FALSE: the default application need not accept URIs.
    GAppInfo *info = g_app_info_get_default_for_type(type.toUtf8().constData(), FALSE);
    std::optional<DesktopApplication> application = describe(info);
    if (info)
        g_object_unref(info);
    return application;
}

QList<DesktopApplication> GioDesktopApplications::applicationsFor(const QString &path)
{
    const QString type = contentTypeOf(path);
    if (type.isEmpty())
        return {};
    return describeAll(g_app_info_get_all_for_type(type.toUtf8().constData()), false);
}

QList<DesktopApplication> GioDesktopApplications::allApplications()
{
    return describeAll(g_app_info_get_all(), true);
}

std::optional<QString> GioDesktopApplications::launch(const QString &applicationID,
                                                      const QString &path)
{
    // Null when no desktop file has this id; the failure message is then the id itself.
    GDesktopAppInfo *info = g_desktop_app_info_new(applicationID.toUtf8().constData());
    if (!info)
        return QStringLiteral("%1").arg(applicationID);
    GFile *file = g_file_new_for_path(QFile::encodeName(path).constData());
    // A one-element list on the stack: GIO only reads it, and the file is released here after the
    // launch.
    GList files{file, nullptr, nullptr};
    GError *error = nullptr;
    const bool launched = g_app_info_launch(G_APP_INFO(info), &files, nullptr, &error);
    std::optional<QString> failure;
    // Success is nullopt; a failure without a GError still gets a message.
    if (!launched)
        failure = QString::fromUtf8(error ? error->message : "launch failed");
    if (error)
        g_error_free(error);
    g_object_unref(file);
    g_object_unref(info);
    return failure;
}

std::optional<DesktopApplication> GioDesktopApplications::defaultForScheme(const QString &scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    GAppInfo *info = g_app_info_get_default_for_uri_scheme(scheme.toUtf8().constData());
    std::optional<DesktopApplication> application = describe(info);
    if (info)
        g_object_unref(info);
    return application;
}

std::optional<QString> GioDesktopApplications::launchLink(const QString &applicationID,
                                                          const QString &link)
{
    GDesktopAppInfo *info = g_desktop_app_info_new(applicationID.toUtf8().constData());
    if (!info)
        return applicationID;
    // The list points into bytes, so bytes must stay alive until the launch returns.
    const QByteArray bytes = link.toUtf8();
    GList links{const_cast<char *>(bytes.constData()), nullptr, nullptr};
    GError *error = nullptr;
    const bool launched = g_app_info_launch_uris(G_APP_INFO(info), &links, nullptr, &error);
    std::optional<QString> failure;
    if (!launched)
        failure = QString::fromUtf8(error ? error->message : "launch failed");
    if (error)
        g_error_free(error);
    g_object_unref(info);
    return failure;
}

// Ids of applications with a process of this user, found two ways: an environment that names the
// entry's desktop file through GIO_LAUNCHED_DESKTOP_FILE, or an executable that resolves to the
// same canonical path as the entry's program. When two entries share a file or an executable, the
// one listed last wins.
QSet<QString> GioDesktopApplications::runningApplicationIDs()
{
    // The entries by desktop file path and by executable.
    QHash<QString, QString> byFile;
    QHash<QString, QString> byExecutable;
    GList *all = g_app_info_get_all();
    for (GList *item = all; item; item = item->next) {
        auto *info = G_APP_INFO(item->data);
        const char *id = g_app_info_get_id(info);
        if (!id)
            continue;
        if (G_IS_DESKTOP_APP_INFO(info)) {
            if (const char *file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info)))
                byFile.insert(QString::fromUtf8(file), QString::fromUtf8(id));
        }
        if (const char *executable = g_app_info_get_executable(info)) {
            // findExecutable resolves a bare name through PATH; an entry whose program is not
            // found there cannot be matched by executable.
            const QString program = QStandardPaths::findExecutable(QString::fromUtf8(executable));
            if (!program.isEmpty())
                byExecutable.insert(QFileInfo(program).canonicalFilePath(), QString::fromUtf8(id));
        }
    }
    g_list_free_full(all, g_object_unref);

    QSet<QString> running;
    const uid_t self = ::getuid();
    const QByteArray marker = QByteArrayLiteral("GIO_LAUNCHED_DESKTOP_FILE=");
    // Only numeric entries owned by this user are read; a process that ended meanwhile fails stat
    // and is skipped.
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        pid.toInt(&number);
        struct stat info {};
        const QString folder = QStringLiteral("/proc/") + pid;
        if (!number || ::stat(QFile::encodeName(folder).constData(), &info) != 0 ||
            info.st_uid != self)
            continue;
        QFile environment(folder + QStringLiteral("/environ"));
        if (environment.open(QIODevice::ReadOnly)) {
            // At most 1 MiB of the environment is read; entries are NUL-separated, so a value cut
            // at that limit simply matches no desktop file.
            for (const QByteArray &entry : environment.read(1 << 20).split('\0')) {
                if (entry.startsWith(marker)) {
                    const QString id = byFile.value(QString::fromUtf8(entry.mid(marker.size())));
                    if (!id.isEmpty())
                        running.insert(id);
                }
            }
        }
        // /proc/<pid>/exe is a link to the running program; an unreadable link gives an empty
        // path.
        const QString executable = QFileInfo(folder + QStringLiteral("/exe")).canonicalFilePath();
        if (const auto found = byExecutable.constFind(executable); found != byExecutable.cend())
            running.insert(*found);
    }
    return running;
}

} // namespace wm
