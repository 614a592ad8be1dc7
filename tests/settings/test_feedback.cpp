// The feedback report and its presenter: golden report and mail-link strings, the four actions
// over fakes (clipboard, desktop applications, share menu) and the exported file's bytes.
#include "core/localizedtext.h"
#include "fakemailapplications.h"
#include "platform/desktopapplications.h"
#include "settings/appversion.h"
#include "settings/support/feedbackpresenter.h"
#include "settings/support/feedbackreport.h"
#include "support/fakepasteboard.h"
#include "support/testhelpers.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace wm {
namespace {

// MIME type the copy test expects to be the only format left on the pasteboard after copyReport.
// It replaces whatever another application put there before.
const QString utf8Text = QStringLiteral("text/plain;charset=utf-8");

// Creates or truncates the file, then writes the bytes. ASSERT_TRUE in a void helper returns only
// from the helper, so a failed open marks the test failed while the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing export shows up
// as a byte mismatch.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Presenter versions with a fixed system line, so report text can be compared exactly. Either the
// short version or the build can be left out to reach the 未知 fallback.
FeedbackPresenter::Versions versions(std::optional<QString> shortVersion,
                                        std::optional<QString> build)
{
    return {std::move(shortVersion), std::move(build), QStringLiteral("Debian GNU/Linux 12")};
}

// Each test gets fresh fakes. They record what the presenter does to the pasteboard, the mail
// applications and the share menu.
class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The golden strings below are the zh-Hans texts, so the override has to be set before any
        // presenter is built. TearDown clears it so later tests see the default languages.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }

    test::FakePasteboard pasteboard;
    test::FakeMailApplications applications;
    // Each opening of the share menu appends its item list here, so the outer size counts how many
    // share menus were opened.
    QList<QList<platform::ShareItem>> shared;
    // Completion callback of the latest share. Nothing finishes until the test calls it with an
    // outcome.
    std::function<void(platform::ShareOutcome)> shareEnded;
    // Ignores the anchor object and only records the items and the callback, leaving the presenter
    // waiting for an outcome.
    platform::ShareMenuOpener shareMenu = [this](QObject *, QList<platform::ShareItem> items,
                                                 std::function<void(platform::ShareOutcome)> e) {
        shared << items;
        shareEnded = std::move(e);
    };
};

// Trace: "  abc \n" trims to "abc", and the missing build becomes 未知 inside the parentheses after
// 1.2. The report is a header line, a version line, a system line, a blank line, then the draft.
TEST_F(FeedbackTest, ReportIsTheFixedTextWithTheTrimmedDraftAndUnknownForAMissingBuild)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1.2"), std::nullopt));
    p.setDraft(QStringLiteral("  abc \n"));
    EXPECT_EQ(p.reportText(), QStringLiteral("Wrenmantle 意见反馈\n版本：1.2 (未知)\n系统：Debian "
                                             "GNU/Linux 12\n\nabc"));
    // Inner line breaks and spaces stay; a blank draft ends with the system line and "\n\n".
    p.setDraft(QStringLiteral("\t a\n\n b  c \n\n"));
    EXPECT_TRUE(p.reportText().endsWith(QStringLiteral("GNU/Linux 12\n\na\n\n b  c")));
    p.setDraft(QStringLiteral(" \n\t "));
    EXPECT_TRUE(p.reportText().endsWith(QStringLiteral("GNU/Linux 12\n\n")));
    // The static form with neither value gives 未知 for both. Only the prefix is checked, so the
    // system text and the empty draft do not matter here.
    EXPECT_TRUE(FeedbackReport::text(std::nullopt, std::nullopt, QStringLiteral("S"), {})
                    .startsWith(QStringLiteral("Wrenmantle 意见反馈\n版本：未知 (未知)\n")));
}

TEST_F(FeedbackTest, DraftTextIsKeptVerbatimAndEncodedInTheMailLink)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1.2"), QStringLiteral("7")));
    // Fixed start of every mail link: the support address, the subject already percent-encoded,
    // then "body=". The encoded report follows it.
    const QString prefix =
        QStringLiteral("mailto:") + FeedbackReport::supportAddress() +
        QStringLiteral("?subject=Wrenmantle%20%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88&body=");
    p.setDraft(QStringLiteral("{{0}} a+b c"));
    EXPECT_TRUE(p.reportText().endsWith(QStringLiteral("\n\n{{0}} a+b c")));
    const QString link = p.mailLink();
    EXPECT_TRUE(link.startsWith(prefix)) << link.toStdString();
    // Everything after the first '?', so subject and body together. A raw '+' or space would mean
    // the body was not fully encoded. In query strings a '+' can also be read as a space.
    const QString query = link.mid(link.indexOf(u'?') + 1);
    EXPECT_TRUE(query.contains(QStringLiteral("a%2Bb%20c"))) << query.toStdString();
    EXPECT_FALSE(query.contains(u'+'));
    EXPECT_FALSE(query.contains(u' '));
    // Either spelling of the parentheses around the build is accepted, since both decode to the
    // same text.
    EXPECT_TRUE(query.contains(QStringLiteral("%E7%89%88%E6%9C%AC%EF%BC%9A1.2%20(7)%0A")) ||
                query.contains(QStringLiteral("%E7%89%88%E6%9C%AC%EF%BC%9A1.2%20%287%29%0A")))
        << query.toStdString();

    // Placeholders, percent signs, a NUL, an ampersand and a megabyte of text stay verbatim.
    const QString big = QString(1 << 20, u'x');
    // Placeholder-like braces, percent escapes, '&', '=', a NUL and a mebibyte of 'x' must all
    // reach the report unchanged, with nothing substituted or cut off.
    const QString odd = QStringLiteral("{{10}} %2B & = ") + QChar(0) + QStringLiteral(" end") + big;
    p.setDraft(odd);
    EXPECT_TRUE(p.reportText().endsWith(odd));
    // The body is the part after the fixed prefix. Decoding it must give back the report exactly.
    // The draft's "%2B" turns into "%252B" because its '%' is encoded as %25, and the NUL becomes
    // %00.
    const QString body = p.mailLink().mid(prefix.size());
    // The encoded body is all ASCII, so toLatin1 keeps every character.
    EXPECT_EQ(QUrl::fromPercentEncoding(body.toLatin1()), p.reportText());
    // An encoded '&' cannot start a new query parameter that would cut the body short.
    EXPECT_FALSE(body.contains(u'&'));
    EXPECT_TRUE(body.contains(QStringLiteral("%252B")));
    EXPECT_TRUE(body.contains(QStringLiteral("%00")));
}

// The third argument is the text printed for each missing part. "0.1.0" is the short version this
// build reports. The build number is not fixed, so the current text is checked only up to the
// opening parenthesis.
TEST_F(FeedbackTest, VersionTextsUseADashForMissingValues)
{
    EXPECT_EQ(AppVersion::text(std::nullopt, std::nullopt, QStringLiteral("—")),
              QStringLiteral("— (—)"));
    EXPECT_EQ(AppVersion::shortVersion(), std::optional<QString>(QStringLiteral("0.1.0")));
    const QString current = AppVersion::text(AppVersion::shortVersion(), AppVersion::buildNumber(),
                                             QStringLiteral("—"));
    EXPECT_TRUE(current.startsWith(QStringLiteral("0.1.0 ("))) << current.toStdString();
}

// Candidate os-release paths are tried in order, and the missing one is skipped. PRETTY_NAME is
// taken without its quotes and joined to the kernel release by " · Linux ". With no readable file,
// the result is just "Linux " plus the release.
TEST_F(FeedbackTest, SystemLineIsThePrettyNameWithTheKernelRelease)
{
    auto dir = test::makeTempDir();
    const QString file = dir->filePath(QStringLiteral("os-release"));
    writeFile(file, "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    EXPECT_EQ(FeedbackReport::systemDescription({dir->filePath(QStringLiteral("missing")), file},
                                                QStringLiteral("6.1.0-18-amd64")),
              QStringLiteral("Debian GNU/Linux 12 (bookworm) · Linux 6.1.0-18-amd64"));
    EXPECT_EQ(FeedbackReport::systemDescription({dir->filePath(QStringLiteral("missing"))},
                                                QStringLiteral("6.1")),
              QStringLiteral("Linux 6.1"));
}

// The draft controls both states. An empty draft is disabled and shows the placeholder. Whitespace
// alone is disabled with no placeholder. Text with padding is enabled.
TEST_F(FeedbackTest, BlankDraftDisablesTheActionsAndOnlyAnEmptyOneShowsThePlaceholder)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1"), QStringLiteral("2")));
    struct Case {
        QString draft;
        bool enabled;
        bool placeholder;
    };
    for (const Case &c :
         {Case{QString(), false, true}, Case{QStringLiteral("  \n\t"), false, false},
          Case{QStringLiteral(" x "), true, false}}) {
        p.setDraft(c.draft);
        EXPECT_EQ(p.actionsEnabled(), c.enabled) << c.draft.toStdString();
        EXPECT_EQ(p.showsPlaceholder(), c.placeholder) << c.draft.toStdString();
    }
    // With a blank draft, all three actions must do nothing: no pasteboard write, no mail link
    // launched, no share menu opened.
    p.setDraft(QStringLiteral("   "));
    p.copyReport();
    p.openMail();
    p.share(nullptr);
    EXPECT_EQ(pasteboard.writeCount, 0);
    EXPECT_TRUE(applications.links.isEmpty());
    EXPECT_TRUE(shared.isEmpty());
}

TEST_F(FeedbackTest, CopyWritesOneTextAndAnEditClearsTheNotice)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1"), QStringLiteral("2")));
    // An image from another application sits on the pasteboard first, so the copy must replace it,
    // not add to it.
    pasteboard.putFromOtherApplication([] {
        PasteboardBundle b;
        b.set(QStringLiteral("image/png"), "png");
        return b;
    }());
    p.setDraft(QStringLiteral("hello"));
    p.copyReport();
    EXPECT_EQ(p.notice(), std::optional<QString>(QStringLiteral("已复制")));
    EXPECT_EQ(pasteboard.bundle().formats(), QStringList{utf8Text});
    EXPECT_EQ(QString::fromUtf8(pasteboard.bundle().value(utf8Text)), p.reportText());
    // Any edit to the draft clears the copy notice.
    p.setDraft(QStringLiteral("hello!"));
    EXPECT_FALSE(p.notice().has_value());

    // A refused write leaves the retry notice in place of 已复制.
    pasteboard.refuseWrites = true;
    p.copyReport();
    EXPECT_EQ(p.notice(), std::optional<QString>(QStringLiteral("暂时无法复制，请重试")));
}

TEST_F(FeedbackTest, MailStartsTheHandlerOrShowsTheMailErrorThatAnEditKeeps)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1"), QStringLiteral("2")));
    p.setDraft(QStringLiteral("a+b"));
    // With no handler, the presenter asks only about the "mailto" scheme and launches nothing.
    applications.hasHandler = false;
    p.openMail();
    const QString error =
        QStringLiteral("无法打开邮件 App。请复制或分享反馈报告，发送至上方邮箱。");
    EXPECT_EQ(p.mailError(), std::optional<QString>(error));
    EXPECT_EQ(applications.asked, QStringList{QStringLiteral("mailto")});
    EXPECT_TRUE(applications.links.isEmpty());
    // Unlike the copy notice, the mail error survives an edit, and the draft keeps the new text.
    p.setDraft(QStringLiteral("a+b c"));
    EXPECT_EQ(p.mailError(), std::optional<QString>(error));
    EXPECT_EQ(p.draft(), QStringLiteral("a+b c"));

    applications.hasHandler = true;
    // A handler that exists but fails to launch gives the same error.
    applications.launchFails = true;
    p.openMail();
    EXPECT_EQ(p.mailError(), std::optional<QString>(error));
    // Copy still works after a failed mail.
    p.copyReport();
    EXPECT_EQ(p.notice(), std::optional<QString>(QStringLiteral("已复制")));

    // A successful launch clears the error, and the handler receives exactly mailLink().
    applications.launchFails = false;
    p.openMail();
    EXPECT_FALSE(p.mailError().has_value());
    EXPECT_EQ(applications.links.last(), p.mailLink());
}

TEST_F(FeedbackTest, ShareHandsTheReportAsOneTextAndShowsOnlyAFailure)
{
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1"), QStringLiteral("2")));
    // The report is handed over as a single Text item, equal to reportText().
    p.setDraft(QStringLiteral("share me"));
    p.share(nullptr);
    ASSERT_EQ(shared.size(), 1);
    ASSERT_EQ(shared[0].size(), 1);
    EXPECT_EQ(shared[0][0].kind, platform::ShareItem::Kind::Text);
    EXPECT_EQ(shared[0][0].text, p.reportText());
    // A successful outcome leaves no notice. A failed one shows its message verbatim.
    shareEnded({true, std::nullopt});
    EXPECT_FALSE(p.notice().has_value());
    p.share(nullptr);
    shareEnded({false, QStringLiteral("没有可用的应用")});
    EXPECT_EQ(p.notice(), std::optional<QString>(QStringLiteral("没有可用的应用")));
}

TEST_F(FeedbackTest, ExportWritesTheReportBytesAndReportsOnlyRealFailures)
{
    auto dir = test::makeTempDir();
    FeedbackPresenter p(pasteboard, applications, shareMenu,
                           versions(QStringLiteral("1"), std::nullopt));
    p.setDraft(QStringLiteral("  导出 a+b\n"));
    const QString file = dir->filePath(QStringLiteral("Wrenmantle 意见反馈.txt"));
    // The export text is the trimmed report.
    p.exportTo(file);
    EXPECT_EQ(p.notice(), std::optional<QString>(QStringLiteral("已导出")));
    const QByteArray bytes = readFile(file);
    // The bytes are the report in UTF-8, with no byte-order mark and no trailing newline, because
    // the draft's final "\n" is trimmed away.
    EXPECT_EQ(bytes, p.reportText().toUtf8());
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_FALSE(bytes.endsWith('\n'));

    // Cancelled: nothing shows.
    p.setDraft(QStringLiteral("again"));
    // nullopt means the save was cancelled. Neither a notice nor an error appears.
    p.exportTo(std::nullopt);
    EXPECT_FALSE(p.notice().has_value());
    EXPECT_FALSE(p.exportError().has_value());

    // A folder that does not exist: the alert's message, the draft kept.
    p.exportTo(dir->filePath(QStringLiteral("missing/report.txt")));
    // Writing into a folder that does not exist fails. The error carries a non-empty message and
    // leaves the draft as it was. dismissExportError then clears it.
    ASSERT_TRUE(p.exportError().has_value());
    EXPECT_FALSE(p.exportError()->isEmpty());
    EXPECT_EQ(p.draft(), QStringLiteral("again"));
    p.dismissExportError();
    EXPECT_FALSE(p.exportError().has_value());
}

} // namespace
} // namespace wm
