/*
 * Builds the history page's preview pane from a ClipPreviewPresenter, and the empty-state pane
 * from the MainWindow. The preview pane stacks four pages: a blank loading page at index 0, then
 * the picture, text and file areas. refresh() picks one of them from the presenter's content kind.
 * It runs at construction, on every presenter `changed` signal and whenever the pane is shown. The
 * three areas share the presenter by reference: the picture area reports its pixel size and paints
 * the presenter's image, the text area builds its document asynchronously keyed by a text stamp,
 * and the file area paints a card from the clip. Scheme colours are re-applied as style sheets on
 * every refresh, so they follow appearance changes.
 */
#include "app/history/clippreviewwidget.h"

#include "app/history/clippreviewpresenter.h"
#include "app/history/elidedlabel.h"
#include "app/history/mainwindow.h"
#include "core/displaytext.h"
#include "core/localizedtext.h"
#include "settings/brandpalette.h"
#include "settings/themecolors.h"
#include "ui/historyfonts.h"
#include "ui/historysymbol.h"
#include "ui/plaintextdocument.h"
#include "ui/systemsymbol.h"
#include "ui/viewenvironment.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

namespace wm {

namespace {

// Scales the colour's existing alpha by `alpha` instead of replacing it, and writes #AARRGGBB so a
// style sheet keeps the transparency. For example, an opaque surface with alpha 0.4 comes out at
// 0.4, while a colour already at 0.5 comes out at 0.2. The colour is taken by value, so the
// caller's copy is untouched.
QString colourCss(QColor color, qreal alpha = 1.0)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color.name(QColor::HexArgb);
}

// A button filled with the accent; its text and symbols take the palette's on-accent colour,
// which stays readable on the accent in both appearances.
QString accentButtonStyle(ColorScheme scheme, int horizontalPadding)
{
    // The padding goes in through a second arg() call because the first call fills %1 and %2
    // together; a horizontalPadding of 12 yields "padding: 5px 12px".
    return QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; "
                          "padding: 5px %3px; }")
        .arg(colourCss(ThemeColors::accent(scheme)),
             colourCss(ThemeColors::paletteColor(scheme, &BrandPalette::onAccent)))
        .arg(horizontalPadding);
}

} // namespace

// The picture, fitted into the whole area with its corners rounded; a click enlarges it.
class ClipPreviewWidget::PictureArea : public QWidget {
public:
    PictureArea(ClipPreviewPresenter &presenter, QWidget *parent)
        : QWidget(parent), m_presenter(presenter)
    {
        setCursor(Qt::PointingHandCursor);
        setToolTip(tr8("点击放大预览"));
    }

protected:
    // Paints nothing while the presenter has no image, so the area stays blank. Otherwise the
    // image is clipped to a 12-pixel rounded frame.
    void paintEvent(QPaintEvent *) override
    {
        const QImage image = m_presenter.image();
        if (image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath frame;
        frame.addRoundedRect(rect(), 12, 12);
        painter.setClipPath(frame);
        // Fits the image inside the widget with its aspect ratio kept, then centres it. For
        // example, a 2000×1000 image in a 400×300 area becomes 400×200 and spans y 50 to 250; the
        // rounded clip trims whatever reaches the corners.
        QSizeF size = QSizeF(image.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), size);
        target.moveCenter(QRectF(rect()).center());
        painter.drawImage(target, image);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // The size handed to the presenter is in device pixels, not logical ones: a 400×300 area
        // at a pixel ratio of 2 reports 800×600.
        m_presenter.setPictureArea((QSizeF(size()) * devicePixelRatioF()).toSize());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Enlarges only when the left button is released inside the area, so a press dragged out
        // and released elsewhere does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_presenter.enlarge();
    }

private:
    ClipPreviewPresenter &m_presenter;
};

// The stored text, selectable. Its document is built off the GUI thread; a copy hands out the
// stored text behind the selection, never the ellipsis of a cut in its place.
class ClipPreviewWidget::TextArea : public QPlainTextEdit {
public:
    TextArea(ClipPreviewPresenter &presenter, QWidget *parent)
        : QPlainTextEdit(parent), m_presenter(presenter)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
    }

    // Builds the document of the presenter's text unless it is built or on its way; `ready`
    // follows once it is shown.
    void load(std::function<void()> ready)
    {
        // The stamp identifies the presenter's current text. A repeated call for the same stamp
        // returns at once, whether that document is already shown or still being built, so refresh
        // can call load on every change without starting duplicate builds.
        const quint64 stamp = m_presenter.textStamp();
        if (m_requested == stamp)
            return;
        // Recorded before the build starts, so calls that arrive while it runs are absorbed by the
        // check above.
        m_requested = stamp;
        QCoro::connect(
            PlainTextDocument::build(m_presenter.displayText(), font(),
                                     document()->documentMargin()),
            this, [this, stamp, ready = std::move(ready)](std::unique_ptr<QTextDocument> built) {
                // A finished build for text that has since been replaced is dropped without
                // calling `ready`; the newer request installs its own result.
                if (stamp != m_presenter.textStamp())
                    return;
                PlainTextDocument::install(this, std::move(built));
                m_shown = stamp;
                ready();
            });
    }
    // True only once a document is installed and it belongs to the presenter's current stamp. When
    // the presenter moves on to new text, this turns false until the new document arrives.
    bool holdsText() const { return m_shown && *m_shown == m_presenter.textStamp(); }

protected:
    // Two conditions must hold: the shown document matches the current text, and something is
    // selected. Then the selection's document positions are mapped back through the display text
    // to positions in the stored text, and the presenter supplies the stored characters between
    // them. In every other case the default copy of the shown characters applies.
    QMimeData *createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        if (!holdsText() || !cursor.hasSelection())
            return QPlainTextEdit::createMimeDataFromSelection();
        const QString shown = m_presenter.displayText();
        // Created without a parent; as with any override of this QPlainTextEdit hook, the caller
        // takes ownership of the returned object.
        auto *data = new QMimeData;
        data->setText(
            m_presenter.copiedText(PlainTextDocument::textPosition(shown, cursor.selectionStart()),
                                   PlainTextDocument::textPosition(shown, cursor.selectionEnd())));
        return data;
    }

private:
    ClipPreviewPresenter &m_presenter;
    // Stamp of the last build that was started; empty before the first load.
    std::optional<quint64> m_requested;
    // Stamp of the installed document; empty until the first build completes.
    std::optional<quint64> m_shown;
};

// The file card: its icon, title, subtitle and the enlarge hint; a click enlarges.
class ClipPreviewWidget::FileArea : public QWidget {
public:
    FileArea(ClipPreviewPresenter &presenter, QWidget *parent)
        : QWidget(parent), m_presenter(presenter)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Lays out one column centred vertically: an 86-pixel icon, the title wrapped to at most three
    // lines, a one-line subtitle and the hint with its symbol, separated by 16-pixel gaps. With no
    // clip, nothing is drawn.
    void paintEvent(QPaintEvent *) override
    {
        if (!m_presenter.clip())
            return;
        const ReceivedClip &clip = *m_presenter.clip();
        const ColorScheme scheme = ViewEnvironment::colorScheme(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(rect(), 18, 18);
        QColor chrome = ThemeColors::surface(scheme);
        chrome.setAlphaF(0.45);
        painter.fillPath(card, chrome);

        // With no preview URL the path is empty, and the icon provider is asked for an empty file
        // info.
        const QString path = clip.previewURL ? clip.previewURL->toLocalFile() : QString();
        const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
        const QFont titleFont = sizedFont(this, 15, QFont::Medium);
        const QFont subFont = sizedFont(this, 12);
        const QFont captionFont = sizedFont(this, 11);
        const QColor primary = ViewEnvironment::primaryLabel(scheme);
        const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
        // Leaves 24 pixels of margin on each side, matching the x of 24 used by the text boxes
        // below.
        const qreal width = this->width() - 48;
        const QString title = displaytext::cut(clip.title, displaytext::paragraph);
        const QRectF titleBox = QFontMetricsF(titleFont).boundingRect(
            QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap, title);
        // The title's wrapped height is capped at three line heights, so a long title is clipped
        // rather than pushing the rest down. For example, five wrapped 20-pixel lines would take
        // 100 but occupy 60.
        const qreal titleHeight =
            std::min(titleBox.height(), QFontMetricsF(titleFont).height() * 3);
        const qreal total = 86 + 16 + titleHeight + 16 + QFontMetricsF(subFont).height() + 16 +
                            QFontMetricsF(captionFont).height();
        // When the total is taller than the widget, y goes negative and the column overflows the
        // top and bottom edges by equal amounts.
        qreal y = (height() - total) / 2;
        const qreal centre = this->width() / 2.0;
        icon.paint(&painter, QRect(qRound(centre - 43), qRound(y), 86, 86));
        y += 86 + 16;
        painter.setFont(titleFont);
        painter.setPen(primary);
        painter.drawText(QRectF(24, y, width, titleHeight), Qt::AlignHCenter | Qt::TextWordWrap,
                         title);
        y += titleHeight + 16;
        painter.setFont(subFont);
        painter.setPen(secondary);
        painter.drawText(QRectF(24, y, width, 40), Qt::AlignHCenter,
                         displaytext::cut(clip.subtitle, displaytext::line));
        y += QFontMetricsF(subFont).height() + 16;
        painter.setFont(captionFont);
        const QString hint = tr8("点击放大预览");
        // The width includes 16 pixels for the 11-pixel symbol and its gap, so symbol and text
        // centre together. The text then starts 16 pixels past the symbol's left edge.
        const qreal hintWidth = QFontMetricsF(captionFont).horizontalAdvance(hint) + 16;
        SystemSymbol::draw(painter, QRectF(centre - hintWidth / 2, y + 1, 11, 11),
                           QStringLiteral("arrow.up.left.and.arrow.down.right"), secondary);
        painter.drawText(QRectF(centre - hintWidth / 2 + 16, y, hintWidth, 30), Qt::AlignLeft,
                         hint);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_presenter.enlarge();
    }

private:
    ClipPreviewPresenter &m_presenter;
};

ClipPreviewWidget::ClipPreviewWidget(ClipPreviewPresenter &presenter, QWidget *parent)
    : QWidget(parent), m_presenter(presenter)
{
    auto *pane = new QVBoxLayout(this);
    pane->setContentsMargins(18, 18, 18, 18);
    pane->setSpacing(16);

    auto *header = new QHBoxLayout();
    header->setSpacing(9);
    auto *titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_title = new ElidedLabel(this);
    m_title->setFont(sizedFont(this, 14, QFont::DemiBold));
    m_kind = new QLabel(this);
    m_kind->setFont(sizedFont(this, 11));
    titles->addWidget(m_title);
    titles->addWidget(m_kind);
    header->addLayout(titles, 1);
    header->addSpacing(8);
    m_enlarge = HistorySymbol::button(QStringLiteral("arrow.up.left.and.arrow.down.right"),
                                      QColor(), 14, 28, tr8("放大预览 · 空格"), this);
    m_share = HistorySymbol::button(QStringLiteral("square.and.arrow.up"), QColor(), 15, 28,
                                    tr8("分享"), this);
    m_favourite = HistorySymbol::button(QStringLiteral("bookmark"), QColor(), 14, 28,
                                        tr8In("action", "收藏"), this);
    for (QAbstractButton *button : {m_enlarge, m_share, m_favourite})
        header->addWidget(button);
    connect(m_enlarge, &QAbstractButton::clicked, this, [this] { m_presenter.enlarge(); });
    connect(m_share, &QAbstractButton::clicked, this, [this] { m_presenter.share(m_share); });
    connect(m_favourite, &QAbstractButton::clicked, this, [this] { m_presenter.toggleSaved(); });
    pane->addLayout(header);

    m_area = new QStackedWidget(this);
    m_picture = new PictureArea(presenter, m_area);
    m_text = new TextArea(presenter, m_area);
    m_text->setFont(sizedFont(this, 15));
    m_text->setAccessibleName(tr8("预览"));
    m_file = new FileArea(presenter, m_area);
    // This page must stay first: refresh and showText select index 0 to show the blank loading
    // page.
    m_area->addWidget(new QWidget(m_area)); // loading
    m_area->addWidget(m_picture);
    m_area->addWidget(m_text);
    m_area->addWidget(m_file);
    pane->addWidget(m_area, 1);

    auto *bar = new QHBoxLayout();
    bar->setSpacing(8);
    m_copy = new QPushButton(this);
    // Makes Copy the default button, so Return triggers it while the pane has focus.
    m_copy->setDefault(true);
    m_copy->setFont(sizedFont(this, 12));
    connect(m_copy, &QPushButton::clicked, this, [this] { m_presenter.copy(); });
    m_second = new QPushButton(this);
    m_second->setFont(sizedFont(this, 12));
    connect(m_second, &QPushButton::clicked, this, [this] { m_presenter.editOrExport(); });
    m_source = new QWidget(this);
    auto *source = new QVBoxLayout(m_source);
    source->setContentsMargins(0, 0, 0, 0);
    source->setSpacing(2);
    m_device = new QLabel(m_source);
    m_time = new QLabel(m_source);
    for (QLabel *label : {m_device, m_time}) {
        label->setFont(sizedFont(this, 10));
        label->setAlignment(Qt::AlignRight);
        // A small minimum width lets the device and time labels shrink below their text instead of
        // widening the bar; the source column also takes the bar's stretch.
        label->setMinimumWidth(10);
        source->addWidget(label);
    }
    m_reveal = HistorySymbol::button(QStringLiteral("folder"), QColor(), 14, 26,
                                     tr8("在 Finder 显示"), this);
    connect(m_reveal, &QAbstractButton::clicked, this, [this] { m_presenter.reveal(); });
    bar->addWidget(m_copy);
    bar->addWidget(m_second);
    bar->addSpacing(6);
    bar->addWidget(m_source, 1);
    bar->addWidget(m_reveal);
    pane->addLayout(bar);

    ViewEnvironment::followTheme(this);
    // Connected before the first refresh, so every later presenter change re-reads all state.
    connect(&m_presenter, &ClipPreviewPresenter::changed, this, &ClipPreviewWidget::refresh);
    refresh();
}

// With no clip, nothing is updated and the pane keeps whatever it showed last.
void ClipPreviewWidget::refresh()
{
    const std::optional<ReceivedClip> &clip = m_presenter.clip();
    if (!clip)
        return;
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor primary = ViewEnvironment::primaryLabel(scheme);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    m_title->setFullText(displaytext::cut(clip->title, displaytext::line));
    m_kind->setText(m_presenter.kindLine());
    m_kind->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    m_enlarge->setIcon(
        HistorySymbol::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"), primary, 14));
    m_share->setIcon(HistorySymbol::icon(QStringLiteral("square.and.arrow.up"), primary, 15));
    m_favourite->setIcon(HistorySymbol::icon(m_presenter.favouriteSymbol(), primary, 14));

    // A picture is decoded only for a pane on screen; showing the pane asks again.
    switch (isVisible() ? m_presenter.content() : ClipPreviewPresenter::Content::loading) {
    // Also taken while the pane is hidden, whatever the content is, so hidden text is not loaded
    // either. showEvent's refresh then picks the real page.
    case ClipPreviewPresenter::Content::loading:
        m_area->setCurrentIndex(0);
        break;
    case ClipPreviewPresenter::Content::image:
        m_area->setCurrentWidget(m_picture);
        // The picture area reads the image only when it paints, so a repaint is requested for the
        // new image.
        m_picture->update();
        break;
    case ClipPreviewPresenter::Content::text:
        // The text style is rebuilt on each refresh so it follows scheme changes: the surface
        // colour at 40% alpha behind the primary label colour.
        m_text->setStyleSheet(
            QStringLiteral(
                "QPlainTextEdit { background: %1; border-radius: 16px; padding: 12px; color: %2; }")
                .arg(colourCss(ThemeColors::surface(scheme), 0.4), colourCss(primary)));
        showText();
        break;
    case ClipPreviewPresenter::Content::file:
        m_area->setCurrentWidget(m_file);
        m_file->update();
        break;
    }

    const QColor onAccent = ThemeColors::paletteColor(scheme, &BrandPalette::onAccent);
    // The label is followed by three spaces and the platform's native text for the copy shortcut.
    m_copy->setText(m_presenter.copyLabel() + QStringLiteral("   ") +
                    QKeySequence(QKeySequence::Copy).toString(QKeySequence::NativeText));
    m_copy->setIcon(HistorySymbol::icon(QStringLiteral("square.on.square"), onAccent, 13));
    m_copy->setStyleSheet(accentButtonStyle(scheme, 12));
    // canEdit switches the second button's text, symbol and tool tip together; in the export case
    // the tool tip is cleared.
    const bool edit = m_presenter.canEdit();
    m_second->setText(edit ? tr8("编辑") : tr8("导出并打开…"));
    m_second->setIcon(HistorySymbol::icon(edit ? QStringLiteral("pencil.tip.crop.circle")
                                               : QStringLiteral("arrow.up.right.square"),
                                          primary, 13));
    m_second->setToolTip(edit ? tr8("编辑图片") : QString());
    m_device->setText(displaytext::cut(clip->sourceDevice, displaytext::line));
    m_time->setText(m_presenter.timestampText());
    for (QLabel *label : {m_device, m_time})
        label->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    m_source->setToolTip(m_presenter.sourceTooltip());
    // The reveal button is shown or hidden per clip, and its icon is recoloured either way.
    m_reveal->setVisible(m_presenter.revealShown());
    m_reveal->setIcon(HistorySymbol::icon(QStringLiteral("folder"), secondary, 14));
}

// Calls load first so a build starts for new text. If the document for the current stamp is
// already installed, the text page appears immediately; otherwise the loading page stays until
// `ready` runs. The callback re-checks the content kind because it can arrive after the presenter
// has switched to a picture or file.
void ClipPreviewWidget::showText()
{
    m_text->load([this] {
        if (m_presenter.content() == ClipPreviewPresenter::Content::text)
            m_area->setCurrentWidget(m_text);
    });
    if (m_text->holdsText())
        m_area->setCurrentWidget(m_text);
    else
        m_area->setCurrentIndex(0);
}

void ClipPreviewWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs after the base handler, when isVisible() already reports true, so refresh picks the
    // real page instead of the loading page.
    refresh();
}

// ---- empty state
// -----------------------------------------------------------------------------------

HistoryEmptyStateWidget::HistoryEmptyStateWidget(MainWindow &window, QWidget *parent)
    : QWidget(parent), m_window(window)
{
    // Equal stretches above and below centre the symbol, title, description and button vertically.
    auto *column = new QVBoxLayout(this);
    column->setSpacing(10);
    column->addStretch(1);
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(sizedFont(this, 17, QFont::DemiBold));
    m_description = new QLabel(this);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    m_description->setFont(sizedFont(this, 12));
    m_button = new QPushButton(this);
    connect(m_button, &QPushButton::clicked, this, [this] { m_window.connectIPhone(); });
    column->addWidget(m_symbol);
    column->addWidget(m_title);
    column->addWidget(m_description);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    column->setContentsMargins(40, 20, 40, 20);
    ViewEnvironment::followTheme(this);
    // Every change of the window re-reads its empty state, including the symbol, texts and button.
    connect(&m_window, &MainWindow::changed, this, &HistoryEmptyStateWidget::refresh);
    refresh();
}

void HistoryEmptyStateWidget::refresh()
{
    const ColorScheme scheme = ViewEnvironment::colorScheme(this);
    const QColor secondary = ViewEnvironment::secondaryLabel(scheme);
    const MainWindow::EmptyState state = m_window.historyEmptyState();
    m_symbol->setPixmap(HistorySymbol::icon(state.symbol, secondary, 40).pixmap(40, 40));
    m_title->setText(state.title);
    m_description->setText(state.description);
    m_description->setStyleSheet(QStringLiteral("color: %1;").arg(colourCss(secondary)));
    // The button is hidden when the state carries no button text, and its text is then set to
    // empty.
    m_button->setVisible(state.button.has_value());
    m_button->setText(state.button.value_or(QString()));
    // The accent style is re-applied on each refresh, so the button follows scheme changes like
    // the other labels.
    m_button->setStyleSheet(accentButtonStyle(scheme, 14));
}

} // namespace wm

#include "moc_clippreviewwidget.cpp"
