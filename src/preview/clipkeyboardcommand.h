#pragma once

#include <optional>

class QKeyEvent;

namespace wm {

// The keyboard commands of a clip list.
enum class ClipKeyboardCommand { copy, preview, previous, next, activate, close };

// The command of a key press: Ctrl alone with the key "c" copies; without Shift, Ctrl, Alt or
// Super, Space previews, the arrows move (Left and Up back, Right and Down on), Return and
// keypad Enter activate, Escape closes. The keypad flag does not count. Anything else: none.
std::optional<ClipKeyboardCommand> clipKeyboardCommand(const QKeyEvent &event);

} // namespace wm
