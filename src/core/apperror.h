#pragma once

#include <QString>
#include <exception>

namespace wm {

class LocalizedText;

// The application's shared error: a ready, resolved sentence plus whether the input was bad
// (Invalid) or something could not be used right now (Unavailable).
class AppError : public std::exception {
public:
    enum class Kind { Invalid, Unavailable };

    AppError(Kind kind, QString message);

    // Resolve the text at the moment the error is made.
    static AppError invalid(const LocalizedText &text);
    static AppError unavailable(const LocalizedText &text);
    static AppError invalid(const char *utf8Key);
    static AppError unavailable(const char *utf8Key);

    Kind kind() const { return m_kind; }
    bool isInvalid() const { return m_kind == Kind::Invalid; }
    const QString &message() const { return m_message; }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    bool operator==(const AppError &other) const
    {
        return m_kind == other.m_kind && m_message == other.m_message;
    }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

}  // namespace wm
