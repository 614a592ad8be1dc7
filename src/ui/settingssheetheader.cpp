#include "ui/settingssheetheader.h"

#include "core/localizedtext.h"
#include "ui/settingslabels.h"
#include "ui/viewenvironment.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace wm {

namespace {

// The round close button: an "xmark" on a faint circle, in the secondary label colour. The cross
// has the weight of a semibold 12-point symbol: strokes 1.6 wide laid through the middles of
// device pixels, so that its pixels take the full colour (the symbol drawing is so thin at this
// size that no pixel of it does, and the cross read at under 2:1 against its circle).
class CloseButton : public QAbstractButton {
public:
    explicit CloseButton(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(28, 28);
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor circle = scheme == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
        circle.setAlphaF(0.07f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(circle);
        painter.drawEllipse(QRectF(rect()));
        if (!isEnabled())
            painter.setOpacity(0.45);
        painter.setPen(
            QPen(ViewEnvironment::secondaryLabel(scheme), 1.6, Qt::SolidLine, Qt::RoundCap));
        // Ends 6 points apart on both axes, on pixel middles, so that the strokes cross on one.
        const qreal ratio = devicePixelRatioF();
        const qreal span = std::round(6 * ratio) / ratio;
        const qreal left = (std::floor((width() - span) / 2 * ratio) + 0.5) / ratio;
        const qreal top = (std::floor((height() - span) / 2 * ratio) + 0.5) / ratio;
        painter.drawLine(QPointF(left, top), QPointF(left + span, top + span));
        painter.drawLine(QPointF(left + span, top), QPointF(left, top + span));
    }
};

} // namespace

SettingsSheetHeader::SettingsSheetHeader(const QString &title, bool canDismiss,
                                               QWidget *parent)
    : QWidget(parent), m_title(new QLabel(this)), m_close(new CloseButton(this)),
      m_canDismiss(canDismiss)
{
    m_title->setTextFormat(Qt::PlainText);
    m_title->setText(title);
    SettingsLabels::follow(m_title, 22, QFont::DemiBold);

    const QString closeText = LocalizedText("关闭").resolved();
    m_close->setToolTip(closeText);
    m_close->setAccessibleName(closeText);
    m_close->setEnabled(canDismiss);
    connect(m_close, &QAbstractButton::clicked, this, &SettingsSheetHeader::dismiss);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // A title longer than the sheet is wide wraps rather than being cut.
    m_title->setWordWrap(true);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

QString SettingsSheetHeader::title() const
{
    return m_title->text();
}

void SettingsSheetHeader::setCanDismiss(bool canDismiss)
{
    m_canDismiss = canDismiss;
    m_close->setEnabled(canDismiss);
}

void SettingsSheetHeader::showEvent(QShowEvent *event)
{
    watchWindow();
    QWidget::showEvent(event);
}

void SettingsSheetHeader::watchWindow()
{
    QWidget *current = window();
    if (current == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = current;
    current->installEventFilter(this);
}

bool SettingsSheetHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Escape that nothing inside the sheet took arrives here before the window's own handling
    // (a QDialog would reject itself), so only the header decides whether the sheet closes.
    if (watched == m_watchedWindow && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSheetHeader::dismiss()
{
    if (!m_canDismiss)
        return;
    QWidget *sheet = window();
    if (auto *dialog = qobject_cast<QDialog *>(sheet))
        dialog->reject();
    else
        sheet->close();
    Q_EMIT dismissed();
}

} // namespace wm

#include "moc_settingssheetheader.cpp"
