// The presenters of the link-sharing sheet and of the receive sheet over the real public-link
// models and the fake sharing service: link state texts, what is enabled while the sharing
// model or the link model is busy, the paste field, the alert held behind the receive sheet,
// the confirmations, and a pasted link received to the end.
#include "core/historytimestamp.h"
#include "links/screens/publiclinkreceivepresenter.h"
#include "links/screens/publiclinkspresenter.h"
#include "linkscreenfixture.h"

#include <QSignalSpy>

namespace wm {
namespace {

using test::LinkScreenFixture;

LocalPublicLink linkWith(bool ready, std::optional<QString> expiresAt)
{
    LocalPublicLink link;
    link.capability = PublicLinkCapability::generate();
    link.manifest.name = QStringLiteral("report.pdf");
    link.ready = ready;
    link.expiresAt = std::move(expiresAt);
    return link;
}

// The cases run in order of precedence: an expiry before now gives the expired text even for an
// unready link, and an unready link then gives the upload text whatever its date. Only a ready
// link with a readable date that carries a zone gets the valid-until text; any other ready link
// gets the same text as one with no date at all.
TEST(PublicLinkStateText, FirstMatchWins)
{
    // Forces the Chinese translations so the expected strings hold on any machine. The override is
    // cleared at the end because EXPECT failures do not leave the test early.
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    // A fixed instant, 13 December 08:00 UTC, so "expired" and "today" do not depend on the clock.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-13T08:00:00Z"), Qt::ISODate);
    const QLocale locale(QLocale::Chinese, QLocale::China);
    // Locale and zone are passed in rather than read from the machine, so 10:30Z is shown as
    // 10:30.
    const QTimeZone utc = QTimeZone::utc();
    struct Case {
        const char *name;
        bool ready;
        std::optional<QString> expiresAt;
        QString expected;
    };
    // Worked cases: "07:59:59Z" is one second before now, so it is expired.
    // "2026-12-01T00:00:00+02:00" is 30 November 22:00 UTC, also past, so it is expired although
    // unready. "14:05Z" falls on the same UTC day as now, so it uses the "today" wording. "next
    // week" and a date without a zone are unreadable and fall back.
    const QList<Case> cases = {
        {"expired, fractional seconds", true, QStringLiteral("2026-12-12T08:00:00.250Z"),
         QStringLiteral("已过期")},
        {"expired, whole seconds", true, QStringLiteral("2026-12-13T07:59:59Z"),
         QStringLiteral("已过期")},
        {"expired beats unready", false, QStringLiteral("2026-12-01T00:00:00+02:00"),
         QStringLiteral("已过期")},
        {"unready", false, QStringLiteral("2026-12-20T10:00:00Z"), QStringLiteral("上传未完成")},
        {"unready without date", false, std::nullopt, QStringLiteral("上传未完成")},
        {"ready, fractional seconds", true, QStringLiteral("2026-12-20T10:30:00.123456Z"),
         QStringLiteral("有效期至 12月20日 10:30")},
        {"ready, whole seconds", true, QStringLiteral("2026-12-20T10:30:00Z"),
         QStringLiteral("有效期至 12月20日 10:30")},
        {"ready, later today", true, QStringLiteral("2026-12-13T14:05:00Z"),
         QStringLiteral("有效期至 今天 14:05")},
        {"ready, unreadable", true, QStringLiteral("next week"),
         QStringLiteral("链接已就绪，有效期暂不可用")},
        {"ready, no zone", true, QStringLiteral("2026-12-20T10:30:00"),
         QStringLiteral("链接已就绪，有效期暂不可用")},
        {"ready, no date", true, std::nullopt, QStringLiteral("链接已就绪，有效期暂不可用")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PublicLinksPresenter::stateText(linkWith(c.ready, c.expiresAt), now, locale, utc),
                  c.expected)
            << c.name;
    L10n::setPreferredLanguagesOverride(std::nullopt);
}

// Adds a factory for the links presenter, so one test can drive the owner's side and the
// receiver's side over the same fake service.
class LinkScreens : public LinkScreenFixture {
protected:
    // Each call builds a fresh presenter over the given side's link model and sharing model, with
    // the fixture's file revealer and share menu. Later calls therefore see the state the earlier
    // ones left in the models.
    std::unique_ptr<PublicLinksPresenter> sheet(test::LinkSide &side)
    {
        return std::make_unique<PublicLinksPresenter>(*side.links, *side.sharing, files,
                                                      shareMenu());
    }
};

// A busy sharing model disables creating, opening, link actions and removal, but leaves finishing
// enabled and shows no progress. Clearing the busy flag restores them.
TEST_F(LinkScreens, WhatTheSharingModelsBusyFlagTurnsOff)
{
    const LocalPublicLink link = publish(test::pattern(1000));
    auto screen = sheet(owner);
    screen->shown();
    // Any non-empty text enables opening; "x" is no link, because the strict check only runs in
    // openPasted.
    screen->setPastedLink(QStringLiteral("x"));
    ASSERT_EQ(screen->linkRows().size(), 1);
    EXPECT_TRUE(screen->canCreate());
    EXPECT_TRUE(screen->canOpenPasted());
    EXPECT_TRUE(screen->linkActionsEnabled());

    // Any busy: the sharing model runs something, the link model is idle.
    ASSERT_FALSE(owner.sharing->publicLinkSession(false));
    ASSERT_TRUE(owner.sharing->isBusy());
    EXPECT_FALSE(screen->canCreate());
    EXPECT_FALSE(screen->canOpenPasted());
    EXPECT_FALSE(screen->linkActionsEnabled());
    EXPECT_FALSE(screen->removeEnabled());
    EXPECT_TRUE(screen->canFinish()); // only the link model's transfer holds the sheet
    EXPECT_FALSE(screen->modelBusy());  // no progress section
    owner.sharing->clearBusy();
    EXPECT_TRUE(screen->canCreate());
}

// The receiver opens the owner's link from the paste field and downloads it through a receive
// presenter. Both presenters sit over the same link model, so its transfer holds both of them.
TEST_F(LinkScreens, TheLinkModelsTransferHoldsBothSheetsUntilItEnds)
{
    const LocalPublicLink link = publish(test::pattern(3 * test::MiB));
    auto screen = sheet(receiver);
    screen->setPastedLink(link.capability.url().toString());
    screen->openPasted();
    ASSERT_TRUE(screen->receiving());
    // The receive presenter takes the capability that openPasted parsed, and reads the busy state
    // from the receiver's link model that the links presenter also watches.
    PublicLinkReceivePresenter receive(*receiver.links, *screen->receiving(), files, shareMenu());
    EXPECT_EQ(receive.state(), PublicLinkReceivePresenter::State::Ready);

    receive.download();
    // The state turns to Working as soon as download() returns, before any data arrives.
    EXPECT_EQ(receive.state(), PublicLinkReceivePresenter::State::Working);
    EXPECT_FALSE(receive.canClose());
    EXPECT_TRUE(screen->modelBusy());
    EXPECT_FALSE(screen->canFinish());
    EXPECT_FALSE(screen->canOpenPasted());
    EXPECT_FALSE(screen->removeEnabled());
    EXPECT_FALSE(screen->hasAccount()); // the receiver needs none
    receive.download();                 // a second press starts nothing

    // Waits up to 120000 ms for the link model to go idle; a timeout fails the test.
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    EXPECT_EQ(receive.state(), PublicLinkReceivePresenter::State::Done);
    EXPECT_TRUE(receive.canClose());
    EXPECT_EQ(receive.fileName(), QStringLiteral("report.bin"));
    EXPECT_EQ(test::readAll(receive.downloadedPath()), test::pattern(3 * test::MiB));
    // Exactly one GET, which shows that the second press sent no request.
    EXPECT_EQ(service.requestsTo("GET", QStringLiteral("public/links/") + link.id()).size(), 1);

    receive.reveal();
    EXPECT_EQ(files.revealed, QStringList{receive.downloadedPath()});
    // With a null parent the fake share menu records the item: a file path marked as the user's
    // own file.
    receive.share(nullptr);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].kind, platform::ShareItem::Kind::File);
    EXPECT_EQ(shared[0].filePath, receive.downloadedPath());
    EXPECT_TRUE(shared[0].userOwnedFile);
    // Once the transfer has ended, the links sheet can be finished again.
    EXPECT_TRUE(screen->canFinish());
}

// Text that is empty after trimming gets its own message; anything else that does not parse
// exactly gets the incomplete-link message. Valid text keeps its surrounding white space in the
// field.
TEST_F(LinkScreens, PastedTextIsTrimmedThenReadStrictly)
{
    const LocalPublicLink link = publish(test::pattern(100));
    const QString good = link.capability.url().toString();
    const QString incomplete = QStringLiteral("分享链接不完整，请复制包含密钥的完整链接。");
    struct Case {
        const char *name;
        QString text;
        std::optional<QString> error; // none: the receive sheet opens
    };
    // A BEL character inside an otherwise good link: it must be refused, not stripped like the
    // outer white space.
    QString controlled = good;
    controlled.insert(20, QChar(0x07));
    // "without its key" keeps what comes before "&k=". "application form" rebuilds the same
    // capability under the wrenmantle scheme with the good link's part after '#'. "another host"
    // keeps the right id and still fails.
    const QList<Case> cases = {
        {"spaces only", QStringLiteral("   "), QStringLiteral("请输入完整分享链接。")},
        {"line breaks only", QStringLiteral("\n\t\n"), QStringLiteral("请输入完整分享链接。")},
        {"10,000 characters", QString(10000, QLatin1Char('a')), incomplete},
        {"control character", controlled, incomplete},
        {"web page of another host", QStringLiteral("https://example.com/s/") + link.id(),
         incomplete},
        {"without its key", good.section(QStringLiteral("&k="), 0, 0), incomplete},
        {"surrounded by white space", QStringLiteral("  \n") + good + QStringLiteral("\t "),
         std::nullopt},
        {"application form", QStringLiteral("wrenmantle://file/") + link.id() + QLatin1Char('#') +
                                 good.section(QLatin1Char('#'), 1),
         std::nullopt},
    };
    // Each case has a fresh presenter and a preset earlier error. A success must clear that error
    // and a refusal must replace it.
    for (const Case &c : cases) {
        auto screen = sheet(receiver);
        receiver->setError(QStringLiteral("an earlier failure"));
        screen->setPastedLink(c.text);
        // Whitespace-only and oversized text also enable the button; refusing them is left to
        // openPasted.
        ASSERT_TRUE(screen->canOpenPasted()) << c.name;
        screen->openPasted();
        EXPECT_EQ(screen->pastedLink(), c.text) << c.name; // the field keeps its text
        if (c.error) {
            // A refused link sets the same message as the model's error and as the presenter's
            // alert, and opens no receive sheet.
            EXPECT_FALSE(screen->receiving()) << c.name;
            EXPECT_EQ(receiver->error(), c.error) << c.name;
            EXPECT_EQ(screen->alert(), c.error) << c.name;
        } else {
            ASSERT_TRUE(screen->receiving()) << c.name;
            // Both the https form and the wrenmantle form parse to the owner's capability.
            EXPECT_EQ(*screen->receiving(), link.capability) << c.name;
            EXPECT_EQ(receiver->error(), std::nullopt) << c.name; // reset before the sheet
            EXPECT_FALSE(receiver->incoming()) << c.name;         // the main window's stays
        }
        // Cleared so the next case starts only from its own preset error.
        receiver->setError(std::nullopt);
    }
    auto screen = sheet(receiver);
    // An empty field disables opening, unlike a field of spaces.
    EXPECT_FALSE(screen->canOpenPasted()); // an empty field
}

TEST_F(LinkScreens, TheAlertWaitsWhileTheReceiveSheetIsOpen)
{
    const LocalPublicLink link = publish(test::pattern(100));
    auto screen = sheet(receiver);
    screen->setPastedLink(link.capability.url().toString());
    screen->openPasted();
    ASSERT_TRUE(screen->receiving());

    // The download fails while the receive sheet is open.
    service.editLink(link.id(), [](PublicLinkRemote &remote) { remote.status = "expired"; });
    PublicLinkReceivePresenter receive(*receiver.links, *screen->receiving(), files, shareMenu());
    receive.download();
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    ASSERT_TRUE(receive.error());
    EXPECT_EQ(receive.state(), PublicLinkReceivePresenter::State::Ready); // the button is back
    // While receiving() is set, the links presenter holds back the model's error.
    EXPECT_EQ(screen->alert(), std::nullopt);

    // Closing the receive sheet brings out the same message that the receive presenter showed.
    screen->closeReceiving();
    EXPECT_EQ(screen->alert(), receive.error());
    // Dismissing the alert also clears the model's error.
    screen->dismissAlert();
    EXPECT_EQ(receiver->error(), std::nullopt);
    EXPECT_EQ(screen->alert(), std::nullopt);
}

TEST_F(LinkScreens, CancellingAnUploadAndRevokingShareOneConfirmation)
{
    const LocalPublicLink ready = publish(test::pattern(100), QStringLiteral("ready.bin"));
    // Chunk 0 of the next upload fails with 500, so createLink ends leaving an unready link in the
    // list.
    service.failLinkChunk("PUT", 0, test::FakeSharingService::error(500, QStringLiteral("boom")));
    test::run(owner->createLink(file(QStringLiteral("unready.bin"), test::pattern(200))));
    // The failed upload's error is cleared so the sheet starts without an alert.
    owner->setError(std::nullopt);
    auto screen = sheet(owner);
    screen->shown();
    const QList<PublicLinksPresenter::LinkRow> rows = screen->linkRows();
    ASSERT_EQ(rows.size(), 2);
    // The ready row shares and shows a valid-until text, and its button revokes. The unready row
    // resumes, and its button cancels the upload.
    for (const PublicLinksPresenter::LinkRow &row : rows) {
        const bool isReady = row.link.id() == ready.id();
        EXPECT_EQ(row.shareable, isReady);
        EXPECT_EQ(row.resumable, !isReady);
        EXPECT_EQ(row.destructiveTitle, isReady ? QStringLiteral("撤销链接") : QStringLiteral("取消上传"));
        EXPECT_EQ(row.stateText.startsWith(QStringLiteral("有效期至 ")), isReady);
    }

    // Both kinds go through the same ask/confirm pair, and each sends exactly one DELETE.
    for (const PublicLinksPresenter::LinkRow &row : rows) {
        screen->askRevoke(row.link);
        ASSERT_EQ(screen->revoking(), row.link);
        screen->confirmRevoke();
        EXPECT_FALSE(screen->revoking()); // closed at once, without waiting
        ASSERT_TRUE(test::spinUntil([&] { return !owner->busy(); }, 120000));
        EXPECT_EQ(service.requestsTo("DELETE", QStringLiteral("links/") + row.link.id()).size(), 1);
    }
    EXPECT_TRUE(screen->linkRows().isEmpty());

    // "取消" starts nothing.
    const LocalPublicLink kept = publish(test::pattern(100));
    // Cancelling clears the pending confirmation and sends no DELETE.
    screen->askRevoke(kept);
    screen->cancelRevoke();
    EXPECT_FALSE(screen->revoking());
    EXPECT_TRUE(service.requestsTo("DELETE", QStringLiteral("links/") + kept.id()).isEmpty());
}

TEST_F(LinkScreens, ExpiredLinksOfferOnlyTheirDestructiveButton)
{
    const LocalPublicLink published = publish(test::pattern(100));
    // The session is needed to store the altered copies of the link below.
    const std::optional<PublicLinkSession> session = owner.sharing->currentPublicLinkSession();
    ASSERT_TRUE(session);
    for (const bool ready : {true, false}) {
        // Each pass stores a copy of the same link, so it replaces that link rather than adding a
        // second row.
        LocalPublicLink link = published;
        link.ready = ready;
        // A date far in the past, with a half second, so the link is expired whatever the clock
        // reads.
        link.expiresAt = QStringLiteral("2020-01-01T00:00:00.5Z");
        owner->saveLink(link, *session);
        // A fresh presenter each pass, so shown() reads the link just stored.
        auto screen = sheet(owner);
        screen->shown();
        ASSERT_EQ(screen->linkRows().size(), 1);
        const PublicLinksPresenter::LinkRow row = screen->linkRows().first();
        EXPECT_EQ(row.stateText, QStringLiteral("已过期"));
        EXPECT_FALSE(row.shareable);
        EXPECT_FALSE(row.resumable);
        // Only the destructive button remains, and its title still follows readiness.
        EXPECT_EQ(row.destructiveTitle, ready ? QStringLiteral("撤销链接") : QStringLiteral("取消上传"));
    }
}

TEST_F(LinkScreens, LocalCopiesAreRevealedSharedAndRemoved)
{
    // The name holds '&' and '<' so that the saved copy is shown to keep it unchanged.
    const LocalPublicLink link = publish(test::pattern(100), QStringLiteral("a&b <b>x.txt"));
    test::run(receiver->download(link.capability));
    auto screen = sheet(receiver);
    screen->shown();
    ASSERT_EQ(screen->savedFiles().size(), 1);
    const LocalSharedFile copy = screen->savedFiles().first();
    EXPECT_EQ(copy.name, QStringLiteral("a&b <b>x.txt"));

    screen->reveal(copy);
    EXPECT_EQ(files.revealed, QStringList{copy.url.toLocalFile()});
    screen->share(nullptr, copy);
    // The second share is made to fail; the fake still records the item, as the size check shows.
    shareOutcome.failure = QStringLiteral("no mail program");
    screen->share(nullptr, link);
    ASSERT_EQ(shared.size(), 2);
    EXPECT_EQ(shared[0].filePath, copy.url.toLocalFile());
    EXPECT_TRUE(shared[0].userOwnedFile);
    EXPECT_EQ(shared[1].kind, platform::ShareItem::Kind::Link);
    EXPECT_EQ(shared[1].url, link.capability.url());
    EXPECT_EQ(screen->alert(), QStringLiteral("no mail program")); // a failed target says why
    screen->dismissAlert();

    // While the model is busy the removal deletes nothing and the confirmation closes.
    screen->askRemoveDownload(copy);
    const LocalPublicLink other = publish(test::pattern(3 * test::MiB));
    // Starts the download without awaiting it, with the link model as context, and ignores the
    // result.
    QCoro::connect(receiver->download(other.capability), receiver.links.get(), [] {});
    ASSERT_TRUE(receiver->busy());
    // Confirming while the model is busy closes the confirmation and leaves the file on disk.
    screen->confirmRemoveDownload();
    EXPECT_FALSE(screen->removingDownload());
    EXPECT_TRUE(QFile::exists(copy.url.toLocalFile()));
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));

    screen->askRemoveDownload(copy);
    screen->confirmRemoveDownload();
    EXPECT_FALSE(QFile::exists(copy.url.toLocalFile()));
    // The copy of the second download is still listed.
    EXPECT_EQ(screen->savedFiles().size(), 1); // the other download stays

    // A copy gone from disk is not revealed; the sheet says so.
    screen->reveal(copy);
    // The revealer was not called again, since the count stays at the one earlier reveal.
    EXPECT_EQ(files.revealed.size(), 1);
    EXPECT_EQ(screen->alert(), QStringLiteral("本机副本已不存在，请重新打开原链接领取。"));
}

// shown() triggers one reload of the saved files, and preparing an identity triggers another and
// gives the sheet an account.
TEST_F(LinkScreens, ShowingAndAnotherAccountReloadTheLists)
{
    auto screen = sheet(receiver);
    QSignalSpy reloads(receiver.links.get(), &PublicLinkModel::savedFilesChanged);
    screen->shown();
    EXPECT_EQ(reloads.size(), 1);
    EXPECT_FALSE(screen->hasAccount());

    test::run(receiver.sharing->prepareIdentity()); // the profile's id changes
    ASSERT_TRUE(receiver.sharing->profile());
    EXPECT_EQ(reloads.size(), 2);
    EXPECT_TRUE(screen->hasAccount());
    EXPECT_TRUE(screen->canCreate());
}

TEST_F(LinkScreens, PickedFilesThatAreNoSingleRegularFileAreRefused)
{
    auto screen = sheet(owner);
    const QString folder = dir->filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = file(QStringLiteral("target.bin"), test::pattern(10));
    const QString symlink = dir->filePath(QStringLiteral("link.bin"));
    ASSERT_TRUE(QFile::link(target, symlink));
    const QString fifo = dir->filePath(QStringLiteral("fifo"));
    // A POSIX named pipe with owner-only permissions; a non-zero result fails the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &picked : {folder, symlink, fifo}) {
        screen->createLink(picked);
        // createLink works asynchronously. This waits up to 60 s for the model to be idle with an
        // error set.
        ASSERT_TRUE(test::spinUntil([&] { return !owner->busy() && owner->error(); }, 60000));
        EXPECT_EQ(screen->alert(), QStringLiteral("请选择不超过 1 GB 的单个文件。")) << picked.toStdString();
        screen->dismissAlert();
    }
    // None of the three picks created a link.
    EXPECT_TRUE(owner->links().isEmpty());
    // A picker failure is shown verbatim as the alert.
    screen->pickerFailed(QStringLiteral("The portal refused."));
    EXPECT_EQ(screen->alert(), QStringLiteral("The portal refused."));
}

} // namespace
} // namespace wm
