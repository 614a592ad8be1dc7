#pragma once

class QComboBox;
class QLabel;

namespace wm::ComboBoxAccessibility {

// Makes assistive tools name `combo` by what it sets: its accessible name when it has one,
// otherwise the text of `title` (the title of its row, beside it, read each time, so a new text
// is heard at once), which is also the label it is announced as labelled by. Its current choice
// is its value, and the selected row of the list it opens, where screen readers look for it.
// (Qt's own combo box on this platform is named by its current choice.) `title` may be null for a
// box that has its own name.
void nameByTitle(QComboBox *combo, QLabel *title);

} // namespace wm::ComboBoxAccessibility
