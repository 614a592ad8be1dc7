#pragma once

#include "platform/shareactions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

namespace wm {

class ClipExternalOpenStore;
class DesktopApplications;
class FileManagerRevealing;
class Pasteboard;

// The share menu's targets on this desktop: the application's clipboard, `xdg-email` (the
// user's mail program), the desktop's applications through GIO with copies from the
// external-open store, and the file manager.
class DesktopShareActions : public QObject, public platform::ShareActions {
    Q_OBJECT
public:
    struct Parts {
        Pasteboard *pasteboard = nullptr;
        DesktopApplications *applications = nullptr;
        ClipExternalOpenStore *externalOpen = nullptr;
        FileManagerRevealing *fileManager = nullptr;
        // The mail program, run with its arguments (no shell).
        QString emailProgram = QStringLiteral("xdg-email");
    };
    explicit DesktopShareActions(Parts parts, QObject *parent = nullptr);

    std::optional<QString> copy(const QList<platform::ShareItem> &items) override;
    void email(const QList<platform::ShareItem> &items, Done done) override;
    QList<DesktopApplication> applications() override;
    void openWith(const QString &applicationID, const QString &filePath, Done done) override;
    void reveal(const QString &path) override;

private:
    QCoro::Task<> sendEmail(QList<platform::ShareItem> items, Done done);
    QCoro::Task<> open(QString applicationID, QString filePath, Done done);

    Parts m_parts;
};

} // namespace wm
