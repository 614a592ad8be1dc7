/*
 * Builds the history sync rows as plain widgets and keeps them in step with a
 * CloudHistorySettingsPresenter. User actions (the switch, the sync-now button, the folder
 * chooser) go to the presenter, which changes the sync or the preferences. The presenter's
 * `changed` signal then drives refresh(), which rereads every value. A refused switch also arrives
 * as `syncIssueRaised` and is shown as a window-modal alert that clears the issue when it closes.
 */
#include "cloudhistory/ui/cloudhistorysettingsrows.h"

#include "cloudhistory/ui/cloudhistorysettingspresenter.h"
#include "core/localizedtext.h"
#include "ui/neutralswitch.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

// A symbol at 16 points in a 22 by 22 frame, in the primary label colour.
class RowSymbol : public QWidget {
public:
    RowSymbol(QString name, QWidget *parent = nullptr) : QWidget(parent), m_name(std::move(name))
    {
        setFixedSize(22, 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 16 by 16 box starts at 3, 3, which leaves 3 pixels on each side of the 22-pixel
        // frame. The colour is looked up on each paint, so it follows the current scheme.
        SystemSymbol::draw(painter, QRectF(3, 3, 16, 16), m_name,
                           ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
    }

private:
    QString m_name;
};

// The settings row: the symbol, then the title.
QWidget *settingsRow(const QString &symbol, const QString &title)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new RowSymbol(symbol));
    auto *label = new QLabel(title);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

QLabel *caption()
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    SettingsLabels::follow(label, 11);
    return label;
}

QFrame *separator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 89);")); // opacity 0.35
    return line;
}

} // namespace

CloudHistorySettingsRows::CloudHistorySettingsRows(CloudHistorySettingsPresenter &presenter,
                                                   QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    m_switch = new NeutralSwitch(settingsRow(QStringLiteral("icloud"), tr8("iCloud 历史同步")));
    m_switch->setContentsMargins(0, 12, 0, 12);
    // The switch only passes on the request; its shown state comes back through refresh(), so a
    // refused request leaves it at the sync's value.
    connect(m_switch, &NeutralSwitch::toggleRequested, this,
            [this](bool on) { m_presenter.setCloudHistoryEnabled(on); });
    stack->addWidget(m_switch);

    m_syncLine = new QWidget;
    auto *line = new QHBoxLayout(m_syncLine);
    line->setContentsMargins(0, 0, 0, 12);
    line->setSpacing(12);
    m_status = caption();
    m_status->setMinimumWidth(40);
    line->addWidget(m_status, 1);
    line->addSpacing(8);
    m_spinner = new QProgressBar;
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator; refresh() shows it
    // only while a pass runs.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(40, 6);
    line->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_syncNow = new QPushButton(tr8("立即同步"));
    connect(m_syncNow, &QPushButton::clicked, this, [this] { m_presenter.syncNow(); });
    line->addWidget(m_syncNow);
    stack->addWidget(m_syncLine);

    stack->addWidget(separator());

    auto *folderRow = new QWidget;
    auto *folder = new QHBoxLayout(folderRow);
    folder->setContentsMargins(0, 12, 0, 12);
    folder->setSpacing(12);
    folder->addWidget(settingsRow(QStringLiteral("folder"), tr8("同步文件夹")), 0);
    m_folder = caption();
    m_folder->setMinimumWidth(40);
    m_folder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    folder->addWidget(m_folder, 1);
    m_choose = new QPushButton(tr8("选择…"));
    connect(m_choose, &QPushButton::clicked, this, &CloudHistorySettingsRows::chooseFolder);
    folder->addWidget(m_choose);
    stack->addWidget(folderRow);

    connect(&m_presenter, &CloudHistorySettingsPresenter::changed, this,
            &CloudHistorySettingsRows::refresh);
    connect(&m_presenter, &CloudHistorySettingsPresenter::syncIssueRaised, this,
            [this](const QString &text) {
                // The alert is parented to the window and opened with open(), so it is
                // window-modal without blocking here. It deletes itself on close, and finishing it
                // by any button clears the presenter's issue.
                auto *alert = new QMessageBox(QMessageBox::Warning, tr8("无法更改同步设置"), text,
                                              QMessageBox::Ok, window());
                alert->setAttribute(Qt::WA_DeleteOnClose);
                connect(alert, &QMessageBox::finished, this,
                        [this] { m_presenter.clearSyncIssue(); });
                alert->open();
            });
    // Fills every widget once, because the presenter emits `changed` only for later changes.
    refresh();
    applySecondaryColours();
}

void CloudHistorySettingsRows::refresh()
{
    m_switch->setOn(m_presenter.switchOn());
    m_syncLine->setVisible(m_presenter.showsSyncLine());
    const QString status = m_presenter.statusText();
    m_status->setToolTip(status);
    // The full text stays in the tooltip, and the label gets a right-elided copy fitted to its
    // width. That width is never taken as less than 40 pixels, which covers the time before layout
    // gives the label a size.
    m_status->setText(
        m_status->fontMetrics().elidedText(status, Qt::ElideRight, qMax(40, m_status->width())));
    m_spinner->setVisible(m_presenter.isSyncing());
    m_syncNow->setEnabled(m_presenter.canSyncNow());
    const QString path = m_presenter.folder();
    m_folder->setToolTip(path);
    // An empty path shows the placeholder. Otherwise the path, in native separators, is elided in
    // the middle, which keeps both its start and its last folder name.
    m_folder->setText(path.isEmpty() ? tr8("未选择文件夹")
                                     : m_folder->fontMetrics().elidedText(
                                           QDir::toNativeSeparators(path), Qt::ElideMiddle,
                                           qMax(40, m_folder->width())));
}

void CloudHistorySettingsRows::chooseFolder()
{
    // The dialog opens at the current folder. A cancelled dialog returns an empty path, which is
    // ignored so the stored folder stays as it was.
    const QString path =
        QFileDialog::getExistingDirectory(this, tr8("选择同步文件夹"), m_presenter.folder());
    if (!path.isEmpty())
        m_presenter.chooseFolder(path);
}

void CloudHistorySettingsRows::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh(); // the elided texts follow the width
}

void CloudHistorySettingsRows::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The captions' colour is set explicitly on each label, so it has to be recomputed here for
    // the new palette.
    if (event->type() == QEvent::PaletteChange)
        applySecondaryColours();
}

void CloudHistorySettingsRows::applySecondaryColours()
{
    const QColor secondary = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
    // Only the status and folder captions take the secondary colour; the titles keep the default
    // text colour.
    for (QLabel *label : {m_status, m_folder}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
}

} // namespace wm

#include "moc_cloudhistorysettingsrows.cpp"
