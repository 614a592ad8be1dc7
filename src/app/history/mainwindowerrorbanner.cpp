/*
 * Shows the main window's error as a warning-coloured row under the page: a symbol, up to three
 * lines of plain text and a close button. On every changed signal of the window, refresh reads the
 * error text and hides the whole widget when there is none. applyScheme recolours the symbol, text
 * and close icon in the scheme's warning colour, once at construction and again on each palette
 * change. paintEvent lays a faint wash of the same colour behind everything.
 */
#include "app/history/mainwindowerrorbanner.h"

#include "app/history/mainwindow.h"
#include "core/localizedtext.h"
#include "ui/historysymbol.h"
#include "ui/viewenvironment.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace wm {

MainWindowErrorBanner::MainWindowErrorBanner(MainWindow &window, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(8);
    m_symbol = new QLabel(this);
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    font.setPointSizeF(12);
    m_text->setFont(font);
    // Three line spacings plus two pixels caps the label at three lines; with an 18 px line
    // spacing that is 56 px, and longer text is clipped instead of growing the banner.
    m_text->setMaximumHeight(QFontMetrics(font).lineSpacing() * 3 + 2);
    // Plain text, so the error string is never read as rich-text markup.
    m_text->setTextFormat(Qt::PlainText);
    m_close = HistorySymbol::button(QStringLiteral("xmark"), Qt::transparent, closeSide, 20,
                                    QString(), this);
    m_close->setAccessibleName(tr8("关闭错误提示"));
    // The banner does not hide itself here; it waits for the window to clear its error and emit
    // changed, which calls refresh.
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_window.closeErrorBanner(); });
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(&m_window, &MainWindow::changed, this, &MainWindowErrorBanner::refresh);
    applyScheme();
    // Runs once, so the banner starts hidden or filled according to the window's current error
    // before any changed signal arrives.
    refresh();
}

QColor MainWindowErrorBanner::colour() const
{
    return ViewEnvironment::warning(ViewEnvironment::colorScheme(this));
}

void MainWindowErrorBanner::applyScheme()
{
    const QColor orange = colour();
    m_symbol->setPixmap(
        HistorySymbol::icon(QStringLiteral("exclamationmark.circle"), orange, symbolSide)
            .pixmap(symbolSide, symbolSide));
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
    m_close->setIcon(HistorySymbol::icon(QStringLiteral("xmark"), orange, closeSide));
    update();
}

void MainWindowErrorBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window took the other appearance (its root sets the scheme and the palette together).
    if (event->type() == QEvent::PaletteChange)
        applyScheme();
}

QString MainWindowErrorBanner::text() const
{
    return m_text->text();
}

void MainWindowErrorBanner::refresh()
{
    const std::optional<QString> error = m_window.errorText();
    m_text->setText(error.value_or(QString()));
    setVisible(error.has_value());
}

void MainWindowErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor wash = colour();
    // An alpha of 0.06 turns the warning colour into a barely tinted background; the full colour
    // stays for the text and the icons.
    wash.setAlphaF(0.06);
    painter.fillRect(rect(), wash);
}

} // namespace wm

#include "moc_mainwindowerrorbanner.cpp"
