// The help and feedback sheets as widgets: the help sheet's texts and limits table, the
// feedback sheet's export through an injected save dialog, and offscreen renders, light and
// dark, under <build>/test-output/supportsheets/.
#include "core/localizedtext.h"
#include "fakemailapplications.h"
#include "platform/desktopapplications.h"
#include "settings/support/feedbackpresenter.h"
#include "settings/support/settingshelpcontent.h"
#include "settings/ui/feedbackview.h"
#include "settings/ui/settingshelpview.h"
#include "support/fakepasteboard.h"
#include "support/renderpng.h"
#include "ui/settingssheetheader.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace wm {
namespace {

// Gives the suffix for a render's file name: "dark" for the dark scheme, "light" for any other, so
// each scheme writes its own PNG.
QString schemeName(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// Sets both the scheme on the widget and the matching palette before the sheet is shown. The
// renders and the pixel checks below read colours that depend on both.
void prepare(QWidget &sheet, ColorScheme scheme)
{
    ViewEnvironment::setColorScheme(&sheet, scheme);
    sheet.setPalette(ViewEnvironment::widgetPalette(scheme));
}

// Every expected string below is in Simplified Chinese, so each test pins that language. TearDown
// clears the override so later tests get the normal language list again.
class SupportSheets : public ::testing::Test {
protected:
    void SetUp() override
    {
        L10n::setPreferredLanguagesOverride(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { L10n::setPreferredLanguagesOverride(std::nullopt); }
};

TEST_F(SupportSheets, HelpTableHoldsTheFiveLimitsAndTheSectionsTheirTexts)
{
    // Five rows, each a label and its value text, in the order the table shows them.
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("跨设备复制"), QStringLiteral("每次 8 MiB · 最多 20 项")},
        {QStringLiteral("电脑历史"), QStringLiteral("最近 300 条")},
        {QStringLiteral("每次历史同步"), QStringLiteral("最近 30 条 · 合计 24 MiB")},
        {QStringLiteral("好友分享"), QStringLiteral("单文件 1 GiB · 云端保留 7 天")},
        {QStringLiteral("本机待发送"), QStringLiteral("合计 2 GiB")}};
    EXPECT_EQ(SettingsHelpContent::limits(), expected);

    SettingsHelpView view;
    QList<std::pair<QString, QString>> shown;
    // Label i is paired with value i, so the check depends on both lists coming back in the same
    // row order.
    const QList<QLabel *> labels = view.findChildren<QLabel *>(QStringLiteral("limitLabel"));
    const QList<QLabel *> values = view.findChildren<QLabel *>(QStringLiteral("limitValue"));
    ASSERT_EQ(labels.size(), 5);
    ASSERT_EQ(values.size(), 5);
    for (int i = 0; i < 5; ++i) {
        shown.append({labels[i]->text(), values[i]->text()});
        // Only the right-alignment bit is tested, so other alignment flags may be set with it.
        EXPECT_TRUE(values[i]->alignment() & Qt::AlignRight);
    }
    EXPECT_EQ(shown, expected);

    QStringList titles;
    for (const QLabel *title : view.findChildren<QLabel *>(QStringLiteral("sectionTitle")))
        titles << title->text();
    EXPECT_EQ(titles,
              (QStringList{"跨设备复制", "发送选中的内容", "历史同步", "自动发送与登录启动",
                           "收藏文件", "删除历史", "清理缓存", "当前容量"}));
    const QList<QLabel *> paragraphs = view.findChildren<QLabel *>(QStringLiteral("paragraph"));
    // The count pins the paragraph order, so index 17 is the cache paragraph. Adding or removing a
    // paragraph shifts that index.
    ASSERT_EQ(paragraphs.size(), 21);
    EXPECT_EQ(paragraphs[17]->text(),
              QStringLiteral("电脑默认缓存上限 4 GiB，可设为 128 MiB–64 GiB。默认保留最近使用 1 "
                             "天的缓存，可改为 7 天、30 天或不按时间清理。达到容量上限时，可先回收"
                             "最久未使用的缓存。"));
    // Checks separately that the range between the two sizes uses U+2013, the en dash, so a plain
    // hyphen fails with its own message.
    EXPECT_TRUE(paragraphs[17]->text().contains(QChar(0x2013)));
    for (const QLabel *paragraph : paragraphs)
        EXPECT_TRUE(paragraph->wordWrap());
    EXPECT_EQ(view.header()->title(), QStringLiteral("使用帮助"));
    EXPECT_TRUE(view.header()->canDismiss());
}

// The help names the send command in two paragraphs: in every language it reads as plain text
// (no Markdown quotes around it) and no width of the sheet breaks it across lines, at its
// hyphens or its space.
TEST_F(SupportSheets, HelpShowsTheSendCommandWholeInEveryLanguage)
{
    // The command as it reads once invisible joiners and no-break spaces are normalised away.
    const QString command = QStringLiteral("wrenmantle --send-to-devices");
    for (const char *language : {"en", "ja", "zh-Hans", "zh-Hant"}) {
        SCOPED_TRACE(language);
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(language)});
        SettingsHelpView view;
        int withCommand = 0;
        for (const QLabel *label : view.findChildren<QLabel *>(QStringLiteral("paragraph"))) {
            const QString text = label->text();
            // A backtick would show as a literal character, since the label text is not Markdown.
            EXPECT_FALSE(text.contains(QLatin1Char('`'))) << text.toStdString();
            QString read = text;
            // The normalised copy removes U+2060 word joiners and turns U+00A0 no-break spaces
            // into plain spaces. It is used only to find the command, while layout runs on the raw
            // text that carries those characters.
            read.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' '));
            if (!read.contains(command))
                continue;
            ++withCommand;
            // Both positions are found in the raw text. end is one past the last letter of
            // "devices", which is seven characters long.
            const qsizetype start = text.indexOf(QStringLiteral("wrenmantle"));
            const qsizetype end = text.indexOf(QStringLiteral("devices"), start) + 7;
            // Lays the raw text out afresh at every third width from 120 up to the sheet's width.
            for (int width = 120; width <= SettingsHelpView::sheetWidth; width += 3) {
                QTextLayout layout(text, label->font());
                QTextOption option;
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                int first = -1;
                int last = -1;
                for (QTextLine line = layout.createLine(); line.isValid();
                     line = layout.createLine()) {
                    line.setLineWidth(width);
                    const int from = line.textStart();
                    const int to = from + line.textLength();
                    // first and last record the lines that hold the command's first and last
                    // characters. They are equal only when the whole command sits on one line.
                    if (start >= from && start < to)
                        first = line.lineNumber();
                    if (end - 1 >= from && end - 1 < to)
                        last = line.lineNumber();
                }
                layout.endLayout();
                ASSERT_EQ(first, last) << "broken at width " << width << ": " << read.toStdString();
            }
        }
        // Each language must name the command in exactly two paragraphs.
        EXPECT_EQ(withCommand, 2);
    }
}

TEST_F(SupportSheets, HelpSheetRendersAtItsTopAndItsHeaderClosesIt)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SettingsHelpView view;
        prepare(view, scheme);
        view.show();
        QApplication::processEvents();
        // The shown sheet keeps its fixed size. Its content is taller, so the scroll area below
        // has a positive maximum.
        EXPECT_EQ(view.size(),
                  QSize(SettingsHelpView::sheetWidth, SettingsHelpView::sheetHeight));
        // Taller than the sheet: it scrolls, the header stays above.
        EXPECT_GT(view.scrollArea()->verticalScrollBar()->maximum(), 0);
        const QImage image = view.grab().toImage();
        EXPECT_TRUE(test::hasContent(image));
        ASSERT_TRUE(image.save(test::renderOutputPath(QStringLiteral("supportsheets"),
                                                      "help-" + schemeName(scheme) + ".png")));
        // Clicking the header's close button hides the sheet.
        view.header()->closeButton()->click();
        EXPECT_FALSE(view.isVisible());
    }
}

TEST_F(SupportSheets, FeedbackSheetEmptyAndFilledRenders)
{
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        test::FakePasteboard pasteboard;
        test::FakeMailApplications applications;
        // With no mail handler, the mail button's click below fails and shows the mail error
        // label.
        applications.hasHandler = false;
        FeedbackPresenter presenter(pasteboard, applications, nullptr,
                                       {QStringLiteral("0.1.0"), QStringLiteral("231"),
                                        QStringLiteral("Debian GNU/Linux 12 (bookworm)")});
        FeedbackView view(presenter, nullptr);
        prepare(view, scheme);
        view.show();
        QApplication::processEvents();
        EXPECT_EQ(view.width(), FeedbackView::sheetWidth);
        // With the editor empty, all four actions are disabled. Three accessors return different
        // button types, so they are cast to a common base to share one loop.
        for (QAbstractButton *button :
             {static_cast<QAbstractButton *>(view.copyButton()),
              static_cast<QAbstractButton *>(view.exportButton()),
              static_cast<QAbstractButton *>(view.mailButton()), view.shareButton()})
            EXPECT_FALSE(button->isEnabled());
        // Disabled, the pill is a faint plate (0.88 white in light, 0.24 in dark) at its middle's
        // edge, far from the strong fill it has once there is something to share.
        const QImage pill = view.shareButton()->grab().toImage();
        // Samples the pill four pixels in from its left edge at half its height. The plate is
        // grey, so the red channel alone gives its level.
        const QColor grey = pill.pixelColor(4, pill.height() / 2);
        EXPECT_NEAR(grey.redF(), scheme == ColorScheme::dark ? 0.24 : 0.88, 0.02);
        QImage image = view.grab().toImage();
        ASSERT_TRUE(image.save(test::renderOutputPath(
            QStringLiteral("supportsheets"), "feedback-empty-" + schemeName(scheme) + ".png")));

        view.editor()->setPlainText(QStringLiteral("复制历史时偶尔会卡顿一下。\n希望能更快。"));
        // Copying shows the "已复制" notice.
        view.copyButton()->click();
        ASSERT_FALSE(view.noticeLabel()->isHidden());
        EXPECT_EQ(view.noticeLabel()->text(), QStringLiteral("已复制"));
        view.mailButton()->click(); // no handler: the mail error shows too
        QApplication::processEvents();
        EXPECT_FALSE(view.mailErrorLabel()->isHidden());
        const QImage filledPill = view.shareButton()->grab().toImage();
        // With text present, the same point is the strong fill: 1.0 in dark and 0.0 in light,
        // within 0.02.
        EXPECT_NEAR(filledPill.pixelColor(4, filledPill.height() / 2).redF(),
                    scheme == ColorScheme::dark ? 1.0 : 0.0, 0.02);
        image = view.grab().toImage();
        ASSERT_TRUE(image.save(test::renderOutputPath(
            QStringLiteral("supportsheets"), "feedback-filled-" + schemeName(scheme) + ".png")));
    }
}

TEST_F(SupportSheets, ExportGoesThroughTheSaveDialogAndAFailureShowsTheAlert)
{
    auto dir = test::makeTempDir();
    test::FakePasteboard pasteboard;
    test::FakeMailApplications applications;
    FeedbackPresenter presenter(pasteboard, applications, nullptr,
                                   {QStringLiteral("1"), std::nullopt, QStringLiteral("Linux")});
    std::optional<QString> answer;
    QStringList defaultNames;
    // Stands in for the save dialog. It records the suggested file name and answers at once with
    // the current answer, where nullopt means the user cancelled.
    FeedbackView view(presenter, [&](QWidget *, const QString &name,
                                        std::function<void(std::optional<QString>)> chosen) {
        defaultNames << name;
        chosen(answer);
    });
    view.show();
    view.editor()->setPlainText(QStringLiteral("  导出\n"));

    // A writable path: the export succeeds and writes the presenter's report text as UTF-8.
    answer = dir->filePath(QStringLiteral("report.txt"));
    view.exportButton()->click();
    // Exactly one dialog was opened, and it suggested the localised default file name.
    EXPECT_EQ(defaultNames, QStringList{QStringLiteral("Wrenmantle 意见反馈.txt")});
    QFile file(*answer);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), presenter.reportText().toUtf8());
    EXPECT_EQ(view.noticeLabel()->text(), QStringLiteral("已导出"));

    // Cancelled: no notice, no alert (the edit cleared the notice).
    view.editor()->setPlainText(QStringLiteral("second"));
    answer.reset();
    view.exportButton()->click();
    EXPECT_TRUE(view.noticeLabel()->isHidden());
    EXPECT_EQ(view.exportAlert(), nullptr);

    // The parent directory does not exist, so the write fails and the alert appears.
    answer = dir->filePath(QStringLiteral("missing/report.txt"));
    view.exportButton()->click();
    QMessageBox *alert = view.exportAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("无法导出"));
    ASSERT_TRUE(presenter.exportError().has_value());
    // The alert's detail text is the presenter's own error message.
    EXPECT_EQ(alert->informativeText(), *presenter.exportError());
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("好"));
    alert->buttons().first()->click();
    // Pressing the only button dismisses the alert. The error is polled because it is not asserted
    // to clear in the same call.
    EXPECT_TRUE(test::spinUntil([&] { return !presenter.exportError().has_value(); }));
    // A failed export leaves the typed text in place.
    EXPECT_EQ(view.editor()->toPlainText(), QStringLiteral("second"));
}

} // namespace
} // namespace wm
