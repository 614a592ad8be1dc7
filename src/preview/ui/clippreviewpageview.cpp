/*
 * The page area shows the preview window's current file on one of four stacked pages: an image
 * canvas, a read-only text view, a PDF view, or a fallback page. showFile bumps a stamp, clears
 * every page, and picks the page by kind. PDFs load at once; images and texts load in the
 * background, and texts take a second background step to build their document. Every late result
 * is checked against the stamp, so only the latest file's content is installed. finish marks the
 * page loaded and emits loaded.
 */
#include "preview/ui/clippreviewpageview.h"

#include "core/async.h"
#include "core/bytecountformat.h"
#include "core/localizedtext.h"
#include "preview/ui/clippreviewimagecanvas.h"
#include "ui/plaintextdocument.h"
#include "ui/systemsymbol.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTextDocument>
#include <QVBoxLayout>

namespace wm {

namespace {

// The largest picture decoded for the page: the window's largest content area on a screen of
// twice the density.
constexpr QSize imageBound(1640, 1360);

// The view is checked before *current is read, because current points into the view and is valid
// only while the view exists.
QCoro::Task<> loadInBackground(QPointer<ClipPreviewPageView> view, quint64 stamp,
                               const quint64 *current, QString path, ClipPreviewPage::Kind kind,
                               std::function<void(QImage, QString)> done)
{
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    auto work = [path, kind] {
        // Exactly one half of the pair is filled: an image with empty text, or text with a null
        // image.
        if (kind == ClipPreviewPage::Kind::image)
            return std::make_pair(ClipPreviewPage::loadImage(path, imageBound), QString());
        return std::make_pair(QImage(), ClipPreviewPage::loadText(path));
    };
    QCoro::Task<std::pair<QImage, QString>> loading = runInBackground(std::move(work));
    std::pair<QImage, QString> result = co_await loading;
    if (!view || *current != stamp)
        co_return;
    done(std::move(result.first), std::move(result.second));
}

} // namespace

ClipPreviewPageView::ClipPreviewPageView(QWidget *parent) : QWidget(parent)
{
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // The 12-pixel bottom margin keeps content clear of the panel's rounded corners.
    setContentsMargins(0, 0, 0, 12); // clear of the panel's rounded corners

    m_image = new ClipPreviewImageCanvas(this);
    m_stack->addWidget(m_image);

    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFocusPolicy(Qt::ClickFocus);
    m_text->setAccessibleName(tr8("预览"));
    m_text->document()->setDocumentMargin(16);
    // Without its own background, the text view shows the panel's painted background.
    m_text->viewport()->setAutoFillBackground(false);
    m_stack->addWidget(m_text);

    m_pdf = new QPdfDocument(this);
    m_pdfView = new QPdfView(this);
    m_pdfView->setDocument(m_pdf);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    m_pdfView->setFrameShape(QFrame::NoFrame);
    m_stack->addWidget(m_pdfView);

    m_fallback = new QWidget(this);
    auto *column = new QVBoxLayout(m_fallback);
    column->setSpacing(10);
    column->addStretch();
    m_fallbackIcon = new QLabel(m_fallback);
    m_fallbackIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_fallbackIcon);
    m_fallbackName = new QLabel(m_fallback);
    m_fallbackName->setAlignment(Qt::AlignCenter);
    m_fallbackName->setWordWrap(true);
    QFont nameFont = m_fallbackName->font();
    nameFont.setPointSizeF(15);
    nameFont.setWeight(QFont::DemiBold);
    m_fallbackName->setFont(nameFont);
    column->addWidget(m_fallbackName);
    m_fallbackDetail = new QLabel(m_fallback);
    m_fallbackDetail->setAlignment(Qt::AlignCenter);
    m_fallbackDetail->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_fallbackDetail);
    column->addStretch();
    m_stack->addWidget(m_fallback);
}

// Bumping the stamp makes every pending result compare unequal and be dropped.
ClipPreviewPageView::~ClipPreviewPageView()
{
    ++m_stamp; // a load still running finds its page gone
}

void ClipPreviewPageView::showFile(const QString &path)
{
    // Showing A (stamp 1) and then B (stamp 2) means A's result arrives with 1 ≠ 2 and is dropped.
    const quint64 stamp = ++m_stamp;
    m_loaded = false;
    m_kind = ClipPreviewPage::kindOf(path);
    // The previous file's content is cleared on every page, so none of it shows while the new file
    // loads.
    m_image->setImage({});
    m_text->clear();
    m_pdf->close();
    switch (m_kind) {
    case ClipPreviewPage::Kind::pdf:
        // A PDF that fails to load, or that has no pages, gets the fallback page instead.
        if (m_pdf->load(path) == QPdfDocument::Error::None && m_pdf->pageCount() > 0) {
            m_stack->setCurrentWidget(m_pdfView);
            finish();
        } else {
            showFallback(path);
        }
        return;
    case ClipPreviewPage::Kind::fallback:
        showFallback(path);
        return;
    case ClipPreviewPage::Kind::image:
    case ClipPreviewPage::Kind::text:
        break;
    }
    // The page is switched before loading starts, so it stays empty until the result arrives.
    m_stack->setCurrentWidget(
        m_kind == ClipPreviewPage::Kind::image ? static_cast<QWidget *>(m_image) : m_text);
    // kind is copied because showFallback can change m_kind before the callback runs.
    const ClipPreviewPage::Kind kind = m_kind;
    QCoro::connect(loadInBackground(this, stamp, &m_stamp, path, kind,
                                    [this, path, kind, stamp](QImage image, QString text) {
                                        if (kind == ClipPreviewPage::Kind::text) {
                                            showText(stamp, std::move(text));
                                        } else if (image.isNull()) {
                                            showFallback(path);
                                        } else {
                                            m_image->setImage(std::move(image));
                                            finish();
                                        }
                                    }),
                   this, [] {});
}

// Building the document is a second asynchronous step, so it needs its own stamp check; the check
// in loadInBackground does not cover it.
void ClipPreviewPageView::showText(quint64 stamp, QString text)
{
    QCoro::connect(PlainTextDocument::build(std::move(text), m_text->font(),
                                            m_text->document()->documentMargin()),
                   this, [this, stamp](std::unique_ptr<QTextDocument> document) {
                       if (stamp != m_stamp)
                           return;
                       PlainTextDocument::install(m_text, std::move(document));
                       finish();
                   });
}

void ClipPreviewPageView::showFallback(const QString &path)
{
    // Setting the kind here means kind() reports the fallback page even for a PDF or image that
    // failed.
    m_kind = ClipPreviewPage::Kind::fallback;
    const ClipPreviewPage::FileFacts facts = ClipPreviewPage::factsOf(path);
    const QIcon icon = QIcon::fromTheme(facts.iconName);
    if (!icon.isNull()) {
        m_fallbackIcon->setPixmap(icon.pixmap(96, 96));
    } else {
        // Without an icon theme: the document symbol in the text colour.
        const qreal scale = devicePixelRatioF();
        // The pixmap is sized in device pixels: at a ratio of 2 it is 192×192, drawn as 96 logical
        // pixels with the symbol inset by 8.
        QPixmap symbol(QSize(96, 96) * scale);
        symbol.setDevicePixelRatio(scale);
        symbol.fill(Qt::transparent);
        QPainter painter(&symbol);
        painter.setRenderHint(QPainter::Antialiasing);
        SystemSymbol::draw(painter, QRectF(8, 8, 80, 80), QStringLiteral("doc"),
                           palette().color(QPalette::PlaceholderText));
        painter.end();
        m_fallbackIcon->setPixmap(symbol);
    }
    m_fallbackName->setText(facts.name);
    QStringList detail;
    // A negative size and an empty type name are each left out. With only one present, no
    // separator appears.
    if (facts.size >= 0)
        detail << formatFileByteCount(facts.size);
    if (!facts.typeName.isEmpty())
        detail << facts.typeName;
    m_fallbackDetail->setText(detail.join(QStringLiteral(" · ")));
    m_stack->setCurrentWidget(m_fallback);
    finish();
}

void ClipPreviewPageView::finish()
{
    m_loaded = true;
    Q_EMIT loaded();
}

} // namespace wm

#include "moc_clippreviewpageview.cpp"
