/*
 * Opens a file with the default application of its GIO content type, launching it with that one
 * file; false when the type is unknown, no application is registered or the launch fails.
 */
#include "platform/desktopopener.h"

#include <QFile>

#include <gio/gio.h>

namespace wm {

bool GioDesktopOpener::openWithDefaultApplication(const QString &path)
{
    GFile *file = g_file_new_for_path(QFile::encodeName(path).constData());
    GFileInfo *info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                        G_FILE_QUERY_INFO_NOFOLLOW_SYMLINKS, nullptr, nullptr);
    bool launched = false;
    if (info) {
        const char *type = g_file_info_get_content_type(info);
        // FALSE: the application need not accept URIs; the type is that of a symbolic link itself,
        // as the query does not follow it.
        GAppInfo *application = type ? g_app_info_get_default_for_type(type, FALSE) : nullptr;
        if (application) {
            GList files{file, nullptr, nullptr};
            launched = g_app_info_launch(application, &files, nullptr, nullptr);
            g_object_unref(application);
        }
        g_object_unref(info);
    }
    g_object_unref(file);
    return launched;
}

} // namespace wm
