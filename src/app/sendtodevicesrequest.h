#pragma once

#include "core/pasteboard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace wm {

// What `wrenmantle --send-to-devices [FILE…]` hands to the running application: the files as
// absolute paths, or (without files) the text read from standard input. It travels over the
// single-instance socket as arguments ("send-to-devices", then "files" and the paths, or "text"
// and the bytes in base64) and becomes an in-memory clipboard the receiver model captures.
struct SendToDevicesRequest {
    static constexpr const char *option = "--send-to-devices";
    // The text is read up to one byte past the clip limit, so that a longer text is refused.
    static constexpr qint64 textReadLimit = 8'388'608 + 1;

    QStringList paths;              // absolute, in the order given, resolved as the system does
    std::optional<QByteArray> text; // set when no file was given

    // The arguments after the option, resolved against `workingFolder` as the system resolves
    // them (links in the folder part followed, ".." taken after them, never by editing the
    // text). "--" ends the options: a name after it is a file even when it starts with "-".
    // None for another option.
    static std::optional<SendToDevicesRequest> parse(const QStringList &arguments,
                                                     const QString &workingFolder);
    // The argument list forwarded to the running application, and back; none for any other list.
    QStringList toArguments() const;
    static std::optional<SendToDevicesRequest> fromArguments(const QStringList &arguments);

    // The selection as a clipboard content: UTF-8 text, or a URI list of the files. Throws
    // AppError with the sentence the user sees: text that is not UTF-8, a path that is not
    // absolute or does not exist, or one that is neither a file nor a folder (a FIFO, a device).
    // Nothing is opened or run.
    PasteboardBundle bundle() const;
};

// A clipboard that holds one content and never changes; writes are refused.
class BundlePasteboard : public Pasteboard {
public:
    explicit BundlePasteboard(PasteboardBundle bundle) : m_bundle(std::move(bundle)) {}
    qint64 changeCount() const override { return 1; }
    QStringList formats() const override { return m_bundle.formats(); }
    QByteArray data(const QString &format) const override { return m_bundle.value(format); }
    bool write(const PasteboardBundle &) override { return false; }

private:
    PasteboardBundle m_bundle;
};

} // namespace wm
