/*
 * Builds the editor's widget tree once, in the constructor, then keeps every control in step with
 * the model through refresh, which twelve model signals and the vault's busy signal rerun. Input
 * flows the other way: tool, ink, thickness, text, crop and zoom controls write straight to the
 * model. Copy, save, vault and share controls only emit the view's signals, which connectExports
 * wires to the model's exports and to the share coordinator. Colours are applied separately by
 * refreshColors, and refreshAlert keeps at most one message box open while the model has an issue.
 */
#include "screenshots/ui/screenshoteditorview.h"

#include "core/localizedtext.h"
#include "screenshots/screenshoteditormodel.h"
#include "screenshots/screenshotsharecoordinator.h"
#include "screenshots/ui/screenshotcanvas.h"
#include "screenshots/ui/screenshotcontrols.h"
#include "screenshots/ui/screenshotkeyboardscope.h"
#include "settings/brandpalette.h"
#include "settings/themecolors.h"
#include "ui/viewenvironment.h"
#include "vault/vaultstore.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

namespace {

// Creates the layout already installed on owner, so callers only add widgets; margins default to
// none.
QHBoxLayout *row(QWidget *owner, int spacing, QMargins margins = {})
{
    auto *layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Plain text, so status strings that look like markup are shown literally; the 11-pixel font marks
// these as secondary lines.
QLabel *captionLabel(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    return label;
}

// The tooltip doubles as the accessible name; a caller that later changes only the tooltip, as
// undo does with its shortcut, keeps the plain name for screen readers.
QToolButton *iconButton(const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(17, 17));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

ScreenshotEditorView::ScreenshotEditorView(ScreenshotEditorModel &model, VaultStore *vault,
                                           QWidget *parent)
    : QWidget(parent), m_model(model), m_vault(vault)
{
    setMinimumSize(700, 500);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The order of these calls is the top-to-bottom order on screen, and refresh and refreshColors
    // below read members that these build methods create, so they must run first.
    stack->addWidget(buildToolbar());
    stack->addWidget(new ScreenshotDivider);
    stack->addWidget(buildOptions());
    // Only the content row takes stretch, so the toolbar and status row keep their fixed heights
    // when the window grows.
    stack->addWidget(buildContent(), 1);
    stack->addWidget(new ScreenshotDivider);
    stack->addWidget(buildStatusRow());

    // Any of these model changes can touch several controls at once, so each one reruns the whole
    // refresh rather than a targeted update.
    const auto signals_ = {
        &ScreenshotEditorModel::sourceChanged,    &ScreenshotEditorModel::editsChanged,
        &ScreenshotEditorModel::undoStackChanged, &ScreenshotEditorModel::toolChanged,
        &ScreenshotEditorModel::inkChanged,       &ScreenshotEditorModel::thicknessChanged,
        &ScreenshotEditorModel::textChanged,      &ScreenshotEditorModel::cropDraftChanged,
        &ScreenshotEditorModel::zoomChanged,      &ScreenshotEditorModel::busyChanged,
        &ScreenshotEditorModel::noticeChanged,    &ScreenshotEditorModel::issueChanged};
    for (auto signal : signals_)
        connect(&m_model, signal, this, &ScreenshotEditorView::refresh);
    // issueChanged also drives the alert, which refresh never touches; both slots run for it.
    connect(&m_model, &ScreenshotEditorModel::issueChanged, this,
            &ScreenshotEditorView::refreshAlert);
    // Focus moves to the field only when the model starts editing and the field is visible, which
    // needs the text row shown, i.e. the text tool selected.
    connect(&m_model, &ScreenshotEditorModel::editingTextChanged, this, [this] {
        if (m_model.editingText() && m_textField->isVisible())
            m_textField->setFocus(Qt::OtherFocusReason);
    });
    // With a null vault there is no busy signal, and the vault action keeps the state refresh
    // gives it.
    if (m_vault)
        connect(m_vault, &VaultStore::isBusyChanged, this, &ScreenshotEditorView::refresh);
    // connectExports reads m_share, so it must follow buildToolbar; the closing calls give every
    // control its colour, state and alert before the first paint.
    connectExports();
    refreshColors();
    refresh();
    refreshAlert();
}

void ScreenshotEditorView::connectExports()
{
    // Makes one slot per export action, so the three request signals share one call shape; with
    // the model as connection context, the slots are dropped if the model goes first.
    const auto exporting = [this](ScreenshotExportAction action) {
        return [this, action] { m_model.exportImage(action); };
    };
    connect(this, &ScreenshotEditorView::copyRequested, &m_model,
            exporting(ScreenshotExportAction::copy));
    connect(this, &ScreenshotEditorView::saveRequested, &m_model,
            exporting(ScreenshotExportAction::save));
    connect(this, &ScreenshotEditorView::vaultRequested, &m_model,
            exporting(ScreenshotExportAction::vault));
    // The visibility check holds a guarded pointer: once the share button is deleted, or its
    // window is hidden, it reports false instead of touching a dead widget.
    m_shareCoordinator = new ScreenshotShareCoordinator(
        m_model, m_share,
        [share = QPointer<QToolButton>(m_share)] {
            return share && share->window() && share->window()->isVisible();
        },
        this);
    // Sharing goes through the coordinator rather than the model's export call used by the other
    // three requests.
    connect(this, &ScreenshotEditorView::shareRequested, m_shareCoordinator,
            &ScreenshotShareCoordinator::share);

    // Ctrl+C and Ctrl+S emit the same request signals as the buttons, so every listener sees
    // keyboard and mouse alike; undo goes straight to the model, as the undo button does.
    m_keyboard = new ScreenshotKeyboardScope(this);
    m_keyboard->copy = [this] { Q_EMIT copyRequested(); };
    m_keyboard->save = [this] { Q_EMIT saveRequested(); };
    m_keyboard->undo = [this] { m_model.undo(); };
    // Also reports the first window; no ParentChange comes for the parent passed at construction,
    // so this call covers it.
    reportWindowLater();
}

// The model learns the window one main-loop turn after the view enters or leaves it.
void ScreenshotEditorView::reportWindowLater()
{
    // Queued so window() is read after the reparent has finished; with the view as context the
    // call is dropped if the view is destroyed first, and a parentless view reports null rather
    // than itself.
    QMetaObject::invokeMethod(
        this, [this] { m_model.setEditorWindow(parentWidget() ? window() : nullptr); },
        Qt::QueuedConnection);
}

bool ScreenshotEditorView::event(QEvent *event)
{
    // ParentChange covers moving the view into, out of or between windows; each one schedules a
    // fresh report.
    if (event->type() == QEvent::ParentChange)
        reportWindowLater();
    return QWidget::event(event);
}

ColorScheme ScreenshotEditorView::scheme() const
{
    return ViewEnvironment::colorScheme(this);
}

QWidget *ScreenshotEditorView::buildToolbar()
{
    auto *bar = new QWidget;
    bar->setFixedHeight(58);
    QHBoxLayout *layout = row(bar, 12, {20, 0, 20, 0});

    m_titleIcon = new QLabel;
    m_titleIcon->setFixedSize(20, 20);
    layout->addWidget(m_titleIcon);
    auto *title = new QLabel(tr8("截图编辑"));
    QFont headline = title->font();
    headline.setPixelSize(13);
    headline.setBold(true);
    title->setFont(headline);
    layout->addWidget(title);
    layout->addStretch(1);

    // iconButton set the tooltip to the plain title; the next line appends the shortcut to the
    // tooltip only.
    m_undo = iconButton(tr8("撤销"));
    m_undo->setToolTip(tr8("撤销") + QStringLiteral(" Ctrl+Z"));
    connect(m_undo, &QToolButton::clicked, &m_model, &ScreenshotEditorModel::undo);
    layout->addWidget(m_undo);

    // A push button rather than an icon button, so it can carry the accent stylesheet that
    // refreshColors applies.
    m_copy = new QPushButton(tr8("复制"));
    m_copy->setToolTip(QStringLiteral("Ctrl+C"));
    m_copy->setCursor(Qt::PointingHandCursor);
    connect(m_copy, &QPushButton::clicked, this, &ScreenshotEditorView::copyRequested);
    layout->addWidget(m_copy);

    m_save = new QToolButton;
    m_save->setText(tr8("保存"));
    m_save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_save->setAutoRaise(true);
    // InstantPopup makes a click open the menu at once; the Save button has no action of its own,
    // only the two menu entries.
    m_save->setPopupMode(QToolButton::InstantPopup);
    m_save->setIconSize(QSize(16, 16));
    auto *menu = new QMenu(m_save);
    connect(menu->addAction(tr8("另存为 PNG")), &QAction::triggered, this,
            &ScreenshotEditorView::saveRequested);
    // Kept as a member because refresh enables it by the vault's state, apart from the Save
    // button's own state.
    m_saveVault = menu->addAction(tr8("保存到收藏"));
    connect(m_saveVault, &QAction::triggered, this, &ScreenshotEditorView::vaultRequested);
    m_save->setMenu(menu);
    layout->addWidget(m_save);

    m_share = iconButton(tr8("分享"));
    m_share->setFixedSize(30, 30);
    connect(m_share, &QToolButton::clicked, this, &ScreenshotEditorView::shareRequested);
    layout->addWidget(m_share);

    m_close = iconButton(tr8("关闭"));
    // Close is handed to the model rather than closing the window here.
    connect(m_close, &QToolButton::clicked, &m_model, &ScreenshotEditorModel::close);
    layout->addWidget(m_close);
    return bar;
}

QWidget *ScreenshotEditorView::buildOptions()
{
    m_options = new ScreenshotBand;
    auto *band = new QVBoxLayout(m_options);
    band->setContentsMargins(20, 10, 20, 10);
    band->setSpacing(12);

    auto *tools = new QWidget;
    QHBoxLayout *toolRow = row(tools, 5);
    // One button per tool in allCases order; m_tools keeps them so refresh can check the one
    // matching the model.
    for (ScreenshotTool tool : ScreenshotTools::allCases()) {
        auto *button = new ScreenshotToolButton(tool);
        button->setToolTip(ScreenshotTools::title(tool));
        button->setAccessibleName(ScreenshotTools::title(tool));
        connect(button, &QAbstractButton::clicked, &m_model, [this, tool] {
            m_model.setTool(tool);
            refresh(); // a click on the selected tool changes nothing, but keeps it checked
        });
        m_tools.append(button);
        toolRow->addWidget(button);
    }
    toolRow->addSpacing(8);
    toolRow->addWidget(new ScreenshotDivider(Qt::Vertical));
    toolRow->addSpacing(8);
    // Same pattern for inks: m_inks lets refresh check the swatch matching the model's ink.
    for (ScreenshotInk ink : ScreenshotInks::allCases()) {
        auto *swatch = new ScreenshotInkSwatch(ink);
        swatch->setToolTip(ScreenshotInks::title(ink));
        swatch->setAccessibleName(ScreenshotInks::title(ink));
        // As for tools, refresh re-asserts the checked swatch after a click on the one already
        // selected.
        connect(swatch, &QAbstractButton::clicked, &m_model, [this, ink] {
            m_model.setInk(ink);
            refresh();
        });
        m_inks.append(swatch);
        toolRow->addWidget(swatch);
    }
    toolRow->addStretch(1);
    m_lineweight = new QLabel;
    m_lineweight->setFixedSize(16, 16);
    toolRow->addWidget(m_lineweight);
    m_thickness = new QSlider(Qt::Horizontal);
    // Range 1 to 12 with single and page steps of 1, so arrow and page keys both move one unit.
    m_thickness->setRange(1, 12);
    m_thickness->setSingleStep(1);
    m_thickness->setPageStep(1);
    m_thickness->setFixedWidth(82);
    m_thickness->setAccessibleName(tr8("线条粗细"));
    // Fires for drags and keys; refresh sets the value under a signal blocker, so the model's own
    // value is never written back to it.
    connect(m_thickness, &QSlider::valueChanged, &m_model,
            [this](int value) { m_model.setThickness(value); });
    toolRow->addWidget(m_thickness);
    band->addWidget(tools);

    m_textRow = new QWidget;
    QHBoxLayout *textLayout = row(m_textRow, 0);
    m_textField = new QLineEdit;
    m_textField->setPlaceholderText(tr8("输入文字后，点击图片放置"));
    m_textField->setClearButtonEnabled(false);
    // textEdited fires only for user edits, not for setText, so writing the model's text back here
    // cannot loop; if the model keeps something other than what was typed, the field shows the
    // model's value.
    connect(m_textField, &QLineEdit::textEdited, &m_model, [this](const QString &text) {
        m_model.setText(text);
        if (m_textField->text() != m_model.text())
            m_textField->setText(m_model.text());
    });
    textLayout->addWidget(m_textField);
    band->addWidget(m_textRow);

    m_cropRow = new QWidget;
    // Keeps the row at least 25 pixels tall while refresh hides both crop buttons.
    m_cropRow->setMinimumHeight(25);
    QHBoxLayout *cropLayout = row(m_cropRow, 12);
    auto *hint = captionLabel(tr8("拖动选择要保留的区域"));
    // The object name is how refreshColors finds labels that take the secondary text colour.
    hint->setObjectName(QStringLiteral("secondary"));
    cropLayout->addWidget(hint);
    cropLayout->addStretch(1);
    m_cancelCrop = new QPushButton(tr8("取消"));
    m_cancelCrop->setFlat(true);
    connect(m_cancelCrop, &QPushButton::clicked, &m_model, &ScreenshotEditorModel::cancelCrop);
    cropLayout->addWidget(m_cancelCrop);
    m_applyCrop = new QPushButton(tr8("应用裁剪"));
    m_applyCrop->setDefault(true);
    connect(m_applyCrop, &QPushButton::clicked, &m_model, &ScreenshotEditorModel::applyCrop);
    cropLayout->addWidget(m_applyCrop);
    band->addWidget(m_cropRow);
    return m_options;
}

QWidget *ScreenshotEditorView::buildContent()
{
    // The page order here fixes the indices refresh switches on: 0 canvas, 1 failure, 2 opening.
    m_content = new QStackedWidget;
    m_canvasArea = new ScreenshotCanvasArea(m_model);
    m_canvasArea->setAccessibleName(tr8("截图画布"));
    m_content->addWidget(m_canvasArea);

    auto *failed = new QWidget;
    auto *failedLayout = new QVBoxLayout(failed);
    failedLayout->addStretch(1);
    m_failureSymbol = new QLabel;
    m_failureSymbol->setFixedSize(44, 44);
    failedLayout->addWidget(m_failureSymbol, 0, Qt::AlignHCenter);
    auto *failedTitle = new QLabel(tr8("无法打开这张截图。"));
    QFont titleFont = failedTitle->font();
    titleFont.setPixelSize(17);
    titleFont.setBold(true);
    failedTitle->setFont(titleFont);
    failedLayout->addWidget(failedTitle, 0, Qt::AlignHCenter);
    failedLayout->addStretch(1);
    m_content->addWidget(failed);

    auto *opening = new QWidget;
    auto *openingLayout = new QVBoxLayout(opening);
    openingLayout->addStretch(1);
    openingLayout->addWidget(new ScreenshotSpinner(28), 0, Qt::AlignHCenter);
    openingLayout->addWidget(new QLabel(tr8("正在打开截图")), 0, Qt::AlignHCenter);
    openingLayout->addStretch(1);
    m_content->addWidget(opening);
    return m_content;
}

QWidget *ScreenshotEditorView::buildStatusRow()
{
    auto *bar = new QWidget;
    bar->setFixedHeight(44);
    QHBoxLayout *layout = row(bar, 14, {20, 0, 20, 0});
    // Shown only while the model is busy; refresh toggles it.
    m_busy = new ScreenshotSpinner(14);
    layout->addWidget(m_busy);
    m_status = captionLabel();
    m_status->setObjectName(QStringLiteral("secondary"));
    layout->addWidget(m_status);
    layout->addStretch(1);
    auto *fit = new QPushButton(tr8("适合窗口"));
    fit->setFlat(true);
    // Fit means zoom 1.0, which refresh turns into slider value 1000 and the percent label.
    connect(fit, &QPushButton::clicked, &m_model, [this] { m_model.setZoom(1.0); });
    layout->addWidget(fit);
    // Per mille, so the slider moves almost continuously from 50 % to 400 %.
    m_zoom = new QSlider(Qt::Horizontal);
    // 500 to 4000 per mille is 0.5× to 4×; one slider unit is 0.001 of zoom.
    m_zoom->setRange(500, 4000);
    m_zoom->setFixedWidth(110);
    m_zoom->setAccessibleName(tr8("缩放"));
    // Writes only when the rounded model zoom differs: a model zoom of 1.2504 reads as 1250, so a
    // slider at 1250 leaves it as it is instead of snapping it to 1.25.
    connect(m_zoom, &QSlider::valueChanged, &m_model, [this](int value) {
        if (int(std::lround(m_model.zoom() * 1000)) != value)
            m_model.setZoom(value / 1000.0);
    });
    layout->addWidget(m_zoom);
    m_percent = captionLabel();
    m_percent->setFixedWidth(38);
    m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = m_percent->font();
    // Monospaced digits in a fixed 38-pixel, right-aligned label keep the slider from shifting as
    // the percentage changes.
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    m_percent->setFont(digits);
    layout->addWidget(m_percent);
    return bar;
}

void ScreenshotEditorView::refresh()
{
    // One flag gates the export controls and the whole options band.
    const bool canExport = m_model.canExport();
    m_undo->setEnabled(m_model.canUndo());
    m_copy->setEnabled(canExport);
    m_save->setEnabled(canExport);
    // Disabled only while a present vault is busy; a null or destroyed vault leaves it enabled,
    // since m_vault is a guarded pointer.
    m_saveVault->setEnabled(!(m_vault && m_vault->isBusy()));
    m_share->setEnabled(canExport);

    // Disabling the band disables every tool, ink, slider and row inside it.
    m_options->setEnabled(canExport);
    for (ScreenshotToolButton *button : m_tools)
        button->setChecked(button->tool() == m_model.tool());
    for (ScreenshotInkSwatch *swatch : m_inks)
        swatch->setChecked(swatch->ink() == m_model.ink());
    m_thickness->setEnabled(m_model.thicknessEnabled());
    {
        // Blocked so setting the value from the model does not emit valueChanged and call
        // setThickness; a thickness of 2.6 rounds to slider value 3.
        const QSignalBlocker block(m_thickness);
        m_thickness->setValue(int(std::lround(m_model.thickness())));
    }
    m_textRow->setVisible(m_model.tool() == ScreenshotTool::text);
    // Compared first so an equal text leaves the field, and the user's cursor, untouched.
    if (m_textField->text() != m_model.text())
        m_textField->setText(m_model.text());
    m_cropRow->setVisible(m_model.tool() == ScreenshotTool::crop);
    // Cancel and apply appear only while a crop draft exists; the hint stays with the crop tool.
    m_cancelCrop->setVisible(m_model.cropDraft().has_value());
    m_applyCrop->setVisible(m_model.cropDraft().has_value());

    // Each case selects the page added at that index in buildContent.
    switch (m_model.content()) {
    case ScreenshotEditorModel::Content::canvas:
        m_content->setCurrentIndex(0);
        break;
    case ScreenshotEditorModel::Content::failed:
        m_content->setCurrentIndex(1);
        break;
    case ScreenshotEditorModel::Content::opening:
        m_content->setCurrentIndex(2);
        break;
    }

    m_busy->setVisible(m_model.busy());
    m_status->setText(m_model.statusText());
    {
        const QSignalBlocker block(m_zoom);
        // Blocked for the same reason as the thickness slider; a zoom of 1.25 sets 1250.
        m_zoom->setValue(int(std::lround(m_model.zoom() * 1000)));
    }
    m_percent->setText(ScreenshotEditorModel::zoomPercent(m_model.zoom()));
}

void ScreenshotEditorView::refreshColors()
{
    // Every colour derives from the current scheme, so rerunning this after a scheme change
    // repaints all icons, the copy button and the palettes.
    const ColorScheme current = scheme();
    const QColor ink = ThemeColors::ink(current);
    const QColor accent = ThemeColors::accent(current);
    const QColor onAccent = BrandPalette(current, AppVisualTheme::automatic).onAccent();
    m_titleIcon->setPixmap(
        ScreenshotControls::symbolIcon(QStringLiteral("viewfinder"), accent, 20).pixmap(20, 20));
    m_undo->setIcon(ScreenshotControls::symbolIcon(QStringLiteral("arrow.uturn.backward"), ink));
    m_copy->setIcon(ScreenshotControls::symbolIcon(QStringLiteral("doc.on.doc"), onAccent, 16));
    // The disabled copy background is the accent through lighter: factor 60 in the dark scheme
    // actually darkens it, factor 150 in the light scheme lightens it.
    m_copy->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px;"
                       " padding: 5px 12px; font-weight: 600; }"
                       " QPushButton:disabled { background: %3; }")
            .arg(accent.name(), onAccent.name(),
                 accent.lighter(current == ColorScheme::dark ? 60 : 150).name()));
    m_save->setIcon(
        ScreenshotControls::symbolIcon(QStringLiteral("square.and.arrow.down"), ink, 16));
    m_share->setIcon(ScreenshotControls::symbolIcon(QStringLiteral("square.and.arrow.up"), ink));
    m_close->setIcon(ScreenshotControls::symbolIcon(QStringLiteral("xmark"), ink));
    m_lineweight->setPixmap(ScreenshotControls::symbolIcon(QStringLiteral("lineweight"),
                                                           ViewEnvironment::secondaryLabel(current),
                                                           16)
                                .pixmap(16, 16));
    m_failureSymbol->setPixmap(
        ScreenshotControls::symbolIcon(QStringLiteral("photo.badge.exclamationmark"),
                                       ViewEnvironment::secondaryLabel(current), 44)
            .pixmap(44, 44));
    // Set on the view so children inherit it; this setPalette sends a PaletteChange back into
    // changeEvent.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::Highlight, accent);
    setPalette(palette);
    QPalette secondary = palette;
    secondary.setColor(QPalette::WindowText, ViewEnvironment::secondaryLabel(current));
    // Only labels named secondary are found here: the crop hint and the status label, both created
    // before this runs.
    for (QLabel *label : findChildren<QLabel *>(QStringLiteral("secondary")))
        label->setPalette(secondary);
    update();
}

void ScreenshotEditorView::refreshAlert()
{
    const std::optional<QString> &issue = m_model.issue();
    // No issue closes any open box; with delete-on-close the guarded m_alert becomes null
    // afterwards.
    if (!issue) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // An existing box is reused, so a new issue while one is shown updates its text instead of
    // stacking boxes.
    if (!m_alert) {
        m_alert = new QMessageBox(this);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->setWindowModality(Qt::WindowModal);
        m_alert->setWindowTitle(tr8("截图操作未完成"));
        m_alert->setText(tr8("截图操作未完成"));
        m_alert->addButton(tr8("好"), QMessageBox::RejectRole);
        // Any dismissal clears the model's issue, which emits issueChanged and reruns this method
        // with no issue.
        connect(m_alert, &QMessageBox::finished, &m_model,
                [this] { m_model.setIssue(std::nullopt); });
        // open() is window-modal but does not block, so the calling signal handler returns at
        // once.
        m_alert->open();
    }
    // Runs on every call with an issue, so the shown detail always matches the model's current
    // issue.
    m_alert->setInformativeText(*issue);
}

void ScreenshotEditorView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        static bool applying = false; // our own palette write comes back here
        // The flag is a function-level static, so it is shared by every view; it guards only the
        // synchronous re-entry from setPalette inside refreshColors.
        if (applying)
            return;
        applying = true;
        refreshColors();
        applying = false;
    }
}

void ScreenshotEditorView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Fills from the theme's background colour, not from the palette refreshColors sets.
    painter.fillRect(rect(), ThemeColors::background(scheme()));
}

} // namespace wm

#include "moc_screenshoteditorview.cpp"
