#pragma once

#include "platform/sharemenu.h"
#include "preview/clipactionfile.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <map>
#include <memory>

namespace wm {

// One share of a preview's working copy through the share menu. The session owns the copy from
// `show` on and is kept in a process-wide table until the share ends, however the menu and its
// target report it: then the copy's folder is removed, once. A failure reaches `reportError`
// even when the session had already ended. Main thread only.
class ClipPreviewShareSession : public std::enable_shared_from_this<ClipPreviewShareSession> {
public:
    using ReportError = std::function<void(const QString &sentence)>;

    ClipPreviewShareSession(ClipActionFile file, ReportError reportError);

    const QUuid &id() const { return m_id; }
    const ClipActionFile &file() const { return m_file; }
    bool isFinished() const { return m_finished; }

    // Enters the table and opens the menu for the copy under `anchor`.
    void show(QObject *anchor, const platform::ShareMenuOpener &menu);
    // Reports the sentence, then finishes.
    void fail(const QString &sentence);
    // Only the first call acts: discards the copy and leaves the table.
    void finish();

    // The running sessions.
    static const std::map<QUuid, std::shared_ptr<ClipPreviewShareSession>> &sessions();

private:
    static std::map<QUuid, std::shared_ptr<ClipPreviewShareSession>> &table();

    QUuid m_id;
    ClipActionFile m_file;
    ReportError m_reportError;
    bool m_finished = false;
};

} // namespace wm
