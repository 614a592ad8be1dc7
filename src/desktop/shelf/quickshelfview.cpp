/*
 * Builds the quick shelf's widgets and keeps them in step with QuickShelfModel and the vault.
 * QuickShelfView lays out a header, a drop zone, a progress bar, the note editor with its actions,
 * a list of recent favourites and the notice. Model and vault signals drive refresh, showNote and
 * refreshFavourites, while the editor writes back through updateNote. Colours are set by
 * applyTheme and set again on palette changes. QuickShelfSurface paints the background, rounded
 * and with a resize grip when shown in a panel, and makeQuickShelfView puts the view on it, inside
 * a scroll area in the panel case.
 */
#include "desktop/shelf/quickshelfview.h"

#include "core/localizedtext.h"
#include "core/pasteboard.h"
#include "desktop/panels/quickshelfpanel.h"
#include "desktop/shelf/quickshelfmodel.h"
#include "settings/themecolors.h"
#include "ui/brandlogo.h"
#include "ui/historyfonts.h"
#include "ui/historysymbol.h"
#include "ui/pagescroll.h"
#include "ui/portalimportchooser.h"
#include "ui/viewenvironment.h"
#include "vault/vaultstore.h"

#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace wm {

namespace {

QColor withAlpha(QColor color, qreal alpha)
{
    // Replaces the alpha rather than scaling it, so the result's opacity does not depend on the
    // input's.
    color.setAlphaF(alpha);
    return color;
}

QLabel *symbolLabel(int width, QWidget *parent)
{
    // An empty, fixed-width, centred label; showSymbol fills it later, which lets applyTheme tint
    // it again.
    auto *label = new QLabel(parent);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void showSymbol(QLabel *label, const QString &name, const QColor &color, int side)
{
    // The pixmap is requested at side by side, matching the icon's drawn size.
    label->setPixmap(HistorySymbol::icon(name, color, side).pixmap(side, side));
}

QLabel *symbolLabel(const QString &name, const QColor &color, int side, int width, QWidget *parent)
{
    QLabel *label = symbolLabel(width, parent);
    showSymbol(label, name, color, side);
    return label;
}

// The icon of a vault entry: the desktop theme's icon for its kind, else our own drawing.
QPixmap entryPixmap(const VaultEntry &entry, const QColor &color, int side)
{
    // The theme is asked by the entry's symbol name; only when it has no icon is the folder or
    // document drawing used, tinted with the given colour.
    const QIcon themed = QIcon::fromTheme(entry.symbolName());
    if (!themed.isNull())
        return themed.pixmap(side, side);
    const QString fallback = entry.isFolder() ? QStringLiteral("folder") : QStringLiteral("doc");
    return HistorySymbol::icon(fallback, color, side).pixmap(side, side);
}

// The drop target around the drop zone's button: takes file lists and plain text, shows while a
// drag is over it, and hands every drop to the model (whatever the button's state).
class ShelfDropTarget : public QWidget {
public:
    ShelfDropTarget(QuickShelfModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        setObjectName(QStringLiteral("dropZone"));
        setAcceptDrops(true);
    }

    bool targeted() const { return m_targeted; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Only URL lists and plain text are accepted; anything else is left unaccepted, so the
        // highlight never turns on for it.
        if (!accepts(event->mimeData()))
            return;
        event->acceptProposedAction();
        setTargeted(true);
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        // Move events repeat the check, so the drag keeps its accepted action while over the zone.
        if (accepts(event->mimeData()))
            event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setTargeted(false); }
    void dropEvent(QDropEvent *event) override
    {
        // The highlight goes off before the model runs, so it also clears on a refused drop.
        setTargeted(false);
        // The model's answer decides whether the source sees the drop as accepted or ignored.
        if (m_model.importDroppedItems(ShelfDrop::fromMimeData(*event->mimeData())))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent *) override
    {
        const QColor accent = ThemeColors::accent(ViewEnvironment::colorScheme(this));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1 px border on pixel rows, keeping the dashes inside
        // the widget and sharp.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // While a drag is over it, the fill rises from 0.06 to 0.18 and the border from 0.3 to 0.8
        // opacity of the accent; the dashes are 5 on and 4 off, in pen widths.
        painter.setBrush(withAlpha(accent, m_targeted ? 0.18 : 0.06));
        QPen border(withAlpha(accent, m_targeted ? 0.8 : 0.3), 1);
        border.setDashPattern({5, 4});
        painter.setPen(border);
        painter.drawRoundedRect(box, 15, 15);
    }

private:
    static bool accepts(const QMimeData *mime)
    {
        // A null mime object is refused.
        return mime && (mime->hasUrls() || mime->hasFormat(QStringLiteral("text/plain")));
    }
    void setTargeted(bool targeted)
    {
        m_targeted = targeted;
        update();
    }

    QuickShelfModel &m_model;
    bool m_targeted = false;
};

// Files and folders together: the Open button takes whatever is selected, folders included,
// instead of stepping into a selected folder.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override
    {
        // Any path that does not exist, such as a typed name, leaves the choice to QFileDialog's
        // own accept, which handles names and folder navigation.
        const QStringList chosen = selectedFiles();
        for (const QString &path : chosen) {
            if (!QFileInfo::exists(path)) {
                QFileDialog::accept();
                return;
            }
        }
        // Otherwise the existing files and folders close the dialog as accepted directly, skipping
        // QFileDialog's step into a selected folder; an empty selection keeps the dialog open.
        if (!chosen.isEmpty())
            QDialog::accept();
    }
};

} // namespace

QuickShelfView::QuickShelfView(QuickShelfModel &model, QuickShelfViewEnvironment environment,
                               QuickShelfActions actions, QWidget *parent)
    : QWidget(parent), m_model(model), m_env(std::move(environment)),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("QuickShelfView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(13);
    column->addWidget(buildHeader());
    column->addWidget(buildDropZone());
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    // Ten times finer than a percentage: refresh maps vault progress from 0.0 to 1.0 onto 0 to
    // 1000, so 0.4567 shows as 457.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    column->addWidget(buildNoteHeader());

    m_editor = new QPlainTextEdit(this);
    // QuickShelfPanel::present finds the editor by this object name to focus it.
    m_editor->setObjectName(QStringLiteral("note"));
    m_editor->setAccessibleName(tr8("便笺"));
    m_editor->setFont(sizedFont(this, 14));
    m_editor->setFixedHeight(136);
    // Tab moves focus on instead of inserting a tab character.
    m_editor->setTabChangesFocus(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // Text set by showNote is the model's own and is not sent back; every other change passes
        // the whole text to updateNote.
        if (!m_showingNote)
            m_model.updateNote(m_editor->toPlainText());
    });
    column->addWidget(m_editor);
    column->addWidget(buildNoteActions());

    // Divider, title and rows are the column's own children, 13 points apart.
    m_favourites = new QVBoxLayout;
    m_favourites->setSpacing(13);
    column->addLayout(m_favourites);

    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setWordWrap(true);
    m_notice->setFont(sizedFont(this, 10));
    m_notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // At most three lines.
    m_notice->setMaximumHeight(QFontMetrics(m_notice->font()).lineSpacing() * 3);
    column->addWidget(m_notice);
    column->addStretch();

    // noteChanged goes to showNote so the editor catches up, and showNote refreshes as well; the
    // other model signals need only refresh.
    connect(&m_model, &QuickShelfModel::noteChanged, this, &QuickShelfView::showNote);
    for (auto signal : {&QuickShelfModel::noticeChanged, &QuickShelfModel::busyChanged,
                        &QuickShelfModel::isSavedChanged, &QuickShelfModel::readableChanged})
        connect(&m_model, signal, this, &QuickShelfView::refresh);
    VaultStore &vault = m_model.vault();
    // The vault's busy state and progress also feed refresh, as the buttons depend on both;
    // changed entries rebuild the favourites.
    connect(&vault, &VaultStore::isBusyChanged, this, &QuickShelfView::refresh);
    connect(&vault, &VaultStore::progressChanged, this, &QuickShelfView::refresh);
    connect(&vault, &VaultStore::entriesChanged, this, &QuickShelfView::refreshFavourites);

    // The first calls tint the widgets, fill the editor and build the favourites before the first
    // show.
    ViewEnvironment::followTheme(this);
    applyTheme();
    showNote();
    refreshFavourites();
}

QWidget *QuickShelfView::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Without preferences, the logo uses the first style of AppLogoStyle.
    QWidget *logo = m_env.preferences ? new BrandLogo(m_env.preferences, header)
                                      : new BrandLogo(AppLogoStyle::allCases().first(), header);
    logo->setFixedSize(24, 24);
    row->addWidget(logo);
    auto *title = new QLabel(tr8("暂存台"), header);
    title->setFont(sizedFont(this, 13, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch();
    row->addSpacing(6);

    // Tinted by applyTheme, in the scheme the window takes (which may come after this is built).
    const auto add = [&](const char *name, const QString &symbol, const QString &label,
                         const std::function<void()> &action) {
        // Icons start with an invalid colour; applyTheme gives them the scheme's.
        QAbstractButton *button = HistorySymbol::button(symbol, QColor(), 13, 28, label, header);
        button->setObjectName(QLatin1String(name));
        // Remembered so applyTheme can tint each button again.
        m_headerSymbols.append({button, symbol});
        // The action is copied into the slot; an empty one makes the click do nothing.
        connect(button, &QAbstractButton::clicked, this, [action] {
            if (action)
                action();
        });
        row->addWidget(button);
    };
    add("capture", QStringLiteral("viewfinder"), tr8("截取区域"), m_actions.capture);
    add("openApp", QStringLiteral("arrow.up.right.square"), tr8("打开 Wrenmantle"),
        m_actions.openApplication);
    add("close", QStringLiteral("xmark"), tr8("关闭"), m_actions.close);
    return header;
}

QWidget *QuickShelfView::buildDropZone()
{
    // The drop target wraps the button with no margins, so its dashed outline frames the button.
    auto *target = new ShelfDropTarget(m_model, this);
    m_dropZone = target;
    auto *outer = new QVBoxLayout(target);
    outer->setContentsMargins(0, 0, 0, 0);
    m_dropButton = new QPushButton(target);
    m_dropButton->setObjectName(QStringLiteral("dropButton"));
    m_dropButton->setFlat(true);
    m_dropButton->setCursor(Qt::PointingHandCursor);
    // Transparent, so the drop target's dashed painting shows through the button.
    m_dropButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    // Its texts are labels inside it: a screen reader gets them as its name and description.
    m_dropButton->setAccessibleName(tr8("把文件拖到这里"));
    m_dropButton->setAccessibleDescription(tr8("保存在收藏，随时预览与分享"));
    // A click opens the file chooser; drops go to the target around it.
    connect(m_dropButton, &QPushButton::clicked, this, &QuickShelfView::chooseFiles);
    outer->addWidget(m_dropButton);

    auto *row = new QHBoxLayout(m_dropButton);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    // Both symbols are tinted in the accent by applyTheme.
    m_dropTray = symbolLabel(26, m_dropButton);
    row->addWidget(m_dropTray);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(4);
    // Labels on a style-sheet button do not take the window's palette: their colours are set.
    auto *title = new QLabel(tr8("把文件拖到这里"), m_dropButton);
    title->setFont(sizedFont(this, 11, QFont::DemiBold));
    m_primaryText.append(title);
    auto *hint = new QLabel(tr8("保存在收藏，随时预览与分享"), m_dropButton);
    hint->setFont(sizedFont(this, 10));
    hint->setWordWrap(true);
    // The hint goes into m_themed for the secondary colour, and the title above into m_primaryText
    // for the primary one.
    m_themed.append(hint);
    lines->addWidget(title);
    lines->addWidget(hint);
    row->addLayout(lines);
    row->addStretch();
    row->addSpacing(4);
    m_dropPlus = symbolLabel(13, m_dropButton);
    row->addWidget(m_dropPlus);
    // The minimum height is fixed to the row's preferred height, so the two lines of text are not
    // squeezed.
    m_dropButton->setMinimumHeight(row->sizeHint().height());
    return target;
}

QWidget *QuickShelfView::buildNoteHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(tr8("便笺"), header);
    title->setFont(sizedFont(this, 11, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch();
    // Shows whether the note is written to disk; refresh sets its text.
    m_savedState = new QLabel(header);
    m_savedState->setObjectName(QStringLiteral("savedState"));
    m_savedState->setFont(sizedFont(this, 10));
    m_themed.append(m_savedState);
    row->addWidget(m_savedState);
    return header;
}

QWidget *QuickShelfView::buildNoteActions()
{
    auto *actions = new QWidget(this);
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    m_copy = new QPushButton(tr8("复制"), actions);
    m_copy->setObjectName(QStringLiteral("copy"));
    connect(m_copy, &QPushButton::clicked, this, &QuickShelfView::copyNote);
    row->addWidget(m_copy);
    m_saveToVault = new QPushButton(tr8("保存到收藏"), actions);
    m_saveToVault->setObjectName(QStringLiteral("saveToVault"));
    // Connected straight to the model, which refuses while busy or when the note is empty.
    connect(m_saveToVault, &QPushButton::clicked, &m_model, &QuickShelfModel::saveNoteToVault);
    row->addWidget(m_saveToVault);
    row->addStretch();
    return actions;
}

void QuickShelfView::applyTheme()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor ink = ViewEnvironment::primaryLabel(scheme);
    // Header icons take the scheme's primary label colour at 13 px.
    for (const auto &[button, symbol] : std::as_const(m_headerSymbols))
        button->setIcon(HistorySymbol::icon(symbol, ink, 13));
    const QColor accent = ThemeColors::accent(scheme);
    showSymbol(m_dropTray, QStringLiteral("tray.and.arrow.down"), accent, 20);
    showSymbol(m_dropPlus, QStringLiteral("plus"), accent, 13);
    // HexArgb keeps the colours' alpha in the style-sheet strings.
    const QString secondary = ViewEnvironment::secondaryLabel(scheme).name(QColor::HexArgb);
    const QString primary = ViewEnvironment::primaryLabel(scheme).name(QColor::HexArgb);
    for (QWidget *widget : std::as_const(m_themed))
        widget->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
    for (QWidget *widget : std::as_const(m_primaryText))
        widget->setStyleSheet(QStringLiteral("color: %1;").arg(primary));
    m_notice->setStyleSheet(QStringLiteral("color: %1;").arg(secondary));
    // The editor's border uses the ink colour at 12 % opacity, with a 12 px corner radius.
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 12px; padding: 8px; }")
            .arg(ThemeColors::surface(scheme).name(QColor::HexArgb),
                 ViewEnvironment::primaryLabel(scheme).name(QColor::HexArgb),
                 withAlpha(ThemeColors::ink(scheme), 0.12).name(QColor::HexArgb)));
    // The bar's fill is the palette's highlight role, set to the accent.
    QPalette palette = m_progress->palette();
    palette.setColor(QPalette::Highlight, ThemeColors::accent(scheme));
    m_progress->setPalette(palette);
}

bool QuickShelfView::anyBusy() const
{
    // True while the model runs an operation or the vault is busy with any other work.
    return m_model.busy() || m_model.vault().isBusy();
}

void QuickShelfView::showNote()
{
    // The text is set only when it differs, which keeps the cursor and undo history during typing,
    // since the model usually holds the editor's text already.
    if (m_editor->toPlainText() != m_model.note()) {
        // The flag keeps the resulting textChanged from being sent back to the model.
        m_showingNote = true;
        m_editor->setPlainText(m_model.note());
        // After a replacement the cursor goes to the end, e.g. behind dropped text that was
        // appended.
        m_editor->moveCursor(QTextCursor::End);
        m_showingNote = false;
    }
    refresh();
}

void QuickShelfView::refresh()
{
    const bool busy = anyBusy();
    m_dropButton->setEnabled(!busy);
    m_progress->setVisible(busy);
    // Progress is written even while the bar is hidden, so it shows the current value as soon as
    // busy begins.
    m_progress->setValue(qRound(m_model.vault().progress() * 1000));
    m_savedState->setText(m_model.isSaved() ? tr8("已保存到本机") : tr8("尚未保存"));
    // An unreadable note keeps the editor disabled, matching the model's refusal of edits.
    m_editor->setEnabled(m_model.readable());
    const bool hasNote = !m_model.note().isEmpty();
    m_copy->setEnabled(hasNote);
    // Copy needs only a note; storing it in the vault also waits for other work to finish.
    m_saveToVault->setEnabled(hasNote && !busy);
    m_notice->setVisible(m_model.notice().has_value());
    // Without a notice the label is hidden and emptied.
    m_notice->setText(m_model.notice().value_or(QString()));
    for (int i = 0; i < m_favourites->count(); ++i) {
        QWidget *row = m_favourites->itemAt(i)->widget();
        // Only favourite rows carry the entry property; the divider and title stay enabled.
        if (row && row->property("entry").isValid())
            row->setEnabled(!busy);
    }
}

void QuickShelfView::refreshFavourites()
{
    // takeAt(0) until empty removes every item and deletes its widget; the section is rebuilt from
    // scratch on each change.
    while (QLayoutItem *item = m_favourites->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<VaultEntry> recent = QuickShelfModel::recentFavourites(m_model.vault().entries());
    // With no top-level entries, the whole section stays empty, divider and title included.
    if (!recent.isEmpty()) {
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        const QColor primary = ViewEnvironment::primaryLabel(scheme);
        const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
        auto *divider = new QFrame(this);
        divider->setFrameShape(QFrame::HLine);
        divider->setFrameShadow(QFrame::Plain);
        divider->setForegroundRole(QPalette::Mid);
        m_favourites->addWidget(divider);
        auto *title = new QLabel(tr8("最近收藏"), this);
        title->setFont(sizedFont(this, 10, QFont::DemiBold));
        title->setStyleSheet(
            QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
        m_favourites->addWidget(title);
        for (const VaultEntry &entry : recent) {
            auto *row = new QPushButton(this);
            row->setObjectName(QStringLiteral("favourite"));
            // The entry's id marks the row for refresh's busy handling.
            row->setProperty("entry", entry.id);
            row->setFlat(true);
            row->setToolTip(tr8("预览"));
            row->setAccessibleName(entry.name);
            row->setCursor(Qt::PointingHandCursor);
            row->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
            auto *face = new QHBoxLayout(row);
            face->setContentsMargins(0, 2, 0, 2);
            face->setSpacing(10);
            auto *icon = new QLabel(row);
            icon->setPixmap(entryPixmap(entry, primary, 16));
            icon->setFixedWidth(22);
            icon->setAlignment(Qt::AlignCenter);
            face->addWidget(icon);
            auto *name = new QLabel(row);
            name->setFont(sizedFont(this, 12));
            name->setStyleSheet(QStringLiteral("color: %1;").arg(primary.name(QColor::HexArgb)));
            // Names wider than 260 px keep their start and end around an ellipsis, so extensions
            // stay visible.
            name->setText(name->fontMetrics().elidedText(entry.name, Qt::ElideMiddle, 260));
            face->addWidget(name, 1);
            face->addSpacing(4);
            face->addWidget(symbolLabel(QStringLiteral("eye"), secondary, 13, 16, row));
            // At least 26 px high even when the face's hint is smaller.
            row->setMinimumHeight(std::max(26, face->sizeHint().height()));
            connect(row, &QPushButton::clicked, &m_model,
                    [model = &m_model, entry] { model->preview(entry); });
            m_favourites->addWidget(row);
        }
    }
    // New rows take their enabled state from the current busy state.
    refresh();
}

void QuickShelfView::copyNote()
{
    // Without a pasteboard, copying does nothing.
    if (!m_env.pasteboard)
        return;
    PasteboardBundle bundle;
    // The note goes out as UTF-8 plain text only.
    bundle.set(QStringLiteral("text/plain;charset=utf-8"), m_model.note().toUtf8());
    m_env.pasteboard->write(bundle);
}

void QuickShelfView::chooseFiles()
{
    // Refuses while busy, matching the disabled button.
    if (anyBusy())
        return;
    // A chooser given in the environment replaces the built-in dialogs when set.
    const ChooseShelfFiles choose = m_env.chooseFiles ? m_env.chooseFiles : &chooseWithDialog;
    // The chooser may answer after the view is gone; the QPointer turns that late answer into
    // nothing.
    QPointer<QuickShelfView> self(this);
    choose(m_dropButton, [self](const QList<QUrl> &urls) {
        // An empty or cancelled choice imports nothing.
        if (self && !urls.isEmpty())
            self->m_model.importFiles(urls);
    });
}

void QuickShelfView::chooseWithDialog(QWidget *parent,
                                      std::function<void(const QList<QUrl> &)> chosen)
{
    // When the desktop portal's chooser is offered it is used, and its answer arrives through the
    // callback; empty answers are dropped.
    if (PortalImportChooser::offered()) {
        // The desktop's own dialog, as for saving; it picks files or folders, as asked first.
        PortalImportChooser::pick(parent, [chosen = std::move(chosen)](const QList<QUrl> &urls) {
            if (!urls.isEmpty())
                chosen(urls);
        });
        return;
    }
    // Only this widget dialog can take files and folders in one selection.
    FilesAndFoldersDialog dialog(parent);
    // With native dialogs off, the dialog is built from Qt widgets, so the item views found below
    // exist and the subclass's accept is used.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Extended selection on every view inside lets several files and folders be selected at once.
    for (auto *view : dialog.findChildren<QAbstractItemView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // exec blocks until the dialog closes; a cancel calls nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QList<QUrl> urls;
    // Each selected path becomes a local file URL, in selection order.
    for (const QString &path : dialog.selectedFiles())
        urls.append(QUrl::fromLocalFile(path));
    chosen(urls);
}

void QuickShelfView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide is the window system's (minimising); the shelf did not go away.
    if (!event->spontaneous())
        m_model.flushNote();
}

void QuickShelfView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The window took another appearance (its root sets the scheme and the palette together):
    // everything tinted for the old one is drawn again, the favourites' rows included.
    if (event->type() == QEvent::PaletteChange) {
        // Run in this order, so the rebuilt rows pick up the new scheme's colours.
        applyTheme();
        refreshFavourites();
    }
}

QuickShelfSurface::QuickShelfSurface(bool showsResizeHandle, QWidget *parent)
    : QWidget(parent), m_rounded(showsResizeHandle)
{
    setObjectName(QStringLiteral("QuickShelfSurface"));
    m_layout = new QVBoxLayout(this);
    // A 12 px bottom margin leaves room for the grip below the content.
    m_layout->setContentsMargins(0, 0, 0, showsResizeHandle ? 12 : 0);
    m_layout->setSpacing(0);
    if (showsResizeHandle) {
        // The grip is not in the layout; resizeEvent places it.
        m_grip = new QuickShelfResizeGrip(this);
        m_grip->setToolTip(tr8("拖动调整大小"));
        m_grip->setAccessibleName(tr8("调整暂存台大小"));
        m_grip->setFixedSize(28, 26);
        m_grip->raise();
    }
    ViewEnvironment::followTheme(this);
}

void QuickShelfSurface::setContent(QWidget *content)
{
    // The grip is raised again, as content added after it would otherwise cover it.
    content->setParent(this);
    m_layout->addWidget(content);
    if (m_grip)
        m_grip->raise();
}

void QuickShelfSurface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_grip) {
        // 5 px from the right and bottom edges; e.g. a 360 by 600 surface puts the 28 by 26 grip
        // at 327, 569.
        m_grip->move(width() - 5 - m_grip->width(), height() - 5 - m_grip->height());
        m_grip->raise();
    }
}

void QuickShelfSurface::paintEvent(QPaintEvent *)
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!m_rounded) {
        // Without the handle, the whole rectangle is filled with the theme background.
        painter.fillRect(rect(), ThemeColors::background(scheme));
        return;
    }
    // The 0.375 px inset is half the 0.75 px pen, keeping the outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.375, 0.375, -0.375, -0.375);
    painter.setPen(QPen(withAlpha(ThemeColors::ink(scheme), 0.14), 0.75));
    painter.setBrush(ThemeColors::background(scheme));
    // 20 px corners, outlined in the ink colour at 14 % opacity.
    painter.drawRoundedRect(box, 20, 20);
}

QWidget *makeQuickShelfView(QuickShelfModel &model, QuickShelfViewEnvironment environment,
                            QuickShelfActions actions, bool inPanel, QWidget *parent)
{
    auto *surface = new QuickShelfSurface(inPanel, parent);
    // Outside a panel, the view sits directly on the surface.
    if (!inPanel) {
        surface->setContent(
            new QuickShelfView(model, std::move(environment), std::move(actions), surface));
        return surface;
    }
    auto *scroll = new QScrollArea(surface);
    // Inside a panel, the view scrolls vertically, with page scrolling installed on the area.
    PageScroll::install(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The view takes the area's width; horizontal scrolling is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the area nor its viewport paints a background, so the surface's rounded drawing
    // shows through.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto *shelf = new QuickShelfView(model, std::move(environment), std::move(actions), scroll);
    scroll->setWidget(shelf);
    shelf->setAutoFillBackground(false); // the surface shows through
    surface->setContent(scroll);
    return surface;
}

} // namespace wm

#include "moc_quickshelfview.cpp"
