#pragma once

#include "preview/clippreviewpage.h"

#include <QWidget>

class QLabel;
class QPdfDocument;
class QPdfView;
class QPlainTextEdit;
class QStackedLayout;

namespace wm {
class ClipPreviewImageCanvas;
}

namespace wm {

// The content area of the preview window: an image scaled to fit (decoded off the GUI
// thread), a text in a focusable read-only view (its document built off the GUI thread too), a PDF,
// or the fallback page with the type's icon, the name, the size and the type. Late results of a
// page no longer shown are dropped.
class ClipPreviewPageView : public QWidget {
    Q_OBJECT
public:
    explicit ClipPreviewPageView(QWidget *parent = nullptr);
    ~ClipPreviewPageView() override;

    void showFile(const QString &path);
    ClipPreviewPage::Kind kind() const { return m_kind; }
    // True once the shown file's content is in place (images and texts load in the background).
    bool isLoaded() const { return m_loaded; }
    QPlainTextEdit *textView() const { return m_text; }
    QPdfView *pdfView() const { return m_pdfView; }

Q_SIGNALS:
    void loaded();

private:
    void showText(quint64 stamp, QString text);
    void showFallback(const QString &path);
    void finish();

    QStackedLayout *m_stack = nullptr;
    ClipPreviewImageCanvas *m_image = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPdfDocument *m_pdf = nullptr;
    QPdfView *m_pdfView = nullptr;
    QWidget *m_fallback = nullptr;
    QLabel *m_fallbackIcon = nullptr;
    QLabel *m_fallbackName = nullptr;
    QLabel *m_fallbackDetail = nullptr;
    ClipPreviewPage::Kind m_kind = ClipPreviewPage::Kind::fallback;
    quint64 m_stamp = 0;
    bool m_loaded = false;
};

} // namespace wm
