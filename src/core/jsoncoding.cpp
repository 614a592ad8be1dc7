/*
 * Decodes and encodes JSON objects with typed field readers that throw DecodingError naming the
 * key. Each require* reader goes through required, where missing or null is an error. Each
 * optional* reader goes through present, so a missing or null key gives nullopt, but a wrong type
 * still throws. Dates travel as seconds from a point offset by referenceDateOffsetSeconds, UUIDs
 * as upper-case text read eight hex digits at a time, and bytes as Base64. putOptional writes
 * these same forms and skips an empty optional.
 */
#include "core/jsoncoding.h"
#include "core/jsonreaders.h"

#include "core/base64.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QtEndian>
#include <array>
#include <cmath>

namespace wm::json {

DecodingError::DecodingError(const QString &what) : std::runtime_error(what.toStdString()) {}

namespace {

// Doubles hold every whole number up to this size exactly; above it, neighbouring integers share
// one double.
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
    // E.g. a key "size" holding text gives: "size": expected a number, found a string.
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
    // E.g. 42.0 returns 42 at once, while 42.5 fails the trunc test, has no integer form and
    // throws.
    if (std::isfinite(number) && std::trunc(number) == number &&
        std::fabs(number) <= largestExactInteger)
        return qint64(number);
    // Larger whole numbers keep their exact 64-bit value when the parser stored them as
    // integers; toInteger() gives back its fallback for anything else.
    const qint64 first = value.toInteger(0), second = value.toInteger(1);
    // toInteger returns the stored integer, or else the fallback it was given. Two calls with
    // different fallbacks agree only when a stored integer was returned.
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
    // A non-finite number becomes an invalid date, so one range error covers NaN, the infinities
    // and the values msecsFromReference refuses.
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
    // present removes a missing key or a null before read runs, so read only ever sees values that
    // must have the right type.
    const auto value = present(object, key);
    if (!value)
        return std::nullopt;
    return read(key, *value);
}

} // namespace

double dateToReference(const QDateTime &date)
{
    // Milliseconds since the Unix epoch become fractional seconds, shifted by the reference
    // offset; msecsFromReference is the inverse.
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateOffsetSeconds);
}

std::optional<qint64> msecsFromReference(double seconds)
{
    const double ms = std::round((seconds + double(referenceDateOffsetSeconds)) * 1000.0);
    // QDateTime covers far more than this; beyond it the value is nonsense anyway.
    if (!std::isfinite(ms) || std::fabs(ms) > 8.0e15)
        return std::nullopt;
    // This is reached only for finite values within ±8e15, which a qint64 holds.
    return qint64(ms);
}

QDateTime dateFromReference(double seconds)
{
    const std::optional<qint64> ms = msecsFromReference(seconds);
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC) : QDateTime();
}

QString uuidText(const QUuid &id)
{
    // 36 characters with hyphens at 8, 13, 18 and 23 and upper-case letters; uuidFromLatin1 reads
    // this form back in either case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QJsonArray uuidArray(const QList<QUuid> &ids)
{
    QJsonArray array;
    for (const QUuid &id : ids)
        array.append(uuidText(id));
    return array;
}

std::optional<QUuid> uuidFromName(const QByteArray &name)
{
    if (name.size() != 36)
        return std::nullopt;
    return uuidFromLatin1(std::string_view(name.constData(), size_t(name.size())));
}

namespace {

// Eight hexadecimal digits (either case), the first in the lowest byte of `bytes`, as a number
// with the first digit highest; nullopt when any of them is not one. The eight are checked and
// converted together.
[[gnu::always_inline]] inline std::optional<quint32> hexWord(quint64 bytes)
{
    // ones has 0x01 in every byte and highs has 0x80; a set high bit means a byte outside ASCII,
    // which cannot be a digit.
    constexpr quint64 ones = 0x0101010101010101u, highs = ones * 0x80;
    if (bytes & highs)
        return std::nullopt;
    // Below 0x80 no byte carries into the next: the high bit tells that a byte is >= `low`.
    const auto atLeast = [](quint64 word, quint64 low) {
        // Adding 0x80 - low to a byte below 0x80 sets its high bit exactly when the byte is at
        // least low. E.g. '5' (0x35) with low '0' (0x30) gives 0x35 + 0x50 = 0x85.
        return (word + ones * (0x80 - low)) & highs;
    };
    const quint64 folded = bytes | ones * 0x20; // 'A'–'F' as 'a'–'f'
    // A byte is a digit when it is at least '0' but not at least the next character after '9'.
    // Letters are tested the same way, between 'a' and 'f', after folding.
    const quint64 digits = atLeast(bytes, '0') & ~atLeast(bytes, '9' + 1);
    const quint64 letters = atLeast(folded, 'a') & ~atLeast(folded, 'f' + 1);
    // Each byte must be a digit or a letter, so one high bit missing from the union refuses the
    // word.
    if ((digits | letters) != highs)
        return std::nullopt;
    // The low nibble is the value of '0'–'9'. For letters it is 1–6, and adding 9 where letters
    // marks the byte gives 10–15: e.g. 'c' is 0x63, so 3 + 9 = 12.
    quint64 values = (bytes & ones * 0x0F) + (letters >> 7) * 9;
    // Pairs of digits into bytes, bytes into halves, halves into the word, first highest.
    values = ((values << 4) | (values >> 8)) & 0x00FF00FF00FF00FFu;
    // E.g. the text "12345678": the first merge puts 0x12, 0x34, 0x56 and 0x78 in alternate bytes;
    // the next gives 0x1234 and 0x5678, and the last gives 0x12345678.
    values = ((values << 8) | (values >> 16)) & 0x0000FFFF0000FFFFu;
    values = ((values << 16) | (values >> 32)) & 0xFFFFFFFFu;
    return quint32(values);
}

} // namespace

std::optional<QUuid> uuidFromLatin1(std::string_view text)
{
    // The layout is checked first: 36 characters with hyphens at 8, 13, 18 and 23, leaving groups
    // of 8, 4, 4, 4 and 12 digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-')
        return std::nullopt;
    // The 32 digits without their hyphens, eight at a time straight from the text.
    const char *at = text.data();
    // qFromLittleEndian reads unaligned bytes and puts the first character in the lowest byte, as
    // hexWord expects.
    const auto eight = [at](size_t from) { return qFromLittleEndian<quint64>(at + from); };
    // The 4-digit groups at 9 and 14, and at 19 and 24, each become one eight-digit word, stepping
    // over the hyphens.
    const auto fourAndFour = [at](size_t first, size_t second) {
        return quint64(qFromLittleEndian<quint32>(at + first)) |
               quint64(qFromLittleEndian<quint32>(at + second)) << 32;
    };
    // The last word covers characters 28 to 35, which are the final eight digits of the
    // twelve-digit group.
    const std::optional<quint32> words[] = {hexWord(eight(0)), hexWord(fourAndFour(9, 14)),
                                            hexWord(fourAndFour(19, 24)), hexWord(eight(28))};
    for (const std::optional<quint32> &word : words)
        if (!word)
            return std::nullopt;
    // Words 2 and 3 are split into the last eight bytes, first digits highest. E.g. "ABCD-0123"
    // gives word 0xABCD0123 and bytes AB, CD, 01, 23. Word 1 holds the second group in its high
    // half and the third group in its low half.
    const quint32 a = *words[2], b = *words[3];
    return QUuid(*words[0], ushort(*words[1] >> 16), ushort(*words[1]), uchar(a >> 24),
                 uchar(a >> 16), uchar(a >> 8), uchar(a), uchar(b >> 24), uchar(b >> 16),
                 uchar(b >> 8), uchar(b));
}

std::optional<QUuid> uuidFromText(const QString &text)
{
    // Only ASCII characters can be digits or hyphens; anything else is refused as the byte 0.
    if (text.size() != 36)
        return std::nullopt;
    char latin1[36];
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t code = text[i].unicode();
        // The byte 0 fails both the hyphen test and hexWord's digit test, so any character from
        // 0x80 upward refuses the text.
        latin1[i] = code < 0x80 ? char(code) : '\0';
    }
    return uuidFromLatin1(std::string_view(latin1, 36));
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

namespace detail {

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
    // Each element is read as a whole number under the array's key, so the first bad element
    // throws an error naming the array.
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
    // Passing the converter in keeps one rule for every optional reader: a missing key or a null
    // gives nullopt, and a wrong type throws.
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

} // namespace detail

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
    // Dates are written in the reference-second form that dateValue reads back.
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
