#include "app/history/elidedlabel.h"
#include "app/history/historycolumn.h"
#include "app/history/historylistview.h"
#include "app/history/historypage.h"
#include "historytestfixture.h"
#include "support/pixmapcachewatch.h"
#include "support/receivermodeltestaccess.h"
#include "ui/clipimagecache.h"
#include "ui/viewenvironment.h"

#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <map>

using namespace wm;
using namespace wm::test;

namespace {

using Column = HistoryFixture;

// In the dark appearance the notice's sentence is drawn light on its dark plate. The column is
// drawn as the window draws it, on the dark window palette; only the sentence's area is looked at.
TEST_F(Column, ImportNoticeTextIsReadableInTheDarkAppearance)
{
    ReceiverModelTestAccess(*model).setPendingClipboardFiles(
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QStringLiteral("a.txt"), 10, false}});
    ClipImageCache images;
    HistoryColumn column(*window, images);
    ViewEnvironment::setColorScheme(&column, ColorScheme::dark);
    column.setPalette(ViewEnvironment::widgetPalette(ColorScheme::dark));
    column.setAutoFillBackground(true);
    column.resize(320, 600);
    column.show();
    column.refresh();
    QLabel *sentence = nullptr;
    for (QLabel *label : column.findChildren<QLabel *>())
        if (label->text() == window->importNoticeMessage())
            sentence = label;
    ASSERT_TRUE(sentence);
    ASSERT_TRUE(sentence->isVisible());

    const QImage drawn = column.grab().toImage();
    const QRect area(sentence->mapTo(&column, QPoint()), sentence->size());
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lightest = std::max(lightest, drawn.pixelColor(x, y).lightness());
    EXPECT_GT(lightest, 160);
}

// The notice's two buttons on the history page, the notice appearing once the page is shown (the
// column at its ideal width): each as wide as its title needs, in every language (in English
// "Import to Favourites" was cut on both sides).
TEST_F(Column, ImportNoticeButtonsShowTheirWholeTitles)
{
    for (const char *language : {"en", "ja", "zh-Hant", "zh-CN"}) {
        SCOPED_TRACE(language);
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(language)});
        ReceiverModelTestAccess(*model).setPendingClipboardFiles({});
        ClipImageCache images;
        HistoryPage page(*window, images, false);
        page.resize(1010, 650);
        page.show();
        QCoreApplication::processEvents();
        ReceiverModelTestAccess(*model).setPendingClipboardFiles(
            {{QUrl::fromLocalFile(QStringLiteral("/tmp/a")), QStringLiteral("a"), std::nullopt,
              true}});
        QCoreApplication::processEvents();
        int buttons = 0;
        for (QPushButton *button : page.findChildren<QPushButton *>()) {
            if (button->text() != tr8("发送到设备") && button->text() != tr8("导入收藏"))
                continue;
            ++buttons;
            ASSERT_TRUE(button->isVisible()) << button->text().toStdString();
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
            // Inside the column, not cut off by its edge.
            EXPECT_LE(button->mapTo(&page, QPoint(button->width(), 0)).x(),
                      page.findChild<HistoryColumn *>()->width());
        }
        EXPECT_EQ(buttons, 2);
    }
}

// The notice's buttons are drawn in the window's scheme: dark faces with light titles in the
// dark appearance, light faces with dark titles in the light one (they stayed white in the dark).
TEST_F(Column, ImportNoticeButtonsFollowTheScheme)
{
    ReceiverModelTestAccess(*model).setPendingClipboardFiles(
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QStringLiteral("a.txt"), 10, false}});
    for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ClipImageCache images;
        HistoryColumn column(*window, images);
        ViewEnvironment::setColorScheme(&column, scheme);
        column.setPalette(ViewEnvironment::widgetPalette(scheme));
        column.setAutoFillBackground(true);
        column.resize(320, 600);
        column.show();
        column.refresh();
        QCoreApplication::processEvents();
        const QImage drawn = column.grab().toImage();
        int buttons = 0;
        for (QPushButton *button : column.findChildren<QPushButton *>()) {
            if (button->text() != tr8("发送到设备") && button->text() != tr8("导入收藏"))
                continue;
            ++buttons;
            ASSERT_TRUE(button->isVisible());
            // The face is the lightness most of the button's pixels have; the title is the
            // pixel farthest from it.
            const QRect area(button->mapTo(&column, QPoint()), button->size());
            std::map<int, int> counts;
            int lightest = 0, darkest = 255;
            for (int y = area.top() + 3; y <= area.bottom() - 3; ++y)
                for (int x = area.left() + 3; x <= area.right() - 3; ++x) {
                    const int lightness = drawn.pixelColor(x, y).lightness();
                    ++counts[lightness];
                    lightest = std::max(lightest, lightness);
                    darkest = std::min(darkest, lightness);
                }
            const int face = std::max_element(counts.begin(), counts.end(), [](auto a, auto b) {
                                 return a.second < b.second;
                             })->first;
            if (dark) {
                EXPECT_LT(face, 100) << button->text().toStdString();
                EXPECT_GT(lightest, 160) << button->text().toStdString();
            } else {
                EXPECT_GT(face, 155) << button->text().toStdString();
                EXPECT_LT(darkest, 100) << button->text().toStdString();
            }
        }
        EXPECT_EQ(buttons, 2);
    }
}

// The status line is cut to the width its label really has, and shown whole once it fits. In
// English the line while recording without a pairing is wider than a narrow column's label.
TEST_F(Column, StatusLineIsCutToItsOwnWidth)
{
    L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("en")});
    ReceiverModelTestAccess(*model).setClipboardRecordingEnabled(true);
    ClipImageCache images;
    HistoryColumn column(*window, images);
    column.show();
    ElidedLabel *status = nullptr;
    for (ElidedLabel *label : column.findChildren<ElidedLabel *>())
        if (label->fullText() == window->statusText())
            status = label;
    ASSERT_TRUE(status);
    const QString whole = window->statusText();
    const int wholeWidth = status->fontMetrics().horizontalAdvance(whole);

    bool cutSeen = false;
    for (const int columnWidth : {100, wholeWidth, wholeWidth * 2 + 60}) {
        column.resize(columnWidth, 400);
        QCoreApplication::processEvents();
        SCOPED_TRACE(column.width());
        const int room = status->contentsRect().width();
        EXPECT_LE(status->fontMetrics().horizontalAdvance(status->text()), room);
        if (wholeWidth <= room) {
            EXPECT_EQ(status->text(), whole);
        } else {
            EXPECT_TRUE(status->text().endsWith(QChar(0x2026)));
            cutSeen = true;
        }
    }
    EXPECT_TRUE(cutSeen);
}

// The header's category and actions menus and a row's menu, opened, drawn and closed again and
// again, show the icons they showed the first time: new ones would each leave a copy in Qt's
// pixmap cache, and the program would grow with each opening.
TEST_F(Column, MenusOpenedAgainAddNothingToThePixmapCache)
{
    fillHistory(3);
    ClipImageCache images;
    HistoryColumn column(*window, images);
    column.resize(420, 600);
    column.show();
    column.refresh();
    QCoreApplication::processEvents();
    QToolButton *category = nullptr;
    QToolButton *actions = nullptr;
    for (QToolButton *button : column.findChildren<QToolButton *>()) {
        if (!button->menu())
            continue;
        if (button->accessibleName() == tr8("更多操作"))
            actions = button;
        else if (button->text() == window->categoryMenuLabel())
            category = button;
    }
    ASSERT_TRUE(category && actions);
    HistoryListView *list = column.findChild<HistoryListView *>();
    ASSERT_TRUE(list);
    const QPoint row = list->visualRect(list->model()->index(0, 0)).center();

    // Each opening drawn at once and closed; the event loop is left alone meanwhile.
    const auto buttonMenu = [](QToolButton *button) {
        return [button] {
            QMenu *menu = button->menu();
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
            EXPECT_FALSE(menu->actions().isEmpty());
            menu->grab();
            menu->hide();
        };
    };
    const auto rowMenu = [&] {
        Q_EMIT list->customContextMenuRequested(row);
        QMenu *menu = nullptr;
        for (QMenu *shown : list->findChildren<QMenu *>())
            if (shown->isVisible())
                menu = shown;
        ASSERT_TRUE(menu);
        EXPECT_FALSE(menu->actions().isEmpty());
        menu->grab();
        delete menu;
    };
    const struct {
        const char *name;
        std::function<void()> open;
    } menus[] = {{"category menu", buttonMenu(category)},
                 {"actions menu", buttonMenu(actions)},
                 {"row menu", rowMenu}};
    for (const auto &menu : menus) {
        SCOPED_TRACE(menu.name);
        PixmapCacheWatch watch;
        menu.open();
        watch.start();
        for (int i = 0; i < 100; ++i)
            menu.open();
        EXPECT_TRUE(watch.held());
    }
}

// A title of one long character (an invisible character, a letter and hundreds of combining marks,
// as a text row keeps it) is drawn inside its own row: the rows above and below it look exactly as
// they do beside a plain title.
TEST_F(Column, LongCharacterTitleIsDrawnInsideItsRow)
{
    ClipImageCache images;
    struct Drawn {
        QImage image;
        QRect above;
        QRect below;
    };
    const auto draw = [&](const QString &title) {
        const QList<ReceivedClip> clips = {
            sampleClip(ClipboardKind::Text, QStringLiteral("Above"), QStringLiteral("above")),
            sampleClip(ClipboardKind::Text, title, title),
            sampleClip(ClipboardKind::Text, QStringLiteral("Below"), QStringLiteral("below"))};
        ReceiverModelTestAccess(*model).setClips(clips);
        HistoryListView list(*window, images);
        list.resize(420, 400);
        list.show();
        list.refresh();
        QCoreApplication::processEvents();
        return Drawn{list.viewport()->grab().toImage(), list.visualRect(list.model()->index(0, 0)),
                     list.visualRect(list.model()->index(2, 0))};
    };
    const Drawn plain = draw(QStringLiteral("Plain title"));
    for (const QChar start : {QChar(0x200B), QChar(0x202E), QChar(0xFEFF)}) {
        SCOPED_TRACE(int(start.unicode()));
        const Drawn marks = draw(start + QStringLiteral("a") + QString(510, QChar(0x0301)) +
                                 QStringLiteral(" visible words"));
        ASSERT_EQ(marks.above, plain.above);
        EXPECT_EQ(marks.image.copy(marks.above), plain.image.copy(plain.above));
        EXPECT_EQ(marks.image.copy(marks.below), plain.image.copy(plain.below));
    }
}

} // namespace
