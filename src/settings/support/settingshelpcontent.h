#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

// The fixed texts of the usage help sheet, resolved in the preferred language. Nothing here is
// read from settings: the figures are part of the texts.
namespace wm::SettingsHelpContent {

struct Section {
    QString title;
    QString symbol;         // the symbol drawn beside the title
    QStringList paragraphs; // empty for the capacity section, which holds the limits table
};

// The eight sections in display order; the last one is "当前容量".
QList<Section> sections();

// The five rows of the limits table: label, value.
QList<std::pair<QString, QString>> limits();

// A paragraph as the sheet lays it out: a command in it ("wrenmantle --send-to-devices") is
// never broken across lines. Its spaces become no-break spaces and each hyphen is joined to
// what follows by a word joiner, so it reads and looks the same.
QString keepingCommandsWhole(const QString &paragraph);

} // namespace wm::SettingsHelpContent
