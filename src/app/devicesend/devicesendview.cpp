/*
 * Builds the sheet that sends clips and copied files to a paired device and keeps it in step with
 * a DeviceSendPresenter. The constructor lays out every section once, wires the buttons to
 * presenter slots and connects the presenter's changed signal to refresh. refresh reads the
 * presenter's current state and mostly toggles visibility, texts and enabled flags. The file and
 * job lists are the only parts it rebuilds, and fillFiles and fillJobs rebuild them only when a
 * text signature of their rows differs from the one last shown. Closing goes through reject,
 * which, like the done button, waits for the presenter's canDismiss.
 */
#include "app/devicesend/devicesendview.h"

#include "app/devicesend/devicesendpresenter.h"
#include "core/localizedtext.h"
#include "sharing/ui/guestwelcomeview.h"
#include "ui/pagescroll.h"
#include "ui/settingslabels.h"
#include "ui/sheetframe.h"
#include "ui/systemsymbol.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace wm {

namespace {

using SettingsLabels::Style;
using SettingsLabels::Tone;

// A symbol of the text's height before it, drawn in the text's colour.
class SymbolBadge : public QWidget {
public:
    // The badge is a fixed square of `side` pixels. Callers pass a side close to the text's size
    // (24 for the title, 16 for file rows) so that it lines up with the first line of text.
    SymbolBadge(QString name, int side, QWidget *parent) : QWidget(parent), m_name(std::move(name))
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is read from the palette at each paint, so a palette change reaches the
        // symbol without recreating the widget.
        SystemSymbol::draw(painter, QRectF(rect()), m_name, palette().color(QPalette::WindowText));
    }

private:
    QString m_name;
};

// Reparents `text` into a new row with the badge on its left. The text gets stretch factor 1, so
// it takes all spare width. The badge is top-aligned, so it stays beside the first line when the
// text wraps.
QWidget *symbolLabel(const QString &symbol, QLabel *text, int side, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolBadge(symbol, side, row), 0, Qt::AlignTop);
    text->setParent(row);
    layout->addWidget(text, 1);
    return row;
}

// A hairline in a faint shade of the text colour, light and dark alike.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QColor colour = palette().color(QPalette::WindowText);
        colour.setAlphaF(0.15f);
        // The colour is recomputed from the current palette at each paint, so the line stays faint
        // after a switch between light and dark.
        QPainter(this).fillRect(rect(), colour);
    }
};

QWidget *divider(QWidget *parent)
{
    return new Divider(parent);
}

// Empties the layout by taking items from the front until takeAt returns null. Widgets go through
// deleteLater, so a widget whose own signal led here is not destroyed while that signal is still
// being handled. `delete item` frees only the layout item.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

} // namespace

DeviceSendView::DeviceSendView(DeviceSendPresenter &presenter,
                                     std::shared_ptr<Preferences> preferences, QWidget *parent)
    : QDialog(parent), m_presenter(presenter)
{
    setObjectName(QStringLiteral("deviceSendSheet"));
    // `body` is the sheet's content, which is handed to SheetFrame::install below. It holds the
    // scrolling column on top and the bar with m_done under it.
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(body);
    PageScroll::install(scroll);
    // widgetResizable lets the column follow the viewport's width, so labels wrap instead of
    // scrolling sideways. A vertical scroll bar appears only when the sections outgrow the sheet.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *column = new QWidget(scroll);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(26, 26, 26, 26);
    layout->setSpacing(20);

    auto *title = SettingsLabels::make(tr8("发送到我的设备"), Style::headline, Tone::primary,
                                       nullptr, QFont::DemiBold);
    SettingsLabels::follow(title, 22, QFont::DemiBold);
    layout->addWidget(symbolLabel(QStringLiteral("arrow.up.forward.app"), title, 24, column));
    layout->addWidget(SettingsLabels::make(
        tr8("手机打开 Wrenmantle 后接收，可在 App 中复制或保存，也可在手机设置开启「即时接力」。切到后"
            "台后无法保证即时接收和更新剪贴板。"),
        Style::callout, Tone::secondary, column));

    // m_connect and m_pairedArea are alternatives: refresh shows exactly one of them, depending on
    // presenter.paired().
    m_connect = new QPushButton(tr8("连接设备"), column);
    connect(m_connect, &QPushButton::clicked, &m_presenter, &DeviceSendPresenter::connectDevice);
    layout->addWidget(m_connect, 0, Qt::AlignLeft);

    m_pairedArea = new QWidget(column);
    auto *paired = new QVBoxLayout(m_pairedArea);
    paired->setContentsMargins(0, 0, 0, 0);
    paired->setSpacing(20);
    layout->addWidget(m_pairedArea);

    // 1. the outbox
    auto *outbox = new QVBoxLayout;
    outbox->setSpacing(8);
    // The empty labels here and below get their texts in refresh. m_paused keeps its fixed text
    // and is only shown or hidden.
    m_sendStatus = SettingsLabels::make({}, Style::headline, Tone::primary, m_pairedArea);
    m_pending = SettingsLabels::make({}, Style::callout, Tone::secondary, m_pairedArea);
    m_paused = SettingsLabels::make(tr8("连接已暂停，继续连接后发送。会保留待发内容。"),
                                    Style::callout, Tone::secondary, m_pairedArea);
    m_sendError = SettingsLabels::make({}, Style::callout, Tone::secondary, m_pairedArea);
    for (QLabel *label : {m_sendStatus, m_pending, m_paused, m_sendError})
        outbox->addWidget(label);
    paired->addLayout(outbox);

    // 2. the copied files and folders
    m_filesArea = new QWidget(m_pairedArea);
    auto *files = new QVBoxLayout(m_filesArea);
    files->setContentsMargins(0, 0, 0, 0);
    files->setSpacing(10);
    files->addWidget(divider(m_filesArea));
    m_filesHeader = SettingsLabels::make({}, Style::headline, Tone::primary, m_filesArea);
    files->addWidget(m_filesHeader);
    m_fileRows = new QVBoxLayout;
    m_fileRows->setSpacing(6);
    files->addLayout(m_fileRows);
    files->addWidget(SettingsLabels::make(
        tr8("先保存到本机收藏，再上传加密文件供设备领取。最多 20 项、合计 1 GiB；文件夹或多项会打包为 "
            "ZIP。文件链接保留 7 天，手机需在通知上传后的 24 小时内打开 App 接收。"),
        Style::callout, Tone::secondary, m_filesArea));
    // m_guestArea and m_send are alternatives within the files section. fillFiles shows the
    // welcome panel when the presenter sets guestPanel, and the send button otherwise.
    m_guestArea = new QWidget(m_filesArea);
    auto *guest = new QVBoxLayout(m_guestArea);
    guest->setContentsMargins(0, 0, 0, 0);
    guest->setSpacing(10);
    guest->addWidget(SettingsLabels::make(tr8("启用文件分享后才会上传这些文件。"), Style::callout,
                                          Tone::primary, m_guestArea));
    // `preferences` is copied here and only moved into SheetFrame::install further down, so this
    // use has to stay before that move.
    m_welcome = new GuestWelcomeView(m_presenter.welcome(), preferences, m_guestArea);
    m_welcome->setObjectName(QStringLiteral("guestWelcome"));
    guest->addWidget(m_welcome);
    files->addWidget(m_guestArea);
    m_send = new QPushButton(tr8("准备并发送文件"), m_filesArea);
    m_send->setMinimumHeight(32);
    connect(m_send, &QPushButton::clicked, &m_presenter, &DeviceSendPresenter::sendFiles);
    files->addWidget(m_send, 0, Qt::AlignLeft);
    paired->addWidget(m_filesArea);

    // 3. the queue's progress or status
    m_progressArea = new QWidget(m_pairedArea);
    auto *progress = new QVBoxLayout(m_progressArea);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(divider(m_progressArea));
    m_progressTitle = SettingsLabels::make({}, Style::callout, Tone::primary, m_progressArea);
    progress->addWidget(m_progressTitle);
    m_progress = new QProgressBar(m_progressArea);
    m_progress->setTextVisible(false);
    progress->addWidget(m_progress);
    paired->addWidget(m_progressArea);
    m_queueStatus = SettingsLabels::make({}, Style::callout, Tone::secondary, m_pairedArea);
    paired->addWidget(m_queueStatus);
    // 4. the queue's error
    m_queueError = SettingsLabels::make({}, Style::callout, Tone::secondary, m_pairedArea);
    paired->addWidget(m_queueError);

    // 5. the stored jobs
    m_jobsArea = new QWidget(m_pairedArea);
    auto *jobs = new QVBoxLayout(m_jobsArea);
    jobs->setContentsMargins(0, 0, 0, 0);
    jobs->setSpacing(8);
    m_jobsLine = SettingsLabels::make({}, Style::callout, Tone::secondary, m_jobsArea);
    jobs->addWidget(m_jobsLine);
    m_jobRows = new QVBoxLayout;
    m_jobRows->setSpacing(6);
    jobs->addLayout(m_jobRows);
    jobs->addWidget(SettingsLabels::make(
        tr8("取消仅移除设备发送任务；收藏和已创建链接保留，可在相应页面管理。"), Style::caption,
        Tone::secondary, m_jobsArea));
    paired->addWidget(m_jobsArea);

    // 6. the actions
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    m_resume = new QPushButton(tr8("继续连接"), m_pairedArea);
    connect(m_resume, &QPushButton::clicked, &m_presenter,
            &DeviceSendPresenter::resumeConnection);
    m_retry = new QPushButton(tr8("重试待发送"), m_pairedArea);
    connect(m_retry, &QPushButton::clicked, &m_presenter, &DeviceSendPresenter::retry);
    actions->addWidget(m_resume);
    actions->addWidget(m_retry);
    actions->addStretch();
    paired->addLayout(actions);

    // The stretch keeps the sections at the top when they are shorter than the viewport.
    layout->addStretch();
    scroll->setWidget(column);
    outer->addWidget(scroll, 1);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 20, 16);
    bar->addStretch();
    m_done = new QPushButton(tr8("完成"), body);
    // As the default button, m_done answers Enter. refresh disables it while the presenter cannot
    // be dismissed.
    m_done->setDefault(true);
    connect(m_done, &QPushButton::clicked, &m_presenter, &DeviceSendPresenter::done);
    bar->addWidget(m_done);
    outer->addLayout(bar);

    setWindowTitle(tr8("发送到我的设备"));
    SheetFrame::install(*this, body, {}, std::move(preferences));
    resize(DeviceSendPresenter::width, DeviceSendPresenter::height);

    // refresh runs on every presenter change, and once right now so the sheet opens in the
    // presenter's current state. dismissRequested closes the sheet through accept, which does not
    // pass through the canDismiss check in reject.
    connect(&m_presenter, &DeviceSendPresenter::changed, this, &DeviceSendView::refresh);
    connect(&m_presenter, &DeviceSendPresenter::dismissRequested, this, &QDialog::accept);
    refresh();
}

void DeviceSendView::refresh()
{
    // When the device is not paired, only m_connect and m_done are updated. The paired area keeps
    // its last contents but stays hidden.
    const bool paired = m_presenter.paired();
    m_connect->setVisible(!paired);
    m_pairedArea->setVisible(paired);
    m_done->setEnabled(m_presenter.canDismiss());
    if (!paired)
        return;

    // The pending line and the error each show only when the presenter supplies one. An absent
    // value also clears the old text.
    const DeviceSendPresenter::Outbox outbox = m_presenter.outbox();
    m_sendStatus->setText(outbox.status);
    m_pending->setText(outbox.pendingLine.value_or(QString()));
    m_pending->setVisible(outbox.pendingLine.has_value());
    m_paused->setVisible(outbox.pausedLine);
    m_sendError->setText(outbox.error.value_or(QString()));
    m_sendError->setVisible(outbox.error.has_value());

    fillFiles();

    const DeviceSendPresenter::QueueProgress queue = m_presenter.queueProgress();
    using Kind = DeviceSendPresenter::QueueProgress::Kind;
    // m_progressArea follows divider() and m_queueStatus follows Kind::status. Only the area that
    // is shown gets a new title.
    m_progressArea->setVisible(queue.divider());
    m_queueStatus->setVisible(queue.kind == Kind::status);
    if (queue.divider()) {
        m_progressTitle->setText(queue.title);
        if (queue.kind == Kind::bar) {
            // A determinate bar uses 1000 steps: a value of 0.4237 gives 423. Values outside 0 to
            // 1 are clamped first, so 1.3 fills the bar at 1000.
            m_progress->setRange(0, 1000);
            m_progress->setValue(int(std::clamp(queue.value, 0.0, 1.0) * 1000));
        } else {
            // A range of 0 to 0 puts QProgressBar into its busy, indeterminate animation.
            m_progress->setRange(0, 0);
        }
    } else if (queue.kind == Kind::status) {
        m_queueStatus->setText(queue.title);
    }
    const std::optional<QString> error = m_presenter.queueError();
    m_queueError->setText(error.value_or(QString()));
    m_queueError->setVisible(error.has_value());

    fillJobs();

    m_resume->setVisible(m_presenter.showsResumeConnection());
    m_retry->setEnabled(m_presenter.retryEnabled());
    // Runs last, so labels just created by fillFiles and fillJobs also get their tone colours.
    SettingsLabels::applyColours(this);
}

void DeviceSendView::fillFiles()
{
    // Without a files value the whole section is hidden, divider included.
    const std::optional<DeviceSendPresenter::Files> files = m_presenter.files();
    m_filesArea->setVisible(files.has_value());
    if (!files)
        return;
    m_filesHeader->setText(files->header);
    m_guestArea->setVisible(files->guestPanel);
    m_send->setVisible(!files->guestPanel);
    m_send->setEnabled(files->sendEnabled);
    // One "symbol/name" line per row serves as a signature of what the rows show. When it matches
    // the last one, the rows are left alone, so a presenter change that does not touch the files
    // rebuilds no widgets.
    QString shown;
    for (const DeviceSendPresenter::FileRow &row : files->rows)
        shown += row.symbol + QLatin1Char('/') + row.name + QLatin1Char('\n');
    if (shown == m_shownFiles)
        return;
    m_shownFiles = shown;
    clear(m_fileRows);
    for (const DeviceSendPresenter::FileRow &row : files->rows) {
        // With a line spacing of 17 pixels, a name is capped at 2 × 17 + 2 = 36 pixels, and longer
        // names are clipped after the second line.
        auto *name = SettingsLabels::make(row.name, Style::callout, Tone::primary, nullptr);
        // At most two lines.
        name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
        name->setWordWrap(true);
        m_fileRows->addWidget(symbolLabel(row.symbol, name, 16, m_filesArea));
    }
}

void DeviceSendView::fillJobs()
{
    // Unlike the file rows, the section's visibility and summary line are updated on every call.
    const QList<DeviceSendPresenter::JobRow> jobs = m_presenter.jobs();
    m_jobsArea->setVisible(!jobs.isEmpty());
    m_jobsLine->setText(m_presenter.jobsLine());
    QString shown;
    // The signature uses each job's id and title. Rows are rebuilt when jobs are added, removed,
    // reordered or renamed, but not when only cancelEnabled changes.
    for (const DeviceSendPresenter::JobRow &row : jobs)
        shown += row.id.toString() + row.title + QLatin1Char('\n');
    if (shown != m_shownJobs) {
        m_shownJobs = shown;
        clear(m_jobRows);
        // m_cancelButtons is cleared together with the rows, so its index i always matches jobs[i]
        // of the list the rows were built from.
        m_cancelButtons.clear();
        for (const DeviceSendPresenter::JobRow &row : jobs) {
            auto *line = new QWidget(m_jobsArea);
            auto *layout = new QHBoxLayout(line);
            layout->setContentsMargins(0, 0, 0, 0);
            QLabel *title = SettingsLabels::make(row.title, Style::caption, Tone::primary, line);
            title->setWordWrap(false);
            layout->addWidget(title, 0, Qt::AlignVCenter);
            layout->addStretch();
            auto *cancel = new QPushButton(tr8("取消发送"), line);
            // The id is copied into the lambda, so each button cancels its own job however the
            // list changes later. With the presenter as the context object, the connection is
            // dropped if the presenter is destroyed first.
            const QUuid id = row.id;
            connect(cancel, &QPushButton::clicked, &m_presenter,
                    [this, id] { m_presenter.cancelJob(id); });
            layout->addWidget(cancel, 0, Qt::AlignVCenter);
            m_jobRows->addWidget(line);
            m_cancelButtons.append(cancel);
        }
    }
    // Enabled flags are reapplied on every call, also when the rows were kept. An unchanged
    // signature means the same jobs in the same order, so button i still belongs to jobs[i].
    for (qsizetype i = 0; i < jobs.size() && i < m_cancelButtons.size(); ++i)
        m_cancelButtons[i]->setEnabled(jobs[i].cancelEnabled);
}

void DeviceSendView::reject()
{
    // Escape and the window's close button wait while an identity is being made.
    if (m_presenter.canDismiss())
        QDialog::reject();
}

void DeviceSendView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The labels' tone colours are set explicitly and need reapplying, for example after a switch
    // between light and dark. The badges and dividers pick up the change at their next paint.
    if (event->type() == QEvent::PaletteChange)
        SettingsLabels::applyColours(this);
}

} // namespace wm

#include "moc_devicesendview.cpp"
