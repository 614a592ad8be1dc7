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

namespace wm {

namespace {

using ReaderClock = std::chrono::steady_clock;

struct FreeXcbReply {
    void operator()(void *reply) const { std::free(reply); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeXcbReply>;

const QString readerTextFormat = QStringLiteral("text/plain");
const QString readerUriListFormat = QStringLiteral("text/uri-list");
constexpr char readerMozUrlTarget[] = "text/x-moz-url";

// Property reads ask for this much at a time (in 32-bit units: 1 MiB).
constexpr uint32_t readerPropertyChunkUnits = 256 * 1024;
// Atom names are asked for in batches of this many requests before their answers are read.
constexpr int readerAtomNameBatch = 1024;
// Formats looked at of one content: far more than any program offers, few enough to name fast.
constexpr qsizetype readerMostTargets = 100'000;
// The conversions take turns over this many property names, so that a late answer to an
// earlier, abandoned conversion is never taken for the answer to the current one.
constexpr int readerPropertyNames = 8;

// Ends a reading from inside; its outcome becomes the reading's.
struct ReadingEnded {
    PasteboardContent::Outcome outcome;
};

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
    const QStringList lines = text.split(QLatin1Char('\n'));
    QByteArray list;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const QString link = lines[i].trimmed();
        if (!link.isEmpty())
            list += link.toUtf8() + "\r\n";
    }
    return list;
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
        QByteArray bytes;
        bool cut = false; // more was there than the room allowed
    };

    void run();
    void waitIdle();
    PasteboardContent readOnce(Request &request);
    std::optional<QByteArray> convert(Request &request, xcb_atom_t target);
    Property property(xcb_atom_t name, qint64 room);
    QByteArray increments(Request &request, xcb_atom_t name);
    QHash<xcb_atom_t, QString> namesOf(Request &request, const QList<xcb_atom_t> &atoms);
    // The next event that `wanted` accepts (the caller frees it); frees the others.
    xcb_generic_event_t *waitFor(Request &request, ReaderClock::time_point answerBy,
                                 const std::function<bool(const xcb_generic_event_t *)> &wanted);
    void drainWake();
    xcb_atom_t intern(const char *name);

    Limits m_limits;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = XCB_NONE;
    int m_wakeFd = -1;

    xcb_atom_t m_clipboard = XCB_NONE;
    xcb_atom_t m_targets = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_utf8String = XCB_NONE;
    xcb_atom_t m_text = XCB_NONE;
    xcb_atom_t m_compoundText = XCB_NONE;
    QList<xcb_atom_t> m_metaTargets; // ICCCM's own targets: never content
    std::array<xcb_atom_t, readerPropertyNames> m_properties{};
    int m_nextProperty = 0;
    // Atom names never change while the server runs.
    QHash<xcb_atom_t, QString> m_atomNames;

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

    // An unmapped window of ours: the owner puts the content into its properties.
    m_window = xcb_generate_id(m_connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen.data->root, 0, 0, 1, 1,
                      0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &events);
    m_clipboard = intern("CLIPBOARD");
    m_targets = intern("TARGETS");
    m_incr = intern("INCR");
    m_utf8String = intern("UTF8_STRING");
    m_text = intern("TEXT");
    m_compoundText = intern("COMPOUND_TEXT");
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
            if (stopping)
                return;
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
    pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {xcb_get_file_descriptor(m_connection), POLLIN, 0}};
    ::poll(fds, connected ? 2 : 1, -1);
    if (fds[0].revents)
        drainWake();
    // Whatever arrives between readings (late answers, property notices) is of no use now.
    while (connected) {
        xcb_generic_event_t *event = xcb_poll_for_event(m_connection);
        if (!event)
            break;
        std::free(event);
    }
}

xcb_generic_event_t *
X11ClipboardReader::Worker::waitFor(Request &request, ReaderClock::time_point answerBy,
                                    const std::function<bool(const xcb_generic_event_t *)> &wanted)
{
    const ReaderClock::time_point deadline = std::min(answerBy, request.wholeBy);
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if (wanted(event))
                return event;
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection))
            throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
        {
            const std::lock_guard lock(m_mutex);
            if (m_stopping)
                throw ReadingEnded{PasteboardContent::Outcome::Replaced};
        }
        if (request.replaced && request.replaced())
            throw ReadingEnded{PasteboardContent::Outcome::Replaced};
        const ReaderClock::time_point now = ReaderClock::now();
        if (now >= deadline)
            throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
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

QByteArray X11ClipboardReader::Worker::increments(Request &request, xcb_atom_t name)
{
    // The owner sends the next piece each time we have taken (deleted) the last one; an empty
    // piece ends the transfer. Reading the INCR marker deleted it, which asked for the first
    // piece: deleting again here could throw away a piece already put there.
    QByteArray bytes;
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
        const Property piece = property(name, m_limits.formatBytes - bytes.size());
        xcb_flush(m_connection);
        if (piece.bytes.isEmpty() && !piece.cut)
            return bytes;
        bytes += piece.bytes;
        if (bytes.size() >= m_limits.formatBytes || piece.cut) {
            // Enough: the rest is never asked for, and the owner gives up on us by itself.
            bytes.truncate(qsizetype(m_limits.formatBytes));
            xcb_delete_property(m_connection, m_window, name);
            xcb_flush(m_connection);
            return bytes;
        }
    }
}

std::optional<QByteArray> X11ClipboardReader::Worker::convert(Request &request, xcb_atom_t target)
{
    const xcb_atom_t name = m_properties[size_t(m_nextProperty)];
    m_nextProperty = (m_nextProperty + 1) % readerPropertyNames;
    xcb_delete_property(m_connection, m_window, name);
    xcb_convert_selection(m_connection, m_window, m_clipboard, target, name, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    xcb_generic_event_t *event =
        waitFor(request, ReaderClock::now() + m_limits.answer, [&](const xcb_generic_event_t *e) {
            if ((e->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                return false;
            const auto *notify = reinterpret_cast<const xcb_selection_notify_event_t *>(e);
            return notify->requestor == m_window && notify->selection == m_clipboard &&
                   notify->target == target &&
                   (notify->property == name || notify->property == XCB_NONE);
        });
    const bool refused =
        reinterpret_cast<xcb_selection_notify_event_t *>(event)->property == XCB_NONE;
    std::free(event);
    if (refused)
        return std::nullopt;
    Property value = property(name, m_limits.formatBytes);
    xcb_flush(m_connection);
    if (value.type == m_incr)
        return increments(request, name);
    return value.bytes;
}

QHash<xcb_atom_t, QString> X11ClipboardReader::Worker::namesOf(Request &request,
                                                               const QList<xcb_atom_t> &atoms)
{
    QList<xcb_atom_t> unknown;
    for (const xcb_atom_t atom : atoms) {
        if (!m_atomNames.contains(atom))
            unknown.append(atom);
    }
    // Many at a time, answered by the server (not by the owner) in one round trip per batch.
    for (qsizetype start = 0; start < unknown.size(); start += readerAtomNameBatch) {
        if (ReaderClock::now() >= request.wholeBy)
            throw ReadingEnded{PasteboardContent::Outcome::NoAnswer};
        if (request.replaced && request.replaced())
            throw ReadingEnded{PasteboardContent::Outcome::Replaced};
        const qsizetype end = std::min(unknown.size(), start + readerAtomNameBatch);
        QList<xcb_get_atom_name_cookie_t> cookies;
        for (qsizetype i = start; i < end; ++i)
            cookies.append(xcb_get_atom_name(m_connection, unknown[i]));
        for (qsizetype i = start; i < end; ++i) {
            const XcbReply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(m_connection, cookies[i - start], nullptr));
            // An atom the server does not know gets no name and is left out (and not kept).
            if (reply) {
                m_atomNames.insert(unknown[i],
                                   QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                                                       xcb_get_atom_name_name_length(reply.get())));
            }
        }
    }
    QHash<xcb_atom_t, QString> names;
    for (const xcb_atom_t atom : atoms)
        names.insert(atom, m_atomNames.value(atom));
    return names;
}

PasteboardContent X11ClipboardReader::Worker::readOnce(Request &request)
{
    PasteboardContent content;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE)
        return content; // an empty clipboard

    const std::optional<QByteArray> targetList = convert(request, m_targets);
    if (!targetList)
        return content; // an owner that lists no formats offers nothing to read
    QList<xcb_atom_t> targets;
    QSet<xcb_atom_t> listed;
    for (qsizetype i = 0; i + 4 <= targetList->size() && targets.size() < readerMostTargets;
         i += 4) {
        xcb_atom_t atom;
        std::memcpy(&atom, targetList->constData() + i, sizeof atom);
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

    for (const QString &format : request.pick(content.formats)) {
        const QList<xcb_atom_t> offering = sources.value(format);
        if (offering.isEmpty())
            continue;
        const xcb_atom_t target = offering.first();
        std::optional<QByteArray> bytes = convert(request, target);
        if (!bytes)
            continue; // refused: the format gives no bytes, as a refused paste does
        if (target == mozUrl)
            *bytes = uriListFromMozUrl(*bytes);
        else if (target == XCB_ATOM_STRING || target == m_text || target == m_compoundText)
            *bytes = QString::fromLatin1(*bytes).toUtf8();
        content.data.set(format, *bytes);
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
