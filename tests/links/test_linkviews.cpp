// The link-sharing sheet and the receive sheet as widgets over the real link models and the
// fake sharing service: what each state shows and enables, closing refused while the model is
// busy, a pasted link received through the widgets to the end with the file shown through a
// stub org.freedesktop.FileManager1 on the test session's bus, and offscreen renders, light and
// dark, under <build>/test-output/links/.
#include "links/screens/publiclinkreceivepresenter.h"
#include "links/screens/publiclinkspresenter.h"
#include "links/ui/publiclinkreceiveview.h"
#include "links/ui/publiclinksview.h"
#include "linkscreenfixture.h"
#include "platform/preferences.h"
#include "receiver/filemanagerreveal.h"
#include "support/renderpng.h"
#include "support/tabstops.h"
#include "ui/firstfitlayout.h"
#include "ui/viewenvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace wm {
namespace {

// org.freedesktop.FileManager1 on a connection of its own: records what ShowItems asked for.
class StubFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // The URI list of each ShowItems call, in call order.
    QList<QStringList> shown;

public Q_SLOTS:
    // Only ShowItems records; the other two exported slots accept their calls and ignore them.
    void ShowItems(const QStringList &uris, const QString &) { shown.append(uris); }
    void ShowFolders(const QStringList &, const QString &) {}
    void ShowItemProperties(const QStringList &, const QString &) {}
};

// Adds window helpers: keep shows and tracks the views, render writes PNGs, and downloadTwo leaves
// local copies with no owner link.
class LinkViews : public test::LinkScreenFixture {
protected:
    // Uses the given revealer, or the fixture's recording one, together with the share menu and
    // the per-test preferences.
    PublicLinkReceiveView::Services services(FileManagerRevealing *reveal = nullptr)
    {
        return {reveal ? reveal : &files, shareMenu(), preferences};
    }

    // Applies the scheme's palette, shows the view and waits until it is exposed. It also tracks
    // the view so the destructor deletes it if it is still alive.
    template <typename View> View *keep(View *view, ColorScheme scheme = ColorScheme::light)
    {
        ViewEnvironment::setColorScheme(view, scheme);
        view->setPalette(ViewEnvironment::widgetPalette(scheme));
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        windows << view;
        return view;
    }

    // Pending events are processed first so the grab shows the current layout. For example,
    // "receive-ready" in dark is saved as receive-ready-dark.png under the links render folder.
    void render(QWidget *view, const QString &name, ColorScheme scheme)
    {
        QApplication::processEvents();
        const QImage image = view->grab().toImage();
        EXPECT_TRUE(test::hasContent(image)) << name.toStdString();
        const QString file = name + (scheme == ColorScheme::dark ? QStringLiteral("-dark.png")
                                                                 : QStringLiteral("-light.png"));
        EXPECT_TRUE(image.save(test::renderOutputPath(QStringLiteral("links"), file)));
    }

    // Two local copies on the side's disk, of links the owner no longer lists.
    void downloadTwo(test::LinkSide &side)
    {
        for (const char *name : {"Quarterly report 2026 (final, with the appendix).pdf",
                                 "holiday photos.zip"}) {
            const LocalPublicLink link = publish(test::pattern(2000), QString::fromUtf8(name));
            test::run(side->download(link.capability));
            ASSERT_EQ(side->error(), std::nullopt);
            // Deleting the owner's folder for the link leaves only the side's downloaded copy.
            ASSERT_TRUE(QDir(owner->linkFolder(link.id())).removeRecursively());
        }
        // The owner's list is reloaded so those links vanish from it, and the side's receive state
        // is reset after the downloads.
        owner->reload();
        side->resetReceive();
    }

    // A QPointer is null for a view that was already deleted, such as a receive sheet closed with
    // Done, and deleting null does nothing.
    ~LinkViews() override
    {
        for (const auto &window : windows)
            delete window.data();
    }

    std::unique_ptr<QTemporaryDir> settings = test::makeTempDir();
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(settings->filePath(QStringLiteral("settings.conf")));
    // Guarded pointers, so views that deleted themselves are not deleted twice.
    QList<QPointer<QWidget>> windows;
};

TEST(FirstFitLayout, ARowWhileItFitsElseAColumn)
{
    QWidget host;
    // The test shows 20 as the gap between items in a row and 14 as the gap in a column.
    auto *layout = new FirstFitLayout(20, 14, &host);
    QList<QPushButton *> buttons;
    for (const char *text : {"分享链接", "继续上传", "撤销链接"}) {
        buttons << new QPushButton(QString::fromUtf8(text), &host);
        layout->addWidget(buttons.last());
    }
    // 40 is two gaps of 20 between three buttons, added to their widths.
    int natural = 40;
    for (QPushButton *button : buttons)
        natural += button->sizeHint().width();
    EXPECT_EQ(layout->sizeHint().width(), natural);

    // At exactly the natural width the buttons form a row, and the second starts at the first's
    // width plus 20.
    layout->setGeometry(QRect(0, 0, natural, 100));
    EXPECT_TRUE(layout->showsRow());
    EXPECT_EQ(buttons[1]->x(), buttons[0]->sizeHint().width() + 20);
    EXPECT_EQ(buttons[0]->y(), buttons[2]->y());

    // One pixel less gives a column, with heights summed plus two gaps of 14, that is 28.
    layout->setGeometry(QRect(0, 0, natural - 1, 100));
    EXPECT_FALSE(layout->showsRow());
    EXPECT_EQ(buttons[0]->x(), buttons[2]->x());
    EXPECT_EQ(buttons[1]->y(), buttons[0]->sizeHint().height() + 14);
    EXPECT_EQ(layout->heightForWidth(natural - 1),
              buttons[0]->sizeHint().height() + buttons[1]->sizeHint().height() +
                  buttons[2]->sizeHint().height() + 28);

    // Without the middle button the row needs its width and one gap less, so natural - 1 fits
    // again.
    buttons[1]->hide(); // hidden items take no place
    layout->setGeometry(QRect(0, 0, natural - 1, 100));
    EXPECT_TRUE(layout->showsRow());
}

TEST_F(LinkViews, TheReceiveSheetShowsOneStateAtATimeAndHoldsWhileBusy)
{
    const LocalPublicLink link = publish(test::pattern(3 * test::MiB), QStringLiteral("plan.bin"));
    // The receive view is built straight from the capability here, with no links sheet behind it.
    auto *view = keep(new PublicLinkReceiveView(*receiver.links, link.capability, services()));
    EXPECT_EQ(view->size(), PublicLinkReceiveView::sheetSize);
    EXPECT_TRUE(view->downloadButton()->isVisible());
    EXPECT_FALSE(view->progressBar()->isVisible());
    EXPECT_FALSE(view->fileNameLabel()->isVisible());
    EXPECT_FALSE(view->errorLabel()->isVisible());
    EXPECT_TRUE(view->doneButton()->isEnabled());

    QTest::mouseClick(view->downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(view->progressBar()->isVisible());
    EXPECT_FALSE(view->downloadButton()->isVisible());
    EXPECT_FALSE(view->doneButton()->isEnabled());
    // Neither Escape nor close() shuts the sheet while the model is busy.
    QTest::keyClick(view, Qt::Key_Escape);
    view->close(); // the window's own close button
    QApplication::processEvents();
    EXPECT_TRUE(view->isVisible());

    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    EXPECT_FALSE(view->progressBar()->isVisible());
    EXPECT_TRUE(view->fileNameLabel()->isVisible());
    EXPECT_EQ(view->fileNameLabel()->text(), QStringLiteral("plan.bin"));
    EXPECT_TRUE(view->shareButton()->isVisible());
    EXPECT_TRUE(view->revealButton()->isVisible());
    EXPECT_TRUE(view->doneButton()->isEnabled());

    // The shared path is the one the model reports as downloaded.
    QTest::mouseClick(view->shareButton(), Qt::LeftButton);
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(shared[0].filePath, *receiver->downloaded());

    // Another transfer of the model shows here as well and holds the sheet.
    const LocalPublicLink other = publish(test::pattern(3 * test::MiB));
    // A download started on the model directly, not through this sheet.
    QCoro::connect(receiver->download(other.capability), receiver.links.get(), [] {});
    EXPECT_TRUE(view->progressBar()->isVisible());
    EXPECT_FALSE(view->fileNameLabel()->isVisible());
    EXPECT_FALSE(view->doneButton()->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));

    const QPointer<PublicLinkReceiveView> sheet(view);
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    // Done closes and deletes the sheet; the guarded pointer turns null when it is gone.
    test::spinUntil([&] { return !sheet; }, 10000);
    EXPECT_FALSE(sheet); // closed and deleted
}

TEST_F(LinkViews, ALongFileNameIsCutToThreeLinesOfPlainText)
{
    // A name that looks like markup, padded with " word" to at least 240 characters, then ".txt".
    QString name = QStringLiteral("<b>bold<b>");
    while (name.size() < 240)
        name += QStringLiteral(" word");
    name += QStringLiteral(".txt");
    const LocalPublicLink link = publish(test::pattern(10), name);
    auto *view = keep(new PublicLinkReceiveView(*receiver.links, link.capability, services()));
    QTest::mouseClick(view->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    QLabel *label = view->fileNameLabel();
    // Plain text, so the tags show literally; the cut ends in U+2026 with at most two line breaks
    // and three lines of height.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("<b>bold<b> word")));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_LE(label->text().count(QLatin1Char('\n')), 2);
    EXPECT_LE(label->height(), label->fontMetrics().lineSpacing() * 3 + 4);
}

TEST_F(LinkViews, TheLinksSheetWithoutAccountAndWhileTheSharingModelIsBusy)
{
    auto *view = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services()));
    // The sheet is at least 600 by 520.
    EXPECT_GE(view->width(), 600);
    EXPECT_GE(view->height(), 520);
    EXPECT_EQ(test::namelessFillerStops(view), ""); // the area that scrolls is no stop
    // Without an account there is a hint instead of the create button, opening is disabled on an
    // empty field, and every section is hidden.
    EXPECT_FALSE(view->createButton()->isVisible());
    EXPECT_TRUE(view->accountHint()->isVisible());
    EXPECT_FALSE(view->openButton()->isEnabled());
    EXPECT_FALSE(view->copiesSection()->isVisible());
    EXPECT_FALSE(view->linksSection()->isVisible());
    EXPECT_FALSE(view->progressSection()->isVisible());

    auto *owned = keep(new PublicLinksView(*owner.links, *owner.sharing, services()));
    publish(test::pattern(100));
    ASSERT_TRUE(owned->createButton()->isVisible());
    ASSERT_TRUE(owned->linksSection()->isVisible());
    // A single space enables opening, as in the presenter.
    QTest::keyClicks(owned->pasteField(), QStringLiteral(" "));
    EXPECT_TRUE(owned->openButton()->isEnabled());
    // The failed session call keeps the sharing model busy, which disables the row buttons, create
    // and open, but not Done.
    ASSERT_FALSE(owner.sharing->publicLinkSession(false));
    const QList<QPushButton *> rowButtons = owned->linksSection()->findChildren<QPushButton *>();
    ASSERT_EQ(rowButtons.size(), 2); // "分享链接", "撤销链接"
    for (QPushButton *button : rowButtons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(owned->createButton()->isEnabled());
    EXPECT_FALSE(owned->openButton()->isEnabled());
    EXPECT_TRUE(owned->doneButton()->isEnabled());
    EXPECT_FALSE(owned->progressSection()->isVisible());
    owner.sharing->clearBusy();
    for (QPushButton *button : owned->linksSection()->findChildren<QPushButton *>())
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
}

// A screen reader hears the paste field by its section's title, and what to paste as its
// description (the placeholder).
TEST_F(LinkViews, ThePasteFieldIsNamedByItsSection)
{
    auto *view = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services()));
    QAccessibleInterface *field = QAccessible::queryAccessibleInterface(view->pasteField());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("打开收到的链接"));
    EXPECT_EQ(field->text(QAccessible::Description), QStringLiteral("粘贴完整分享链接"));
}

TEST_F(LinkViews, SpacesOnlyShowTheAlertAndNoSheet)
{
    auto *view = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services()));
    // The spaces enable the open button, but only a click opens. The alert carries a fixed title,
    // with the message as its informative text.
    QTest::keyClicks(view->pasteField(), QStringLiteral("   "));
    ASSERT_TRUE(view->openButton()->isEnabled());
    QTest::keyClick(view->pasteField(), Qt::Key_Return); // submitting has no action
    EXPECT_FALSE(view->alertBox());
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    EXPECT_FALSE(view->receiveSheet());
    ASSERT_TRUE(view->alertBox());
    EXPECT_EQ(view->alertBox()->text(), QStringLiteral("暂时无法完成"));
    EXPECT_EQ(view->alertBox()->informativeText(), QStringLiteral("请输入完整分享链接。"));
    EXPECT_EQ(view->pasteField()->text(), QStringLiteral("   "));
    // The alert's first button dismisses it and clears the model's error.
    view->alertBox()->buttons().first()->click();
    EXPECT_EQ(receiver->error(), std::nullopt);
    EXPECT_FALSE(view->alertBox());
}

TEST_F(LinkViews, APastedLinkIsReceivedAndShownInTheFileManager)
{
    // A separate named connection registers the stub's object and the FileManager1 name on the
    // session bus, so DesktopFileManagerReveal's call reaches it. The test is skipped without a
    // session bus.
    QDBusConnection stubBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("stubfm"));
    if (!stubBus.isConnected())
        GTEST_SKIP() << "no session bus";
    StubFileManager stub;
    ASSERT_TRUE(stubBus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &stub,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(stubBus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    const LocalPublicLink link =
        publish(test::pattern(5 * test::MiB), QStringLiteral("travel plan.pdf"));
    DesktopFileManagerReveal reveal;
    auto *view = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services(&reveal)));
    QTest::keyClicks(view->pasteField(), link.capability.url().toString());
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    // The click creates a receive sheet for the parsed capability.
    PublicLinkReceiveView *sheet = view->receiveSheet();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->capability(), link.capability);

    QTest::mouseClick(sheet->downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->progressBar()->isVisible());
    EXPECT_TRUE(view->progressSection()->isVisible()); // the links sheet behind it too
    EXPECT_FALSE(view->doneButton()->isEnabled());
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    ASSERT_TRUE(sheet->fileNameLabel()->isVisible());
    EXPECT_EQ(sheet->fileNameLabel()->text(), QStringLiteral("travel plan.pdf"));
    const QString copy = *receiver->downloaded();
    EXPECT_EQ(test::readAll(copy), test::pattern(5 * test::MiB));

    QTest::mouseClick(sheet->revealButton(), Qt::LeftButton);
    // The reveal goes out over D-Bus asynchronously; this waits up to 30 s for the stub to record
    // it.
    ASSERT_TRUE(test::spinUntil([&] { return !stub.shown.isEmpty(); }, 30000));
    // One call with one URI: the copy's file URL, fully encoded, so the space in "travel plan.pdf"
    // is sent as %20.
    EXPECT_EQ(stub.shown,
              QList<QStringList>{{QUrl::fromLocalFile(copy).toString(QUrl::FullyEncoded)}});

    // Closing the pasted link's sheet clears only the links sheet's value.
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !view->receiveSheet(); }, 10000));
    // Closing clears only the presenter's receiving value; the model still reports the downloaded
    // copy.
    EXPECT_FALSE(view->presenter().receiving());
    EXPECT_EQ(receiver->downloaded(), copy);
    // The copies section may show only after a later reload, so the check waits up to 1000 ms.
    ASSERT_TRUE(view->copiesSection()->isVisible() ||
                test::spinUntil([&] { return view->copiesSection()->isVisible(); }, 1000));

    // The name and the connection are released so later tests do not reach the stub.
    stubBus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stubfm"));
}

TEST_F(LinkViews, AnErrorWaitsBehindTheReceiveSheet)
{
    const LocalPublicLink link = publish(test::pattern(100));
    // The link expires on the service before it is pasted; opening still works and the download
    // fails.
    service.editLink(link.id(), [](PublicLinkRemote &remote) { remote.status = "expired"; });
    auto *view = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services()));
    QTest::keyClicks(view->pasteField(), link.capability.url().toString());
    QTest::mouseClick(view->openButton(), Qt::LeftButton);
    PublicLinkReceiveView *sheet = view->receiveSheet();
    ASSERT_TRUE(sheet);
    QTest::mouseClick(sheet->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(sheet->downloadButton()->isVisible());
    EXPECT_FALSE(view->alertBox());

    // Rejecting the sheet is what lets the held error out as the alert, with the model's error as
    // its text.
    sheet->reject();
    ASSERT_TRUE(test::spinUntil([&] { return !view->receiveSheet(); }, 10000));
    ASSERT_TRUE(view->alertBox());
    EXPECT_EQ(view->alertBox()->informativeText(), *receiver->error());
}

TEST_F(LinkViews, Renders)
{
    // The receiver: no account, two local copies.
    downloadTwo(receiver);
    // The owner: a ready link, an unfinished one, an expired one and two local copies.
    downloadTwo(owner);
    // Failing chunk 0 of the PUT leaves "draft notes.txt" unfinished.
    service.failLinkChunk("PUT", 0, test::FakeSharingService::error(500, QStringLiteral("boom")));
    test::run(owner->createLink(file(QStringLiteral("draft notes.txt"), test::pattern(300))));
    LocalPublicLink expired = publish(test::pattern(100), QStringLiteral("old slides.key"));
    expired.expiresAt = QStringLiteral("2020-05-01T09:00:00.123Z");
    // Stored through the current session with a 2020 expiry, so this row renders as expired.
    owner->saveLink(expired, *owner.sharing->currentPublicLinkSession());
    owner->resetReceive();

    const LocalPublicLink link = publish(test::pattern(3 * test::MiB), QStringLiteral("plan.bin"));
    owner->resetReceive();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        auto *guest = keep(new PublicLinksView(*receiver.links, *receiver.sharing, services()),
                           scheme);
        render(guest, QStringLiteral("links-without-account"), scheme);
        guest->close();
        auto *own = keep(new PublicLinksView(*owner.links, *owner.sharing, services()), scheme);
        // Three state labels, one per owner row: the unfinished draft, the expired slides and the
        // ready plan.bin.
        ASSERT_EQ(own->linksSection()->findChildren<QLabel *>(QStringLiteral("state")).size(), 3);
        own->resize(600, 1000); // taller than its least, so every row is in the picture
        render(own, QStringLiteral("links-with-links"), scheme);
        own->close();

        // Each pass removes the copy the last pass left and reloads, so the receive view starts in
        // its ready state.
        receiver->resetReceive();
        QDir(receiver->downloadFolder(link.id())).removeRecursively(); // the last pass's copy
        receiver->reloadSavedFiles();
        auto *receive =
            keep(new PublicLinkReceiveView(*receiver.links, link.capability, services()), scheme);
        render(receive, QStringLiteral("receive-ready"), scheme);
        // The first GET chunk fails with a bare 500. The second press then succeeds, so the
        // failure covers only that one attempt.
        service.failLinkChunk("GET", 0, test::ScriptedAnswer::bare(500));
        QTest::mouseClick(receive->downloadButton(), Qt::LeftButton);
        ASSERT_TRUE(receive->progressBar()->isVisible());
        render(receive, QStringLiteral("receive-working"), scheme);
        ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
        ASSERT_TRUE(receive->errorLabel()->isVisible());
        render(receive, QStringLiteral("receive-error"), scheme);
        QTest::mouseClick(receive->downloadButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !receiver->busy(); }, 120000));
        ASSERT_TRUE(receive->fileNameLabel()->isVisible());
        render(receive, QStringLiteral("receive-done"), scheme);
        receive->close();
    }
}

} // namespace
} // namespace wm

#include "test_linkviews.moc"
