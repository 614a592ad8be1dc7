#pragma once

#include <QString>
#include <exception>

namespace wm {

class WMLocalizedText;

// The application's shared error: a ready, resolved sentence plus whether the input was bad
// (Invalid) or something could not be used right now (Unavailable).
class TarnError : public std::exception {
public:
    enum class Kind { Invalid, Unavailable };

    TarnError(Kind kind, QString message);

    // Resolve the text at the moment the error is made.
    static TarnError invalid(const WMLocalizedText &text);
    static TarnError unavailable(const WMLocalizedText &text);
    static TarnError invalid(const char *utf8Key);
    static TarnError unavailable(const char *utf8Key);

    Kind kind() const { return m_kind; }
    bool isInvalid() const { return m_kind == Kind::Invalid; }
    const QString &message() const { return m_message; }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const TarnError &other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message;
    }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

}  // namespace wm
