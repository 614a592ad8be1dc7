#pragma once

#include "app/autostartservice.h"

namespace wm {

// Launch at login through an XDG autostart entry ("<folder>/wrenmantle.desktop"). The entry is
// enabled while the file exists and neither hides itself nor was switched off by the desktop's
// own start-up settings; approval is never required.
class XdgAutostartItem : public AutostartService {
public:
    XdgAutostartItem(QString autostartFolder, QString executablePath);

    // "$XDG_CONFIG_HOME/autostart", or "~/.config/autostart" when that is unset or relative.
    static QString defaultFolder();

    // The Exec value that runs `program` with no arguments, quoted and escaped as desktop entries
    // require.
    static QString execValue(const QString &program);

    QString entryPath() const;
    int status() const override;
    std::optional<QString> registerItem() override;
    void unregisterItem(Completion done) override;
    void openSystemSettings() override;

private:
    QString m_folder;
    QString m_executable;
};

} // namespace wm
