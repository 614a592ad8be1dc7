// The export sheet over the application's own public-link and sharing models, the fake sharing
// service on 127.0.0.1 and the application's share menu: an exported ZIP uploaded as a link and
// copied through the menu, an interrupted upload resumed from the sheet, and no identity.
#include "../links/linkmodelfixture.h"
#include "app/share/desktopshareactions.h"
#include "app/share/sharemenuwidget.h"
#include "app/share/sharemenutesting.h"
#include "app/vaultexportadapters.h"
#include "core/localizedtext.h"
#include "platform/qtpasteboard.h"
#include "support/fakevaultexport.h"
#include "support/testhelpers.h"
#include "vault/browser/vaultexportpresenter.h"
#include "vault/ui/vaultexportsheet.h"
#include "vault/vaultstore.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>

namespace wm {
namespace {

using Case = VaultExportPresenter::LinkCase;

using test::openMenus;

// Fixture that joins the link tests' owner and receiver sides and sharing service with a real
// vault and the application's share actions, so each sheet from open() runs over the same models
// and menu the application uses.
class VaultExportOverLinkModel : public test::LinkModelFixture {
protected:
    void SetUp() override
    {
        // Sentences that the tests compare through tr8 resolve in this language; TearDown clears
        // the override so later tests get the default languages again.
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
        LinkModelFixture::SetUp();
        vault = std::make_unique<VaultStore>(dir->filePath(QStringLiteral("Vault")));
        DesktopShareActions::Parts parts;
        // The share actions write to the application's pasteboard, which the copy test reads back
        // through QApplication::clipboard().
        parts.pasteboard = &pasteboard;
        actions = std::make_unique<DesktopShareActions>(std::move(parts));
        // The presenter gets `menu` as its share-menu service, and `menu` is built over `actions`,
        // so `actions` must outlive every sheet a test opens.
        menu = shareMenuOpener(*actions);
    }
    void TearDown() override
    {
        // The copy test leaves its share menu open; closing every menu here keeps it from leaking
        // into the next test.
        test::closeMenus();
        L10n::setPreferredLanguagesOverride(std::nullopt);
    }

    // A folder of the vault holding the files, exported as one ZIP.
    QString exportedZip(const QList<std::pair<QString, QByteArray>> &files)
    {
        // A new folder is made on each call; exporting just that folder's id gives one ZIP path,
        // which must end in .zip (case ignored).
        const VaultEntry folder =
            test::waitForResult(vault->createFolder(QStringLiteral("项目"), std::nullopt));
        for (const auto &[name, bytes] : files)
            test::waitForResult(vault->save(QUrl::fromLocalFile(file(name, bytes)), folder.id));
        const QString zip = test::waitForResult(vault->exportCopy({folder.id}));
        EXPECT_TRUE(zip.endsWith(QStringLiteral(".zip"), Qt::CaseInsensitive)) << zip.toStdString();
        return zip;
    }

    // The sheet for `path` over one side's models, shown in a window.
    struct Sheet {
        // Members are destroyed in reverse order. The view therefore goes before the presenter it
        // wraps, and the presenter goes before the two adapters it points at.
        std::unique_ptr<PublicLinkVaultExportLinks> links;
        std::unique_ptr<SharingVaultExportIdentity> identity;
        std::unique_ptr<VaultExportPresenter> presenter;
        std::unique_ptr<VaultExportSheet> view;
    };
    Sheet open(const QString &path, test::LinkSide &side)
    {
        Sheet sheet;
        sheet.links = std::make_unique<PublicLinkVaultExportLinks>(*side.links);
        sheet.identity = std::make_unique<SharingVaultExportIdentity>(*side.sharing);
        // The presenter gets four services: the side's link and identity adapters, the fake
        // desktop opener and the fixture's share-menu opener.
        sheet.presenter = std::make_unique<VaultExportPresenter>(
            path, VaultExportPresenter::Services{sheet.links.get(), sheet.identity.get(), &opener,
                                                 menu});
        sheet.view = std::make_unique<VaultExportSheet>(*sheet.presenter);
        // The view is shown so that the isVisible checks on its labels and button mean something.
        sheet.view->show();
        return sheet;
    }

    std::unique_ptr<VaultStore> vault;
    QtPasteboard pasteboard; // the application's clipboard
    std::unique_ptr<DesktopShareActions> actions;
    platform::ShareMenuOpener menu;
    test::FakeDesktopOpener opener;
};

TEST_F(VaultExportOverLinkModel, AnExportedZipBecomesALinkCopiedThroughTheShareMenu)
{
    const QByteArray notes = test::pattern(300'000, 3);
    const QString zip =
        exportedZip({{QStringLiteral("notes.txt"), notes}, {QStringLiteral("b.bin"), "b"}});
    // These bytes are read before the upload. Later the service's byte count and the receiver's
    // download are both compared with them.
    const QByteArray zipBytes = test::readAll(zip);
    ASSERT_FALSE(zipBytes.isEmpty());

    Sheet sheet = open(zip, owner);
    QPushButton *button = sheet.view->linkButton();
    ASSERT_EQ(button->text(), tr8("上传并创建链接"));
    ASSERT_TRUE(button->isEnabled());
    // The click starts the upload at once: the presenter reports Uploading and Done stays disabled
    // until spinUntil sees the upload end.
    button->click();
    EXPECT_EQ(sheet.presenter->linkCase(), Case::Uploading);
    EXPECT_FALSE(sheet.view->doneButton()->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !sheet.presenter->uploading(); }));

    EXPECT_EQ(sheet.view->linkStateLabel()->text(), tr8("链接已就绪"));
    EXPECT_TRUE(sheet.view->linkStateLabel()->isVisible());
    EXPECT_EQ(button->text(), tr8("分享链接"));
    EXPECT_FALSE(sheet.presenter->issue());
    // A single upload leaves exactly one link record, and the presenter remembers its id.
    ASSERT_EQ(owner->links().size(), 1);
    const LocalPublicLink link = owner->links().first();
    EXPECT_EQ(sheet.presenter->linkID(), link.id());
    EXPECT_TRUE(link.ready);
    const std::optional<PublicLinkRemote> remote = service.link(link.id());
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->status, QStringLiteral("ready"));
    EXPECT_EQ(remote->byteCount, zipBytes.size());

    // "分享链接" opens the one share menu; its copy puts the full link on the clipboard.
    QApplication::clipboard()->clear();
    // With the link ready, the same button now opens the share menu instead of uploading.
    button->click();
    ASSERT_EQ(openMenus().size(), 1);
    test::pick(openMenus().first(), "复制");
    const QString copied = QApplication::clipboard()->text();
    // The copied text parses back to the very capability stored in the owner's link record.
    EXPECT_EQ(PublicLinkCapability::parse(copied), link.capability) << copied.toStdString();
    EXPECT_FALSE(sheet.presenter->issue());

    // Whoever holds the copied link gets the exported ZIP's bytes back.
    test::run(receiver->download(PublicLinkCapability::parse(copied)));
    ASSERT_TRUE(receiver->downloaded());
    EXPECT_EQ(test::readAll(*receiver->downloaded()), zipBytes);

    EXPECT_TRUE(QFileInfo::exists(zip)); // the sheet never deletes the export
    EXPECT_TRUE(sheet.view->doneButton()->isEnabled());
}

TEST_F(VaultExportOverLinkModel, AnInterruptedUploadIsResumedFromTheSheet)
{
    const QString zip = exportedZip({{QStringLiteral("movie.bin"), test::pattern(6 * test::MiB)}});
    // The fake service answers with a 500 error to the PUT it counts as 1 among the link's chunk
    // uploads. The first upload therefore ends with an unready record.
    service.failLinkChunk("PUT", 1, test::FakeSharingService::error(500, QStringLiteral("boom")));

    Sheet sheet = open(zip, owner);
    sheet.view->linkButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !sheet.presenter->uploading(); }));

    // The record stays unready: "继续上传" with its note, and the model's sentence below.
    ASSERT_EQ(owner->links().size(), 1);
    const LocalPublicLink unready = owner->links().first();
    EXPECT_FALSE(unready.ready);
    EXPECT_EQ(sheet.presenter->linkID(), unready.id());
    EXPECT_EQ(sheet.presenter->linkCase(), Case::Unready);
    EXPECT_EQ(sheet.view->linkButton()->text(), tr8("继续上传"));
    ASSERT_TRUE(owner->error());
    // The sheet's issue is the owner model's own error text, shown unchanged in the issue label.
    EXPECT_EQ(sheet.presenter->issue(), owner->error());
    EXPECT_EQ(sheet.view->issueLabel()->text(), *owner->error());

    sheet.view->linkButton()->click();
    ASSERT_TRUE(test::spinUntil([&] { return !sheet.presenter->uploading(); }));
    EXPECT_EQ(sheet.presenter->linkID(), unready.id());
    EXPECT_EQ(sheet.presenter->linkCase(), Case::Ready);
    EXPECT_EQ(sheet.view->linkStateLabel()->text(), tr8("链接已就绪"));
    EXPECT_FALSE(sheet.presenter->issue());
    // Once the resumed upload succeeds, the issue is cleared and its label is hidden.
    EXPECT_FALSE(sheet.view->issueLabel()->isVisible());
    ASSERT_TRUE(service.link(unready.id()));
    EXPECT_EQ(service.link(unready.id())->status, QStringLiteral("ready"));
}

TEST_F(VaultExportOverLinkModel, WithoutAnIdentityTheSheetOnlyHints)
{
    const QString zip = exportedZip({{QStringLiteral("a.txt"), "a"}});
    // The receiver side never made an identity, so the presenter starts in NoProfile and hides the
    // link button.
    Sheet sheet = open(zip, receiver); // the receiver side never made an identity
    EXPECT_EQ(sheet.presenter->linkCase(), Case::NoProfile);
    EXPECT_EQ(sheet.view->linkStateLabel()->text(),
              tr8("请先在“分享”页启用文件分享，再来创建链接。"));
    EXPECT_FALSE(sheet.view->linkButton()->isVisible());

    // Requests are cleared first, so the check below covers only what createLink sends.
    service.clearRequests();
    // Calling createLink directly, past the hidden button, sends no request, makes no link record
    // and sets no link id.
    test::waitForResult(sheet.presenter->createLink());
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(receiver->links().isEmpty());
    EXPECT_FALSE(sheet.presenter->linkID());
}

} // namespace
} // namespace wm
