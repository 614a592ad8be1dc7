#pragma once

#include "links/publiclinkrecords.h"
#include "platform/sharemenu.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace wm {

class DesktopOpener;
class VaultExportLinks;
class VaultExportSharing;

// The export sheet without its widgets: one prepared export file, opened with its default
// application, saved safely to a chosen place, shared, or uploaded as a public link. It never
// deletes the export file.
class VaultExportPresenter : public QObject {
    Q_OBJECT
public:
    // The link section's one case, in the order they are tested.
    enum class LinkCase { Uploading, Ready, NoProfile, Unready, Create };

    struct Services {
        VaultExportLinks *links = nullptr;     // required
        VaultExportSharing *sharing = nullptr; // required
        DesktopOpener *opener = nullptr;       // required
        platform::ShareMenuOpener share;       // required
    };

    VaultExportPresenter(QString path, Services services, QObject *parent = nullptr);

    const QString &path() const { return m_path; }
    QString fileName() const;
    QString symbol() const; // "archivebox" for a ".zip" in any case, else "doc"
    const std::optional<qint64> &size() const { return m_size; }
    std::optional<QString> sizeText() const;

    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }
    const std::optional<QString> &linkID() const { return m_linkID; }
    const std::optional<QString> &notice() const { return m_notice; }
    const std::optional<QString> &issue() const { return m_issue; }

    bool actionsEnabled() const { return !m_saving && !m_uploading; }
    bool canDismiss() const { return actionsEnabled(); }
    std::optional<LocalPublicLink> currentLink() const;
    LinkCase linkCase(const QDateTime &now = QDateTime::currentDateTimeUtc()) const;
    bool linkButtonEnabled() const;
    double uploadProgress() const;
    QString uploadLabel() const; // the model's status, else "正在准备…"

    // Save panel: its proposed name and the name filter of the file's type (empty: none).
    QString proposedName() const { return fileName(); }
    QString nameFilter() const;

    // The sheet was shown: reads the size and reloads the link records.
    void loadDetails();
    void preview();
    // Before the panel opens; false when a save or upload runs (no panel then).
    bool beginSave();
    // The panel ended: nothing chosen, or the place to save to.
    QCoro::Task<void> finishSave(std::optional<QString> destination);
    void shareFile(QObject *anchor);
    void shareLink(QObject *anchor);
    QCoro::Task<void> createLink();
    QCoro::Task<void> resumeUpload();

Q_SIGNALS:
    void changed();

private:
    void share(QObject *anchor, platform::ShareItem item);
    // The guard, start and end every link operation shares.
    bool beginLinkOperation();
    void endLinkOperation();

    QString m_path;
    Services m_s;
    bool m_saving = false;
    bool m_uploading = false;
    std::optional<QString> m_linkID;
    std::optional<QString> m_notice;
    std::optional<QString> m_issue;
    std::optional<qint64> m_size;
};

} // namespace wm
