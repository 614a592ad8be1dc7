#pragma once

#include "links/publiclinkrecords.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

namespace wm {

// What the export sheet reads of the public links and calls on them: the stored records, the
// running transfer and the last failure. `changed` follows every published change.
class VaultExportLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<LocalPublicLink> links() const = 0;
    virtual bool busy() const = 0;
    virtual double progress() const = 0;
    virtual QString status() const = 0;
    virtual std::optional<QString> error() const = 0;
    virtual void reload() = 0;
    // Neither throws: failures are published in error().
    virtual QCoro::Task<void> createLink(QString path) = 0;
    virtual QCoro::Task<void> resumeUpload(LocalPublicLink link) = 0;

Q_SIGNALS:
    void changed();
};

// What the export sheet reads of the sharing identity.
class VaultExportSharing : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool hasProfile() const = 0;
    virtual bool isBusy() const = 0;

Q_SIGNALS:
    void changed();
};

// Until public links and the sharing identity exist in the application: no records, no
// identity (the sheet shows its hint), nothing running.
class VaultExportNoLinks final : public VaultExportLinks {
public:
    using VaultExportLinks::VaultExportLinks;
    QList<LocalPublicLink> links() const override { return {}; }
    bool busy() const override { return false; }
    double progress() const override { return 0; }
    QString status() const override { return {}; }
    std::optional<QString> error() const override { return std::nullopt; }
    void reload() override {}
    QCoro::Task<void> createLink(QString) override { co_return; }
    QCoro::Task<void> resumeUpload(LocalPublicLink) override { co_return; }
};

class VaultExportNoSharing final : public VaultExportSharing {
public:
    using VaultExportSharing::VaultExportSharing;
    bool hasProfile() const override { return false; }
    bool isBusy() const override { return false; }
};

} // namespace wm
