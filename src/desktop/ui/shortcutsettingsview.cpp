/*
 * Builds the shortcut settings sheet from the presenter's rows and rebuilds those rows on each
 * changed() signal. The buttons and boxes only report back to the presenter: a combination button
 * starts recording, the recorder hands its result to record(), the box calls setEnabled() and the
 * reset button calls resetToDefaults(). A hide by the program calls the presenter's close().
 */
#include "desktop/ui/shortcutsettingsview.h"

#include "core/localizedtext.h"
#include "desktop/shortcutsettingspresenter.h"
#include "desktop/ui/shortcutrecorder.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

QLabel *sizedLabel(const QString &text, qreal scale, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    // The font scales from the label's own size, so 0.85 of 13 points gives 11.05.
    font.setPointSizeF(font.pointSizeF() * scale);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel *secondaryLabel(const QString &text, qreal scale, QWidget *parent)
{
    QLabel *label = sizedLabel(text, scale, parent);
    const QColor color = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(parent));
    // The hex form keeps the colour's alpha in the style sheet.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return label;
}

QLabel *symbolLabel(const QString &name, const QColor &color, QWidget *parent)
{
    const qreal ratio = parent->devicePixelRatioF();
    // The pixmap holds device pixels but draws in logical ones: at ratio 2 it is 36 by 36 pixels
    // for an 18 by 18 symbol.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SystemSymbol::draw(painter, QRectF(0, 0, 18, 18), name, color);
    painter.end();
    auto *label = new QLabel(parent);
    label->setPixmap(pixmap);
    // A fixed width lines the titles up across the rows.
    label->setFixedWidth(25);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

ShortcutSettingsView::ShortcutSettingsView(ShortcutSettingsPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    setObjectName(QStringLiteral("shortcutSettings"));
    setFixedWidth(580);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);

    auto *header = new QHBoxLayout;
    auto *title = new QLabel(tr8("快捷键"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch();
    auto *done = new QPushButton(tr8("完成"), this);
    done->setObjectName(QStringLiteral("doneButton"));
    connect(done, &QPushButton::clicked, this, &ShortcutSettingsView::done);
    header->addWidget(done);
    layout->addLayout(header);

    layout->addWidget(secondaryLabel(
        tr8("点按组合键即可修改。使用至少两个修饰键，并包含 ⌃ 或 ⌥。按 Esc 取消。"), 0.95, this));

    auto *rows = new QWidget(this);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(20);
    layout->addWidget(rows);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    layout->addWidget(divider);

    layout->addWidget(secondaryLabel(tr8("发送快捷键使用当前剪贴板。选中文字或文件后，可通过系统“服务 → "
                                         "发送到我的设备”直接发送。"),
                                     0.85, this));

    auto *footer = new QHBoxLayout;
    auto *reset = new QPushButton(tr8("恢复默认"), this);
    reset->setObjectName(QStringLiteral("resetButton"));
    connect(reset, &QPushButton::clicked, this, [this] { m_presenter.resetToDefaults(); });
    footer->addWidget(reset);
    footer->addStretch();
    layout->addLayout(footer);

    // Every presenter change redraws the rows; this is how the view learns the effect of its own
    // clicks.
    connect(&m_presenter, &ShortcutSettingsPresenter::changed, this,
            &ShortcutSettingsView::rebuildRows);
    rebuildRows();
}

void ShortcutSettingsView::rebuildRows()
{
    // The rows are few; they are made anew on every change, as the sheet redraws.
    const bool recorderHadFocus = m_recorder && m_recorder->hasFocus();
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The emptied name keeps a search by object name from finding the old row while it
            // waits for deletion.
            widget->setObjectName(QString());
            widget->hide();
            // Deletion is deferred because this runs from changed(), often emitted during a click
            // on a button in these very rows, and that button must outlive its own signal.
            widget->deleteLater();
        }
        delete item;
    }
    m_recorder = nullptr;
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    for (const ShortcutSettingsPresenter::Row &row : m_presenter.rows()) {
        const DesktopAction action = row.action;
        auto *block = new QWidget(m_rows->parentWidget());
        block->setObjectName(QStringLiteral("row-") + DesktopActions::rawValue(action));
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(symbolLabel(row.symbolName, ViewEnvironment::primaryLabel(scheme), block));
        line->addWidget(new QLabel(row.title, block));
        line->addStretch();
        if (row.recording) {
            // The recorder hands every result, nullopt included, straight to the presenter.
            auto *recorder = new ShortcutRecorder(
                [this](std::optional<DesktopShortcut> shortcut) { m_presenter.record(shortcut); },
                block);
            // Set only when one was supplied; otherwise the recorder keeps the system beep.
            if (m_beep)
                recorder->setBeep(m_beep);
            recorder->setFixedSize(150, 32);
            m_recorder = recorder;
            line->addWidget(recorder);
        } else {
            auto *button = new QPushButton(row.combination, block);
            button->setObjectName(QStringLiteral("combination"));
            // Heard as what it sets, then the combination (it comes before the row's switch,
            // which carries the same title).
            button->setAccessibleName(row.title);
            button->setAccessibleDescription(row.combination);
            button->setFixedWidth(150);
            connect(button, &QPushButton::clicked, this,
                    [this, action] { m_presenter.startRecording(action); });
            line->addWidget(button);
        }
        auto *box = new QCheckBox(block);
        box->setObjectName(QStringLiteral("enabled"));
        box->setAccessibleName(row.title);
        // Checked before the toggled connection is made, so showing the state doesn't call
        // setEnabled().
        box->setChecked(row.enabled);
        connect(box, &QCheckBox::toggled, this,
                [this, action](bool on) { m_presenter.setEnabled(action, on); });
        line->addWidget(box);
        column->addLayout(line);
        if (!row.issue.isEmpty()) {
            QLabel *message = sizedLabel(row.issue, 0.85, block);
            message->setObjectName(QStringLiteral("issue"));
            // It may name a command to bind in the desktop's own settings: the user copies it.
            message->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                             Qt::TextSelectableByKeyboard);
            // The warning colour follows the colour scheme, which is read once for the whole
            // rebuild.
            message->setStyleSheet(
                QStringLiteral("color: %1;").arg(ViewEnvironment::warning(scheme).name()));
            column->addWidget(message);
        }
        m_rows->addWidget(block);
    }
    // Focus returns only if the old recorder had it; a newly shown recorder takes focus itself one
    // turn after showing.
    if (m_recorder && recorderHadFocus)
        m_recorder->setFocus(Qt::OtherFocusReason);
}

void ShortcutSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide, such as the system minimising the window, keeps the recording; only a
    // hide done by the program ends it.
    if (!event->spontaneous())
        m_presenter.close();
}

} // namespace wm

#include "moc_shortcutsettingsview.cpp"
