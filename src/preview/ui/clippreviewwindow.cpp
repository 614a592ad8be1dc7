/*
 * Implements the preview panel, a frameless top-most tool window with a header of name, navigation
 * and action buttons above a page view. The model drives it: every changed signal runs refresh,
 * which updates the header and loads a new file only when the current index moves. While
 * presented, the window filters all application events, sending every window's mouse presses and
 * its own key presses to the model. The model's dismissal ends in finishDismissal, which removes
 * the filter, hides the window and deletes it later.
 */
#include "preview/ui/clippreviewwindow.h"

#include "core/localizedtext.h"
#include "preview/clippreviewplacement.h"
#include "preview/ui/clippreviewpageview.h"
#include "ui/roundedcard.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace wm {

namespace {

QIcon symbolIcon(const QString &name, const QColor &color, int side)
{
    QIcon icon;
    // Rendering at 1× and 2× lets QIcon pick the sharper pixmap on high-density screens.
    for (const qreal scale : {1.0, 2.0}) {
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(0, 0, side, side), name, color);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A label that shortens its text in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // The small minimum width lets a long file name shrink, since paintEvent elides it.
    QSize minimumSizeHint() const override { return QSize(24, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // A name wider than the label loses characters from its middle, which keeps both the start
        // and the extension visible.
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

bool isTextInput(const QWidget *widget)
{
    // Used only to tell the model whether a text field has focus.
    return qobject_cast<const QPlainTextEdit *>(widget) ||
           qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QLineEdit *>(widget);
}

std::optional<ClipPreviewWindowModel::Key> keyOf(int key)
{
    using Key = ClipPreviewWindowModel::Key;
    // Every path returns a value, so eventFilter can dereference the result without checking it.
    switch (key) {
    case Qt::Key_Escape:
        return Key::escape;
    case Qt::Key_Space:
        return Key::space;
    case Qt::Key_Left:
        return Key::left;
    case Qt::Key_Up:
        return Key::up;
    case Qt::Key_Right:
        return Key::right;
    case Qt::Key_Down:
        return Key::down;
    default:
        return Key::other;
    }
}

} // namespace

// The window has no Qt parent; parentWindow serves only for choosing the screen and placement.
// Closing does not delete it, because deletion goes through finishDismissal.
ClipPreviewWindow::ClipPreviewWindow(ClipPreviewWindowModel::Parameters parameters,
                                     ColorScheme scheme, QWidget *parentWindow)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_parentWindow(parentWindow), m_scheme(scheme)
{
    setObjectName(QStringLiteral("WrenmantlePreviewPanel"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(380, 300);
    ViewEnvironment::setColorScheme(this, scheme);
    setPalette(ViewEnvironment::widgetPalette(scheme));
    // The model is a child of the window and goes with it.
    m_model = new ClipPreviewWindowModel(std::move(parameters), this);
    buildContent();
    connect(m_model, &ClipPreviewWindowModel::changed, this, &ClipPreviewWindow::refresh);
    // The first refresh shows the initial state before any change arrives.
    refresh();
}

ClipPreviewWindow::~ClipPreviewWindow()
{
    if (m_monitoring)
        qApp->removeEventFilter(this);
}

void ClipPreviewWindow::buildContent()
{
    const QColor ink = ViewEnvironment::primaryLabel(m_scheme);
    auto symbolButton = [this, &ink](const char *symbol, const char *label) {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(symbolIcon(QString::fromLatin1(symbol), ink, 16));
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(44, 44);
        button->setToolTip(tr8(label));
        button->setAccessibleName(tr8(label));
        // Buttons take no focus, so key presses stay with the window and the page.
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(52);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(18, 0, 4, 0);
    row->setSpacing(8);

    m_filename = new MiddleElidedLabel(header);
    m_filename->setObjectName(QStringLiteral("WrenmantlePreviewFilename"));
    QFont nameFont = m_filename->font();
    nameFont.setPointSizeF(13);
    nameFont.setWeight(QFont::DemiBold);
    m_filename->setFont(nameFont);
    // Ignored horizontal sizing with stretch 1 gives the name whatever width the buttons leave.
    m_filename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_filename, 1);

    m_navigation = new QWidget(header);
    auto *navigation = new QHBoxLayout(m_navigation);
    navigation->setContentsMargins(0, 0, 0, 0);
    navigation->setSpacing(0);
    m_previous = symbolButton("chevron.left", "上一项");
    m_position = new QLabel(m_navigation);
    QFont positionFont = m_position->font();
    positionFont.setPointSizeF(11);
    positionFont.setWeight(QFont::Medium);
    positionFont.setStyleHint(QFont::Monospace);
    m_position->setFont(positionFont);
    QPalette positionPalette = m_position->palette();
    positionPalette.setColor(QPalette::WindowText, ViewEnvironment::secondaryLabel(m_scheme));
    m_position->setPalette(positionPalette);
    m_next = symbolButton("chevron.right", "下一项");
    navigation->addWidget(m_previous);
    navigation->addWidget(m_position);
    navigation->addWidget(m_next);
    row->addWidget(m_navigation);

    m_edit = symbolButton("pencil.tip.crop.circle", "标注");
    m_edit->setObjectName(QStringLiteral("WrenmantlePreviewEdit"));
    m_share = symbolButton("square.and.arrow.up", "分享");
    m_share->setObjectName(QStringLiteral("WrenmantlePreviewShare"));
    m_openWith = new QPushButton(tr8("打开方式"), header);
    m_openWith->setObjectName(QStringLiteral("WrenmantlePreviewOpenWith"));
    m_openWith->setToolTip(tr8("用其他 App 打开副本"));
    m_openWith->setIcon(symbolIcon(QStringLiteral("chevron.down"), ink, 10));
    // Right-to-left layout puts the chevron icon after the title.
    m_openWith->setLayoutDirection(Qt::RightToLeft); // the chevron after the title
    m_openWith->setFocusPolicy(Qt::NoFocus);
    QFont openFont = m_openWith->font();
    openFont.setPointSizeF(12);
    openFont.setWeight(QFont::Medium);
    m_openWith->setFont(openFont);
    m_close = symbolButton("xmark", "关闭预览");
    m_close->setObjectName(QStringLiteral("WrenmantlePreviewClose"));
    row->addWidget(m_edit);
    row->addWidget(m_share);
    row->addWidget(m_openWith);
    row->addWidget(m_close);
    column->addWidget(header);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    separator->setStyleSheet(
        QStringLiteral("background: %1; border: none;")
            .arg(ViewEnvironment::secondaryLabel(m_scheme).name(QColor::HexArgb)));
    column->addWidget(separator);

    m_page = new ClipPreviewPageView(this);
    column->addWidget(m_page, 1);

    // Navigation, markup and close go straight to the model. Share and open-with are re-emitted as
    // signals for the helpers that ClipPreviewer connects.
    connect(m_previous, &QToolButton::clicked, m_model, &ClipPreviewWindowModel::previous);
    connect(m_next, &QToolButton::clicked, m_model, &ClipPreviewWindowModel::next);
    connect(m_edit, &QToolButton::clicked, m_model, &ClipPreviewWindowModel::editCurrent);
    connect(m_close, &QToolButton::clicked, m_model, &ClipPreviewWindowModel::dismiss);
    connect(m_share, &QToolButton::clicked, this, &ClipPreviewWindow::shareRequested);
    connect(m_openWith, &QPushButton::clicked, this, &ClipPreviewWindow::openWithRequested);
}

void ClipPreviewWindow::refresh()
{
    // Dismissal ends the window's life here, so nothing else is updated.
    if (m_model->isDismissed()) {
        finishDismissal();
        return;
    }
    m_filename->setText(m_model->fileName());
    m_filename->update();
    setWindowTitle(m_model->fileName()); // the name shown, as the window list names it
    m_position->setText(m_model->positionText());
    m_navigation->setVisible(m_model->navigationShown());
    m_previous->setEnabled(m_model->previousEnabled());
    m_next->setEnabled(m_model->nextEnabled());
    m_edit->setVisible(m_model->markupShown());
    m_edit->setEnabled(m_model->actionsEnabled());
    m_share->setEnabled(m_model->actionsEnabled());
    m_openWith->setEnabled(m_model->actionsEnabled());
    // Changes such as busy only update the header; the page reloads only when the shown index
    // differs from the model's.
    if (m_shownIndex != m_model->currentIndex()) {
        m_shownIndex = m_model->currentIndex();
        m_page->showFile(m_model->currentPath());
    }
}

void ClipPreviewWindow::present()
{
    if (m_model->isDismissed())
        return;
    // The parent's screen is used, else the primary screen. Without any screen the window just
    // takes the maximum size, unplaced.
    QScreen *screen = m_parentWindow ? m_parentWindow->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        std::optional<QRect> parentFrame;
        if (m_parentWindow)
            parentFrame = m_parentWindow->frameGeometry();
        setGeometry(ClipPreviewPlacement::frame(screen->availableGeometry(), parentFrame));
    } else {
        resize(ClipPreviewPlacement::maximumWidth, ClipPreviewPlacement::maximumHeight);
    }
    // The flag keeps the application-wide filter from being installed twice when present runs
    // again.
    if (!m_monitoring) {
        qApp->installEventFilter(this);
        m_monitoring = true;
    }
    show();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ClipPreviewWindow::finishDismissal()
{
    // The filter goes first, so the window stops seeing events before it is deleted.
    if (m_monitoring) {
        qApp->removeEventFilter(this);
        m_monitoring = false;
    }
    hide();
    // Deletion is deferred because refresh can run inside the model's changed signal.
    deleteLater();
}

ClipPreviewWindowModel::ClickTarget ClipPreviewWindow::classify(QWidget *window) const
{
    using Target = ClipPreviewWindowModel::ClickTarget;
    // Any window whose parent chain reaches this one, such as an alert parented to the panel,
    // counts as the preview.
    for (const QWidget *w = window; w; w = w->parentWidget()) {
        if (w == this)
            return Target::preview;
    }
    // While any modal widget is active, every other window counts as a dialog.
    if (qobject_cast<QDialog *>(window) || QApplication::activeModalWidget() ||
        window->windowType() == Qt::Dialog || window->windowType() == Qt::Sheet)
        return Target::dialog;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Window)
        return Target::mainWindow;
    // Non-popup windows whose object names start with the application's prefix are its own panels.
    if (type != Qt::Popup && window->objectName().startsWith(QLatin1String("Wrenmantle")))
        return Target::applicationPanel;
    return Target::other;
}

bool ClipPreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Events are never filtered once dismissed, nor for non-widget objects.
    if (m_model->isDismissed() || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (event->type() == QEvent::MouseButtonPress) {
        // A press may travel through several widgets of one window; dismissal happens once.
        if (QWidget *window = widget->window())
            m_model->handleClick(classify(window));
        // The press always continues to its widget; the model only learns where the click landed.
        return false;
    }
    // Keys of other windows are left alone.
    if (event->type() != QEvent::KeyPress || widget->window() != this)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    ClipPreviewWindowModel::KeyPress press;
    press.key = *keyOf(key->key());
    // The flag is true when any of Shift, Control, Alt or Meta is held; other modifier bits are
    // ignored.
    press.modifiers = (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                           Qt::AltModifier | Qt::MetaModifier)) != 0;
    press.textFocused = isTextInput(QApplication::focusWidget());
    press.menuOpen = QApplication::activePopupWidget() != nullptr;
    // The model's answer decides whether the key is consumed.
    return m_model->handleKey(press);
}

void ClipPreviewWindow::paintEvent(QPaintEvent *)
{
    QColor edge = ViewEnvironment::secondaryLabel(m_scheme);
    edge.setAlphaF(0.35f);
    // The card has radius 18 and a 1-pixel border in the secondary label colour at 35% alpha,
    // inset by half a pixel. It fills the window's translucent background.
    const RoundedCard::Look look{
        .radius = 18,
        .fill = [](const QWidget *w) { return w->palette().color(QPalette::Window); },
        .border = [edge](const QWidget *) { return edge; },
        .borderWidth = 1,
        .inset = 0.5};
    QPainter painter(this);
    RoundedCard::paint(painter, QRectF(rect()), look, this);
}

void ClipPreviewWindow::mousePressEvent(QMouseEvent *event)
{
    // Dragging the panel by its body: a press at global (500,300) with the frame at (400,200)
    // stores the offset (100,100), and a move to (520,310) then places the frame at (420,210).
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ClipPreviewWindow::mouseMoveEvent(QMouseEvent *event)
{
    // Moves without a stored offset, or without the left button held, are ignored.
    if (m_dragOffset && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *m_dragOffset);
}

void ClipPreviewWindow::mouseReleaseEvent(QMouseEvent *)
{
    m_dragOffset.reset();
}

void ClipPreviewWindow::closeEvent(QCloseEvent *event)
{
    // Closed from outside (the window manager, the application quitting), the window goes as it
    // goes by Esc. It says so: a refusal would stop the application's quit at this window and
    // leave the windows after it open, the program running.
    m_model->dismiss();
    event->accept();
}

void ClipPreviewWindow::showFailure(QPointer<ClipPreviewWindow> window, const QString &sentence)
{
    // The alert is parented to the panel only while the panel is shown, not dismissed, and has no
    // direct child dialog. Otherwise it is a top-level, application-modal alert, which also covers
    // a null window.
    const bool onPanel = window && !window->model().isDismissed() && window->isVisible() &&
                         !window->findChild<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
    auto *alert = new QMessageBox(QMessageBox::Warning, QString(), sentence, QMessageBox::Ok,
                                  onPanel ? window.data() : nullptr);
    // The alert deletes itself when closed, and open() does not block the caller.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(onPanel ? Qt::WindowModal : Qt::ApplicationModal);
    alert->open();
}

} // namespace wm

#include "moc_clippreviewwindow.cpp"
