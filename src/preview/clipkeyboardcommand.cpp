/*
 * Maps one key press to a clip-list command by first reducing its modifiers to four, then matching
 * the key.
 */
#include "preview/clipkeyboardcommand.h"

#include <QKeyEvent>

namespace wm {

std::optional<ClipKeyboardCommand> clipKeyboardCommand(const QKeyEvent &event)
{
    // Keypad and other flags are masked away, so keypad Enter still counts as unmodified.
    const Qt::KeyboardModifiers held =
        event.modifiers() &
        (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier) {
        // The key's character decides, not its place: Qt's key follows the layout.
        if (held == Qt::ControlModifier && event.key() == Qt::Key_C)
            return ClipKeyboardCommand::copy;
        return std::nullopt;
    }
    switch (event.key()) {
    case Qt::Key_Space:
        return ClipKeyboardCommand::preview;
    case Qt::Key_Left:
    case Qt::Key_Up:
        return ClipKeyboardCommand::previous;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return ClipKeyboardCommand::next;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return ClipKeyboardCommand::activate;
    case Qt::Key_Escape:
        return ClipKeyboardCommand::close;
    default:
        return std::nullopt;
    }
}

} // namespace wm
