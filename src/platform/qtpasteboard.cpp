#include "platform/qtpasteboard.h"

#include "platform/x11clipboardreader.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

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

    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return;
    const xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    if (screen.rem <= 0)
        return;
    static constexpr char markerName[] = "_WRENMANTLE_CLIPBOARD_SETTLED";
    static constexpr char clipboardName[] = "CLIPBOARD";
    const xcb_intern_atom_cookie_t markerCookie =
        xcb_intern_atom(connection, 0, sizeof markerName - 1, markerName);
    const xcb_intern_atom_cookie_t clipboardCookie =
        xcb_intern_atom(connection, 0, sizeof clipboardName - 1, clipboardName);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(connection, markerCookie, nullptr);
    xcb_intern_atom_reply_t *clipboardAtom =
        xcb_intern_atom_reply(connection, clipboardCookie, nullptr);
    const bool interned = atom && clipboardAtom;
    if (interned) {
        m_markerType = atom->atom;
        m_clipboardAtom = clipboardAtom->atom;
    }
    std::free(atom);
    std::free(clipboardAtom);
    if (!interned)
        return;
    // An input-only window that is never mapped: only our own messages reach it.
    m_window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_window, screen.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection);
    m_connection = connection;
    QCoreApplication::instance()->installNativeEventFilter(this);

    // The same server as Qt's connection, whatever display Qt was told to use.
    QByteArray display = x11DisplayNameOf(xcb_get_file_descriptor(connection));
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    m_reader = std::make_unique<X11ClipboardReader>(display);
    if (!m_reader->isValid())
        m_reader.reset();
}

QtPasteboard::~QtPasteboard()
{
    // Ends the reader's thread first: nothing it hands back can reach a pasteboard being taken
    // apart (what it posted before is dropped with this object).
    m_reader.reset();
    if (!m_connection || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(m_connection, m_window);
    xcb_flush(m_connection);
}

void QtPasteboard::whenSettled(QObject *context, std::function<void()> then)
{
    if (!m_connection) {
        then(); // every change is counted as Qt reports it
        return;
    }
    const quint32 marker = ++m_lastMarker;
    m_waiting.append({marker, QPointer<QObject>(context), std::move(then)});
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_window;
    event.type = m_markerType;
    event.data.data32[0] = marker;
    // Without an event mask the server delivers the message to the window's creator: us.
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(m_connection);
}

bool QtPasteboard::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *clientMessage = static_cast<const xcb_client_message_event_t *>(message);
    if (clientMessage->window != m_window || clientMessage->type != m_markerType)
        return false;
    // Every notice the server sent before this message has been handled (and counted) by now.
    const quint32 marker = clientMessage->data.data32[0];
    while (!m_waiting.isEmpty() && m_waiting.first().marker <= marker) {
        Waiting waiting = m_waiting.takeFirst();
        if (waiting.context)
            QMetaObject::invokeMethod(waiting.context.data(), std::move(waiting.then),
                                      Qt::QueuedConnection);
    }
    return true;
}

void QtPasteboard::noteChange()
{
    ++m_changeCount;
    m_changesForReader->store(m_changeCount);
    if (m_reader)
        m_reader->wake();
    announceChange();
}

bool QtPasteboard::ownsClipboard() const
{
    if (!m_clipboard)
        return false;
    if (!m_connection)
        return m_clipboard->ownsClipboard();
    // Answered by the server, never by another program. The owner is ours when it is a window
    // of Qt's connection: its id lies in the range the server gave that connection.
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboardAtom), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_NONE);
    std::free(reply);
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    return owner != XCB_NONE && (owner & ~setup->resource_id_mask) == setup->resource_id_base;
}

void QtPasteboard::readContent(const PasteboardFormatPicker &pick,
                               std::function<void(PasteboardContent)> then)
{
    // Our own content is at hand in this process; only another program's has to be asked for.
    if (!m_reader || !m_clipboard || ownsClipboard()) {
        Pasteboard::readContent(pick, std::move(then));
        return;
    }
    const qint64 startedAt = m_changeCount;
    if (m_silentOwnerAt == startedAt) {
        PasteboardContent content;
        content.outcome = PasteboardContent::Outcome::NoAnswer;
        then(std::move(content));
        return;
    }
    m_reader->read(
        pick, [changes = m_changesForReader, startedAt] { return changes->load() != startedAt; },
        [this, startedAt, then = std::move(then)](PasteboardContent content) mutable {
            QMetaObject::invokeMethod(
                this,
                [this, startedAt, then = std::move(then), content = std::move(content)]() mutable {
                    if (content.outcome == PasteboardContent::Outcome::NoAnswer &&
                        m_changeCount == startedAt)
                        m_silentOwnerAt = startedAt;
                    then(std::move(content));
                },
                Qt::QueuedConnection);
        });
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
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !ownsClipboard())
        return false;
    if (m_changeCount == before)
        noteChange();
    return true;
}

} // namespace wm

#include "moc_qtpasteboard.cpp"
