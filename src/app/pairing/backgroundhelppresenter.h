#pragma once

#include <QObject>
#include <QString>

namespace wm {

class AutostartAccess;

// The banner above the main window's page that suggests launch at login and explains running
// in the background, for as long as the login item suggests it. Its help button asks for the
// background-run help sheet (the setup guide without a finish action of its own). Emits
// `changed` after anything it shows may have changed.
class BackgroundHelpPresenter : public QObject {
    Q_OBJECT
public:
    explicit BackgroundHelpPresenter(AutostartAccess &autostart, QObject *parent = nullptr);

    bool visible() const;
    QString title() const;
    QString description() const;
    QString mainTitle() const;
    bool mainEnabled() const;
    QString declineTitle() const;
    QString helpLabel() const;

    bool showBackgroundHelp() const { return m_showHelp; }
    void setShowBackgroundHelp(bool show);

    // "开启登录时启动", or "前往系统设置" while the system waits for the user's approval.
    void main();
    void decline();
    void help() { setShowBackgroundHelp(true); }

Q_SIGNALS:
    void changed();

private:
    AutostartAccess &m_autostart;
    bool m_showHelp = false;
};

} // namespace wm
