#include "app/history/mainwindowerrorbanner.h"

#include "app/history/mainwindow.h"
#include "core/localizedtext.h"
#include "ui/historysymbol.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace wm {

namespace {
const QColor orange(255, 149, 0);
}

MainWindowErrorBanner::MainWindowErrorBanner(MainWindow &window, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(24, 12, 24, 12);
    row->setSpacing(8);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(
        HistorySymbol::icon(QStringLiteral("exclamationmark.circle"), orange, 14).pixmap(14, 14));
    m_text = new QLabel(this);
    m_text->setWordWrap(true);
    QFont font = m_text->font();
    font.setPointSizeF(12);
    m_text->setFont(font);
    m_text->setStyleSheet(QStringLiteral("color: %1;").arg(orange.name()));
    m_text->setMaximumHeight(QFontMetrics(font).lineSpacing() * 3 + 2);
    m_text->setTextFormat(Qt::PlainText);
    auto *close = HistorySymbol::button(QStringLiteral("xmark"), orange, 11, 20, QString(), this);
    close->setAccessibleName(tr8("关闭错误提示"));
    connect(close, &QAbstractButton::clicked, this, [this] { m_window.closeErrorBanner(); });
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    connect(&m_window, &MainWindow::changed, this, &MainWindowErrorBanner::refresh);
    refresh();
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
    QColor wash = orange;
    wash.setAlphaF(0.06);
    painter.fillRect(rect(), wash);
}

} // namespace wm

#include "moc_mainwindowerrorbanner.cpp"
