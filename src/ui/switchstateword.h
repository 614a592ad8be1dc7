#pragma once

#include <QWidget>

namespace wm {

// The short state word of a settings switch, in the caption size and the secondary label
// colour of the scheme it is drawn in. Clicks pass through to the switch row.
class SwitchStateWord : public QWidget {
    Q_OBJECT
public:
    explicit SwitchStateWord(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace wm
