/*
 * Checks the platform folder helpers against environment variables set for each test. Data and
 * cache paths follow XDG_DATA_HOME and XDG_CACHE_HOME without being created; the application
 * folder is created at, or reset to, mode 0700. The two private temporary-folder helpers return
 * either a 0700 directory owned by the effective user or an empty string. EnvironmentOverride
 * saves each variable's prior value the first time it is touched and restores or unsets it on
 * destruction, and statOf uses lstat, so a symbolic link is examined itself rather than its
 * target.
 */
#include "platform/appfolders.h"

#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentOverride {
public:
    ~EnvironmentOverride()
    {
        // An empty optional means the variable was unset before the test, so it is unset again
        // instead of being set to an empty value.
        for (auto it = m_saved.begin(); it != m_saved.end(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    void set(const char *name, const QString &value)
    {
        remember(name);
        qputenv(name, QFile::encodeName(value));
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char *name)
    {
        // Only the first change to a name is recorded, so the original value survives several
        // changes within one test.
        if (!m_saved.contains(name))
            m_saved.insert(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name))
                                                                 : std::nullopt);
    }
    QHash<QByteArray, std::optional<QByteArray>> m_saved;
};

// When lstat fails the zeroed struct is returned, so mode checks on a missing path read 0.
struct stat statOf(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

TEST(AppFolders, DataAndCacheFoldersFollowXdgAndAreNotCreated)
{
    auto root = wm::test::makeTempDir();
    EnvironmentOverride env;
    env.set("XDG_DATA_HOME", root->filePath(QStringLiteral("data")));
    env.set("XDG_CACHE_HOME", root->filePath(QStringLiteral("cache")));

    EXPECT_EQ(wm::platform::appSupportDirectory(),
              root->filePath(QStringLiteral("data/Wrenmantle")));
    EXPECT_EQ(wm::platform::cachesDirectory(), root->filePath(QStringLiteral("cache/Wrenmantle")));
    // Asking for the path does not create the folder.
    EXPECT_FALSE(QFile::exists(root->filePath(QStringLiteral("data/Wrenmantle"))));
}

// The application folder holds received clips: it is the user's alone whatever the umask, also
// when an earlier run made it open to others.
TEST(AppFolders, ApplicationFolderIsMadePrivate)
{
    auto root = wm::test::makeTempDir();
    EnvironmentOverride env;
    env.set("XDG_DATA_HOME", root->filePath(QStringLiteral("data")));
    // Under umask 022 a new directory would normally get 0755, yet the helper must produce 0700.
    const mode_t previous = ::umask(022);
    ASSERT_TRUE(wm::platform::makeAppSupportDirectory());
    EXPECT_EQ(statOf(wm::platform::appSupportDirectory()).st_mode & 07777, 0700u);

    // Widening the existing folder to 0755 and calling again shows that an existing folder is
    // narrowed back to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(wm::platform::appSupportDirectory()).constData(), 0755), 0);
    ASSERT_TRUE(wm::platform::makeAppSupportDirectory());
    EXPECT_EQ(statOf(wm::platform::appSupportDirectory()).st_mode & 07777, 0700u);
    ::umask(previous);
}

TEST(AppFolders, PrivateTemporaryFolderIsOursAndClosedOrRefused)
{
    // The fallback folder name under TMPDIR, built from the effective uid.
    const QString uidName = QStringLiteral("wrenmantle-") + QString::number(::geteuid());
    struct Case {
        const char *name;
        // Prepares runtime/ and tmp/ below the root and sets the variables; returns the folder
        // expected, or an empty text when the call must refuse.
        std::function<QString(const QDir &, EnvironmentOverride &)> setUp;
        bool needsRoot = false;
    };
    // chmods a path relative to the root; its result is not checked.
    const auto mode = [](const QDir &root, const char *name, mode_t mode) {
        ::chmod(QFile::encodeName(root.filePath(QString::fromLatin1(name))).constData(), mode);
    };
    // Traced cases: an absolute 0700 XDG_RUNTIME_DIR gets a subfolder inside it; an unset, 0755 or
    // relative value falls back to the uid-named folder under TMPDIR; a fallback already at 0777
    // is narrowed to 0700; a symbolic link, a plain file or a folder owned by another uid in that
    // place makes the call return an empty string.
    const Case cases[] = {
        {"usable runtime folder",
         [&](const QDir &root, EnvironmentOverride &env) {
             mode(root, "runtime", 0700);
             env.set("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
             return root.filePath(QStringLiteral("runtime/wrenmantle"));
         }},
        {"no runtime folder",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.unset("XDG_RUNTIME_DIR");
             return root.filePath(QStringLiteral("tmp/") + uidName);
         }},
        {"runtime folder open to others",
         [&](const QDir &root, EnvironmentOverride &env) {
             mode(root, "runtime", 0755);
             env.set("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("runtime")));
             return root.filePath(QStringLiteral("tmp/") + uidName);
         }},
        {"relative runtime folder",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.set("XDG_RUNTIME_DIR", QStringLiteral("runtime"));
             return root.filePath(QStringLiteral("tmp/") + uidName);
         }},
        {"existing folder with a wide mode is closed",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.unset("XDG_RUNTIME_DIR");
             root.mkpath(QStringLiteral("tmp/") + uidName);
             mode(root, ("tmp/" + uidName).toLatin1().constData(), 0777);
             return root.filePath(QStringLiteral("tmp/") + uidName);
         }},
        {"symbolic link in its place",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.unset("XDG_RUNTIME_DIR");
             mode(root, "runtime", 0755); // the link's target must keep its mode
             // The link points at the runtime folder, so a chmod that followed it would change
             // runtime's mode, which the last check compares.
             QFile::link(root.filePath(QStringLiteral("runtime")),
                         root.filePath(QStringLiteral("tmp/") + uidName));
             return QString();
         }},
        {"file in its place",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.unset("XDG_RUNTIME_DIR");
             QFile file(root.filePath(QStringLiteral("tmp/") + uidName));
             file.open(QIODevice::WriteOnly);
             return QString();
         }},
        {"folder owned by someone else",
         [&](const QDir &root, EnvironmentOverride &env) {
             env.unset("XDG_RUNTIME_DIR");
             const QString path = root.filePath(QStringLiteral("tmp/") + uidName);
             root.mkpath(path);
             mode(root, ("tmp/" + uidName).toLatin1().constData(), 0700);
             ::chown(QFile::encodeName(path).constData(), 65534, 65534);
             return QString();
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder to another user
        auto temp = wm::test::makeTempDir();
        const QDir root(temp->path());
        root.mkpath(QStringLiteral("runtime"));
        root.mkpath(QStringLiteral("tmp"));
        EnvironmentOverride env;
        // TMPDIR points the fallback at root/tmp in every case.
        env.set("TMPDIR", root.filePath(QStringLiteral("tmp")));
        const QString expected = c.setUp(root, env);
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        // Read after setUp, so the final check compares against the mode setUp left.
        const mode_t runtimeMode = statOf(runtime).st_mode & 07777;

        const QString folder = wm::platform::privateTemporaryDirectory();
        EXPECT_EQ(folder, expected);
        // An accepted folder must be a real directory with mode exactly 0700, owned by the
        // effective user.
        if (!expected.isEmpty()) {
            const struct stat info = statOf(folder);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, mode_t(0700));
            EXPECT_EQ(info.st_uid, ::geteuid());
        }
        EXPECT_EQ(statOf(runtime).st_mode & 07777, runtimeMode); // never changed through a link
    }
}

} // namespace

TEST(AppFolders, PrivateDiskFolderIsInTheCacheAndClosedOrRefused)
{
    auto root = wm::test::makeTempDir();
    EnvironmentOverride env;
    env.set("XDG_CACHE_HOME", root->filePath(QStringLiteral("cache")));
    // The disk-backed private folder sits at tmp below the application's cache folder.
    const QString expected = root->filePath(QStringLiteral("cache/Wrenmantle/tmp"));

    const mode_t previous = ::umask(022);
    EXPECT_EQ(wm::platform::privateCacheTemporaryDirectory(), expected); // made with its parents
    ::umask(previous);
    EXPECT_EQ(statOf(expected).st_mode & 07777, 0700u);
    // The cache root made on the way is as private as the folder in it.
    EXPECT_EQ(statOf(root->filePath(QStringLiteral("cache/Wrenmantle"))).st_mode & 07777, 0700u);
    ::chmod(QFile::encodeName(expected).constData(), 0777);
    EXPECT_EQ(wm::platform::privateCacheTemporaryDirectory(), expected); // closed again
    EXPECT_EQ(statOf(expected).st_mode & 07777, 0700u);

    ASSERT_TRUE(QDir(expected).removeRecursively());
    // The folder is removed and a link to the root put in its place; the call must then return an
    // empty string.
    ASSERT_TRUE(QFile::link(root->path(), expected)); // a link in its place is refused
    EXPECT_EQ(wm::platform::privateCacheTemporaryDirectory(), QString());
}
