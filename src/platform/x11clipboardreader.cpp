#include "platform/x11clipboardreader.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace wm {

namespace {

using ReaderClock = std::chrono::steady_clock;

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeXcbReply>;

const QString readerTextFormat = QStringLiteral("text/plain");
const QString readerUtf8TextFormat = QStringLiteral("text/plain;charset=utf-8");
const QString readerUriListFormat = QStringLiteral("text/uri-list");
constexpr char readerMozUrlTarget[] = "text/x-moz-url";

// Property reads ask for this much at a time (in 32-bit units: 1 MiB).
constexpr uint32_t readerPropertyChunkUnits = 256 * 1024;
// Atom names are asked for in batches of this many requests before their answers are read: few
// round trips, and few long names held at once.
constexpr int readerAtomNameBatch = 128;
// A longer target name is no MIME type (at most 127 + 1 + 127 characters), so no format anyone
// reads: it is neither listed nor kept.
constexpr qsizetype readerLongestName = 255;
// Names kept between readings, in bytes (about what they take in memory).
constexpr qint64 readerKeptNameBytes = 4 * 1024 * 1024;
// Formats looked at of one content: far more than any program offers, few enough to name fast.
constexpr qsizetype readerMostTargets = 100'000;
// The conversions of a reading take turns over this many property names, so that an owner still
// writing the answer to an earlier conversion never writes into the current one's.
constexpr int readerPropertyNames = 8;
// Readings take turns over windows of their own, at most this many. A refusal names no
// property, only the window it is sent to: an owner that refuses a request of an earlier reading
// late (clipboard bridges and asynchronous owners refuse what is pending when they lose the
// clipboard, hung ones long after) must not end the reading under way, and one that answers
// late must not write into it. A window is used again only once nothing sent to it is awaited
// any more: every answer owed to it came, or its owner is gone. Past this many (that many owners
// alive and owing answers), the window left longest ago is used again; every answer carries the
// time of its request, which tells a late one from the current one's.
constexpr size_t readerMostWindows = 64;
// When the reader ends, an owner in the middle of handing over a transfer in increments is let
// finish it for at most this long (its pieces are taken unread, which is fast): the windows go
// with the connection, and an owner that writes its next piece to a window that is gone may end
// itself on the X error (xclip does), taking its copy with it.
constexpr std::chrono::milliseconds readerOwedOnEnd{1000};

// Ends a reading from inside; its outcome becomes the reading's.
struct ReadingEnded {
    PasteboardContent::Outcome outcome;
    // The owner did not answer in the time one answer may take, while the reading's own time
    // was not up: a target asked only as a fall-back may cost just itself then.
    bool answerLate = false;
};

// Whether an answer carrying `time` answers a request made at `asked`. Owners hand back the
// time of the request they answer; one that hands back none (CurrentTime) is taken at its word.
bool answersRequestAt(xcb_timestamp_t time, xcb_timestamp_t asked)
{
    return time == asked || time == XCB_CURRENT_TIME;
}

// A browser's link: UTF-16 text of "link\ntitle" pairs. The links as a URI list.
QByteArray uriListFromMozUrl(const QByteArray &data)
{
    if (data.size() < 2)
        return {};
    QString text;
    const auto *units = reinterpret_cast<const char16_t *>(data.constData());
    const qsizetype count = data.size() / 2;
    text = QString::fromUtf16(units, count);
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    while (text.endsWith(QChar(0)))
        text.chop(1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    QByteArray list;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QString link = lines[i].trimmed();
        if (!link.isEmpty())
            list += link.toUtf8() + "\r\n";
    }
    return list;
}

// Whether the text holds only ASCII characters, and no escape sequence that could switch to
// another character set (as ISO 2022 encodings and compound text do).
bool isPlainAscii(const QByteArray &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || byte == 0x1b;
    });
}

// Whether compound text is ISO Latin-1, as compound text is until an escape sequence switches to
// another character set: it holds no escape (ESC) and no C1 control (CSI among them), which
// compound text never holds as characters.
bool isLatin1CompoundText(const QByteArray &text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == 0x1b || (byte >= 0x80 && byte <= 0x9f);
    });
}

} // namespace

QByteArray x11DisplayNameOf(int connectionSocket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(connectionSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    if (address.ss_family == AF_UNIX) {
        const auto *unixAddress = reinterpret_cast<const sockaddr_un *>(&address);
        const qsizetype pathLength = qsizetype(length) - qsizetype(offsetof(sockaddr_un, sun_path));
        if (pathLength <= 0)
            return {};
        // An abstract address starts with a NUL byte; the X server names both alike.
        QByteArray path(unixAddress->sun_path, pathLength);
        if (path.startsWith('\0'))
            path.remove(0, 1);
        const qsizetype end = path.indexOf('\0');
        if (end >= 0)
            path.truncate(end);
        static const QRegularExpression serverSocket(QStringLiteral("/\\.X11-unix/X(\\d+)$"));
        const QRegularExpressionMatch match = serverSocket.match(QString::fromLocal8Bit(path));
        return match.hasMatch() ? ':' + match.captured(1).toLatin1() : QByteArray();
    }
    char host[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *inet = reinterpret_cast<const sockaddr_in *>(&address);
        ::inet_ntop(AF_INET, &inet->sin_addr, host, sizeof host);
        return QByteArray(host) + ':' + QByteArray::number(int(ntohs(inet->sin_port)) - 6000);
    }
    if (address.ss_family == AF_INET6) {
        const auto *inet6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        ::inet_ntop(AF_INET6, &inet6->sin6_addr, host, sizeof host);
        return '[' + QByteArray(host) +
               "]:" + QByteArray::number(int(ntohs(inet6->sin6_port)) - 6000);
    }
    return {};
}

class X11ClipboardReader::Worker {
public:
    Worker(const QByteArray &displayName, Limits limits);
    ~Worker();

    bool isValid() const { return m_connection != nullptr; }
    void enqueue(PasteboardFormatPicker pick, std::function<bool()> replaced,
                 std::function<void(PasteboardContent)> done);
    void wake();

private:
    struct Request {
        PasteboardFormatPicker pick;
        std::function<bool()> replaced;
        std::function<void(PasteboardContent)> done;
        ReaderClock::time_point wholeBy;
    };
    struct Property {
        xcb_atom_t type = XCB_NONE;
        uint8_t format = 0; // bits per unit: 8, 16 or 32
        QByteArray bytes;
        bool cut = false;   // more was there than the room allowed
        bool mixed = false; // pieces in increments of different types or unit sizes
    };
    // The conversion under way: what its owner is asked for and where the answer goes.
    struct Conversion {
        enum class Stage {
            None,       // nothing awaited
            Answer,     // the owner's answer (or refusal)
            Increments, // the next piece of an answer in increments
        };
        Stage stage = Stage::None;
        xcb_atom_t property = XCB_NONE;
        xcb_atom_t target = XCB_NONE;
        xcb_timestamp_t time = XCB_CURRENT_TIME; // of the request, which its answer carries
        xcb_window_t owner = XCB_NONE;           // the clipboard's owner when it was asked
    };
    // A conversion a reading left while the owner still had to answer or to send increments
    // (the reading was given up, or ran out of time with all it keeps). Whatever the owner sends
    // for it is taken and thrown away, as a reader that read to the end would take it: an owner
    // that serves one transfer at a time (xclip) serves nobody else until its transfer is over,
    // and one that waits for its pieces to be taken may never end. It is kept, however late,
    // until the owner has sent all it owes or is gone: until then its window and property are
    // not another reading's. Its pieces are taken for as long as they come, however long that
    // is: an owner left with a piece not taken waits for good.
    struct Leftover {
        xcb_window_t window = XCB_NONE;
        Conversion conversion;
        ReaderClock::time_point left;      // when the reading left it
        ReaderClock::time_point lastPiece; // when the owner last sent something for it
    };

    void run();
    void waitIdle();
    PasteboardContent readOnce(Request &request);
    // The owner's answer for `target`, none when it refuses. A `fallBack` target (asked only
    // because an earlier one for the same format was refused or gave nothing) that stays silent
    // is given up on and left behind, and gives none too; any other silence ends the reading.
    std::optional<Property> convert(Request &request, xcb_atom_t target, bool fallBack = false);
    Property property(xcb_atom_t name, qint64 room);
    Property increments(Request &request, xcb_atom_t name);
    QHash<xcb_atom_t, QString> namesOf(Request &request, const QList<xcb_atom_t> &atoms);
    void keepName(xcb_atom_t atom, const QString &name);
    // The next event that `wanted` accepts (the caller frees it); frees the others.
    xcb_generic_event_t *waitFor(Request &request, ReaderClock::time_point answerBy,
                                 const std::function<bool(const xcb_generic_event_t *)> &wanted);
    // Ends the reading when the reader stops, the content was replaced or its time is up.
    void endIfOver(Request &request);
    void drainWake();
    xcb_atom_t intern(const char *name);
    xcb_window_t newWindow();
    // A window nothing is awaited on, for the next reading.
    xcb_window_t freeWindow();
    // Forgets the leftovers whose owner is gone: nothing more can come for them.
    void dropOrphanedLeftovers();
    // The X server's time now, for the requests of a reading.
    xcb_timestamp_t serverTime(Request &request);
    xcb_atom_t nextProperty();
    // Hands the conversion under way to the leftovers, when its owner still owes something.
    void leaveBehind();
    // Takes one increment without reading it: its length in bytes (0: the empty piece that ends
    // the transfer; -1: none could be told).
    qint64 takePiece(xcb_window_t window, xcb_atom_t name);
    // Takes an event that belongs to a leftover conversion; false when it belongs to none.
    bool takeLeftover(const xcb_generic_event_t *event);
    // Lets the transfers in increments still under way end, within readerOwedOnEnd.
    void finishTransfers();

    Limits m_limits;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    std::vector<xcb_window_t> m_windows; // every window made, each watched for property changes
    xcb_window_t m_window = XCB_NONE;    // the current reading's
    xcb_window_t m_owner = XCB_NONE;     // the clipboard's owner when the reading began
    xcb_timestamp_t m_time = XCB_CURRENT_TIME; // the current reading's requests'
    int m_wakeFd = -1;

    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_utf8String = XCB_NONE;
    xcb_atom_t m_text = XCB_NONE;
    xcb_atom_t m_compoundText = XCB_NONE;
    xcb_atom_t m_timeProperty = XCB_NONE; // changed to learn the server's time
    QList<xcb_atom_t> m_metaTargets;      // ICCCM's own targets: never content
    std::array<xcb_atom_t, readerPropertyNames> m_properties{};
    int m_nextProperty = 0;
    Conversion m_current;
    std::vector<Leftover> m_leftovers;
    // Atom names never change while the server runs. A null name: one too long to be a format.
    QHash<xcb_atom_t, QString> m_atomNames;
    qint64 m_atomNameBytes = 0;

    std::mutex m_mutex;
    std::deque<Request> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

X11ClipboardReader::Worker::Worker(const QByteArray &displayName, Limits limits) : m_limits(limits)
{
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screen.rem > 0; ++i)
        xcb_screen_next(&screen);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (screen.rem <= 0 || m_wakeFd < 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    m_root = screen.data->root;
    m_window = newWindow();
    m_clipboard = intern("CLIPBOARD");
    m_targets = intern("TARGETS");
    m_incr = intern("INCR");
    m_utf8String = intern("UTF8_STRING");
    m_text = intern("TEXT");
    m_compoundText = intern("COMPOUND_TEXT");
    m_timeProperty = intern("_WRENMANTLE_CLIPBOARD_TIME");
    for (const char *name : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                             "INSERT_PROPERTY", "INSERT_SELECTION", "ATOM_PAIR"})
        m_metaTargets.append(intern(name));
    for (int i = 0; i < readerPropertyNames; ++i)
        m_properties[size_t(i)] =
            intern(QByteArray("_WRENMANTLE_CLIPBOARD_" + QByteArray::number(i)).constData());
    xcb_flush(m_connection);
    m_thread = std::thread([this] { run(); });
}

X11ClipboardReader::Worker::~Worker()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        wake();
        m_thread.join();
    }
    if (m_connection)
        xcb_disconnect(m_connection);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

xcb_atom_t X11ClipboardReader::Worker::intern(const char *name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_NONE);
}

xcb_window_t X11ClipboardReader::Worker::newWindow()
{
    // An unmapped window of ours: the owner puts the content into its properties.
    const xcb_window_t window = xcb_generate_id(m_connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    m_windows.push_back(window);
    return window;
}

xcb_window_t X11ClipboardReader::Worker::freeWindow()
{
    dropOrphanedLeftovers();
    const auto awaited = [&](xcb_window_t window) {
        return std::any_of(m_leftovers.begin(), m_leftovers.end(),
                           [&](const Leftover &leftover) { return leftover.window == window; });
    };
    for (const xcb_window_t window : m_windows) {
        if (!awaited(window))
            return window;
    }
    if (m_windows.size() < readerMostWindows)
        return newWindow();
    // Every window still awaits answers from owners that are alive: the one left longest ago is
    // used again. Its leftovers stay; the time each answer carries and the property names they
    // hold keep them apart from the new reading's.
    const auto first =
        std::min_element(m_leftovers.begin(), m_leftovers.end(),
                         [](const Leftover &a, const Leftover &b) { return a.left < b.left; });
    return first->window;
}

void X11ClipboardReader::Worker::dropOrphanedLeftovers()
{
    if (m_leftovers.empty())
        return;
    // An owner's windows go with its connection. Every owner is asked about at once, and the
    // answers read after: one round trip to the server.
    std::vector<xcb_window_t> owners;
    for (const Leftover &leftover : m_leftovers) {
        if (std::find(owners.begin(), owners.end(), leftover.conversion.owner) == owners.end())
            owners.push_back(leftover.conversion.owner);
    }
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(owners.size());
    for (const xcb_window_t owner : owners)
        cookies.push_back(xcb_get_window_attributes(m_connection, owner));
    std::vector<xcb_window_t> gone;
    for (size_t i = 0; i < owners.size(); ++i) {
        const XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_connection, cookies[i], nullptr));
        if (!attributes && !xcb_connection_has_error(m_connection))
            gone.push_back(owners[i]);
    }
    std::erase_if(m_leftovers, [&](const Leftover &leftover) {
        return std::find(gone.begin(), gone.end(), leftover.conversion.owner) != gone.end();
    });
}

xcb_atom_t X11ClipboardReader::Worker::nextProperty()
{
    // Never one that a leftover of this window still receives.
    const auto holds = [&](xcb_atom_t name) {
        return [this, name](const Leftover &leftover) {
            return leftover.window == m_window && leftover.conversion.property == name;
        };
    };
    for (int tries = 0; tries < readerPropertyNames; ++tries) {
        const xcb_atom_t name = m_properties[size_t(m_nextProperty)];
        m_nextProperty = (m_nextProperty + 1) % readerPropertyNames;
        if (std::none_of(m_leftovers.begin(), m_leftovers.end(), holds(name)))
            return name;
    }
    // All of them (a window used again past the last one): the next one is this conversion's
    // alone from now on.
    const xcb_atom_t name = m_properties[size_t(m_nextProperty)];
    m_nextProperty = (m_nextProperty + 1) % readerPropertyNames;
    std::erase_if(m_leftovers, holds(name));
    return name;
}

void X11ClipboardReader::Worker::leaveBehind()
{
    if (m_current.stage == Conversion::Stage::None)
        return;
    const ReaderClock::time_point now = ReaderClock::now();
    Leftover leftover;
    leftover.window = m_window;
    leftover.conversion = m_current;
    leftover.left = now;
    leftover.lastPiece = now;
    m_leftovers.push_back(leftover);
    m_current = {};
}

qint64 X11ClipboardReader::Worker::takePiece(xcb_window_t window, xcb_atom_t name)
{
    // Only the piece's length is asked for; deleting it asks for the next one. The empty piece
    // that ends the transfer is left in place: its owner asks for nothing more, and an owner that
    // serves one transfer at a time (xclip) may be serving the next program by then and take the
    // deletion on a window it watched for that program's taking of a piece.
    const XcbReply<xcb_get_property_reply_t> piece(xcb_get_property_reply(
        m_connection,
        xcb_get_property(m_connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    if (!piece)
        return -1;
    if (piece->bytes_after > 0) {
        xcb_delete_property(m_connection, window, name);
        xcb_flush(m_connection);
    }
    return qint64(piece->bytes_after);
}

bool X11ClipboardReader::Worker::takeLeftover(const xcb_generic_event_t *event)
{
    if (m_leftovers.empty())
        return false;
    const uint8_t type = event->response_type & 0x7f;
    const ReaderClock::time_point now = ReaderClock::now();
    if (type == XCB_SELECTION_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(event);
        const auto found =
            std::find_if(m_leftovers.begin(), m_leftovers.end(), [&](const Leftover &leftover) {
                const Conversion &conversion = leftover.conversion;
                return conversion.stage == Conversion::Stage::Answer &&
                       leftover.window == notify->requestor && notify->selection == m_clipboard &&
                       notify->target == conversion.target &&
                       (notify->property == conversion.property || notify->property == XCB_NONE) &&
                       answersRequestAt(notify->time, conversion.time);
            });
        if (found == m_leftovers.end())
            return false;
        if (notify->property == XCB_NONE) {
            m_leftovers.erase(found);
            return true;
        }
        // The answer itself is thrown away; an answer in increments is taken piece by piece,
        // beginning with this deletion of its marker.
        const XcbReply<xcb_get_property_reply_t> marker(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, found->window, found->conversion.property,
                             XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr));
        xcb_delete_property(m_connection, found->window, found->conversion.property);
        xcb_flush(m_connection);
        if (marker && marker->type == m_incr) {
            found->conversion.stage = Conversion::Stage::Increments;
            found->lastPiece = now;
        } else {
            m_leftovers.erase(found);
        }
        return true;
    }
    if (type == XCB_PROPERTY_NOTIFY) {
        const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        const auto found =
            std::find_if(m_leftovers.begin(), m_leftovers.end(), [&](const Leftover &leftover) {
                return leftover.conversion.stage == Conversion::Stage::Increments &&
                       leftover.window == notify->window &&
                       leftover.conversion.property == notify->atom;
            });
        if (found == m_leftovers.end())
            return false;
        // The empty piece ends the transfer.
        if (takePiece(notify->window, notify->atom) <= 0)
            m_leftovers.erase(found);
        else
            found->lastPiece = now;
        return true;
    }
    return false;
}

void X11ClipboardReader::Worker::enqueue(PasteboardFormatPicker pick,
                                         std::function<bool()> replaced,
                                         std::function<void(PasteboardContent)> done)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back({std::move(pick), std::move(replaced), std::move(done), {}});
    }
    wake();
}

void X11ClipboardReader::Worker::wake()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void X11ClipboardReader::Worker::drainWake()
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
}

void X11ClipboardReader::Worker::run()
{
    for (;;) {
        std::optional<Request> request;
        bool stopping = false;
        {
            const std::lock_guard lock(m_mutex);
            stopping = m_stopping;
            if (!m_queue.empty()) {
                request = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (!request) {
            if (stopping) {
                finishTransfers();
                return;
            }
            waitIdle();
            continue;
        }
        PasteboardContent content;
        if (stopping) {
            content.outcome = PasteboardContent::Outcome::Replaced;
        } else {
            request->wholeBy = ReaderClock::now() + m_limits.whole;
            try {
                content = readOnce(*request);
            } catch (const ReadingEnded &ended) {
                leaveBehind();
                content = PasteboardContent{};
                content.outcome = ended.outcome;
            }
        }
        request->done(std::move(content));
    }
}

void X11ClipboardReader::Worker::waitIdle()
{
    const bool connected = !xcb_connection_has_error(m_connection);
    // Between readings only what leftover conversions receive is of use. Events read in with
    // the replies of a reading (or of taking a piece) wait in xcb's queue, of which the socket
    // tells nothing: they are taken before sleeping, one at a time, so that an owner sending
    // pieces without end keeps no reading waiting in the queue.
    if (connected) {
        if (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            takeLeftover(event);
            std::free(event);
            return;
        }
    }
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {xcb_get_file_descriptor(m_connection), POLLIN, 0}};
    ::poll(fds, connected ? 2 : 1, -1);
    if (fds[0].revents)
        drainWake();
}

void X11ClipboardReader::Worker::finishTransfers()
{
    // Owners that have not answered yet, or have paused longer than an answer may take, are not
    // waited for: they may never go on.
    const ReaderClock::time_point until = ReaderClock::now() + readerOwedOnEnd;
    const auto underWay = [&] {
        const ReaderClock::time_point now = ReaderClock::now();
        return std::any_of(m_leftovers.begin(), m_leftovers.end(), [&](const Leftover &leftover) {
            return leftover.conversion.stage == Conversion::Stage::Increments &&
                   now < leftover.lastPiece + m_limits.answer;
        });
    };
    while (underWay() && !xcb_connection_has_error(m_connection)) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            takeLeftover(event);
            std::free(event);
        }
        const ReaderClock::time_point now = ReaderClock::now();
        if (now >= until || !underWay())
            return;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
        pollfd fd = {xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&fd, 1, int(left));
    }
}

void X11ClipboardReader::Worker::endIfOver(Request &request)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw ReadingEnded{PasteboardContent::Outcome::Replaced};
    }
    if (request.replaced && request.replaced())
        throw ReadingEnded{PasteboardContent::Outcome::Replaced};
    if (ReaderClock::now() >= request.wholeBy)
        throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
}

xcb_timestamp_t X11ClipboardReader::Worker::serverTime(Request &request)
{
    // Appending nothing to a property of our own changes it all the same, and the notice of the
    // change carries the server's time.
    xcb_change_property(m_connection, XCB_PROP_MODE_APPEND, m_window, m_timeProperty,
                        XCB_ATOM_INTEGER, 32, 0, nullptr);
    xcb_flush(m_connection);
    xcb_generic_event_t *event =
        waitFor(request, ReaderClock::now() + m_limits.answer, [&](const xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
            return notify->window == m_window && notify->atom == m_timeProperty;
        });
    const xcb_timestamp_t time = reinterpret_cast<xcb_property_notify_event_t *>(event)->time;
    std::free(event);
    return time;
}

xcb_generic_event_t *
X11ClipboardReader::Worker::waitFor(Request &request, ReaderClock::time_point answerBy,
                                    const std::function<bool(const xcb_generic_event_t *)> &wanted)
{
    const ReaderClock::time_point deadline = std::min(answerBy, request.wholeBy);
    // Past the deadline: the answer's own time ran out, or the reading's.
    const auto late = [&] {
        return ReadingEnded{PasteboardContent::Outcome::NoAnswer,
                            ReaderClock::now() < request.wholeBy};
    };
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const bool leftover = takeLeftover(event);
            if (!leftover && wanted(event))
                return event;
            std::free(event);
            // An owner that sends the pieces of a transfer left behind without end holds up
            // neither this reading's end nor its time.
            if (leftover) {
                endIfOver(request);
                if (ReaderClock::now() >= deadline)
                    throw late();
            }
        }
        if (xcb_connection_has_error(m_connection))
            throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
        endIfOver(request);
        const ReaderClock::time_point now = ReaderClock::now();
        if (now >= deadline)
            throw late();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {xcb_get_file_descriptor(m_connection), POLLIN, 0}};
        ::poll(fds, 2, int(std::min<long long>(left, 60'000)));
        if (fds[0].revents)
            drainWake();
    }
}

X11ClipboardReader::Worker::Property X11ClipboardReader::Worker::property(xcb_atom_t name,
                                                                          qint64 room)
{
    Property result;
    uint32_t offset = 0;
    for (;;) {
        // Deleting while getting removes the property once its last bytes are handed out.
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 1, m_window, name, XCB_GET_PROPERTY_TYPE_ANY, offset,
                             readerPropertyChunkUnits),
            nullptr));
        if (!reply)
            throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
        result.type = reply->type;
        result.format = reply->format;
        const int length = xcb_get_property_value_length(reply.get());
        const auto *value = static_cast<const char *>(xcb_get_property_value(reply.get()));
        const qint64 take = std::min<qint64>(length, room - result.bytes.size());
        result.bytes.append(value, qsizetype(take));
        offset += uint32_t(length / 4);
        if (reply->bytes_after == 0)
            break;
        if (result.bytes.size() >= room || length == 0) {
            result.cut = true;
            xcb_delete_property(m_connection, m_window, name);
            break;
        }
    }
    return result;
}

X11ClipboardReader::Worker::Property X11ClipboardReader::Worker::increments(Request &request,
                                                                            xcb_atom_t name)
{
    // The owner sends the next piece each time we have taken (deleted) the last one; an empty
    // piece ends the transfer. Reading the INCR marker deleted it, which asked for the first
    // piece: deleting again here could throw away a piece already put there.
    Property whole;
    for (;;) {
        xcb_generic_event_t *event = waitFor(
            request, ReaderClock::now() + m_limits.answer, [&](const xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(e);
                return notify->window == m_window && notify->atom == name &&
                       notify->state == XCB_PROPERTY_NEW_VALUE;
            });
        std::free(event);
        // Taking the piece (all of it, or as much as there is room for) deleted it, which asks
        // for the next one.
        const Property piece = property(name, m_limits.formatBytes - whole.bytes.size());
        xcb_flush(m_connection);
        if (piece.bytes.isEmpty() && !piece.cut) {
            m_current = {};
            return whole;
        }
        if (whole.bytes.isEmpty() && !whole.mixed) {
            whole.type = piece.type;
            whole.format = piece.format;
        } else if (piece.type != whole.type || piece.format != whole.format) {
            // Every piece is of the first one's type and unit size, or the whole is no format.
            whole.mixed = true;
        }
        whole.bytes += piece.bytes;
        if (whole.bytes.size() >= m_limits.formatBytes || piece.cut) {
            // Enough. The rest is left behind, to be taken and thrown away as it comes, as a
            // reader that read to the end would take it, so that the owner ends this transfer
            // and is free for the next program: an owner that serves one transfer at a time
            // (xclip) serves nobody else until then, and one that waits for each piece to be
            // taken may never end.
            whole.bytes.truncate(qsizetype(m_limits.formatBytes));
            whole.cut = true;
            leaveBehind();
            return whole;
        }
    }
}

std::optional<X11ClipboardReader::Worker::Property>
X11ClipboardReader::Worker::convert(Request &request, xcb_atom_t target, bool fallBack)
{
    const xcb_atom_t name = nextProperty();
    xcb_delete_property(m_connection, m_window, name);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, name, m_time);
    xcb_flush(m_connection);
    m_current = {Conversion::Stage::Answer, name, target, m_time, m_owner};
    try {
        xcb_generic_event_t *event = waitFor(
            request, ReaderClock::now() + m_limits.answer, [&](const xcb_generic_event_t *e) {
                if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
                return notify->requestor == m_window && notify->selection == m_clipboard &&
                       notify->target == target &&
                       (notify->property == name || notify->property == XCB_NONE) &&
                       answersRequestAt(notify->time, m_time);
            });
        const bool refused =
            reinterpret_cast<xcb_selection_notify_event_t *>(event)->property == XCB_NONE;
        std::free(event);
        if (refused) {
            m_current = {};
            return std::nullopt;
        }
        Property value = property(name, m_limits.formatBytes);
        xcb_flush(m_connection);
        if (value.type == m_incr) {
            m_current.stage = Conversion::Stage::Increments;
            return increments(request, name);
        }
        m_current = {};
        return value;
    } catch (const ReadingEnded &ended) {
        // An owner that refused the target before (or gave nothing of it) may not serve the
        // fall-back at all (an owner that lists STRING and never answers it): that costs the
        // fall-back alone, not what the reading already has. Whatever the owner still sends for
        // it is taken and thrown away, as for a reading given up.
        if (!fallBack || !ended.answerLate)
            throw;
        leaveBehind();
        return std::nullopt;
    }
}

void X11ClipboardReader::Worker::keepName(xcb_atom_t atom, const QString &name)
{
    const qint64 cost = 32 + 2 * qint64(name.size());
    if (m_atomNameBytes + cost > readerKeptNameBytes) {
        m_atomNames.clear();
        m_atomNameBytes = 0;
    }
    m_atomNames.insert(atom, name);
    m_atomNameBytes += cost;
}

QHash<xcb_atom_t, QString> X11ClipboardReader::Worker::namesOf(Request &request,
                                                               const QList<xcb_atom_t> &atoms)
{
    QHash<xcb_atom_t, QString> names;
    QList<xcb_atom_t> unknown;
    for (const xcb_atom_t atom : atoms) {
        const auto known = m_atomNames.constFind(atom);
        if (known == m_atomNames.cend())
            unknown.append(atom);
        else if (!known->isNull())
            names.insert(atom, *known);
    }
    // Many at a time, answered by the server (not by the owner) in one round trip per batch.
    for (qsizetype start = 0; start < unknown.size(); start += readerAtomNameBatch) {
        endIfOver(request);
        const qsizetype end = std::min(unknown.size(), start + readerAtomNameBatch);
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (qsizetype i = start; i < end; ++i)
            cookies.append(xcb_get_atom_name(m_connection, unknown[i]));
        for (qsizetype i = start; i < end; ++i) {
            const XcbReply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(m_connection, cookies[i - start], nullptr));
            // An atom the server does not know gets no name and is left out (and not kept).
            if (!reply)
                continue;
            const int length = xcb_get_atom_name_name_length(reply.get());
            if (length > readerLongestName) {
                keepName(unknown[i], QString());
                continue;
            }
            const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply.get()), length);
            names.insert(unknown[i], name);
            keepName(unknown[i], name);
        }
    }
    return names;
}

PasteboardContent X11ClipboardReader::Worker::readOnce(Request &request)
{
    PasteboardContent content;
    m_window = freeWindow();
    // The time first: an owner that takes the clipboard after it refuses what is asked at it.
    m_time = serverTime(request);
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return content; // an empty clipboard
    m_owner = owner->owner;

    const std::optional<Property> targetList = convert(request, m_targets);
    if (!targetList)
        return content; // an owner that lists no formats offers nothing to read
    QList<xcb_atom_t> targets;
    QSet<xcb_atom_t> listed;
    const QByteArray &listBytes = targetList->bytes;
    for (qsizetype i = 0; i + 4 <= listBytes.size() && targets.size() < readerMostTargets; i += 4) {
        xcb_atom_t atom;
        std::memcpy(&atom, listBytes.constData() + i, sizeof atom);
        if (atom != XCB_NONE && !m_metaTargets.contains(atom) && !listed.contains(atom)) {
            listed.insert(atom);
            targets.append(atom);
        }
    }
    const QHash<xcb_atom_t, QString> names = namesOf(request, targets);

    // Each format with the targets that offer it, best first.
    QHash<QString, QList<xcb_atom_t>> sources; // its keys: the formats listed so far
    xcb_atom_t mozUrl = XCB_NONE;
    const QList<xcb_atom_t> textTargets{m_utf8String, XCB_ATOM_STRING, m_text, m_compoundText};
    for (const xcb_atom_t atom : targets) {
        const QString name = names.value(atom);
        QString format = name;
        if (textTargets.contains(atom))
            format = readerTextFormat;
        else if (name == QLatin1String(readerMozUrlTarget))
            mozUrl = atom;
        if (format.isEmpty() || atom == mozUrl)
            continue;
        if (!sources.contains(format))
            content.formats.append(format);
        sources[format].append(atom);
    }
    // GTK serves its text as text/plain types with CR LF line ends, as that media type asks,
    // and as UTF8_STRING with the text's own: the UTF-8 text is UTF8_STRING's wherever that is
    // offered, as "text/plain" is; where the owner refuses UTF8_STRING or it gives no text, the
    // format's own target gives it. An owner that offers only the text/plain type (xclip -t)
    // gives its bytes as they are.
    if (const auto utf8 = sources.find(readerUtf8TextFormat);
        utf8 != sources.end() && listed.contains(m_utf8String))
        utf8->prepend(m_utf8String);
    if (mozUrl != XCB_NONE && !sources.contains(readerUriListFormat)) {
        content.formats.append(readerUriListFormat);
        sources[readerUriListFormat].append(mozUrl);
    }
    if (const auto text = sources.find(readerTextFormat); text != sources.end()) {
        std::stable_sort(text->begin(), text->end(), [&](xcb_atom_t a, xcb_atom_t b) {
            // UTF-8 first, then a target named "text/plain", then the Latin-1 ones.
            const auto rank = [&](xcb_atom_t atom) {
                const qsizetype index = textTargets.indexOf(atom);
                return index == 0 ? 0 : index < 0 ? 1 : int(index) + 1;
            };
            return rank(a) < rank(b);
        });
    }

    // The bytes of `format` from `target`, none when it is refused or gives no such bytes.
    const auto bytesOf = [&](const QString &format, xcb_atom_t target,
                             bool fallBack) -> std::optional<QByteArray> {
        const std::optional<Property> value = convert(request, target, fallBack);
        if (!value)
            return std::nullopt; // refused: the target gives no bytes, as a refused paste does
        if (value->mixed)
            return std::nullopt; // pieces of several types are no one format
        QByteArray bytes = value->bytes;
        if (format.startsWith(QLatin1String("text/"))) {
            // Text comes only as text: in bytes, typed as one of the text types or as what was
            // asked for. Anything else (a list of atoms, say) gives no text.
            if (value->format != 8)
                return std::nullopt;
            const auto type = xcb_atom_t(value->type);
            if (target == mozUrl) {
                if (type != target && !textTargets.contains(type))
                    return std::nullopt;
                bytes = uriListFromMozUrl(bytes);
            } else if (type == XCB_ATOM_STRING) {
                bytes = QString::fromLatin1(bytes).toUtf8();
            } else if (type == m_compoundText) {
                // Compound text switches character sets with escape sequences, which are not
                // decoded here: only compound text that never switches (ISO Latin-1) is text.
                if (!isLatin1CompoundText(bytes))
                    return std::nullopt;
                bytes = QString::fromLatin1(bytes).toUtf8();
            } else if (type == m_text) {
                // TEXT is a target, not an encoding: an answer typed so tells nothing of how
                // its text is written, but ASCII is written alike in all of them.
                if (!isPlainAscii(bytes))
                    return std::nullopt;
            } else if (type != m_utf8String && type != target) {
                return std::nullopt;
            }
            // A string ended or padded with NUL bytes, as C programs hand theirs over, ends
            // before them.
            while (bytes.endsWith('\0'))
                bytes.chop(1);
        }
        return bytes;
    };
    for (const QString &format : request.pick(content.formats)) {
        // The targets that offer it, best first, until one gives it: an owner may refuse one
        // (UTF8_STRING, say) and serve the format from another. A later one is asked only as a
        // fall-back: its silence does not end the reading.
        const QList<xcb_atom_t> offering = sources.value(format);
        for (qsizetype i = 0; i < offering.size(); ++i) {
            if (std::optional<QByteArray> bytes = bytesOf(format, offering[i], i > 0)) {
                content.data.set(format, *bytes);
                break;
            }
        }
    }
    return content;
}

X11ClipboardReader::X11ClipboardReader(const QByteArray &displayName, Limits limits)
    : m_worker(std::make_unique<Worker>(displayName, limits))
{}

X11ClipboardReader::X11ClipboardReader(const QByteArray &displayName)
    : X11ClipboardReader(displayName, Limits())
{}

X11ClipboardReader::~X11ClipboardReader() = default;

bool X11ClipboardReader::isValid() const
{
    return m_worker->isValid();
}

void X11ClipboardReader::read(PasteboardFormatPicker pick, std::function<bool()> replaced,
                              std::function<void(PasteboardContent)> done)
{
    if (!m_worker->isValid()) {
        PasteboardContent content;
        content.outcome = PasteboardContent::Outcome::NoAnswer;
        done(std::move(content));
        return;
    }
    m_worker->enqueue(std::move(pick), std::move(replaced), std::move(done));
}

void X11ClipboardReader::wake()
{
    m_worker->wake();
}

} // namespace wm
