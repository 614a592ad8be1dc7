// The sharing page as widgets on the X server of the test session, over real sharing models and
// the fake sharing service: the header and content with and without a profile, the banner's
// plain text, the inbox with its cards and downloaded files and their actions, the friend code
// sheet (its QR code read back with ZXing, its copy read back with xclip), and renders, light
// and dark, under <build>/test-output/sharingpage/.
#include "pairing/qrdecode.h"
#include "platform/preferences.h"
#include "platform/qtpasteboard.h"
#include "sharing/screens/myfriendcodepresenter.h"
#include "sharing/sharingmodel.h"
#include "sharing/ui/guestwelcomeview.h"
#include "sharing/ui/myfriendcodesheet.h"
#include "sharing/ui/sharinginboxview.h"
#include "sharing/ui/sharingparts.h"
#include "sharing/ui/sharingview.h"
#include "sharingpagefixture.h"
#include "support/renderpng.h"
#include "support/xclip.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace wm;
using namespace wm::test;

namespace {

// Registered in this binary as well, because each test file makes its own global environment.
[[maybe_unused]] ::testing::Environment *const chineseTexts =
    ::testing::AddGlobalTestEnvironment(new ChineseTextEnvironment);

// Gives the suffix of the render file names, for example "guest-dark.png".
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// A window in one colour scheme holding `content`.
std::unique_ptr<QWidget> schemeWindow(ColorScheme scheme)
{
    // The window gets both the scheme and its matching palette. The zero-margin vertical layout
    // lets callers add one widget through window->layout() that fills the window.
    auto window = std::make_unique<QWidget>();
    ViewEnvironment::setColorScheme(window.get(), scheme);
    window->setPalette(ViewEnvironment::widgetPalette(scheme));
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    return window;
}

void render(QWidget *widget, const QString &name, ColorScheme scheme)
{
    // Pending layout and paint events are handled first, so the grab shows the current state and
    // not a stale frame.
    QApplication::processEvents();
    const QImage image = widget->grab().toImage();
    EXPECT_TRUE(hasContent(image)) << name.toStdString();
    // A failed save only marks the test failed; the test still runs its remaining checks.
    EXPECT_TRUE(image.save(
        renderOutputPath(QStringLiteral("sharingpage"),
                         name + QLatin1Char('-') + schemeName(scheme) + QStringLiteral(".png"))));
}

// dir, service and waitForRefresh used below come from SharingPageFixture, the only base besides
// testing::Test.
class SharingPageView : public ::testing::Test, public SharingPageFixture {
protected:
    // Settings live in the fixture's directory, and the same object is handed to each SharingView
    // built by show().
    std::shared_ptr<Preferences> preferences =
        std::make_shared<Preferences>(dir->filePath(QStringLiteral("settings.conf")));
    // The file services write to these lists instead of opening anything, so the tests can check
    // which paths each button passed.
    QStringList opened, revealed;
    QList<platform::ShareItem> shared;

    // The window owns the view through Qt parenting. view is a raw pointer that stays valid only
    // while window lives.
    struct Page {
        std::unique_ptr<QWidget> window;
        SharingView *view;
    };
    Page show(SharingModel &model, ColorScheme scheme = ColorScheme::light)
    {
        Page page{schemeWindow(scheme), nullptr};
        SharingView::Services services;
        services.files.open = [this](const QString &path) { opened << path; };
        services.files.reveal = [this](const QString &path) { revealed << path; };
        // The items are recorded and ended is called at once, so the view sees each share finish
        // before the click returns.
        services.files.share = [this](QObject *, QList<platform::ShareItem> items,
                                      std::function<void(platform::ShareOutcome)> ended) {
            shared += items;
            ended({});
        };
        services.preferences = preferences;
        page.view = new SharingView(model, services, page.window.get());
        page.window->layout()->addWidget(page.view);
        page.window->resize(760, 720);
        page.window->show();
        // The 60-second limit lets the X server of the test session map the window even when it is
        // slow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.window.get(), 60'000));
        // Waiting after the window is exposed means the checks below see the model after its
        // refresh.
        waitForRefresh(model); // the refresh of appearing
        QApplication::processEvents();
        return page;
    }
};

} // namespace

TEST_F(SharingPageView, WithoutAProfileTheTitleLinksAndGuestPanelShow)
{
    SharingPerson me(service, {});
    // Each scheme gets a fresh window and view over the same model, so state from the first round,
    // such as a closed banner, carries over only through the model.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Page page = show(*me.model, scheme);
        SharingView *view = page.view;
        EXPECT_TRUE(view->title()->isVisible());
        EXPECT_FALSE(view->tabStrip()->isVisible());
        EXPECT_TRUE(view->linksButton()->isVisible());
        EXPECT_FALSE(view->myCodeButton()->isVisible());
        EXPECT_FALSE(view->refreshButton()->isVisible());
        EXPECT_TRUE(view->guestView()->isVisible());
        EXPECT_FALSE(view->inbox()->isVisible());
        EXPECT_FALSE(view->errorBanner()->isVisible());
        render(view, QStringLiteral("guest"), scheme);

        // A sentence from the service is shown as plain text above the guest panel too.
        me.model->setError(QStringLiteral("<b>坏</b> & <i>x</i>"));
        EXPECT_TRUE(view->errorBanner()->isVisible());
        EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(view->errorLabel()->text(), QStringLiteral("<b>坏</b> & <i>x</i>"));
        EXPECT_TRUE(view->guestView()->isVisible());
        // Closing the banner clears the error in the model, not just in the label.
        QTest::mouseClick(view->errorCloseButton(), Qt::LeftButton);
        EXPECT_FALSE(me.model->error());
        EXPECT_FALSE(view->errorBanner()->isVisible());
    }
}

TEST_F(SharingPageView, TheEmptyInboxLeadsToTheFriendsTabAndBusyShowsTheProgressCard)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Page page = show(*me.model, scheme);
        SharingView *view = page.view;
        EXPECT_FALSE(view->title()->isVisible());
        EXPECT_TRUE(view->tabStrip()->isVisible());
        EXPECT_TRUE(view->myCodeButton()->isVisible());
        EXPECT_TRUE(view->refreshButton()->isEnabled());
        EXPECT_FALSE(view->guestView()->isVisible());
        EXPECT_TRUE(view->tabButton(QStringLiteral("收件箱"))->isChecked());
        ASSERT_TRUE(view->inbox()->emptyState());
        EXPECT_FALSE(view->inbox()->downloadsHeading());
        EXPECT_FALSE(view->progressCard()->isVisible());
        render(view, QStringLiteral("inbox-empty"), scheme);

        // Starting a public-link session puts the model into its busy state, which shows the
        // progress card and disables refresh. clearBusy undoes it so the clicks below are not
        // blocked.
        me.model->publicLinkSession(false);
        EXPECT_TRUE(view->progressCard()->isVisible());
        EXPECT_EQ(view->progressLabel()->text(), QStringLiteral("正在连接…"));
        EXPECT_FALSE(view->refreshButton()->isEnabled());
        me.model->clearBusy();

        // The empty state's add-friend button switches the page state and the checked tab
        // together.
        QTest::mouseClick(view->inbox()->addFriendButton(), Qt::LeftButton);
        EXPECT_EQ(view->state().page(), QStringLiteral("好友"));
        EXPECT_TRUE(view->tabButton(QStringLiteral("好友"))->isChecked());
        EXPECT_FALSE(view->tabButton(QStringLiteral("收件箱"))->isChecked());
        EXPECT_FALSE(view->inbox()->isVisible());
        // friendsTab() returns a pointer that can be null, so it is asserted before use.
        ASSERT_TRUE(view->friendsTab());
        EXPECT_TRUE(view->friendsTab()->isVisible());
        QTest::mouseClick(view->tabButton(QStringLiteral("收件箱")), Qt::LeftButton);
        EXPECT_TRUE(view->inbox()->isVisible());
        EXPECT_FALSE(view->friendsTab()->isVisible());
    }
}

// While "Start now" runs its button is disabled, which would hand the focus on along the
// window's chain (in the main window, to another section's tab): the welcome panel keeps it, the
// page's chosen tab takes it once the profile exists, and the button gets it back when the start
// fails.
TEST_F(SharingPageView, StartingFromTheWelcomePanelKeepsTheFocusOnThePage)
{
    // Each outcome gets its own person and page, so a profile created in the "started" round
    // cannot leak into the "refused" round.
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "refused" : "started");
        SharingPerson me(service, {});
        Page page = show(*me.model);
        SharingView *view = page.view;
        // Another focusable widget before the page in the window's chain, as the main window's
        // section tabs are.
        auto *before = new QPushButton(QStringLiteral("before"));
        page.window->layout()->addWidget(before);
        QWidget::setTabOrder(before, view);
        page.window->activateWindow();
        QAbstractButton *start = view->guestView()->startButton();
        start->setFocus(Qt::TabFocusReason);
        // Focus arrives only after the window is activated, which happens asynchronously on the X
        // server, so the test waits for it.
        ASSERT_TRUE(spinUntil([&] { return start->hasFocus(); }));
        if (fails) {
            // A 503 answer with an empty JSON body makes the start request fail.
            ScriptedAnswer unavailable;
            unavailable.status = 503;
            unavailable.body = "{}";
            service.script(unavailable);
        }

        QTest::mouseClick(start, Qt::LeftButton);
        // Checked right after the click, while the button is disabled: focus must stay inside the
        // welcome panel and not move to "before".
        EXPECT_TRUE(view->guestView()->isAncestorOf(page.window->focusWidget()) ||
                    page.window->focusWidget() == view->guestView());
        if (fails) {
            // The button is enabled again only when the failed start has finished, and only then
            // does the test check where focus went.
            ASSERT_TRUE(spinUntil([&] { return start->isEnabled(); }, 30'000));
            EXPECT_TRUE(view->guestView()->isVisible());
            EXPECT_EQ(page.window->focusWidget(), start);
        } else {
            ASSERT_TRUE(spinUntil([&] { return view->tabStrip()->isVisible(); }, 30'000));
            QApplication::processEvents();
            EXPECT_FALSE(view->guestView()->isVisible());
            EXPECT_EQ(page.window->focusWidget(), view->tabButton(QStringLiteral("收件箱")));
        }
    }
}

TEST_F(SharingPageView, TabsAreSelectedPageTabsThatTheirAccessiblePressSwitches)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    Page page = show(*me.model);
    SharingView *view = page.view;
    // The press action is checked through the accessibility interface, the path assistive tools
    // use, not through a mouse click.
    QAccessibleInterface *friends =
        QAccessible::queryAccessibleInterface(view->tabButton(QStringLiteral("好友")));
    ASSERT_TRUE(friends);
    EXPECT_EQ(friends->role(), QAccessible::PageTab);
    EXPECT_EQ(friends->text(QAccessible::Name), view->tabButton(QStringLiteral("好友"))->text());
    EXPECT_FALSE(friends->state().selected);
    QAccessibleActionInterface *actions = friends->actionInterface();
    ASSERT_TRUE(actions);
    EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});

    actions->doAction(QAccessibleActionInterface::pressAction());
    QApplication::processEvents();
    EXPECT_EQ(view->state().page(), QStringLiteral("好友"));
    EXPECT_TRUE(friends->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(view->tabButton(QStringLiteral("收件箱")))
                     ->state()
                     .selected);
}

TEST_F(SharingPageView, InboxCardsAndDownloadedFilesOfferTheirActions)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    const QString readyName = QStringLiteral("<b>ready<i>.txt");
    // The name carries markup to show that the card label renders it as plain text. The sizes give
    // the captions checked below: 2600 bytes appear as "3 KB" and 1,200,000 bytes as "1.2 MB".
    send(amy, me, readyName, QByteArray(2600, 'r'));
    send(amy, me, QStringLiteral("kept.pdf"), QByteArray(1'200'000, 'k'));
    ASSERT_EQ(me.model->inbox().size(), 2);
    // Matches through the model's fileName, not the message id. If nothing matches, a default
    // SharingMessage is returned.
    const auto messageNamed = [&](const QString &name) {
        for (const SharingMessage &message : me.model->inbox())
            if (me.model->fileName(message) == name)
                return message;
        return SharingMessage();
    };
    // Downloaded before the page is shown, so the kept.pdf card opens in its downloaded state and
    // the inbox lists one file row.
    run(me.model->download(messageNamed(QStringLiteral("kept.pdf"))));
    ASSERT_EQ(me.model->savedFiles().size(), 1);
    const QString keptPath = me.model->savedFiles().first().url.toLocalFile();

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        Page page = show(*me.model, scheme);
        SharingInboxView *inbox = page.view->inbox();
        ASSERT_EQ(inbox->cards().size(), 2);
        // Looks cards up by visible name, because the card order is not asserted.
        const auto cardNamed = [&](const QString &name) -> SharingMessageCard * {
            for (SharingMessageCard *card : inbox->cards())
                if (card->nameLabel()->text() == name)
                    return card;
            return nullptr;
        };
        EXPECT_FALSE(inbox->emptyState());
        ASSERT_TRUE(inbox->downloadsHeading());
        ASSERT_EQ(inbox->fileRows().size(), 1);

        SharingMessageCard *ready = cardNamed(readyName);
        ASSERT_TRUE(ready);
        EXPECT_EQ(ready->nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(ready->captionLabel()->text(), QStringLiteral("amy_01 · 3 KB"));
        ASSERT_TRUE(ready->downloadButton());
        EXPECT_TRUE(ready->downloadButton()->isEnabled());
        EXPECT_FALSE(ready->openButton());

        SharingMessageCard *downloaded = cardNamed(QStringLiteral("kept.pdf"));
        ASSERT_TRUE(downloaded);
        EXPECT_EQ(downloaded->captionLabel()->text(), QStringLiteral("amy_01 · 1.2 MB"));
        EXPECT_FALSE(downloaded->downloadButton());
        ASSERT_TRUE(downloaded->openButton() && downloaded->revealButton() &&
                    downloaded->shareButton());
        EXPECT_EQ(downloaded->revealButton()->text(), tr8("在 Finder 显示"));
        render(page.view, QStringLiteral("inbox-messages-and-files"), scheme);

        // Cleared in each round, because the loop shows the page once per scheme.
        opened.clear();
        revealed.clear();
        shared.clear();
        QTest::mouseClick(downloaded->openButton(), Qt::LeftButton);
        QTest::mouseClick(downloaded->revealButton(), Qt::LeftButton);
        QTest::mouseClick(downloaded->shareButton(), Qt::LeftButton);
        SharingDownloadedFileRow *row = inbox->fileRows().first();
        EXPECT_EQ(row->sizeLabel()->text(), QStringLiteral("1.2 MB"));
        QTest::mouseClick(row->openButton(), Qt::LeftButton);
        QTest::mouseClick(row->revealButton(), Qt::LeftButton);
        // The card and the file row each open and reveal, so each path appears twice. Only the
        // card's share button was clicked, so there is a single share item.
        EXPECT_EQ(opened, (QStringList{keptPath, keptPath}));
        EXPECT_EQ(revealed, (QStringList{keptPath, keptPath}));
        ASSERT_EQ(shared.size(), 1);
        EXPECT_EQ(shared.first().kind, platform::ShareItem::Kind::File);
        EXPECT_EQ(shared.first().filePath, keptPath);

        // Busy: "下载" and the trash buttons go off, opening stays.
        me.model->publicLinkSession(false);
        QApplication::processEvents();
        EXPECT_FALSE(cardNamed(readyName)->downloadButton()->isEnabled());
        EXPECT_FALSE(cardNamed(readyName)->deleteButton()->isEnabled());
        EXPECT_FALSE(inbox->fileRows().first()->trashButton()->isEnabled());
        EXPECT_TRUE(inbox->fileRows().first()->openButton()->isEnabled());
        EXPECT_TRUE(cardNamed(QStringLiteral("kept.pdf"))->openButton()->isEnabled());
        me.model->clearBusy();
        QApplication::processEvents();

        // The trash only asks; "取消" keeps the file and clears the target.
        QTest::mouseClick(inbox->fileRows().first()->trashButton(), Qt::LeftButton);
        ASSERT_TRUE(page.view->fileDeleteDialog());
        auto *box = static_cast<QMessageBox *>(page.view->fileDeleteDialog());
        EXPECT_EQ(box->text(), QStringLiteral("删除本机文件？"));
        // The buttons are found by object name, so the test does not depend on their translated
        // labels.
        QTest::mouseClick(box->findChild<QPushButton *>(QStringLiteral("cancel")), Qt::LeftButton);
        // The dialog closes asynchronously, so the test waits before checking that both the delete
        // target and the confirm flag were cleared.
        EXPECT_TRUE(spinUntil([&] { return !page.view->fileDeleteDialog(); }));
        EXPECT_FALSE(page.view->state().fileToDelete());
        EXPECT_FALSE(page.view->state().confirmFileDelete());
        EXPECT_TRUE(QFile::exists(keptPath));

        // The message's trash asks "删除这次分享？"; "删除分享" deletes it on the service.
        if (scheme == ColorScheme::dark) {
            // Clearing the request log means requestsTo counts only the DELETE made by this click.
            service.clearRequests();
            // The message is captured before the click, because it leaves the inbox once the
            // deletion completes.
            const SharingMessage first = messageNamed(readyName);
            QTest::mouseClick(cardNamed(readyName)->deleteButton(), Qt::LeftButton);
            ASSERT_TRUE(page.view->deleteDialog());
            auto *ask = static_cast<QMessageBox *>(page.view->deleteDialog());
            EXPECT_EQ(ask->informativeText(),
                      QStringLiteral("云端暂存内容将被移除；已下载的文件会保留。"));
            QTest::mouseClick(ask->findChild<QPushButton *>(QStringLiteral("confirm")),
                              Qt::LeftButton);
            ASSERT_TRUE(spinUntil([&] { return me.model->inbox().size() == 1; }));
            EXPECT_EQ(service.requestsTo("DELETE", QStringLiteral("messages/") + first.id).size(),
                      1);
            EXPECT_FALSE(page.view->state().messageToDelete());
        }
    }
}

// The refresh lists a message before it opens its manifest: the card must not keep the name
// it had before the manifest was open ("加密文件"), neither on the page that is open when the
// file arrives nor after a restart, when the file was already downloaded.
TEST_F(SharingPageView, AReceivedFileIsNamedAfterTheRefreshThatListsItAlsoAfterARestart)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    const QString name = QStringLiteral("会议纪要.txt");
    // Events are processed first so that any card rebuild has happened. The function returns null
    // unless there is exactly one card.
    const auto onlyCard = [](const Page &page) -> SharingMessageCard * {
        QApplication::processEvents();
        const QList<SharingMessageCard *> &cards = page.view->inbox()->cards();
        return cards.size() == 1 ? cards.first() : nullptr;
    };
    {
        Page page = show(*me.model);
        ASSERT_TRUE(page.view->inbox()->cards().isEmpty());
        // The file arrives while the page is already open, which is the first case named above.
        send(amy, me, name, QByteArray(4000, 'n'));
        SharingMessageCard *card = onlyCard(page);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->nameLabel()->text(), name);
        EXPECT_EQ(card->captionLabel()->text(), QStringLiteral("amy_01 · 4 KB"));
        ASSERT_TRUE(card->downloadButton());
        QTest::mouseClick(card->downloadButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return me.model->savedFiles().size() == 1; }));
        ASSERT_TRUE(spinUntil([&] { return !me.model->isBusy(); }));
        // The card is fetched again after the download, because the old pointer may refer to a
        // card that has been rebuilt.
        card = onlyCard(page);
        ASSERT_TRUE(card);
        EXPECT_EQ(card->nameLabel()->text(), name);
        EXPECT_TRUE(card->openButton());
    }

    // Restarts the person against the same service. The saved file from the download above is what
    // the reopened card must still name correctly.
    me.start(service);
    Page page = show(*me.model);
    SharingMessageCard *card = onlyCard(page);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->nameLabel()->text(), name);
    EXPECT_EQ(card->captionLabel()->text(), QStringLiteral("amy_01 · 4 KB"));
    EXPECT_TRUE(card->openButton());
}

TEST_F(SharingPageView, ALongFileNameTakesTwoLinesEndingInAnEllipsisAndKeepsItsCaption)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    SharingPerson amy(service, QStringLiteral("amy_01"));
    befriend(me, amy);
    QString longName;
    // Eight repeated phrases plus "end.pdf" make a name far wider than a card at a window width of
    // 760.
    for (int word = 0; word < 8; ++word)
        longName += QStringLiteral("quarterly report part %1 ").arg(word);
    longName += QStringLiteral("end.pdf");
    send(amy, me, longName, QByteArray(2600, 'r'));
    ASSERT_EQ(me.model->inbox().size(), 1);

    Page page = show(*me.model, ColorScheme::light);
    ASSERT_EQ(page.view->inbox()->cards().size(), 1);
    SharingMessageCard *card = page.view->inbox()->cards().first();
    // The cast fails unless the name label is a ClippedLabel, whose shownLines reports the lines
    // actually drawn.
    auto *name = dynamic_cast<SharingParts::ClippedLabel *>(card->nameLabel());
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), longName); // the whole name stays readable to assistive tools
    const QStringList lines = name->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    // At most two line spacings plus one pixel, so clipping limits the height as well as the text.
    EXPECT_LE(name->height(), 2 * QFontMetrics(name->font()).lineSpacing() + 1);
    EXPECT_EQ(card->captionLabel()->text(), QStringLiteral("amy_01 · 3 KB"));
    EXPECT_TRUE(card->captionLabel()->isVisible());
    // The caption must start at or below the bottom of the name, so the clipped name never covers
    // it.
    EXPECT_GE(card->captionLabel()->geometry().top(), name->geometry().bottom());
    render(page.view, QStringLiteral("inbox-long-name"), ColorScheme::light);
}

TEST_F(SharingPageView, TheFriendCodeSheetShowsCopiesAndEncodesExactlyTheLink)
{
    // The presenter reads the profile through the lambda, so resetting this optional later changes
    // what it sees once profileChanged is called.
    std::optional<SharingUser> profile =
        SharingUser{QStringLiteral("u1"), QStringLiteral("amy_01"), QStringLiteral("Amy"), {}};
    QtPasteboard pasteboard;
    MyFriendCodePresenter presenter([&] { return profile; }, &pasteboard);
    const QString link = *presenter.link();
    ASSERT_TRUE(link.startsWith(QStringLiteral("wrenmantle://friend?data=")));
    // The presenter's link must equal the model's own friend code for the same user.
    EXPECT_EQ(link, SharingModel::friendCodeOf(*profile));

    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        std::unique_ptr<QWidget> window = schemeWindow(scheme);
        QList<platform::ShareItem> sharedItems;
        auto *sheet = new MyFriendCodeSheet(
            presenter,
            [&](QObject *, QList<platform::ShareItem> items,
                std::function<void(platform::ShareOutcome)> ended) {
                sharedItems += items;
                ended({});
            },
            window.get());
        window->layout()->addWidget(sheet);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 60'000));
        EXPECT_EQ(sheet->width(), MyFriendCodeSheet::sheetWidth);
        EXPECT_EQ(sheet->nameLine()->text(), QStringLiteral("Amy · @amy_01"));
        ASSERT_TRUE(sheet->codePlate()->isVisible());

        // The drawn code is the link byte for byte.
        const QImage plate = sheet->codePlate()->grab().toImage();
        const std::optional<DecodedCode> decoded = decodeQR(plate, 0);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->text, link);
        // The error correction level is read back from the decoded image itself.
        EXPECT_EQ(decoded->ecLevel, QStringLiteral("M"));
        render(sheet, QStringLiteral("friend-code"), scheme);

        QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
        // Reads the X clipboard through xclip in the UTF8_STRING target and compares bytes, which
        // covers encoding of the link as well as its content.
        EXPECT_EQ(xclipClipboard(QStringLiteral("UTF8_STRING")), link.toUtf8());
        QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
        ASSERT_EQ(sharedItems.size(), 1);
        EXPECT_EQ(sharedItems.first().kind, platform::ShareItem::Kind::Text);
        EXPECT_EQ(sharedItems.first().text, link);
    }

    // Without a profile: only the title, the caption and "完成".
    std::unique_ptr<QWidget> window = schemeWindow(ColorScheme::light);
    // No share function is given, because this part never clicks share.
    auto *sheet = new MyFriendCodeSheet(presenter, {}, window.get());
    window->layout()->addWidget(sheet);
    window->show();
    // The profile is cleared after the sheet is shown, and profileChanged tells the presenter to
    // re-read it. The sheet must then hide its profile parts.
    profile.reset();
    presenter.profileChanged();
    EXPECT_FALSE(sheet->nameLine()->isVisible());
    EXPECT_FALSE(sheet->codePlate()->isVisible());
    EXPECT_FALSE(sheet->copyButton()->isVisible());
    EXPECT_TRUE(sheet->doneButton()->isVisible());
    // With no profile there is nothing to copy, so copy reports false.
    EXPECT_FALSE(presenter.copy());
}

TEST_F(SharingPageView, TheQrButtonOpensTheSheetAndDoneClosesIt)
{
    SharingPerson me(service, QStringLiteral("me_user"));
    Page page = show(*me.model);
    QTest::mouseClick(page.view->myCodeButton(), Qt::LeftButton);
    ASSERT_TRUE(page.view->myCodeSheet());
    // myCodeSheet() returns a container that holds the MyFriendCodeSheet as a child, so the sheet
    // is found with findChild.
    auto *sheet = page.view->myCodeSheet()->findChild<MyFriendCodeSheet *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->nameLine()->text(), QStringLiteral("me_user · @me_user"));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    // The sheet closes asynchronously. After it closes, the page state must no longer ask for it.
    EXPECT_TRUE(spinUntil([&] { return !page.view->myCodeSheet(); }));
    EXPECT_FALSE(page.view->state().showMyCode());
}
