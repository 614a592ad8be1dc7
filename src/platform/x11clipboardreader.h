#pragma once

#include "core/pasteboard.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>

namespace wm {

// Reads the X11 clipboard (the CLIPBOARD selection) the way any other program pastes: it asks
// the clipboard's owner for its content, over a connection and a window of its own and on a
// thread of its own, so that an owner that is slow, silent, gone or flooding holds up nothing but
// this reading. Follows the owner's list of formats (TARGETS), fetches only the formats the
// caller picks, takes large contents in increments (INCR), and gives up when the owner does not
// answer in time. Whatever an owner still sends for a reading that gave up or has all it keeps
// (an answer, the rest of a transfer in increments) is taken and thrown away, so that no owner
// is left waiting on us and every other program can paste from it.
//
// Formats are named as Qt names them: the X text targets (UTF8_STRING, STRING, TEXT,
// COMPOUND_TEXT) are "text/plain" and come as UTF-8, a browser's "text/x-moz-url" stands for
// "text/uri-list" where that is not offered itself, every other target is its own name. The
// bytes of "text/plain" and of "text/plain;charset=utf-8" are UTF8_STRING's where the owner
// offers it: GTK gives the text/plain types CR LF line ends, UTF8_STRING the text's own. Text is
// read as the type of the owner's answer says, whatever target was asked: UTF8_STRING as UTF-8,
// STRING and compound text without escape sequences as Latin-1, TEXT only when it is ASCII, an
// answer typed as the text/plain type asked for as its bytes are; any other answer is no text,
// and the next target offering the format is asked.
class X11ClipboardReader {
public:
    struct Limits {
        // How long the owner may take over each answer (a conversion, the next increment): as
        // long as Qt waits, since a busy owner (one that serves one large transfer at a time, or
        // renders the content on request) may be slow without being silent.
        std::chrono::milliseconds answer{5000};
        // How long one whole reading may take.
        std::chrono::milliseconds whole{30000};
        // Bytes kept of one format; the rest of it is taken from the owner and thrown away.
        qint64 formatBytes = 8 * 1024 * 1024 + 1;
    };

    // Connects to the X display `displayName` (as xcb_connect takes it; empty: $DISPLAY).
    // isValid() is false when that fails; nothing can be read then.
    X11ClipboardReader(const QByteArray &displayName, Limits limits);
    explicit X11ClipboardReader(const QByteArray &displayName);
    ~X11ClipboardReader();

    X11ClipboardReader(const X11ClipboardReader &) = delete;
    X11ClipboardReader &operator=(const X11ClipboardReader &) = delete;

    bool isValid() const;

    // Queues one reading; the reader's thread runs them one after another. `replaced` is asked
    // while the reading waits (and after each wake()), from the reader's thread: once it answers
    // true, the reading ends as Replaced. `pick` chooses the formats to fetch (Pasteboard).
    // `done` is called once, on the reader's thread, also when the reader ends first.
    void read(PasteboardFormatPicker pick, std::function<bool()> replaced,
              std::function<void(PasteboardContent)> done);

    // Makes a waiting reading ask `replaced` at once.
    void wake();

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
};

// The display name that reaches the X server at the other end of `connection` (":1",
// "host:0"), found from its socket; empty when it cannot be told.
QByteArray x11DisplayNameOf(int connectionSocket);

} // namespace wm
