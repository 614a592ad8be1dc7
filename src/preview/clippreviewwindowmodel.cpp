/*
 * Holds one preview window's state and applies its rules. Visible changes go through showItem,
 * setBusy or dismiss, and each emits changed. Dismissal is final: it drops the model's reference
 * to the file owner, and the guard flag turns later paging, editing and keys into no-ops.
 */
#include "preview/clippreviewwindowmodel.h"

#include "preview/clipimageediting.h"

#include <QFileInfo>

namespace wm {

ClipPreviewWindowModel::ClipPreviewWindowModel(Parameters parameters, QObject *parent)
    : QObject(parent), m_paths(std::move(parameters.paths)),
      m_fileOwner(std::move(parameters.fileOwner)), m_editImage(std::move(parameters.editImage)),
      m_onDismiss(std::move(parameters.onDismiss)),
      m_canEdit(parameters.canEdit
                    ? std::move(parameters.canEdit)
                    : std::function<bool(const QString &)>(&ClipImageEditing::canEdit))
{
    // Starts at -1 so that with an empty list nothing is shown; currentPath then returns an empty
    // string through QList::value.
    m_currentIndex = -1;
    showItem(0);
}

ClipPreviewWindowModel::~ClipPreviewWindowModel() = default;

QString ClipPreviewWindowModel::fileName() const
{
    return QFileInfo(currentPath()).fileName();
}

QString ClipPreviewWindowModel::positionText() const
{
    return QString::number(m_currentIndex + 1) + QStringLiteral(" / ") +
           QString::number(m_paths.size());
}

void ClipPreviewWindowModel::showItem(int index)
{
    if (m_dismissed || index < 0 || index >= m_paths.size())
        return;
    m_currentIndex = index;
    // Markup is decided again for each shown file, and only when an editor was given.
    m_markupShown = m_editImage && m_canEdit(m_paths[index]);
    Q_EMIT changed();
}

void ClipPreviewWindowModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

void ClipPreviewWindowModel::editCurrent()
{
    if (m_busy || m_dismissed || !m_editImage)
        return;
    const QString path = currentPath();
    if (!m_canEdit(path))
        return;
    // The owner is handed over before dismiss releases the model's reference, so the files outlive
    // the preview while the editor holds them.
    m_editImage(path, m_fileOwner);
    dismiss();
}

void ClipPreviewWindowModel::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    m_fileOwner.reset();
    Q_EMIT changed();
    // Cleared before the call, so a re-entrant dismiss cannot run onDismiss twice.
    const std::function<void()> onDismiss = std::exchange(m_onDismiss, nullptr);
    if (onDismiss)
        onDismiss();
}

bool ClipPreviewWindowModel::handleKey(const KeyPress &press)
{
    // With a modifier or an open menu, the key goes on to the window.
    if (m_dismissed || press.menuOpen || press.modifiers)
        return false;
    switch (press.key) {
    case Key::escape:
        dismiss();
        return true;
    case Key::space:
        // Space inside a focused text is typing, not dismissal.
        if (press.textFocused)
            return false;
        dismiss();
        return true;
    case Key::left:
    case Key::up:
    case Key::right:
    case Key::down:
        // Arrows are left to the window while typing, while busy, or when there is nothing to page
        // to.
        if (press.textFocused || m_busy || m_paths.size() < 2)
            return false;
        if (press.key == Key::left || press.key == Key::up)
            previous();
        else
            next();
        return true;
    case Key::other:
        break;
    }
    return false;
}

void ClipPreviewWindowModel::handleClick(ClickTarget target)
{
    if (target == ClickTarget::mainWindow || target == ClickTarget::applicationPanel)
        dismiss();
}

} // namespace wm

#include "moc_clippreviewwindowmodel.cpp"
