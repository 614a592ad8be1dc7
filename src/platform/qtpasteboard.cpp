#include "platform/qtpasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace wm {

namespace {

const QString utf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString plainTextFormat = QStringLiteral("text/plain");

} // namespace

QtPasteboard::QtPasteboard(QClipboard *clipboard, QObject *parent)
    : QObject(parent), m_clipboard(clipboard ? clipboard : QGuiApplication::clipboard())
{
    if (m_clipboard)
        connect(m_clipboard, &QClipboard::dataChanged, this, &QtPasteboard::noteChange);
}

void QtPasteboard::noteChange()
{
    ++m_changeCount;
    announceChange();
}

QStringList QtPasteboard::formats() const
{
    if (!m_clipboard)
        return {};
    const QMimeData *mime = m_clipboard->mimeData(QClipboard::Clipboard);
    return mime ? mime->formats() : QStringList{};
}

QByteArray QtPasteboard::data(const QString &format) const
{
    if (!m_clipboard)
        return {};
    const QMimeData *mime = m_clipboard->mimeData(QClipboard::Clipboard);
    return mime ? mime->data(format) : QByteArray{};
}

bool QtPasteboard::write(const PasteboardBundle &bundle)
{
    if (!m_clipboard)
        return false;
    auto *mime = new QMimeData;
    for (const auto &[format, bytes] : bundle.entries)
        mime->setData(format, bytes);
    // X11 applications ask for UTF8_STRING, which Qt offers only for "text/plain".
    if (mime->hasFormat(utf8TextFormat) && !mime->hasFormat(plainTextFormat))
        mime->setData(plainTextFormat, bundle.value(utf8TextFormat));

    const qint64 before = m_changeCount;
    m_clipboard->setMimeData(mime, QClipboard::Clipboard); // takes ownership
    // On X11 the selection owner can be refused; the previous owner then keeps its content.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !m_clipboard->ownsClipboard())
        return false;
    if (m_changeCount == before)
        noteChange();
    return true;
}

} // namespace wm

#include "moc_qtpasteboard.cpp"
