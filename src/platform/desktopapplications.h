#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace wm {

// One installed application as the desktop lists it.
struct DesktopApplication {
    QString id;         // the desktop-file id, "org.example.Viewer.desktop"
    QString name;       // the display name
    QString iconName;   // a theme icon name or an absolute path; empty when none
    QString executable; // the program its Exec line starts

    bool operator==(const DesktopApplication &) const = default;
};

// The desktop's applications for a file: the default one, all that take its type, all that are
// shown, launching one with a file, and which are running now.
class DesktopApplications {
public:
    virtual ~DesktopApplications() = default;
    virtual std::optional<DesktopApplication> defaultFor(const QString &path) = 0;
    // In the desktop's order (recommended first); may list one application twice.
    virtual QList<DesktopApplication> applicationsFor(const QString &path) = 0;
    virtual QList<DesktopApplication> allApplications() = 0;
    // Starts the application on the file; the failure's sentence, or nothing once it started.
    virtual std::optional<QString> launch(const QString &applicationID, const QString &path) = 0;
    // Best effort: ids of applications this user runs now. A wrong answer only keeps a copy
    // longer.
    virtual QSet<QString> runningApplicationIDs() = 0;

    // The desktop's default handler of a link scheme ("mailto"); nothing when none is set up.
    virtual std::optional<DesktopApplication> defaultForScheme(const QString &scheme)
    {
        Q_UNUSED(scheme);
        return std::nullopt;
    }
    // Starts the application on one link; the failure's sentence, or nothing once it started.
    virtual std::optional<QString> launchLink(const QString &applicationID, const QString &link)
    {
        Q_UNUSED(link);
        return applicationID;
    }
};

// Through GIO (the XDG desktop entries and mimeapps lists). Running applications are this
// user's processes whose environment names the desktop file GIO launched them from, or whose
// executable is the entry's.
class GioDesktopApplications : public DesktopApplications {
public:
    std::optional<DesktopApplication> defaultFor(const QString &path) override;
    QList<DesktopApplication> applicationsFor(const QString &path) override;
    QList<DesktopApplication> allApplications() override;
    std::optional<QString> launch(const QString &applicationID, const QString &path) override;
    QSet<QString> runningApplicationIDs() override;
    std::optional<DesktopApplication> defaultForScheme(const QString &scheme) override;
    std::optional<QString> launchLink(const QString &applicationID, const QString &link) override;
};

} // namespace wm
