/*
 * Drives the history page's preview pane for one clip. setClip starts a background read of the
 * clip's stored text, tagged with a stamp so that only the latest read lands. content() and
 * image() ask the shared image cache, whose loaded signal becomes changed for the picture shown.
 * Copy, favouriting, editing, revealing and sharing are forwarded to the main window with the
 * current clip, and each does nothing when no clip is set.
 */
#include "app/history/clippreviewpresenter.h"

#include "app/history/clipstoredtext.h"
#include "app/history/mainwindow.h"
#include "core/async.h"
#include "core/displaytext.h"
#include "core/historytimestamp.h"
#include "core/localizedtext.h"
#include "receiver/historycommands.h"
#include "receiver/receivermodel.h"
#include "ui/clipimagecache.h"

#include <QCoroTask>
#include <QPointer>

#include <algorithm>

namespace wm {

namespace {

QString kindTitle(ClipboardKind kind)
{
    switch (kind) {
    case ClipboardKind::Text:
        return tr8("文字");
    case ClipboardKind::Link:
        return tr8("链接");
    case ClipboardKind::Image:
        return tr8("图片");
    case ClipboardKind::File:
        return tr8("文件");
    }
    return {};
}

} // namespace

ClipPreviewPresenter::ClipPreviewPresenter(MainWindow &window, ClipImageCache &images,
                                           QObject *parent)
    : QObject(parent), m_window(window), m_images(images)
{
    // Any main window change may alter the copy label or the bookmark symbol, so it is passed on
    // as changed.
    connect(&m_window, &MainWindow::changed, this, &ClipPreviewPresenter::changed);
    connect(&m_images, &ClipImageCache::loaded, this, [this](const QString &path) {
        // Loads of other pictures are ignored; only the shown clip's preview file triggers
        // changed.
        if (m_clip && m_clip->previewURL && m_clip->previewURL->toLocalFile() == path)
            Q_EMIT changed();
    });
}

void ClipPreviewPresenter::setClip(std::optional<ReceivedClip> clip)
{
    // The clip counts as the same when id, payload and subtitle all match. The loaded text is then
    // kept and only changed is emitted, so a refresh of the same clip does not read it again.
    const bool same = clip && m_clip && clip->id == m_clip->id &&
                      clip->payloadURL == m_clip->payloadURL && clip->subtitle == m_clip->subtitle;
    m_clip = std::move(clip);
    if (!same) {
        m_text.reset();
        // Bumping the stamp makes a read still running for the previous clip drop its result. File
        // clips start no read, so their text stays empty.
        ++m_stamp;
        if (m_clip && m_clip->kind != ClipboardKind::File)
            QCoro::connect(loadText(*m_clip, m_window.model().storageDirectory(), m_stamp), this,
                           [] {});
    }
    Q_EMIT changed();
}

QCoro::Task<> ClipPreviewPresenter::loadText(ReceivedClip clip, QString storage, quint64 stamp)
{
    // `self` is checked after the read and before any member is touched, in case the presenter was
    // destroyed meanwhile.
    QPointer<ClipPreviewPresenter> self(this);
    // Named work and task: GCC 12 destroys temporaries of a co_await expression twice.
    // Cut here, off the GUI thread: the pane lays out what it is given.
    auto work = [clip, storage] {
        QString stored = storedText(clip, storage);
        displaytext::Shown shown = displaytext::show(stored, displaytext::preview);
        return Text{std::move(stored), std::move(shown)};
    };
    QCoro::Task<Text> reading = runInBackground(std::move(work));
    Text text = co_await reading;
    // A stale stamp means setClip has moved on to another clip in the meantime.
    if (!self || stamp != m_stamp)
        co_return;
    m_text = std::move(text);
    Q_EMIT changed();
}

QString ClipPreviewPresenter::kindLine() const
{
    if (!m_clip)
        return {};
    QString line = kindTitle(m_clip->kind);
    // A clip of 3 items reads as its kind title, a dot and the count line with 3; a single item
    // shows the kind alone.
    if (m_clip->itemCount >= 2)
        line += QStringLiteral(" · ") + LocalizedText(QStringLiteral("共 {{0}} 个项目"),
                                                      {QString::number(m_clip->itemCount)})
                                            .resolved();
    return line;
}

QString ClipPreviewPresenter::copyLabel() const
{
    const std::optional<QUuid> &copied = m_window.model().copiedID();
    return m_clip && copied == m_clip->id ? tr8("再次复制") : tr8("复制");
}

QString ClipPreviewPresenter::favouriteSymbol() const
{
    return m_clip && m_window.model().savedIDs().contains(m_clip->id)
               ? QStringLiteral("bookmark.fill")
               : QStringLiteral("bookmark");
}

bool ClipPreviewPresenter::canEdit() const
{
    return m_clip && m_window.preview().canEdit(*m_clip);
}

bool ClipPreviewPresenter::revealShown() const
{
    return m_clip && m_clip->previewURL.has_value();
}

QString ClipPreviewPresenter::timestampText() const
{
    return m_clip ? HistoryTimestamp::text(m_clip->createdAt) : QString();
}

QString ClipPreviewPresenter::sourceTooltip() const
{
    return m_clip ? displaytext::cut(m_clip->sourceDevice, displaytext::line) +
                        QStringLiteral(" · ") + timestampText()
                  : QString();
}

ClipPreviewPresenter::Content ClipPreviewPresenter::content() const
{
    if (!m_clip)
        return Content::loading;
    if (m_clip->kind == ClipboardKind::File)
        return Content::file;
    // For a picture, this call also starts the decode at m_pictureBound. An unreadable picture
    // falls through to the text preview.
    if (m_clip->kind == ClipboardKind::Image && m_clip->previewURL) {
        const ClipImageCache::State state =
            m_images.image(m_clip->previewURL->toLocalFile(), m_pictureBound).state;
        if (state == ClipImageCache::State::ready)
            return Content::image;
        if (state == ClipImageCache::State::loading)
            return Content::loading;
    }
    // Text, link and unreadable image clips show text once loadText has delivered it, and loading
    // until then.
    return m_text ? Content::text : Content::loading;
}

QImage ClipPreviewPresenter::image() const
{
    if (!m_clip || !m_clip->previewURL)
        return {};
    return m_images.image(m_clip->previewURL->toLocalFile(), m_pictureBound).image;
}

void ClipPreviewPresenter::setPictureArea(QSize devicePixels)
{
    static constexpr int step = 128;
    const auto rounded = [](int length, int most) {
        // Rounds up to a multiple of 128, kept between 128 and the preview bound: 1000 pixels
        // gives 1024, 0 gives 128, and 2500 gives 1800.
        return std::clamp((std::max(length, 1) + step - 1) / step * step, step, most);
    };
    const QSize bound(rounded(devicePixels.width(), previewBound.width()),
                      rounded(devicePixels.height(), previewBound.height()));
    // An unchanged bound emits nothing, so resizing within one step causes no new decode.
    if (bound == m_pictureBound)
        return;
    m_pictureBound = bound;
    Q_EMIT changed();
}

QString ClipPreviewPresenter::displayText() const
{
    return m_text ? m_text->shown.text : QString();
}

bool ClipPreviewPresenter::displayTextCut() const
{
    return m_text && !m_text->shown.whole();
}

QString ClipPreviewPresenter::copiedText(qsizetype start, qsizetype end) const
{
    if (!m_text)
        return {};
    // A range that covers the whole preview, such as start 0 and end at the preview's length,
    // hands out the stored text unchanged, cut parts included.
    if (start <= 0 && end >= m_text->shown.text.size())
        return m_text->stored;
    return displaytext::original(m_text->stored, m_text->shown, start, end);
}

void ClipPreviewPresenter::copy()
{
    if (m_clip)
        m_window.commands().copy(*m_clip);
}

void ClipPreviewPresenter::toggleSaved()
{
    if (m_clip)
        m_window.commands().toggleSaved(*m_clip);
}

void ClipPreviewPresenter::enlarge()
{
    if (m_clip)
        m_window.preview().present(*m_clip);
}

void ClipPreviewPresenter::editOrExport()
{
    if (!m_clip)
        return;
    // An editable clip opens the editor; any other clip is exported and opened, in line with the
    // label that canEdit selects.
    if (canEdit())
        m_window.preview().editImage(*m_clip);
    else
        m_window.preview().exportAndOpen(*m_clip);
}

void ClipPreviewPresenter::reveal()
{
    if (m_clip)
        m_window.commands().showInFileManager(*m_clip);
}

void ClipPreviewPresenter::share(QObject *anchor)
{
    if (m_clip)
        m_window.preview().share(*m_clip, anchor);
}

} // namespace wm

#include "moc_clippreviewpresenter.cpp"
