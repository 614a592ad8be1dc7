/*
 * Keeps each share session alive in a static table keyed by its id, from show until finish. This
 * lets the menu's completion callback, which may arrive much later, still reach the session.
 * finish acts once; fail reports first, so a late failure is still reported.
 */
#include "preview/clippreviewsharesession.h"

namespace wm {

ClipPreviewShareSession::ClipPreviewShareSession(ClipActionFile file, ReportError reportError)
    : m_id(QUuid::createUuid()), m_file(std::move(file)), m_reportError(std::move(reportError))
{}

std::map<QUuid, std::shared_ptr<ClipPreviewShareSession>> &ClipPreviewShareSession::table()
{
    static std::map<QUuid, std::shared_ptr<ClipPreviewShareSession>> running;
    return running;
}

const std::map<QUuid, std::shared_ptr<ClipPreviewShareSession>> &ClipPreviewShareSession::sessions()
{
    return table();
}

void ClipPreviewShareSession::show(QObject *anchor, const platform::ShareMenuOpener &menu)
{
    // The session registers before the menu check, so even without a menu it passes through the
    // table and leaves it in finish.
    table()[m_id] = shared_from_this();
    if (!menu) {
        finish();
        return;
    }
    // The callback keeps the session, so a failure reported late still finds its reporter.
    std::shared_ptr<ClipPreviewShareSession> self = shared_from_this();
    menu(anchor, {platform::ShareItem::fileItem(m_file.path)},
         [self](const platform::ShareOutcome &outcome) {
             if (outcome.failure)
                 self->fail(*outcome.failure);
             else
                 self->finish();
         });
}

void ClipPreviewShareSession::fail(const QString &sentence)
{
    // m_reportError is never cleared, so a failure after finish is still reported; the finish that
    // follows then does nothing.
    if (m_reportError)
        m_reportError(sentence);
    finish();
}

void ClipPreviewShareSession::finish()
{
    // Repeated completions, such as from both the menu and its target, discard the copy only once.
    if (m_finished)
        return;
    m_finished = true;
    m_file.discard();
    // Last: erasing may free this session.
    const std::shared_ptr<ClipPreviewShareSession> keep = shared_from_this();
    table().erase(m_id);
}

} // namespace wm
