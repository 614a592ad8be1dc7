/*
 * Installs Qt's own qtbase catalogue for the preferred language and drops whichever translator an
 * earlier call installed. Only ja, zh-Hans and zh-Hant have a catalogue. Any other language, a
 * failed load or a refused install leaves no Qt translator installed and returns empty.
 */
#include "platform/qttranslations.h"

#include "core/localizedtext.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace wm::platform {

QString installQtTranslations()
{
    // Kept between calls; as a QPointer it reads null once the translator's parent, the
    // application, has deleted it.
    static QPointer<QTranslator> installed;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed.data();
    }
    const QString language = L10n::preferredLanguage();
    QString catalogue;
    if (language == QLatin1String("ja"))
        catalogue = QStringLiteral("qtbase_ja");
    else if (language == QLatin1String("zh-Hans"))
        catalogue = QStringLiteral("qtbase_zh_CN");
    else if (language == QLatin1String("zh-Hant"))
        catalogue = QStringLiteral("qtbase_zh_TW");
    if (catalogue.isEmpty())
        return {};
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(catalogue, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return {};
    }
    installed = translator;
    return catalogue;
}

} // namespace wm::platform
