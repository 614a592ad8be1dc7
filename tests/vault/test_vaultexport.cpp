// The export sheet's presenter against fake public links, sharing identity and opener.
#include "support/fakevaultexport.h"
#include "vault/browser/vaultexportpresenter.h"
#include "vaulttesthelpers.h"

#include <QDir>
#include <QTemporaryDir>

namespace wm {
namespace {

using Case = VaultExportPresenter::LinkCase;

// Each test gets a new fixture: a temporary folder holding a 2048-byte file with a non-ASCII name
// and an upper-case ZIP suffix, and a presenter wired to fakes whose fields the tests set and then
// read back (reloads, records, created, requests).
class VaultExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::useSourceLanguage();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("收藏项目.ZIP");
        test::writeBytes(m_path, QByteArray(2048, 'z'));
        // The share menu reaches the presenter only through its opener(); the plain presenter in
        // FileCardAndDetails passes {} in that place.
        m_presenter = std::make_unique<VaultExportPresenter>(
            m_path, VaultExportPresenter::Services{&m_links, &m_sharing, &m_opener,
                                                   m_share.opener()});
    }

    QTemporaryDir m_dir;
    QString m_path;
    test::FakeExportLinks m_links;
    test::FakeExportSharing m_sharing;
    test::FakeDesktopOpener m_opener;
    test::FakeShareMenu m_share;
    std::unique_ptr<VaultExportPresenter> m_presenter;
};

TEST_F(VaultExport, FileCardAndDetails)
{
    EXPECT_EQ(m_presenter->symbol(), QStringLiteral("archivebox"));
    // Before loadDetails there is no size line; loadDetails reads the 2048-byte size and asks the
    // link model to reload once.
    EXPECT_FALSE(m_presenter->sizeText());
    m_presenter->loadDetails();
    EXPECT_EQ(m_presenter->size(), 2048);
    EXPECT_EQ(m_links.reloads, 1);
    // While the link model reports busy, loadDetails does not reload it again, so the count stays
    // at one.
    m_links.isBusy = true;
    m_presenter->loadDetails();
    EXPECT_EQ(m_links.reloads, 1);

    // A missing file named .txt gets the document symbol.
    VaultExportPresenter plain(m_dir.filePath("a.txt"), {&m_links, &m_sharing, &m_opener, {}});
    EXPECT_EQ(plain.symbol(), QStringLiteral("doc"));
    plain.loadDetails();
    EXPECT_FALSE(plain.sizeText()); // no such file: no size line
}

// The link section: the case table over the link the sheet created and the identity.
TEST_F(VaultExport, LinkSectionCases)
{
    // The same `now` is passed to linkCase, so a link's expiry is judged against the same instant
    // that past and future were built from, one day before and three days after it.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString past = now.addDays(-1).toString(Qt::ISODate);
    const QString future = now.addDays(3).toString(Qt::ISODate);
    struct Row {
        const char *name;
        std::optional<bool> ready; // none: no link created in the sheet
        std::optional<QString> expiresAt;
        bool profile;
        Case expected;
    };
    // In this table an expired link counts as no link, so the case falls back to Create or
    // NoProfile. A live ready link shows Ready even without identity. A live unready link needs
    // identity, or the case is NoProfile.
    const QList<Row> rows = {
        {"nothing yet", std::nullopt, std::nullopt, true, Case::Create},
        {"no identity", std::nullopt, std::nullopt, false, Case::NoProfile},
        {"ready", true, future, true, Case::Ready},
        {"ready without identity", true, future, false, Case::Ready},
        {"ready but expired", true, past, true, Case::Create},
        {"ready but expired, no identity", true, past, false, Case::NoProfile},
        {"unready", false, future, true, Case::Unready},
        {"unready without identity", false, std::nullopt, false, Case::NoProfile},
        {"unready and expired", false, past, true, Case::Create},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Calling SetUp again gives each row a new presenter with no link of its own. The fake
        // models are not reset by it.
        SetUp();
        // Identity is on while the link is created, because createLink starts nothing without it.
        // The row's own identity value is applied only afterwards.
        m_sharing.profile = true;
        if (row.ready) {
            const LocalPublicLink link = test::makeLink(*row.ready, row.expiresAt);
            // The fake's create runs this hook, which appends the row's link. The presenter then
            // takes that record as its link, as linkID confirms.
            m_links.onCreate = [link](test::FakeExportLinks &links) { links.records.append(link); };
            test::waitForResult(m_presenter->createLink());
            ASSERT_EQ(m_presenter->linkID(), link.capability.id);
        }
        m_sharing.profile = row.profile;
        EXPECT_EQ(m_presenter->linkCase(now), row.expected);
    }
}

// The presenter takes as its link the first record that was not listed before the creation: `old`
// is skipped and `first` wins over `second`. The model's failure text becomes the issue, and the
// link is still kept.
TEST_F(VaultExport, CreatedLinkIsTheFirstRecordNotListedBefore)
{
    const LocalPublicLink old = test::makeLink(true);
    const LocalPublicLink first = test::makeLink(false);
    const LocalPublicLink second = test::makeLink(true);
    m_links.records = {old};
    m_links.onCreate = [&](test::FakeExportLinks &links) {
        links.records = {old, first, second};
        links.failure = QStringLiteral("上传中断");
    };
    // The task is held and not yet awaited. While it runs, the sheet reports uploading, the
    // Uploading case and the preparing label, and it cannot be dismissed.
    QCoro::Task<void> creating = m_presenter->createLink();
    EXPECT_TRUE(m_presenter->uploading());
    EXPECT_EQ(m_presenter->linkCase(), Case::Uploading);
    EXPECT_EQ(m_presenter->uploadLabel(), QStringLiteral("正在准备…"));
    EXPECT_FALSE(m_presenter->canDismiss());
    test::waitForResult(std::move(creating));
    EXPECT_EQ(m_presenter->linkID(), first.capability.id);
    EXPECT_EQ(m_presenter->issue(), QStringLiteral("上传中断"));
    EXPECT_EQ(m_presenter->linkCase(), Case::Unready);

    // A creation that adds nothing clears the previous link and copies the model's error.
    m_links.onCreate = [](test::FakeExportLinks &links) {
        links.failure = QStringLiteral("请选择不超过 1 GB 的单个文件。");
    };
    test::waitForResult(m_presenter->createLink());
    EXPECT_FALSE(m_presenter->linkID());
    EXPECT_EQ(m_presenter->issue(), QStringLiteral("请选择不超过 1 GB 的单个文件。"));

    // Nothing starts while the sharing model or the link model is busy, or without identity.
    m_sharing.busy = true;
    test::waitForResult(m_presenter->createLink());
    m_sharing.busy = false;
    m_sharing.profile = false;
    test::waitForResult(m_presenter->createLink());
    // Only the first two creations reached the fake. The attempt made while busy and the one made
    // without identity added nothing.
    EXPECT_EQ(m_links.created.size(), 2);
}

TEST_F(VaultExport, ResumingKeepsTheLinkAndTurnsItReady)
{
    LocalPublicLink link = test::makeLink(false);
    m_links.onCreate = [&](test::FakeExportLinks &links) { links.records.append(link); };
    test::waitForResult(m_presenter->createLink());
    // The fake resume marks the matching record ready. The presenter keeps the same link id and
    // now reports Ready.
    m_links.onResume = [](test::FakeExportLinks &links, const LocalPublicLink &resumed) {
        for (LocalPublicLink &record : links.records)
            if (record.capability.id == resumed.capability.id)
                record.ready = true;
    };
    test::waitForResult(m_presenter->resumeUpload());
    EXPECT_EQ(m_presenter->linkCase(), Case::Ready);
    // One share request is sent, holding a single Link item whose URL is the capability's URL.
    m_presenter->shareLink(nullptr);
    ASSERT_EQ(m_share.requests.size(), 1);
    EXPECT_EQ(m_share.requests[0][0].kind, platform::ShareItem::Kind::Link);
    EXPECT_EQ(m_share.requests[0][0].url, link.capability.url());
}

TEST_F(VaultExport, PreviewSaveAndShare)
{
    // When the opener fails, preview sets the "save and open with another app" sentence as the
    // issue.
    m_opener.succeeds = false;
    m_presenter->preview();
    EXPECT_EQ(m_presenter->issue(),
              QStringLiteral("此文件暂时无法预览，可以保存后用其他 App 打开。"));

    // Cancelling the panel re-enables everything and leaves both messages cleared.
    ASSERT_TRUE(m_presenter->beginSave());
    // beginSave succeeds once and disables the actions. A second beginSave during the save is
    // refused. Starting a save clears the preview's issue.
    EXPECT_FALSE(m_presenter->actionsEnabled());
    EXPECT_FALSE(m_presenter->beginSave());
    EXPECT_FALSE(m_presenter->issue());
    test::waitForResult(m_presenter->finishSave(std::nullopt));
    EXPECT_TRUE(m_presenter->actionsEnabled());
    EXPECT_FALSE(m_presenter->notice());

    // Its own place, written with a dot.
    ASSERT_TRUE(m_presenter->beginSave());
    // The export's own path, written with "/./", is still recognised as the source and refused.
    test::waitForResult(m_presenter->finishSave(m_dir.path() + "/./收藏项目.ZIP"));
    EXPECT_EQ(m_presenter->issue(), QStringLiteral("无法保存：请选择其他保存位置。"));

    ASSERT_TRUE(m_presenter->beginSave());
    // A completed save copies the bytes exactly, sets the notice, clears the issue and ends the
    // saving state.
    test::waitForResult(m_presenter->finishSave(m_dir.filePath("saved.zip")));
    EXPECT_EQ(m_presenter->notice(), QStringLiteral("文件已保存。"));
    EXPECT_FALSE(m_presenter->issue());
    EXPECT_EQ(test::readBytes(m_dir.filePath("saved.zip")), test::readBytes(m_path));
    EXPECT_FALSE(m_presenter->saving());

    // A later failed preview adds its message; the save notice stays.
    m_presenter->preview();
    EXPECT_EQ(m_presenter->notice(), QStringLiteral("文件已保存。"));
    EXPECT_TRUE(m_presenter->issue());

    // shareFile hands over the export's own path. A size of 1 holds because this fixture's share
    // menu had no earlier request.
    m_presenter->shareFile(nullptr);
    ASSERT_EQ(m_share.requests.size(), 1);
    EXPECT_EQ(m_share.requests[0][0].filePath, m_path);
    EXPECT_TRUE(QFileInfo::exists(m_path)); // the sheet never deletes the export
}

} // namespace
} // namespace wm
