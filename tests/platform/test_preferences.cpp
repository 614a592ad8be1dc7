/*
 * Stores typed values (Booleans, texts, doubles, byte data and lists) under exact keys in one JSON
 * file, and the getters return nothing when the stored shape does not match the type asked for.
 * Each write or removal emits valueChanged with the key. Changes reach disk on the next event-loop
 * pass, or at once through sync(). Content it cannot read starts empty and is moved aside on the
 * first write. Values of a shape no getter reads are kept rather than dropped. standard() hands
 * out one shared instance under XDG_CONFIG_HOME.
 */
#include "platform/preferences.h"

#include "support/testhelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sys/stat.h>

namespace {

// Each value is written by its typed setter and read back through a second instance on the same
// path, so what is checked is what reached the file, not what is held in memory.
TEST(Preferences, ValuesKeepTheirTypeAndExactKeysAcrossReopening)
{
    auto dir = wm::test::makeTempDir();
    // The config/Wrenmantle folders do not exist yet; they have to be created along the way for
    // the file to appear.
    const QString path = dir->filePath(QStringLiteral("config/Wrenmantle/Wrenmantle.conf"));
    // Passed through setData as plain bytes, so although it looks like JSON it must come back byte
    // for byte rather than parsed into the file's structure.
    const QByteArray record = R"({"maxBytes":1073741824,"retentionDays":30})";
    {
        wm::Preferences preferences(path);
        preferences.setBool(QStringLiteral("wrenmantle.clipboardRecording.enabled"), true);
        preferences.setString(QStringLiteral("appearance"), QStringLiteral("dark"));
        preferences.setString(QStringLiteral("wrenmantle.visualTheme.v1"), QStringLiteral("true"));
        preferences.setDouble(QStringLiteral("wrenmantle.quickShelf.frame.v1"), 12.75);
        preferences.setData(QStringLiteral("wrenmantle.cache-policy.v1"), record);
        preferences.setString(QStringLiteral("wrenmantle.logoStyle.v1"),
                              QStringLiteral("@Variant(x)"));
        preferences.setString(QStringLiteral("wrenmantle.empty"), QString());
        // Writes now, so the file exists and is complete before the first instance is destroyed
        // and the reopen below reads it.
        preferences.sync();
    }
    ASSERT_TRUE(QFile::exists(path));

    wm::Preferences reopened(path);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("wrenmantle.clipboardRecording.enabled")), true);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("appearance")), QStringLiteral("dark"));
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("wrenmantle.quickShelf.frame.v1")), 12.75);
    EXPECT_EQ(reopened.dataValue(QStringLiteral("wrenmantle.cache-policy.v1")), record);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("wrenmantle.logoStyle.v1")),
              QStringLiteral("@Variant(x)"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("wrenmantle.empty")), QString());

    // A text that looks like a Boolean is still a text; nothing converts between types.
    EXPECT_EQ(reopened.boolValue(QStringLiteral("wrenmantle.visualTheme.v1")), std::nullopt);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("wrenmantle.visualTheme.v1")),
              QStringLiteral("true"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("wrenmantle.clipboardRecording.enabled")),
              std::nullopt);
    // A text is neither a double nor data: each getter accepts only its own shape.
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("appearance")), std::nullopt);
    EXPECT_EQ(reopened.dataValue(QStringLiteral("appearance")), std::nullopt);
    EXPECT_EQ(reopened.boolValue(QStringLiteral("wrenmantle.missing")), std::nullopt);
    // An absent key and a key of the wrong type both read as nullopt; contains() is what tells
    // them apart.
    EXPECT_FALSE(reopened.contains(QStringLiteral("wrenmantle.missing")));

    // The key is stored as given: no group, no escaping.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // Checking the raw text pins the format: the dotted key is a top-level JSON member whose value
    // is a JSON true, not a quoted text.
    EXPECT_TRUE(text.contains("\"wrenmantle.clipboardRecording.enabled\": true"))
        << text.constData();
}

TEST(Preferences, EveryWriteAndRemovalIsAnnounced)
{
    auto dir = wm::test::makeTempDir();
    wm::Preferences preferences(dir->filePath(QStringLiteral("Wrenmantle.conf")));
    QSignalSpy spy(&preferences, &wm::Preferences::valueChanged);
    const QString key = QStringLiteral("wrenmantle.macSetupGuide.v1");

    preferences.setBool(key, true);
    // The first set and this repeat each produce a signal.
    preferences.setBool(key, true); // the same value again still counts as a write
    preferences.remove(key);
    // Three signals, one from each call, and each carries the key as its first argument.
    ASSERT_EQ(spy.count(), 3);
    for (const auto &arguments : spy)
        EXPECT_EQ(arguments.at(0).toString(), key);
    EXPECT_FALSE(preferences.contains(key));
}

TEST(Preferences, AFileThatIsNotOursReadsAsEmptyAndOddValuesAreKeptUnread)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("Wrenmantle.conf"));
    const struct {
        const char *content;
        const char *key;
        // kept is true when contains() reports the key even though every getter returns nullopt
        // for it.
        bool kept; // a shape no getter reads is kept as it is, never taken for nothing
    } cases[] = {
        {"[General]\nappearance=dark\n", "appearance", false},
        {R"({"appearance": ["dark"]})", "appearance", true},
        {R"({"wrenmantle.cache-policy.v1": {"data": "not base64!"}})",
         "wrenmantle.cache-policy.v1", true},
        {R"({"wrenmantle.cache-policy.v1": {"data": "AA==", "more": 1}})",
         "wrenmantle.cache-policy.v1", true},
        {R"({"wrenmantle.quickShelf.frame.v1": null})", "wrenmantle.quickShelf.frame.v1", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.content);
        file.close();
        wm::Preferences preferences(path);
        const QString key = QString::fromLatin1(c.key);
        // Any shape that no getter reads must still count as present, so a later write does not
        // pass over a value it never understood.
        EXPECT_EQ(preferences.contains(key), c.kept);
        EXPECT_EQ(preferences.boolValue(key), std::nullopt);
        EXPECT_EQ(preferences.stringValue(key), std::nullopt);
        EXPECT_EQ(preferences.doubleValue(key), std::nullopt);
        EXPECT_EQ(preferences.dataValue(key), std::nullopt);
    }
}

// Whatever is at the path, reading it never waits nor reads without end; what cannot be read
// starts empty, and the first write moves it aside, as it was, before writing a file of ours.
TEST(Preferences, AnUnreadableFileIsNeverWaitedOnAndIsSetAsideBeforeTheFirstWrite)
{
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        // Compared with lstat's type of the set-aside entry: a link is moved as a link rather than
        // followed to /dev/zero.
        mode_t type; // of what is set aside
    } cases[] = {
        {"named pipe",
         [](const QString &path) { ::mkfifo(QFile::encodeName(path).constData(), 0600); }, S_IFIFO},
        {"link to /dev/zero",
         [](const QString &path) { QFile::link(QStringLiteral("/dev/zero"), path); }, S_IFLNK},
        {"folder", [](const QString &path) { QDir().mkdir(path); }, S_IFDIR},
        {"larger than any settings",
         [](const QString &path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             // A 64 MiB file (64 << 20 = 67,108,864 bytes), made by resizing alone without writing
             // its content.
             file.resize(64 << 20);
         },
         S_IFREG},
        {"not JSON",
         [](const QString &path) {
             QFile file(path);
             file.open(QIODevice::WriteOnly);
             file.write("[General]\nappearance=dark\n");
         },
         S_IFREG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dir = wm::test::makeTempDir();
        const QString path = dir->filePath(QStringLiteral("Wrenmantle.conf"));
        c.make(path);
        QElapsedTimer timer;
        timer.start();
        {
            wm::Preferences preferences(path);
            // A FIFO with no writer would hold a blocking open, and /dev/zero never ends, so a
            // construction taking two seconds means the reader waited or kept reading.
            EXPECT_LT(timer.elapsed(), 2000);
            EXPECT_FALSE(preferences.contains(QStringLiteral("appearance")));
            // The first write is what moves the unreadable entry aside and puts a new file of the
            // program's own in its place.
            preferences.setString(QStringLiteral("appearance"), QStringLiteral("light"));
            preferences.sync();
        }
        EXPECT_EQ(wm::Preferences(path).stringValue(QStringLiteral("appearance")),
                  QStringLiteral("light"));
        struct stat info {};
        // lstat looks at the path itself, so a symlink left in place would show up here as a link
        // and not as a regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        // The new file is mode 0600 whatever stood at the path before.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // QDir::System lets the listing include a FIFO, which the default filters skip, so that
        // each kind is found once under the unreadable name.
        const QStringList aside = QDir(dir->path())
                                      .entryList({QStringLiteral("Wrenmantle.unreadable-*.conf")},
                                                 QDir::AllEntries | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        ASSERT_EQ(::lstat(QFile::encodeName(dir->filePath(aside.first())).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
    }
}

// Changes reach the file through the event loop without anyone asking, in a private folder.
TEST(Preferences, AChangeIsWrittenSoonIntoAPrivateFolder)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("config/Wrenmantle/Wrenmantle.conf"));
    // With umask 022 a folder made with default permissions would be 0755, so the 0700 expected
    // below must come from the code and not from the umask.
    const mode_t previous = ::umask(022);
    wm::Preferences preferences(path);
    preferences.setBool(QStringLiteral("wrenmantle.clipboardRecording.enabled"), false);
    // Nothing is written while the set runs; the write waits for the event loop.
    EXPECT_FALSE(QFile::exists(path));
    // One pass of the event loop is enough for the pending change to reach the file.
    QCoreApplication::processEvents();
    ::umask(previous);
    EXPECT_EQ(
        wm::Preferences(path).boolValue(QStringLiteral("wrenmantle.clipboardRecording.enabled")),
        false);
    struct stat info {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dir->filePath(QStringLiteral("config/Wrenmantle"))).constData(),
               &info),
        0);
    // Only the owner can open the folder that holds the settings.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(Preferences, ArraysAreListsAndNothingElse)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("Wrenmantle.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"appearance": ["dark"], "frame": [1, 2.5, "x"]})");
    file.close();
    wm::Preferences preferences(path);
    // A one-element array is not read as a text, even when its element is one.
    EXPECT_EQ(preferences.stringValue(QStringLiteral("appearance")), std::nullopt);
    EXPECT_EQ(preferences.listValue(QStringLiteral("appearance")),
              (QVariantList{QStringLiteral("dark")}));
    // Mixed elements stay as they are: the number and the text sit side by side in one
    // QVariantList.
    const QVariantList frame = preferences.listValue(QStringLiteral("frame")).value();
    ASSERT_EQ(frame.size(), 3);
    EXPECT_EQ(frame[1].toDouble(), 2.5);
    preferences.setList(QStringLiteral("written"), {1.0, 2.0});
    preferences.sync();
    EXPECT_EQ(wm::Preferences(path).listValue(QStringLiteral("written")),
              (QVariantList{1.0, 2.0}));
}

TEST(Preferences, ANumberJsonCannotHoldIsNotStored)
{
    auto dir = wm::test::makeTempDir();
    const QString path = dir->filePath(QStringLiteral("Wrenmantle.conf"));
    const QString key = QStringLiteral("wrenmantle.quickShelf.frame.v1");
    wm::Preferences preferences(path);
    preferences.setDouble(key, 3);
    // JSON has no NaN, so this write leaves the key without a value, and the 3 from before does
    // not survive it either.
    preferences.setDouble(key, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(preferences.doubleValue(key), std::nullopt);
    preferences.sync();
    EXPECT_EQ(wm::Preferences(path).doubleValue(key), std::nullopt);
}

TEST(Preferences, StandardIsOneInstanceInTheXdgConfigFolder)
{
    auto dir = wm::test::makeTempDir();
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir->path()));
    const auto standard = wm::Preferences::standard();
    // Both calls return the same instance, so a write through one is seen through the other.
    EXPECT_EQ(standard, wm::Preferences::standard());
    standard->setString(QStringLiteral("appearance"), QStringLiteral("light"));
    standard->sync();
    // The file lies at XDG_CONFIG_HOME/Wrenmantle/Wrenmantle.conf under the folder set above.
    EXPECT_EQ(wm::Preferences(dir->filePath(QStringLiteral("Wrenmantle/Wrenmantle.conf")))
                  .stringValue(QStringLiteral("appearance")),
              QStringLiteral("light"));
    standard->remove(QStringLiteral("appearance"));
    standard->sync();
    // The earlier value is restored, or the variable is unset when it was not set, so later tests
    // see the environment as they found it.
    if (wasSet)
        qputenv("XDG_CONFIG_HOME", saved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
