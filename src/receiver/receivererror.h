#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace wm {

// Why the receiving path refused a packet. The description is resolved when the error is made.
class ReceiverError : public std::exception {
public:
    enum class Case {
        InvalidPayload, // the carried text, shown as it is
        Paused,         // "Mac 已暂停接收。"
        Unavailable,    // "Mac 接收服务不可用。"
    };

    static ReceiverError invalidPayload(const QString &text);
    static ReceiverError paused();
    static ReceiverError unavailable();

    Case which() const { return m_case; }
    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    ReceiverError(Case which, QString description);

    Case m_case;
    QString m_description;
    QByteArray m_utf8;
};

// The error of relay setup.
class SetupError : public std::exception {
public:
    enum class Case {
        InvalidURL,   // "请输入有效的 HTTPS 服务地址。"
        MissingToken, // "请输入服务器的配对创建密钥。"
    };

    explicit SetupError(Case which);

    Case which() const { return m_case; }
    QString description() const;
    const char *what() const noexcept override { return m_utf8.constData(); }
    bool operator==(const SetupError &other) const { return m_case == other.m_case; }

private:
    Case m_case;
    QByteArray m_utf8;
};

} // namespace wm
