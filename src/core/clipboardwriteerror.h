#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace wm {

// Why a clip could not be stored or put on the clipboard. The description is resolved each time
// it is asked for.
class ClipboardWriteError : public std::exception {
public:
    enum class Case {
        UnsafeFilename,
        InvalidText,
        InvalidLink,
        EmptyPayload,
        PasteboardUnavailable
    };

    explicit ClipboardWriteError(Case which);

    static ClipboardWriteError unsafeFilename()
    {
        return ClipboardWriteError(Case::UnsafeFilename);
    }
    static ClipboardWriteError invalidText() { return ClipboardWriteError(Case::InvalidText); }
    static ClipboardWriteError invalidLink() { return ClipboardWriteError(Case::InvalidLink); }
    static ClipboardWriteError emptyPayload() { return ClipboardWriteError(Case::EmptyPayload); }
    static ClipboardWriteError pasteboardUnavailable()
    {
        return ClipboardWriteError(Case::PasteboardUnavailable);
    }

    Case which() const { return m_case; }
    QString description() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const ClipboardWriteError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_utf8; // the description when the error was made
};

} // namespace wm
