#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>
#include <optional>
#include <string_view>
#include <stdexcept>

// The JSON conventions of every stored record and wire format: keys are field names, dates are
// seconds since 2001-01-01 00:00:00 UTC, UUIDs are upper-case text, bytes are padded Base64,
// absent optionals are left out and a null reads as absent.
namespace wm::json {

// A record that does not have the shape its reader expects.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString &what);
};

constexpr qint64 referenceDateOffsetSeconds = 978'307'200; // 2001-01-01 minus 1970-01-01

double dateToReference(const QDateTime &date);
QDateTime dateFromReference(double seconds);            // UTC, millisecond precision
// The milliseconds since 1970 of dateFromReference, when it gives a valid date.
std::optional<qint64> msecsFromReference(double seconds);
QString uuidText(const QUuid &id);                      // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
std::optional<QUuid> uuidFromText(const QString &text); // 36 characters with hyphens, any case
QJsonArray uuidArray(const QList<QUuid> &ids);          // uuidText of each, in the order given
std::optional<QUuid> uuidFromLatin1(std::string_view text); // the same, from bytes
// A file or folder name (raw bytes) that is UUID text, as the stores name their entries.
std::optional<QUuid> uuidFromName(const QByteArray &name);

QJsonDocument::JsonFormat compact();
QByteArray encode(const QJsonObject &object);      // compact
QJsonObject decodeObject(const QByteArray &bytes); // throws DecodingError

// Fields are read through json::fast::FastFields and GenericFields (core/jsonfast.h), which
// give every record the same rules and error texts.

// Writers for optionals: nothing is written when absent.
void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<double> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<QUuid> &value);
void putOptional(QJsonObject &object, const QString &key, const std::optional<QByteArray> &value);

} // namespace wm::json
