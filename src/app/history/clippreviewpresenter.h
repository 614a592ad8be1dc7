#pragma once

#include "core/displaytext.h"
#include "core/receivedclip.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <optional>

namespace wm {

class ClipImageCache;
class MainWindow;

// The right pane of the history page for one clip: header, preview area and action bar. The
// picture and the stored text are read off the GUI thread; until they arrive the area shows
// `loading`.
class ClipPreviewPresenter : public QObject {
    Q_OBJECT
public:
    // Pictures are decoded at the size of the pane's picture area, at most `previewBound`;
    // thumbnails at `thumbnailBound`.
    static constexpr QSize previewBound{1800, 1800};
    static constexpr QSize thumbnailBound{128, 128};

    ClipPreviewPresenter(MainWindow &window, ClipImageCache &images, QObject *parent = nullptr);

    const std::optional<ReceivedClip> &clip() const { return m_clip; }
    void setClip(std::optional<ReceivedClip> clip);

    QString kindLine() const;
    QString copyLabel() const;       // "再次复制" while this clip is the last one copied
    QString favouriteSymbol() const; // "bookmark.fill" or "bookmark"
    bool canEdit() const;            // "编辑" instead of "导出并打开…"
    bool revealShown() const;
    QString timestampText() const;
    QString sourceTooltip() const;

    enum class Content { loading, image, text, file };
    Content content() const;
    QImage image() const; // set while content() is image
    // The picture area's size in device pixels; the picture is decoded to fit it (rounded up
    // to a step, so that resizing the window does not decode it again at every pixel).
    void setPictureArea(QSize devicePixels);
    QSize pictureBound() const { return m_pictureBound; }
    QString displayText() const; // the text preview (empty while loading)
    // True when the text preview leaves something out: an ellipsis marks each cut.
    bool displayTextCut() const;
    // Changes whenever another text preview is on its way.
    quint64 textStamp() const { return m_stamp; }
    // What a copy of the preview's code units [start, end) hands out: the stored text behind
    // them, whole where an ellipsis in the range marks a cut, and all of it when the range is the
    // whole preview.
    QString copiedText(qsizetype start, qsizetype end) const;

    void copy();
    void toggleSaved();
    void enlarge();
    void editOrExport();
    void reveal();
    void share(QObject *anchor = nullptr); // anchor: the share button

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadText(ReceivedClip clip, QString storage, quint64 stamp);

    MainWindow &m_window;
    ClipImageCache &m_images;
    std::optional<ReceivedClip> m_clip;
    struct Text {
        QString stored;
        displaytext::Shown shown;
    };
    std::optional<Text> m_text;
    quint64 m_stamp = 0;
    QSize m_pictureBound = previewBound;
};

} // namespace wm
