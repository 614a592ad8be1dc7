// Which URL of one delivery is acted on, and what the delegate does with it.
#include "app/mainwindowhost.h"
#include "app/urldispatch.h"
#include "shellfixture.h"

#include <gtest/gtest.h>

namespace wm {
namespace {

// One row of the table: the URLs of a delivery, the target expected (none when no URL is acted on)
// and the exact text expected to be chosen.
struct DispatchCase {
    const char *name;
    QStringList urls;
    std::optional<UrlDispatch::Target> target;
    QString chosen;
};

// The cases pin the rules: a file link outranks a friend code whatever their order, the first of
// one kind wins, and scheme and host must match exactly in lower case, so pairing links, other
// schemes, longer hosts and hostless texts are passed over.
TEST(UrlDispatch, ChoosesAtMostOneUrlFileBeforeFriendExactCase)
{
    const QString file1 = QStringLiteral("wrenmantle://file/s/abc#v1.t.k");
    const QString file2 = QStringLiteral("wrenmantle://file/s/def#v1.t.k");
    const QString friend1 = QStringLiteral("wrenmantle://friend?data=eyJ1IjoxfQ");
    const QString friend2 = QStringLiteral("wrenmantle://friend?data=second");
    using T = UrlDispatch::Target;
    const DispatchCase cases[] = {
        {"empty list", {}, std::nullopt, {}},
        {"one public link", {file1}, T::publicLink, file1},
        {"friend before file: file wins", {friend1, file1}, T::publicLink, file1},
        {"two files: first", {file1, file2}, T::publicLink, file1},
        {"two friends: first", {friend1, friend2}, T::friendCode, friend1},
        {"scheme in capitals", {QStringLiteral("Wrenmantle://file/s/abc")}, std::nullopt, {}},
        {"host in capitals", {QStringLiteral("wrenmantle://File/s/abc")}, std::nullopt, {}},
        {"friend host in capitals then friend",
         {QStringLiteral("wrenmantle://FRIEND?data=x"), friend2},
         T::friendCode,
         friend2},
        {"pairing link ignored", {QStringLiteral("wrenmantle://pair?data=abc")}, std::nullopt, {}},
        {"other scheme", {QStringLiteral("https://file/s/abc")}, std::nullopt, {}},
        {"longer host", {QStringLiteral("wrenmantle://filex/s/abc")}, std::nullopt, {}},
        {"no host", {QStringLiteral("wrenmantle:file")}, std::nullopt, {}},
        {"garbage then friend", {QStringLiteral("::::"), friend1}, T::friendCode, friend1},
    };
    for (const DispatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UrlDispatch> chosen = UrlDispatch::choose(c.urls);
        // Checking presence first means `*c.target` below is only read when both sides hold a
        // value.
        ASSERT_EQ(chosen.has_value(), c.target.has_value());
        if (!chosen)
            continue;
        EXPECT_EQ(chosen->target, *c.target);
        // The chosen text is the whole URL as given, fragment or query included, not a part of it.
        EXPECT_EQ(chosen->text, c.chosen);
    }
}

TEST(UrlDispatch, PublicLinkShowsTheWindowAndGoesToThePublicLinkModelOnly)
{
    test::ShellFixture f;
    // The friend code comes first, yet the file link wins, so the friend code must reach neither
    // the sharing model nor the section.
    f.delegate->openURLs({QStringLiteral("wrenmantle://friend?data=abc"),
                          QStringLiteral("wrenmantle://file/s/xyz#v1.r.k")});
    ASSERT_NE(f.delegate->mainWindow(), nullptr);
    EXPECT_TRUE(f.delegate->mainWindow()->isVisible());
    EXPECT_EQ(f.links.opened, QStringList{QStringLiteral("wrenmantle://file/s/xyz#v1.r.k")});
    EXPECT_TRUE(f.sharing.codes.isEmpty());
    // The section stays at 剪贴板: a public link shows the window without moving to another section.
    EXPECT_EQ(f.receiver.sectionValue, QStringLiteral("剪贴板"));
}

TEST(UrlDispatch, FriendCodeOpensTheSharingSectionAndPassesTheWholeText)
{
    test::ShellFixture f;
    // Starting from 设置 makes the switch to 分享 observable in both the receiver and the window.
    f.receiver.sectionValue = QStringLiteral("设置");
    const QString code = QStringLiteral("wrenmantle://friend?data=eyJrIjoiQUJDIn0");
    // The pairing link is skipped; the friend code that follows is handed over whole.
    f.delegate->openURLs({QStringLiteral("wrenmantle://pair?data=zzz"), code});
    EXPECT_EQ(f.receiver.sectionValue, QStringLiteral("分享"));
    ASSERT_NE(f.delegate->mainWindow(), nullptr);
    EXPECT_TRUE(f.delegate->mainWindow()->isVisible());
    EXPECT_EQ(f.delegate->mainWindow()->currentSection(), QStringLiteral("分享"));
    EXPECT_EQ(f.sharing.codes, QStringList{code});
    EXPECT_TRUE(f.links.opened.isEmpty());
}

TEST(UrlDispatch, UrlsThatMatchNothingChangeNothing)
{
    test::ShellFixture f;
    // A capitalised scheme and a pairing link both match nothing, so the main window is never
    // created.
    f.delegate->openURLs(
        {QStringLiteral("Wrenmantle://file/s/a"), QStringLiteral("wrenmantle://pair?data=abc")});
    EXPECT_EQ(f.delegate->mainWindow(), nullptr);
    EXPECT_TRUE(f.links.opened.isEmpty());
    EXPECT_TRUE(f.sharing.codes.isEmpty());
}

} // namespace
} // namespace wm
