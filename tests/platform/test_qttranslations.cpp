// Qt's own dialogs speak the application's language: the save dialog's buttons and the
// overwrite question, from the translations Qt ships. Each dialog's picture goes to
// test-output/qt-translations in the build folder.
#include "core/localizedtext.h"
#include "platform/qttranslations.h"
#include "support/testhelpers.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPixmap>
#include <QPushButton>
#include <gtest/gtest.h>

namespace wm {
namespace {

struct LanguageCase {
    const char *language;
    const char *catalogue; // empty: Qt's own English
    const char *saveButton;
};

TEST(QtTranslations, TheSaveDialogAndTheOverwriteQuestionFollowTheLanguage)
{
    const LanguageCase cases[] = {
        {"ja", "qtbase_ja", "保存"},
        {"zh-Hans", "qtbase_zh_CN", "保存"},
        {"zh-TW", "qtbase_zh_TW", "儲存"},
        {"en-US", "", "&Save"},
    };
    const char *overwrite = "%1 already exists.\nDo you want to replace it?";
    for (const LanguageCase &c : cases) {
        SCOPED_TRACE(c.language);
        L10n::setPreferredLanguagesOverride(QStringList{QString::fromLatin1(c.language)});
        EXPECT_EQ(platform::installQtTranslations(), QString::fromLatin1(c.catalogue));
        QFileDialog dialog(nullptr, QStringLiteral("Save"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        auto *buttons = dialog.findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        QPushButton *save = buttons->button(QDialogButtonBox::Save);
        ASSERT_NE(save, nullptr);
        EXPECT_TRUE(save->text().contains(QString::fromUtf8(c.saveButton)))
            << save->text().toStdString();
        // A picture of the dialog in the build folder, to look at.
        dialog.resize(760, 460);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog.grab().save(test::buildOutputDir(QStringLiteral("qt-translations")) +
                                       QStringLiteral("/save-dialog-%1.png")
                                           .arg(QString::fromLatin1(c.language))));
        const QString question = QCoreApplication::translate("QFileDialog", overwrite);
        EXPECT_EQ(question == QLatin1String(overwrite), *c.catalogue == '\0')
            << question.toStdString();
    }
    L10n::setPreferredLanguagesOverride(std::nullopt);
    platform::installQtTranslations();
}

} // namespace
} // namespace wm
