/*
 * Builds the cache settings widgets and keeps them in step with a CacheSettingsPresenter. Widget
 * actions call presenter methods. Presenter signals drive refresh for driver-derived state and the
 * issue, refreshLimit for the typed text and unit, and showConfirmation for the clean-up dialog.
 * The view keeps no setting of its own and reads each value back after a change, so a refused
 * change shows the stored value again. Showing the view starts the presenter, and a palette change
 * recolours the secondary labels.
 */
#include "cache/ui/cachesettingsview.h"

#include "cache/cachemaintenancedriver.h"
#include "cache/ui/cachesettingspresenter.h"
#include "core/localizedtext.h"
#include "ui/comboboxaccessibility.h"
#include "ui/neutralswitch.h"
#include "ui/settingslabels.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace wm {

namespace {

// Long sentences stay on one line each: the text tables are checked against these literals.
// clang-format off
const char explanationText[] = "按最后使用时间保留；开启容量清理时，超出上限会优先回收最久未使用的内容。收藏、已保存文件和待发送任务不受此上限影响。";
const char confirmationText[] = "包括未受保护的本机剪贴板历史与过期临时副本。收藏、当前剪贴板、已保存文件和待发送内容会保留；不会删除 iCloud 或其他设备的历史。";
// clang-format on

// The header's drive symbol, in the primary label colour of the surrounding scheme.
class HeaderSymbol : public QWidget {
public:
    // The symbol is drawn at a fixed 18 by 18 points beside the title.
    explicit HeaderSymbol(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(18, 18); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour is looked up on every paint, so the symbol follows a change of colour scheme
        // without extra bookkeeping.
        SystemSymbol::draw(painter, QRectF(rect()), QStringLiteral("internaldrive"),
                           ViewEnvironment::primaryLabel(ViewEnvironment::colorScheme(this)));
    }
};

// PlainText keeps Qt from reading any label text as rich-text markup.
QLabel *plainLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Rows get zero margins so that they line up with the outer stack, whose own margins and spacing
// set the layout.
QHBoxLayout *row(QWidget *owner, int spacing)
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

void makeCaption(QLabel *label)
{
    SettingsLabels::follow(label, 11);
    label->setWordWrap(true);
}

} // namespace

CacheSettingsView::CacheSettingsView(CacheSettingsPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 14, 0, 14);
    stack->setSpacing(14);

    stack->addWidget(buildHeader());

    m_capacitySwitch = new NeutralSwitch(tr8("达到上限时自动清理"));
    connect(m_capacitySwitch, &NeutralSwitch::toggleRequested, this,
            [this](bool on) { m_presenter.setAutomaticCapacityCleanup(on); });
    stack->addWidget(m_capacitySwitch);

    stack->addWidget(buildCapacityRow());
    stack->addWidget(buildRetentionRow());

    m_explanation = plainLabel(tr8(explanationText));
    makeCaption(m_explanation);
    stack->addWidget(m_explanation);

    stack->addWidget(buildReclaimRow());

    m_statusLabel = plainLabel(QString());
    makeCaption(m_statusLabel);
    stack->addWidget(m_statusLabel);

    // The status label shows the presenter's issue, which displayChanged does not cover, so
    // issueChanged also triggers refresh.
    connect(&m_presenter, &CacheSettingsPresenter::displayChanged, this,
            &CacheSettingsView::refresh);
    connect(&m_presenter, &CacheSettingsPresenter::issueChanged, this,
            &CacheSettingsView::refresh);
    connect(&m_presenter, &CacheSettingsPresenter::limitTextChanged, this,
            &CacheSettingsView::refreshLimit);
    connect(&m_presenter, &CacheSettingsPresenter::unitChanged, this,
            &CacheSettingsView::refreshLimit);
    connect(&m_presenter, &CacheSettingsPresenter::confirmClearChanged, this,
            [this] { showConfirmation(m_presenter.confirmClear()); });
    // The widgets are filled once here, because no signal has fired yet. The colours come last,
    // after every recoloured label exists.
    refreshLimit();
    refresh();
    applySecondaryColours();
}

QWidget *CacheSettingsView::buildHeader()
{
    auto *header = new QWidget;
    auto *layout = row(header, 8);
    layout->addWidget(new HeaderSymbol);
    auto *title = plainLabel(tr8("自动管理缓存"));
    layout->addWidget(title);
    layout->addStretch(1);
    m_busyIndicator = new QProgressBar;
    // A range of 0 to 0 makes Qt draw an indeterminate busy bar instead of a percentage.
    m_busyIndicator->setRange(0, 0);
    m_busyIndicator->setTextVisible(false);
    m_busyIndicator->setFixedSize(40, 6);
    layout->addWidget(m_busyIndicator, 0, Qt::AlignVCenter);
    m_totalLabel = plainLabel(QString());
    layout->addWidget(m_totalLabel);
    return header;
}

QWidget *CacheSettingsView::buildCapacityRow()
{
    auto *capacity = new QWidget;
    auto *layout = row(capacity, 10);
    layout->addWidget(plainLabel(tr8("缓存上限")));
    layout->addStretch(1);

    m_limitField = new QLineEdit;
    m_limitField->setPlaceholderText(QStringLiteral("4"));
    m_limitField->setFixedWidth(74);
    m_limitField->setAccessibleName(tr8("缓存上限数值"));
    // textEdited fires only for user edits, not for setText, so refreshLimit writing the field
    // back does not feed into setLimitText again.
    connect(m_limitField, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_presenter.setLimitText(text); });
    layout->addWidget(m_limitField);

    m_unitPicker = new QComboBox;
    // Item data holds the unit in bytes, so refreshLimit can select the item with findData(unit).
    m_unitPicker->addItem(QStringLiteral("MiB"), CacheSettingsPresenter::mebibyte);
    m_unitPicker->addItem(QStringLiteral("GiB"), CacheSettingsPresenter::gibibyte);
    m_unitPicker->setFixedWidth(82);
    // Its own title, hidden: the row's title names the number beside it.
    m_unitPicker->setAccessibleName(tr8("容量单位"));
    ComboBoxAccessibility::nameByTitle(m_unitPicker, nullptr);
    // activated fires only on a user choice, not on setCurrentIndex in refreshLimit, so the two
    // stay out of a loop.
    connect(m_unitPicker, &QComboBox::activated, this,
            [this](int index) { m_presenter.setUnit(m_unitPicker->itemData(index).toLongLong()); });
    layout->addWidget(m_unitPicker);

    m_applyButton = new QPushButton(tr8("应用"));
    m_applyButton->setAutoDefault(false);
    connect(m_applyButton, &QPushButton::clicked, this, [this] { m_presenter.applyLimit(); });
    layout->addWidget(m_applyButton);
    return capacity;
}

QWidget *CacheSettingsView::buildRetentionRow()
{
    auto *retention = new QWidget;
    auto *layout = row(retention, 10);
    QLabel *title = plainLabel(tr8("缓存保留时间"));
    layout->addWidget(title);
    layout->addStretch(1);
    m_retentionPicker = new QComboBox;
    const std::pair<CacheRetention, const char *> choices[] = {
        {CacheRetention::off, "不按时间清理"},
        {CacheRetention::oneDay, "1 天"},
        {CacheRetention::sevenDays, "7 天"},
        {CacheRetention::thirtyDays, "30 天"}};
    for (const auto &[value, text] : choices)
        m_retentionPicker->addItem(tr8(text), cacheRetention::rawValue(value));
    m_retentionPicker->setMinimumWidth(156);
    m_retentionPicker->setMaximumWidth(200);
    // Named by the row's title, not by the time it shows.
    ComboBoxAccessibility::nameByTitle(m_retentionPicker, title);
    connect(m_retentionPicker, &QComboBox::activated, this, [this](int index) {
        // A raw value that fromRawValue does not recognise leaves the policy unchanged.
        if (const auto value =
                cacheRetention::fromRawValue(m_retentionPicker->itemData(index).toInt()))
            m_presenter.setRetention(*value);
        refresh(); // a refused change shows the stored choice again
    });
    layout->addWidget(m_retentionPicker);
    return retention;
}

QWidget *CacheSettingsView::buildReclaimRow()
{
    m_reclaimRow = new QWidget;
    auto *layout = row(m_reclaimRow, 10);
    m_reclaimLabel = plainLabel(QString());
    makeCaption(m_reclaimLabel);
    // This overrides the wrapping set by makeCaption, so the reclaim amount stays on one line
    // beside the buttons.
    m_reclaimLabel->setWordWrap(false);
    layout->addWidget(m_reclaimLabel);
    layout->addStretch(1);
    m_checkButton = new QPushButton(tr8("立即检查"));
    m_checkButton->setAutoDefault(false);
    connect(m_checkButton, &QPushButton::clicked, this, [this] { m_presenter.checkNow(); });
    layout->addWidget(m_checkButton);
    m_clearButton = new QPushButton(tr8("清理可回收缓存"));
    m_clearButton->setAutoDefault(false);
    connect(m_clearButton, &QPushButton::clicked, this, [this] { m_presenter.requestClear(); });
    layout->addWidget(m_clearButton);
    return m_reclaimRow;
}

void CacheSettingsView::refresh()
{
    const CacheMaintenanceDriver &driver = m_presenter.driver();
    const bool busy = m_presenter.busy();
    m_busyIndicator->setVisible(busy);
    m_totalLabel->setText(m_presenter.totalText());
    m_capacitySwitch->setOn(driver.cachePolicy().automaticCapacityCleanup);
    const int retention =
        m_retentionPicker->findData(cacheRetention::rawValue(driver.cachePolicy().retention));
    // When the stored retention matches no item, findData returns -1 and the picker shows no
    // selection.
    m_retentionPicker->setCurrentIndex(retention);
    m_reclaimLabel->setText(m_presenter.reclaimText());
    // A disabled parent disables its children. The clear button is therefore usable only when no
    // run is busy and the plan has something reclaimable.
    m_reclaimRow->setEnabled(!busy);
    m_clearButton->setEnabled(m_presenter.canClear());
    m_statusLabel->setText(m_presenter.statusText());
}

void CacheSettingsView::refreshLimit()
{
    // The text is written only when it differs, so the field is not reset while the user types.
    if (m_limitField->text() != m_presenter.limitText())
        m_limitField->setText(m_presenter.limitText());
    // A unit that matches neither item gives -1 and clears the picker's selection.
    m_unitPicker->setCurrentIndex(m_unitPicker->findData(m_presenter.unit()));
}

void CacheSettingsView::showConfirmation(bool show)
{
    // Closing the box emits finished, which calls cancelClear. The flag is already false at that
    // point, so no further signal follows.
    if (!show) {
        if (m_confirmation)
            m_confirmation->close();
        return;
    }
    // At most one dialog is opened; a repeated request while one is showing does nothing.
    if (m_confirmation)
        return;
    auto *box = new QMessageBox(this);
    // The box deletes itself once closed, so each request builds a fresh one.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr8("清理这台 Mac 的可回收缓存？"));
    box->setText(tr8("清理这台 Mac 的可回收缓存？"));
    box->setInformativeText(tr8(confirmationText));
    QPushButton *clear = box->addButton(tr8("清理可回收缓存"), QMessageBox::DestructiveRole);
    box->addButton(tr8("取消"), QMessageBox::RejectRole);
    // Any outcome other than the destructive button, including dismissing the box, counts as a
    // cancel.
    connect(box, &QMessageBox::finished, this, [this, box, clear] {
        // Either action closes the dialog; only the destructive one runs anything.
        if (box->clickedButton() == clear)
            m_presenter.confirmClearAll();
        else
            m_presenter.cancelClear();
    });
    m_confirmation = box;
    // open() shows the box window-modal and returns at once; the answer arrives only through
    // finished.
    box->open();
}

void CacheSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each time the view becomes visible, the presenter reloads the stored limit and begins a
    // maintenance run.
    m_presenter.start();
}

void CacheSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The secondary colour is written into each label's palette, so it would not follow a scheme
    // change unless it is reapplied here.
    if (event->type() == QEvent::PaletteChange)
        applySecondaryColours();
}

void CacheSettingsView::applySecondaryColours()
{
    const QColor secondary = ViewEnvironment::secondaryLabel(ViewEnvironment::colorScheme(this));
    // Exactly these four labels use the secondary colour; the titles keep the default text colour.
    for (QLabel *label : {m_totalLabel, m_explanation, m_reclaimLabel, m_statusLabel}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
}

} // namespace wm

#include "moc_cachesettingsview.cpp"
