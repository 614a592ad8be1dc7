#include "core/jsoncoding.h"

#include "core/base64.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <array>
#include <cmath>

namespace wm::json {

DecodingError::DecodingError(const QString &what) : std::runtime_error(what.toStdString()) {}

namespace {

constexpr double largestExactInteger = 9'007'199'254'740'992.0; // 2^53

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("undefined");
    }
}

[[noreturn]] void wrongType(const QString &key, const char *expected, const QJsonValue &value)
{
    throw DecodingError(QStringLiteral("\"%1\": expected %2, found %3")
                            .arg(key, QLatin1String(expected), typeName(value)));
}

// The value of a required key; missing and null both count as missing.
QJsonValue required(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw DecodingError(QStringLiteral("\"%1\": missing").arg(key));
    return value;
}

// nullopt for a missing key or a null.
std::optional<QJsonValue> present(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return value;
}

QString stringValue(const QString &key, const QJsonValue &value)
{
    if (!value.isString())
        wrongType(key, "a string", value);
    return value.toString();
}

double doubleValue(const QString &key, const QJsonValue &value)
{
    if (!value.isDouble())
        wrongType(key, "a number", value);
    return value.toDouble();
}

qint64 integerValue(const QString &key, const QJsonValue &value)
{
    const double number = doubleValue(key, value);
    if (std::isfinite(number) && std::trunc(number) == number &&
        std::fabs(number) <= largestExactInteger)
        return qint64(number);
    // Larger whole numbers keep their exact 64-bit value when the parser stored them as
    // integers; toInteger() gives back its fallback for anything else.
    const qint64 first = value.toInteger(0), second = value.toInteger(1);
    if (first == second)
        return first;
    throw DecodingError(QStringLiteral("\"%1\": not a whole number").arg(key));
}

bool boolValue(const QString &key, const QJsonValue &value)
{
    if (!value.isBool())
        wrongType(key, "a boolean", value);
    return value.toBool();
}

QDateTime dateValue(const QString &key, const QJsonValue &value)
{
    const double seconds = doubleValue(key, value);
    const QDateTime date = std::isfinite(seconds) ? dateFromReference(seconds) : QDateTime();
    if (!date.isValid())
        throw DecodingError(QStringLiteral("\"%1\": date out of range").arg(key));
    return date;
}

QUuid uuidValue(const QString &key, const QJsonValue &value)
{
    const auto id = uuidFromText(stringValue(key, value));
    if (!id)
        throw DecodingError(QStringLiteral("\"%1\": not a UUID").arg(key));
    return *id;
}

QByteArray bytesValue(const QString &key, const QJsonValue &value)
{
    const auto bytes = base64::decodeStrict(stringValue(key, value));
    if (!bytes)
        throw DecodingError(QStringLiteral("\"%1\": not Base64").arg(key));
    return *bytes;
}

template <typename T, typename Read>
std::optional<T> optionalValue(const QJsonObject &object, const QString &key, Read read)
{
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    return read(key, *value);
}

} // namespace

double dateToReference(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateOffsetSeconds);
}

QDateTime dateFromReference(double seconds)
{
    const double ms = std::round((seconds + double(referenceDateOffsetSeconds)) * 1000.0);
    // QDateTime covers far more than this; beyond it the value is nonsense anyway.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromName(const QByteArray &name)
{
    if (name.size() != 36)
        return std::nullopt;
    return uuidFromLatin1(std::string_view(name.constData(), size_t(name.size())));
}

namespace {

char32_t codeOf(char c)
{
    return uchar(c);
}
char32_t codeOf(QChar c)
{
    return c.unicode();
}

// The value of each ASCII hexadecimal digit (either case); 16 for anything else.
constexpr std::array<uchar, 256> hexValues = [] {
    std::array<uchar, 256> table{};
    table.fill(16);
    for (int i = 0; i < 10; ++i)
        table[size_t('0' + i)] = uchar(i);
    for (int i = 0; i < 6; ++i)
        table[size_t('a' + i)] = table[size_t('A' + i)] = uchar(10 + i);
    return table;
}();

// 36 characters: hexadecimal digits (either case) with hyphens at 8, 13, 18 and 23. The digits
// are the UUID's bytes in order, as its text form writes them.
template <typename Text> std::optional<QUuid> parseUuidText(const Text &text)
{
    if (text.size() != 36 || codeOf(text[8]) != U'-' || codeOf(text[13]) != U'-' ||
        codeOf(text[18]) != U'-' || codeOf(text[23]) != U'-')
        return std::nullopt;
    // Where each byte's two digits start.
    static constexpr std::array<uchar, 16> starts{0,  2,  4,  6,  9,  11, 14, 16,
                                                  19, 21, 24, 26, 28, 30, 32, 34};
    const auto digit = [&text](size_t at) {
        const char32_t code = codeOf(text[qsizetype(at)]);
        return uint(code < 256 ? hexValues[code] : 16);
    };
    std::array<uchar, 16> bytes{};
    uint bad = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        const uint high = digit(starts[i]), low = digit(starts[i] + 1u);
        bad |= high | low;
        bytes[i] = uchar(high << 4 | (low & 15));
    }
    if (bad & 16)
        return std::nullopt;
    const auto word = [&bytes](size_t at) {
        return uint(bytes[at]) << 24 | uint(bytes[at + 1]) << 16 | uint(bytes[at + 2]) << 8 |
               bytes[at + 3];
    };
    return QUuid(word(0), ushort(bytes[4] << 8 | bytes[5]), ushort(bytes[6] << 8 | bytes[7]),
                 bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                 bytes[15]);
}

} // namespace

std::optional<QUuid> uuidFromText(const QString &text)
{
    return parseUuidText(QStringView(text));
}

std::optional<QUuid> uuidFromLatin1(std::string_view text)
{
    return parseUuidText(text);
}

QJsonDocument::JsonFormat compact()
{
    return QJsonDocument::Compact;
}

QByteArray encode(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(compact());
}

QJsonObject decodeObject(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QStringLiteral("not valid JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        throw DecodingError(QStringLiteral("expected a JSON object"));
    return document.object();
}

QString requireString(const QJsonObject &o, const QString &k)
{
    return stringValue(k, required(o, k));
}
double requireDouble(const QJsonObject &o, const QString &k)
{
    return doubleValue(k, required(o, k));
}
qint64 requireInteger(const QJsonObject &o, const QString &k)
{
    return integerValue(k, required(o, k));
}
QList<qint64> requireIntegerArray(const QJsonObject &o, const QString &k)
{
    QList<qint64> list;
    for (const QJsonValue &element : requireArray(o, k))
        list.append(integerValue(k, element));
    return list;
}
bool requireBool(const QJsonObject &o, const QString &k)
{
    return boolValue(k, required(o, k));
}
QDateTime requireDate(const QJsonObject &o, const QString &k)
{
    return dateValue(k, required(o, k));
}
QUuid requireUuid(const QJsonObject &o, const QString &k)
{
    return uuidValue(k, required(o, k));
}
QByteArray requireBytes(const QJsonObject &o, const QString &k)
{
    return bytesValue(k, required(o, k));
}

QJsonObject requireObject(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isObject())
        wrongType(key, "an object", value);
    return value.toObject();
}

QJsonArray requireArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = required(object, key);
    if (!value.isArray())
        wrongType(key, "an array", value);
    return value.toArray();
}

std::optional<QString> optionalString(const QJsonObject &o, const QString &k)
{
    return optionalValue<QString>(o, k, stringValue);
}
std::optional<double> optionalDouble(const QJsonObject &o, const QString &k)
{
    return optionalValue<double>(o, k, doubleValue);
}
std::optional<qint64> optionalInteger(const QJsonObject &o, const QString &k)
{
    return optionalValue<qint64>(o, k, integerValue);
}
std::optional<bool> optionalBool(const QJsonObject &o, const QString &k)
{
    return optionalValue<bool>(o, k, boolValue);
}
std::optional<QDateTime> optionalDate(const QJsonObject &o, const QString &k)
{
    return optionalValue<QDateTime>(o, k, dateValue);
}
std::optional<QUuid> optionalUuid(const QJsonObject &o, const QString &k)
{
    return optionalValue<QUuid>(o, k, uuidValue);
}
std::optional<QByteArray> optionalBytes(const QJsonObject &o, const QString &k)
{
    return optionalValue<QByteArray>(o, k, bytesValue);
}

void putOptional(QJsonObject &object, const QString &key, const std::optional<QString> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<double> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<qint64> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<bool> &value)
{
    if (value)
        object.insert(key, *value);
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<QDateTime> &value)
{
    if (value)
        object.insert(key, dateToReference(*value));
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<QUuid> &value)
{
    if (value)
        object.insert(key, uuidText(*value));
}
void putOptional(QJsonObject &object, const QString &key, const std::optional<QByteArray> &value)
{
    if (value)
        object.insert(key, base64::encode(*value));
}

} // namespace wm::json
