#pragma once

#include <QLabel>

namespace wm {

// One line of plain text cut off at its end to the label's width, again at every resize; the
// whole text is its tool tip while it is cut. Its minimum width is small, so a long text never
// widens the layout it sits in.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};

} // namespace wm
