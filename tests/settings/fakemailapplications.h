#pragma once

#include "platform/desktopapplications.h"

#include <QStringList>

namespace wm::test {

// Desktop applications with one scripted mail handler (or none) that records the links.
class FakeMailApplications : public DesktopApplications {
public:
    std::optional<DesktopApplication> defaultFor(const QString &) override { return {}; }
    QList<DesktopApplication> applicationsFor(const QString &) override { return {}; }
    QList<DesktopApplication> allApplications() override { return {}; }
    std::optional<QString> launch(const QString &, const QString &) override { return {}; }
    QSet<QString> runningApplicationIDs() override { return {}; }
    std::optional<DesktopApplication> defaultForScheme(const QString &scheme) override
    {
        asked << scheme;
        if (!hasHandler)
            return std::nullopt;
        return DesktopApplication{QStringLiteral("mail.desktop"), QStringLiteral("Mail"), {}, {}};
    }
    std::optional<QString> launchLink(const QString &id, const QString &link) override
    {
        links << link;
        if (launchFails)
            return QStringLiteral("cannot start");
        return std::nullopt;
    }

    bool hasHandler = true;
    bool launchFails = false;
    QStringList asked;
    QStringList links;
};

} // namespace wm::test
