#pragma once

#include <QString>

namespace wm::platform {

// Qt's own texts (file dialogs, the overwrite question, standard buttons) in the application's
// language: installs the translations Qt ships for it (Debian's qt6-translations-l10n) into the
// running application, replacing the ones installed before. The catalogue's name ("qtbase_ja"),
// or empty when the language needs none or none is installed.
QString installQtTranslations();

} // namespace wm::platform
