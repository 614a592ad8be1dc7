#pragma once

#include "ui/roundedcard.h"

class QLabel;
class QVBoxLayout;

namespace wm {

// The titled card of the sharing page's send and friends tabs: the title in 13-point semibold
// above the content, in a column with spacing 13 and padding 16, on the surface colour in a
// rounded rectangle of radius 12 with a hairline border (the label colour at 0.06, 0.5 wide).
// It takes the full width it is given.
class SharingCard : public RoundedCard {
    Q_OBJECT
public:
    SharingCard(const QString &title, QWidget *parent = nullptr);

    static constexpr int padding = 16;
    static constexpr int spacing = 13;
    static constexpr qreal cornerRadius = 12;

    QString title() const;
    // The column under the title; add the card's rows here.
    QVBoxLayout *content() const { return m_content; }

private:
    QLabel *m_title;
    QVBoxLayout *m_content;
};

} // namespace wm
