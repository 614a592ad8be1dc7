#pragma once

#include "core/cancellation.h"
#include "screenshots/screenshotannotation.h"
#include "screenshots/screenshotexport.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>
#include <functional>
#include <optional>

namespace wm {

// The state of one screenshot editor and the rules that change it; the editor window draws it.
// Opening reads and decodes the picture on the thread pool; every edit asks for a new preview
// render there, and only the newest request may set `preview` or `issue`. Two tokens drop late
// results: `lifecycle` (the editor's stay on screen) and the preview revision. Main thread only.
class ScreenshotEditorModel : public QObject {
    Q_OBJECT
public:
    static constexpr int previewMaxPixelSize = 2400;
    static constexpr int maximumUndoSteps = 50;

    // `onClose` asks the host to close the editor's window.
    ScreenshotEditorModel(QString imagePath, std::function<void()> onClose,
                          QObject *parent = nullptr);
    ~ScreenshotEditorModel() override;

    const QString &imagePath() const { return m_imagePath; }
    const std::optional<ScreenshotImage> &source() const { return m_source; }
    const ScreenshotEditState &edits() const { return m_edits; }
    const QList<ScreenshotEditState> &undoStack() const { return m_undoStack; }
    const QImage &preview() const { return m_preview; }
    QUuid previewRevision() const { return m_previewRevision; }
    bool hasPreviewTask() const { return m_previewTask.has_value(); }
    ScreenshotTool tool() const { return m_tool; }
    ScreenshotInk ink() const { return m_ink; }
    double thickness() const { return m_thickness; }
    const QString &text() const { return m_text; }
    const QList<QPointF> &points() const { return m_points; }
    const std::optional<QRectF> &cropDraft() const { return m_cropDraft; }
    double zoom() const { return m_zoom; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &notice() const { return m_notice; }
    const std::optional<QString> &issue() const { return m_issue; }
    bool visible() const { return m_visible; }
    QUuid lifecycle() const { return m_lifecycle; }
    bool editingText() const { return m_editingText; }
    // The last opening failed: the content keeps showing the failure after its alert is gone.
    bool openingFailed() const { return m_openingFailed; }

    // What the content area shows: the canvas once a picture is loaded, the failure while an
    // opening failed (also after its alert was dismissed), else the opening indicator.
    enum class Content { opening, failed, canvas };
    Content content() const;
    // Undo needs a step and no running export; copy, save, share and the tool options need a
    // picture and no running export; the thickness is for the drawing tools only.
    bool canUndo() const { return !m_undoStack.isEmpty() && !m_busy; }
    bool canExport() const { return m_source.has_value() && !m_busy; }
    bool thicknessEnabled() const
    {
        return m_tool != ScreenshotTool::crop && m_tool != ScreenshotTool::text;
    }

    // A tool different from the current one drops a stroke or crop selection in progress.
    void setTool(ScreenshotTool tool);
    void setInk(ScreenshotInk ink);
    void setThickness(double thickness);
    void setText(const QString &text);
    void setZoom(double zoom);
    void setIssue(std::optional<QString> issue);

    // Opening: reads the picture off the main thread; the result counts only while the editor
    // is still on screen in the same stay.
    QCoro::Task<> load();
    // Starts rendering a preview of the current picture and edits, cancelling the last one.
    void refreshPreview();
    // Ends the running work: renews both tokens, clears busy, cancels the render and ends a
    // shown save dialog as cancelled. Harmless to run twice.
    void teardown();
    // Teardown, then the host's close.
    void close();

    // Editing (screenshoteditorediting.cpp). Canvas points are in the canvas's own coordinates,
    // `canvasSize` its size; everything stored is normalised to the whole picture.
    static constexpr int maximumPenPoints = 4096;
    static constexpr double minimumPenStep = 0.0003;
    static constexpr double textFontSize = 0.028;
    QPointF normalizedPoint(QPointF canvasPoint, QSizeF canvasSize) const;
    void dragChanged(QPointF start, QPointF current, QSizeF canvasSize);
    void commitAnnotation();
    // Refused (with the sentence in `issue`) past the point limit; otherwise one undo step.
    void commitEdit(ScreenshotEditState state);
    void undo();
    void applyCrop();
    void cancelCrop();

    // The current crop in whole pixels of the picture (the whole picture when it cannot be
    // converted); empty without a picture.
    QSize cropPixelSize() const;
    // The canvas size in points for a visible area: the crop fitted into it less the margins,
    // times `zoom`.
    QSizeF canvasSize(QSizeF visibleArea) const;
    static constexpr double canvasMargin = 24;
    // The status row's text: the notice, else the crop's size "w × h px", else empty.
    QString statusText() const;
    static QString zoomPercent(double zoom);

    // A save dialog shown for an export; teardown ends it as cancelled through `endCancelled`.
    void setActiveSaveDialog(std::function<void()> endCancelled);
    bool hasActiveSaveDialog() const { return bool(m_endSaveDialog); }

    // The source picture, decoded; replaceable by tests to hold the worker at a chosen moment.
    using Loader = std::function<ScreenshotImage(const QString &path)>;
    using Renderer = std::function<QImage(const ScreenshotImage &, const ScreenshotEditState &,
                                          const CancellationToken &)>;
    void setWork(Loader loader, Renderer renderer);

    // Exports (screenshoteditorexport.cpp). The window the editor is shown in: exports start
    // only while it is known and visible (its "visible" property), and their results count
    // only while the editor is still in the same stay in the same window.
    void setExportServices(ScreenshotExportServices services);
    const ScreenshotExportServices &exportServices() const { return m_services; }
    QObject *editorWindow() const { return m_editorWindow; }
    void setEditorWindow(QObject *window);
    bool isCurrent(QUuid lifecycle, QObject *window) const;
    // Copy, save a copy or keep in the vault: ignored silently without a picture, while busy,
    // hidden or without a visible window; otherwise renders the PNG off the main thread.
    void exportImage(ScreenshotExportAction action);
    // A new snapshot of the PNG for sharing. Throws CancellationError when the editor cannot
    // share now or went away meanwhile, the render's or the write's error otherwise.
    QCoro::Task<std::shared_ptr<ScreenshotExportSnapshot>> makeShareSnapshot();
    // The full-size PNG render; replaceable by tests to hold it at a chosen moment.
    using PngRenderer =
        std::function<QByteArray(const ScreenshotImage &, const ScreenshotEditState &)>;
    void setPngRenderer(PngRenderer renderer) { m_pngRenderer = std::move(renderer); }

Q_SIGNALS:
    void sourceChanged();
    void editsChanged();
    void undoStackChanged();
    void previewChanged();
    void toolChanged();
    void inkChanged();
    void thicknessChanged();
    void textChanged();
    void pointsChanged();
    void cropDraftChanged();
    void zoomChanged();
    void busyChanged();
    void noticeChanged();
    void issueChanged();
    void visibleChanged();
    void editingTextChanged();

private:
    // Published values only the editing rules change (test fixtures reach them through
    // ScreenshotEditorModelTestAccess in tests/support).
    friend class ScreenshotEditorModelTestAccess;
    void setBusy(bool busy);
    void setNotice(std::optional<QString> notice);
    void setPoints(QList<QPointF> points);
    void setCropDraft(std::optional<QRectF> draft);
    void setEdits(ScreenshotEditState edits);
    void setUndoStack(QList<ScreenshotEditState> stack);
    QCoro::Task<> renderPreview(ScreenshotImage source, ScreenshotEditState edits, QUuid revision,
                                CancellationToken cancellation);
    void setVisible(bool visible);
    void setEditingText(bool editing);
    bool canStartExport() const;
    QString snapshotParent() const;
    QCoro::Task<QByteArray> renderPng();
    QCoro::Task<> runExport(ScreenshotExportAction action);
    void askForDestination(QByteArray png, QUuid lifecycle, QPointer<QObject> window);
    QCoro::Task<> writeCopy(QByteArray png, QString path, QUuid lifecycle,
                            QPointer<QObject> window);
    void finishExport(QUuid lifecycle);
    // The outcome's sentence while still current (the error's, else `success`), then finish.
    void finishExport(QUuid lifecycle, QObject *window, const std::exception_ptr &error,
                      const QString &success);

    const QString m_imagePath;
    const std::function<void()> m_onClose;
    Loader m_loader;
    Renderer m_renderer;

    std::optional<ScreenshotImage> m_source;
    ScreenshotEditState m_edits;
    QList<ScreenshotEditState> m_undoStack;
    QImage m_preview;
    QUuid m_previewRevision = QUuid::createUuid();
    std::optional<CancellationToken> m_previewTask;
    ScreenshotTool m_tool = ScreenshotTool::arrow;
    ScreenshotInk m_ink = ScreenshotInk::coral;
    double m_thickness = 3.0;
    QString m_text;
    QList<QPointF> m_points;
    std::optional<QRectF> m_cropDraft;
    double m_zoom = 1.0;
    bool m_busy = false;
    std::optional<QString> m_notice;
    std::optional<QString> m_issue;
    bool m_visible = false;
    QUuid m_lifecycle = QUuid::createUuid();
    std::function<void()> m_endSaveDialog;
    bool m_editingText = false;
    bool m_openingFailed = false;
    ScreenshotExportServices m_services;
    QPointer<QObject> m_editorWindow;
    PngRenderer m_pngRenderer;
};

} // namespace wm
