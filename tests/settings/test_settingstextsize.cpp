// Settings texts take their size from the desktop's font: every style is the application font at
// its share of the body size, in points, and an open screen follows when the desktop's font
// grows. A text sized in pixels or at a fixed point size stays behind and fails here.
#include "settings/ui/settingshelpview.h"
#include "settings/ui/settingsview.h"
#include "settingspagefakes.h"
#include "ui/settingslabels.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace wm {
namespace {

using SettingsLabels::Style;

// Sets the application font to `points` for one test and puts the old one back after it.
class DesktopFont {
public:
    explicit DesktopFont(qreal points) : m_saved(QApplication::font()) { set(points); }
    ~DesktopFont() { QApplication::setFont(m_saved); }
    static void set(qreal points)
    {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        QApplication::setFont(font);
    }

private:
    QFont m_saved;
};

TEST(SettingsText, EveryStyleIsTheDesktopFontAtItsShareInPoints)
{
    struct Case {
        Style style;
        qreal share; // of the body size
        QFont::Weight weight;
    };
    const Case cases[] = {
        {Style::body, 1.0, QFont::Normal},
        {Style::headline, 1.0, QFont::DemiBold},
        {Style::callout, 12.0 / 13, QFont::Normal},
        {Style::caption, SettingsLabels::kSmallestShare, QFont::Normal}, // 10/13 is too small
    };
    for (const qreal desktop : {9.0, 11.0, 20.0}) {
        const DesktopFont font(desktop);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "desktop " << desktop << " pt, style "
                                            << static_cast<int>(c.style));
            std::unique_ptr<QLabel> label(
                SettingsLabels::make(QStringLiteral("文字"), c.style,
                                     SettingsLabels::Tone::primary, nullptr));
            EXPECT_EQ(label->font().pixelSize(), -1); // a point size, not pixels
            EXPECT_NEAR(label->font().pointSizeF(), desktop * c.share, 0.01);
            EXPECT_EQ(label->font().weight(), c.weight);
            EXPECT_EQ(label->font().family(), QApplication::font().family());
        }
    }
}

struct Screen {
    const char *name;
    std::function<std::unique_ptr<QWidget>(test::SettingsPageFakes &)> make;
};

class SettingsScreenText : public ::testing::TestWithParam<Screen> {};

// Every label with text under `root`, with its point size and the height it asks for.
struct Measure {
    QLabel *label;
    qreal points;
    int height;
};
QList<Measure> measure(QWidget &root)
{
    QList<Measure> result;
    for (QLabel *label : root.findChildren<QLabel *>()) {
        if (label->text().isEmpty())
            continue;
        result.append({label, label->font().pointSizeF(), label->sizeHint().height()});
    }
    return result;
}

TEST_P(SettingsScreenText, FollowsTheDesktopFontWhileOpen)
{
    const DesktopFont font(9);
    test::SettingsPageFakes fakes;
    std::unique_ptr<QWidget> screen = GetParam().make(fakes);
    screen->show();
    QApplication::processEvents();

    for (QWidget *widget : screen->findChildren<QWidget *>())
        EXPECT_EQ(widget->font().pixelSize(), -1)
            << widget->metaObject()->className() << " " << widget->objectName().toStdString()
            << " is sized in pixels";
    const QList<Measure> before = measure(*screen);
    ASSERT_GE(before.size(), 3);

    DesktopFont::set(18); // the user doubles the desktop's font while the screen is open
    QApplication::processEvents();
    for (const Measure &m : before) {
        SCOPED_TRACE(m.label->text().toStdString());
        EXPECT_NEAR(m.label->font().pointSizeF(), 2 * m.points, 0.01);
        EXPECT_GT(m.label->sizeHint().height(), m.height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, SettingsScreenText,
    ::testing::Values(
        Screen{"page",
               [](test::SettingsPageFakes &fakes) -> std::unique_ptr<QWidget> {
                   fakes.receiver.clips = 3;
                   SettingsView::Parts parts;
                   parts.preferences = fakes.preferences;
                   parts.makeSheet = [](SettingsView::SettingsSheet, QWidget *) {
                       return static_cast<QDialog *>(nullptr);
                   };
                   parts.notice = [](const QString &) {};
                   auto view = std::make_unique<SettingsView>(*fakes.presenter,
                                                                 std::move(parts));
                   view->resize(760, 1120);
                   return view;
               }},
        Screen{"help",
               [](test::SettingsPageFakes &) -> std::unique_ptr<QWidget> {
                   return std::make_unique<SettingsHelpView>();
               }}),
    [](const ::testing::TestParamInfo<Screen> &info) { return std::string(info.param.name); });

} // namespace
} // namespace wm
