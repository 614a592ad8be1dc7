#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace wm {

// The sharing service refused a request: its HTTP status, its error code ("" when the reply
// carries none) and the resolved sentence chosen by code, then status. Code that reacts to one
// refusal compares `code`, never the sentence.
class SharingAPIError : public std::exception {
public:
    SharingAPIError(int status, QString code, QString message);

    int status() const { return m_status; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    QString description() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    // The sentence for a refusal: the row of the code table whose code equals `code` exactly,
    // else by status (413, 429, 401, 404, then the generic sentence with the status).
    static QString messageFor(int status, const QString &code);

private:
    int m_status;
    QString m_code;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace wm
