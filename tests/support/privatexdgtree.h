#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace wm::test {

// A private XDG tree for this test process ("<temp>/<prefix><pid>" with data/applications and
// config), made the only place desktop entries and mimeapps lists are read from. GIO reads these
// folders once per process, so call this before the first GIO lookup (a namespace-scope constant
// does that); later calls return the same root. The tree is removed when the process exits.
inline QString privateXdgTree(const QString &prefix)
{
    struct Tree {
        QString root;
        ~Tree() { QDir(root).removeRecursively(); }
    };
    static const Tree tree{[&prefix] {
        const QString path = QDir::tempPath() + QLatin1Char('/') + prefix +
                             QString::number(::getpid());
        QDir(path).removeRecursively();
        QDir().mkpath(path + QStringLiteral("/data/applications"));
        QDir().mkpath(path + QStringLiteral("/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(path + QStringLiteral("/data")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(path + QStringLiteral("/none")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path + QStringLiteral("/config")));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(path + QStringLiteral("/none")));
        qputenv("XDG_CURRENT_DESKTOP", "");
        return path;
    }()};
    return tree.root;
}

} // namespace wm::test
