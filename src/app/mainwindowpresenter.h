#pragma once

#include <QCoroTask>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace wm {

class AutostartController;
class SystemAppearance;
class Preferences;
class PublicLinkService;
class ScreenCapturePermissionService;
class ShellReceiver;

// What belongs to the main window as a whole: its sections, the application icon that follows
// the icon style and the appearance, the start task run each time the window comes on screen,
// the setup-guide and public-link sheets, the saved frame, and a line for short notices.
class MainWindowPresenter : public QObject {
    Q_OBJECT
public:
    static constexpr char setupSeenKey[] = "wrenmantle.macSetupGuide.v1";
    static constexpr char frameKey[] = "WrenmantleMainWindow";
    static constexpr QSize defaultSize{1010, 690};
    static constexpr QSize minimumSize{820, 570};

    struct Neighbours {
        ShellReceiver *receiver = nullptr;
        std::shared_ptr<Preferences> preferences;
        SystemAppearance *systemAppearance = nullptr;
        ScreenCapturePermissionService *capturePermission = nullptr;
        PublicLinkService *publicLinks = nullptr;
        AutostartController *autostartController = nullptr;
    };

    explicit MainWindowPresenter(Neighbours neighbours, QObject *parent = nullptr);

    // The five section titles in tab order, as the receiver names them.
    static const QStringList &sections();
    // The symbol of a section's tab; any other title gets the history's.
    static QString tabSymbol(const QString &section);

    ShellReceiver &receiver() const { return *m_n.receiver; }
    ScreenCapturePermissionService &capturePermission() const { return *m_n.capturePermission; }
    PublicLinkService &publicLinks() const { return *m_n.publicLinks; }

    // The image of the chosen icon style in the effective appearance; the application's own
    // icon when that image does not exist.
    QString appIconPath() const;

    bool setupSeen() const;
    // Icon, permission, setup guide when it was never finished or a capture waits, then one
    // history sync pass.
    QCoro::Task<> runStartTask();
    // The guide's finish button.
    void finishGuide();
    // The guide sheet went away, by any means.
    void guideDismissed();

    // The frame to open the window at: the saved one when it still meets the screen's available
    // area (grown to the minimum size), else the default size centred on that area.
    static QRect restoredFrame(const std::optional<QRect> &saved, const QRect &available);
    std::optional<QRect> savedFrame() const;
    void saveFrame(const QRect &frame);

    const QString &notice() const { return m_notice; }
    void setNotice(const QString &notice);

Q_SIGNALS:
    void appIconChanged();
    void noticeChanged();

private:
    Neighbours m_n;
    QString m_notice;
};

} // namespace wm
