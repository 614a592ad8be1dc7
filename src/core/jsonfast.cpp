/*
 * Reads JSON records through simdjson while following the rules and error texts of the QJsonObject
 * readers in json::detail. FastFields wraps a parsed DOM object and copies up to listedFields
 * key/value pairs, so that lookups scan a small array; a larger object falls back to present,
 * which walks every member. Each require and optional method finds a field, treats null as absent,
 * and converts it through the value readers in the anonymous namespace, which throw DecodingError
 * naming the key. GenericFields offers the same methods over a QJsonObject by forwarding to
 * json::detail. The direct namespace reads on-demand values into out-parameters and reports
 * failure by returning false; readDocument parses a whole buffer and requires every token to be
 * consumed.
 */
#include "core/jsonfast.h"

#include "core/base64.h"
#include "core/jsonreaders.h"
#include "core/roomybytes.h"

#include <algorithm>
#include <cmath>

namespace wm::json::fast {

namespace {

using simdjson::dom::element_type;

// Beyond this magnitude a double no longer holds every integer. integerValue reads INT64 elements
// above it as exact int64 instead of going through the double, and direct::read rejects integers
// above it.
constexpr double largestExactInteger = 9'007'199'254'740'992.0; // 2^53
// 2^63 is exactly representable as a double. It is used as an exclusive upper bound because qint64
// tops out at 2^63-1, while -2^63 itself fits.
constexpr double twoToThe63 = 9'223'372'036'854'775'808.0;

// Keys come from the parser as UTF-8 bytes and are converted for error texts and member names.
QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

// Gives the "found %3" part of a type error. Every number kind reads as "a number". "undefined"
// covers any type the switch does not list.
QString typeName(Element value)
{
    switch (value.type()) {
    case element_type::NULL_VALUE:
        return QStringLiteral("null");
    case element_type::BOOL:
        return QStringLiteral("a boolean");
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return QStringLiteral("a number");
    case element_type::STRING:
        return QStringLiteral("a string");
    case element_type::ARRAY:
        return QStringLiteral("an array");
    case element_type::OBJECT:
        return QStringLiteral("an object");
    }
    return QStringLiteral("undefined");
}

// For example, key "age" holding "x" in a place that expects a number throws: "age": expected a
// number, found a string.
[[noreturn]] void wrongType(std::string_view key, const char *expected, Element value)
{
    throw DecodingError(QStringLiteral("\"%1\": expected %2, found %3")
                            .arg(keyText(key), QLatin1String(expected), typeName(value)));
}

// Uses present, so a key that holds null fails with "missing" just like an absent key.
Element required(Object object, std::string_view key)
{
    const std::optional<Element> value = present(object, key);
    if (!value)
        throw DecodingError(QStringLiteral("\"%1\": missing").arg(keyText(key)));
    return *value;
}

// The view points into the parser's storage and is only valid while that parsed document is still
// alive.
std::string_view stringView(std::string_view key, Element value)
{
    if (!value.is_string())
        wrongType(key, "a string", value);
    return std::string_view(value);
}

QString stringValue(std::string_view key, Element value)
{
    const std::string_view text = stringView(key, value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Accepts INT64, UINT64 and DOUBLE elements alike. Integers too large for a double are rounded to
// the nearest one.
double doubleValue(std::string_view key, Element value)
{
    if (!value.is_number())
        wrongType(key, "a number", value);
    return double(value);
}

// The rule of json::detail::requireInteger: a number written as a whole number within 64 bits keeps
// its exact value; any other number counts when it is whole and within 64 bits.
qint64 integerValue(std::string_view key, Element value)
{
    if (!value.is_number())
        wrongType(key, "a number", value);
    // Traced cases: 9007199254740993 as INT64 exceeds 2^53 and returns exactly. 1e3 as DOUBLE is
    // whole and returns 1000. 2.5 fails the trunc test and throws. A UINT64 of 2^63 or more
    // becomes a double of at least 2^63 and throws.
    const double number = double(value);
    // As the generic reader: a whole number near 2^53 goes through its nearest double.
    if (value.type() == element_type::INT64 && std::fabs(number) > largestExactInteger)
        return int64_t(value);
    // The range check is written on the double so that its conversion to qint64 never overflows.
    if (std::isfinite(number) && std::trunc(number) == number && number >= -twoToThe63 &&
        number < twoToThe63)
        return qint64(number);
    throw DecodingError(QStringLiteral("\"%1\": not a whole number").arg(keyText(key)));
}

bool boolValue(std::string_view key, Element value)
{
    if (!value.is_bool())
        wrongType(key, "a boolean", value);
    return bool(value);
}

// Non-finite seconds are turned into an invalid QDateTime, so they throw the same "date out of
// range" error as seconds that dateFromReference cannot represent. A value of 0 reads as
// 2001-01-01 00:00:00 UTC.
QDateTime dateValue(std::string_view key, Element value)
{
    const double seconds = doubleValue(key, value);
    const QDateTime date = std::isfinite(seconds) ? dateFromReference(seconds) : QDateTime();
    if (!date.isValid())
        throw DecodingError(QStringLiteral("\"%1\": date out of range").arg(keyText(key)));
    return date;
}

// Parses the UUID straight from the string's bytes, without building a QString first.
QUuid uuidValue(std::string_view key, Element value)
{
    const auto id = uuidFromLatin1(stringView(key, value));
    if (!id)
        throw DecodingError(QStringLiteral("\"%1\": not a UUID").arg(keyText(key)));
    return *id;
}

// Decoding is strict, so any text that base64::decodeStrictBytes refuses throws "not Base64".
QByteArray bytesValue(std::string_view key, Element value)
{
    const std::string_view text = stringView(key, value);
    auto bytes = base64::decodeStrictBytes(QByteArrayView(text.data(), qsizetype(text.size())));
    if (!bytes)
        throw DecodingError(QStringLiteral("\"%1\": not Base64").arg(keyText(key)));
    return std::move(*bytes);
}

} // namespace

// Buffers built with readAheadRoom spare bytes always leave enough padding for simdjson to parse
// them in place without copying.
static_assert(readAheadRoom >= qsizetype(simdjson::SIMDJSON_PADDING));

// Only grows capacity, never size, so the content stays the same. Parsing afterwards finds room
// after the data and skips the copy.
void reservePadding(QByteArray &bytes)
{
    if (bytes.capacity() - bytes.size() < qsizetype(simdjson::SIMDJSON_PADDING))
        bytes.reserve(bytes.size() + qsizetype(simdjson::SIMDJSON_PADDING));
}

// Returns nullopt both when the text is not valid JSON and when its root is not an object. The
// Object refers into the parser, so it stays valid only until the parser's next parse.
std::optional<Object> parseObject(simdjson::dom::parser &parser, const QByteArray &bytes)
{
    // Without room after the bytes, parse() copies them into a padded buffer of its own.
    const bool roomAfter = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    // The third argument asks parse() to reallocate only when the buffer lacks padding.
    const simdjson::simdjson_result<Element> result =
        parser.parse(bytes.constData(), size_t(bytes.size()), !roomAfter);
    if (result.error())
        return std::nullopt;
    Object object;
    if (result.value_unsafe().get_object().get(object))
        return std::nullopt;
    return object;
}

// A linear scan of the whole object on every call. Of a repeated key, the last occurrence is kept,
// and if that value is null the key reads as absent.
std::optional<Element> present(Object object, std::string_view key)
{
    std::optional<Element> found;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == key)
            found = field.value;
    }
    if (found && found->is_null())
        return std::nullopt;
    return found;
}

Array requireArray(Object object, std::string_view key)
{
    const Element value = required(object, key);
    if (!value.is_array())
        wrongType(key, "an array", value);
    return Array(value);
}

// Throws the caller's own text instead of a key-based message, because map members have no fixed
// key to name.
Object objectElement(Element element, const char *notAnObjectText)
{
    if (!element.is_object())
        throw DecodingError(QString::fromUtf8(notAnObjectText));
    return Object(element);
}

// Keys are views into the parser's storage. Once a field beyond listedFields is met, the count is
// set to listedFields + 1 as a marker, and the rest are not copied.
FastFields::FastFields(Object object) : m_object(object)
{
    for (const simdjson::dom::key_value_pair field : object) {
        if (m_count == listedFields) {
            m_count = listedFields + 1;
            return;
        }
        m_keys[size_t(m_count)] = field.key;
        m_values[size_t(m_count)] = field.value;
        ++m_count;
    }
}

// Above listedFields the cached arrays are incomplete, so find asks present to scan the full
// object.
std::optional<Element> FastFields::find(std::string_view key) const
{
    if (m_count > listedFields)
        return present(m_object, key);
    // From the end: of a key given twice, the last one counts.
    for (int i = m_count; i-- > 0;) {
        if (m_keys[size_t(i)] == key) {
            if (m_values[size_t(i)].is_null())
                return std::nullopt;
            return m_values[size_t(i)];
        }
    }
    return std::nullopt;
}

Element FastFields::required(std::string_view key) const
{
    const std::optional<Element> value = find(key);
    if (!value)
        throw DecodingError(QStringLiteral("\"%1\": missing").arg(keyText(key)));
    return *value;
}

QString FastFields::requireString(std::string_view key) const
{
    return stringValue(key, required(key));
}
qint64 FastFields::requireInteger(std::string_view key) const
{
    return integerValue(key, required(key));
}
QDateTime FastFields::requireDate(std::string_view key) const
{
    return dateValue(key, required(key));
}
QUuid FastFields::requireUuid(std::string_view key) const
{
    return uuidValue(key, required(key));
}
QByteArray FastFields::requireBytes(std::string_view key) const
{
    return bytesValue(key, required(key));
}
// Each element goes through integerValue under the array's key, so an error names the array. An
// empty array gives an empty list.
QList<qint64> FastFields::requireIntegerArray(std::string_view key) const
{
    const Element value = required(key);
    if (!value.is_array())
        wrongType(key, "an array", value);
    const Array array(value);
    QList<qint64> list;
    list.reserve(qsizetype(array.size()));
    for (const Element element : array)
        list.append(integerValue(key, element));
    return list;
}
// Elements that are not strings, null included, become nullopt instead of throwing. This keeps
// positions aligned with the array's elements.
QList<std::optional<QString>> FastFields::requireTextArray(std::string_view key) const
{
    const Element value = required(key);
    if (!value.is_array())
        wrongType(key, "an array", value);
    const Array array(value);
    QList<std::optional<QString>> list;
    list.reserve(qsizetype(array.size()));
    for (const Element element : array) {
        if (element.is_string())
            list.append(stringValue(key, element));
        else
            list.append(std::nullopt);
    }
    return list;
}
double FastFields::requireDouble(std::string_view key) const
{
    return doubleValue(key, required(key));
}
bool FastFields::requireBool(std::string_view key) const
{
    return boolValue(key, required(key));
}

// Only an absent key or a null gives nullopt. A present value of the wrong type still throws
// through read.
template <typename T, typename Read>
std::optional<T> FastFields::optionalValue(std::string_view key, Read read) const
{
    const std::optional<Element> value = find(key);
    if (!value)
        return std::nullopt;
    return read(key, *value);
}
std::optional<QString> FastFields::optionalString(std::string_view key) const
{
    return optionalValue<QString>(key, stringValue);
}
std::optional<double> FastFields::optionalDouble(std::string_view key) const
{
    return optionalValue<double>(key, doubleValue);
}
std::optional<qint64> FastFields::optionalInteger(std::string_view key) const
{
    return optionalValue<qint64>(key, integerValue);
}
std::optional<bool> FastFields::optionalBool(std::string_view key) const
{
    return optionalValue<bool>(key, boolValue);
}
std::optional<QDateTime> FastFields::optionalDate(std::string_view key) const
{
    return optionalValue<QDateTime>(key, dateValue);
}
std::optional<QUuid> FastFields::optionalUuid(std::string_view key) const
{
    return optionalValue<QUuid>(key, uuidValue);
}
std::optional<QByteArray> FastFields::optionalBytes(std::string_view key) const
{
    return optionalValue<QByteArray>(key, bytesValue);
}

namespace {

// The members of `object`, the last of a name given twice, in the order of the names' code
// points (the order of their UTF-8 bytes): as the generic reader keeps them.
QList<std::pair<std::string_view, Element>> sortedMembers(Object object)
{
    QList<std::pair<std::string_view, Element>> members;
    for (const simdjson::dom::key_value_pair field : object)
        members.append({field.key, field.value});
    // The sort is stable, so duplicate names keep their source order, and the loop below keeps the
    // last entry of each run. For example, keys b, a, b' sort to a, b, b', and the result keeps a
    // and b'. Comparing string_view uses char_traits<char>, which compares bytes as unsigned
    // values.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<std::pair<std::string_view, Element>> kept;
    kept.reserve(members.size());
    for (qsizetype i = 0; i < members.size(); ++i) {
        if (i + 1 == members.size() || members[i + 1].first != members[i].first)
            kept.append(members[i]);
    }
    return kept;
}

} // namespace

// Members are listed in sorted-name order. A member that is not a number gives nullopt rather than
// an error.
QList<std::pair<QString, std::optional<double>>>
FastFields::requireNumberMembers(std::string_view key) const
{
    const Element value = required(key);
    if (!value.is_object())
        wrongType(key, "an object", value);
    QList<std::pair<QString, std::optional<double>>> list;
    for (const auto &[name, member] : sortedMembers(Object(value)))
        list.append({keyText(name),
                     member.is_number() ? std::optional<double>(double(member)) : std::nullopt});
    return list;
}

// Null and absent both give nullopt, so callers cannot tell them apart.
std::optional<ValueType> FastFields::typeOf(std::string_view key) const
{
    const std::optional<Element> value = find(key);
    if (!value)
        return std::nullopt;
    switch (value->type()) {
    case element_type::BOOL:
        return ValueType::Bool;
    case element_type::INT64:
    case element_type::UINT64:
    case element_type::DOUBLE:
        return ValueType::Number;
    case element_type::STRING:
        return ValueType::String;
    case element_type::ARRAY:
        return ValueType::Array;
    case element_type::OBJECT:
        return ValueType::Object;
    case element_type::NULL_VALUE:
        break;
    }
    return std::nullopt;
}

// Every member must be an object or notAnObjectText is thrown. Callbacks run in sorted-name order,
// so members before a failing one have already been handled when the throw happens.
void FastFields::forEachMember(
    std::string_view key, const char *notAnObjectText,
    const std::function<void(const QString &, const FastFields &)> &each) const
{
    const Element value = required(key);
    if (!value.is_object())
        wrongType(key, "an object", value);
    for (const auto &[name, member] : sortedMembers(Object(value)))
        each(keyText(name), FastFields(objectElement(member, notAnObjectText)));
}

// An absent or null value gives nullopt. Any other non-object throws instead of reading as absent.
std::optional<FastFields> FastFields::optionalObject(std::string_view key) const
{
    const std::optional<Element> value = find(key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        wrongType(key, "an object", *value);
    return FastFields(Object(*value));
}
FastFields FastFields::requireObject(std::string_view key) const
{
    const Element value = required(key);
    if (!value.is_object())
        wrongType(key, "an object", value);
    return FastFields(Object(value));
}

// Never throws: an absent key, a null or a non-array value all count as size 0.
qsizetype FastFields::arraySize(std::string_view key) const
{
    const std::optional<Element> value = find(key);
    return value && value->is_array() ? qsizetype(Array(*value).size()) : 0;
}
// QJsonObject::value gives Undefined for a missing key, so that case also counts as 0.
qsizetype GenericFields::arraySize(std::string_view key) const
{
    const QJsonValue value = m_object.value(keyOf(key));
    return value.isArray() ? value.toArray().size() : 0;
}

QString GenericFields::keyOf(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}
QString GenericFields::requireString(std::string_view key) const
{
    return json::detail::requireString(m_object, keyOf(key));
}
qint64 GenericFields::requireInteger(std::string_view key) const
{
    return json::detail::requireInteger(m_object, keyOf(key));
}
QDateTime GenericFields::requireDate(std::string_view key) const
{
    return json::detail::requireDate(m_object, keyOf(key));
}
QUuid GenericFields::requireUuid(std::string_view key) const
{
    return json::detail::requireUuid(m_object, keyOf(key));
}
QByteArray GenericFields::requireBytes(std::string_view key) const
{
    return json::detail::requireBytes(m_object, keyOf(key));
}
QList<qint64> GenericFields::requireIntegerArray(std::string_view key) const
{
    return json::detail::requireIntegerArray(m_object, keyOf(key));
}
// Applies the same rule as FastFields::requireTextArray: any non-string element becomes nullopt.
QList<std::optional<QString>> GenericFields::requireTextArray(std::string_view key) const
{
    const QJsonArray array = json::detail::requireArray(m_object, keyOf(key));
    QList<std::optional<QString>> list;
    list.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (element.isString())
            list.append(element.toString());
        else
            list.append(std::nullopt);
    }
    return list;
}
double GenericFields::requireDouble(std::string_view key) const
{
    return json::detail::requireDouble(m_object, keyOf(key));
}
bool GenericFields::requireBool(std::string_view key) const
{
    return json::detail::requireBool(m_object, keyOf(key));
}
std::optional<QString> GenericFields::optionalString(std::string_view key) const
{
    return json::detail::optionalString(m_object, keyOf(key));
}
std::optional<double> GenericFields::optionalDouble(std::string_view key) const
{
    return json::detail::optionalDouble(m_object, keyOf(key));
}
std::optional<qint64> GenericFields::optionalInteger(std::string_view key) const
{
    return json::detail::optionalInteger(m_object, keyOf(key));
}
std::optional<bool> GenericFields::optionalBool(std::string_view key) const
{
    return json::detail::optionalBool(m_object, keyOf(key));
}
std::optional<QDateTime> GenericFields::optionalDate(std::string_view key) const
{
    return json::detail::optionalDate(m_object, keyOf(key));
}
std::optional<QUuid> GenericFields::optionalUuid(std::string_view key) const
{
    return json::detail::optionalUuid(m_object, keyOf(key));
}
std::optional<QByteArray> GenericFields::optionalBytes(std::string_view key) const
{
    return json::detail::optionalBytes(m_object, keyOf(key));
}
QJsonArray GenericFields::requireJsonArray(std::string_view key) const
{
    return json::detail::requireArray(m_object, keyOf(key));
}
QJsonObject GenericFields::requireJsonObject(std::string_view key) const
{
    return json::detail::requireObject(m_object, keyOf(key));
}
// Uses QJsonObject's own iteration order, and a QJsonObject holds only one value per key.
QList<std::pair<QString, std::optional<double>>>
GenericFields::requireNumberMembers(std::string_view key) const
{
    const QJsonObject members = json::detail::requireObject(m_object, keyOf(key));
    QList<std::pair<QString, std::optional<double>>> list;
    for (auto it = members.constBegin(); it != members.constEnd(); ++it)
        list.append({it.key(), it.value().isDouble() ? std::optional<double>(it.value().toDouble())
                                                     : std::nullopt});
    return list;
}

// Null and Undefined fall into the default case, which matches FastFields::typeOf returning
// nullopt for null and absent values.
std::optional<ValueType> GenericFields::typeOf(std::string_view key) const
{
    switch (m_object.value(keyOf(key)).type()) {
    case QJsonValue::Bool:
        return ValueType::Bool;
    case QJsonValue::Double:
        return ValueType::Number;
    case QJsonValue::String:
        return ValueType::String;
    case QJsonValue::Array:
        return ValueType::Array;
    case QJsonValue::Object:
        return ValueType::Object;
    default:
        return std::nullopt;
    }
}

// A non-object member throws the caller's text, as FastFields::forEachMember does.
void GenericFields::forEachMember(
    std::string_view key, const char *notAnObjectText,
    const std::function<void(const QString &, const GenericFields &)> &each) const
{
    const QJsonObject members = json::detail::requireObject(m_object, keyOf(key));
    for (auto it = members.constBegin(); it != members.constEnd(); ++it) {
        if (!it.value().isObject())
            throw DecodingError(QString::fromUtf8(notAnObjectText));
        each(it.key(), GenericFields(it.value().toObject()));
    }
}
// A present value that is not an object reaches requireObject, which throws.
std::optional<GenericFields> GenericFields::optionalObject(std::string_view key) const
{
    const QJsonValue value = m_object.value(keyOf(key));
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return requireObject(key);
}
GenericFields GenericFields::requireObject(std::string_view key) const
{
    return GenericFields(json::detail::requireObject(m_object, keyOf(key)));
}

namespace direct {

// On failure out is left untouched and the caller gets false. The same holds for each direct::read
// overload.
bool read(Value value, QString &out)
{
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    out = QString::fromUtf8(text.data(), qsizetype(text.size()));
    return true;
}

// Takes whatever get_int64 accepts, limited to magnitude 2^53. So 9007199254740993 returns false
// here, while integerValue would accept it.
bool read(Value value, qint64 &out)
{
    int64_t number = 0;
    if (value.get_int64().get(number) || std::fabs(double(number)) > largestExactInteger)
        return false;
    out = number;
    return true;
}

// Rejects non-number and non-finite values. out is assigned even when the resulting date is
// invalid, and false is returned in that case.
bool read(Value value, QDateTime &out)
{
    double seconds = 0;
    if (value.get_double().get(seconds) || !std::isfinite(seconds))
        return false;
    out = dateFromReference(seconds);
    return out.isValid();
}

// Goes through a QString and uuidFromText, so any letter case is accepted.
bool read(Value value, QUuid &out)
{
    QString text;
    if (!read(value, text))
        return false;
    const std::optional<QUuid> id = uuidFromText(text);
    if (!id)
        return false;
    out = *id;
    return true;
}

bool read(Value value, QByteArray &out)
{
    // The token as it stands in the bytes: the quoted text, then any white space. Base64 needs
    // no escapes, so a valid text is its own value; one with a backslash fails to decode.
    std::string_view token = value.raw_json_token();
    simdjson::ondemand::raw_json_string raw;
    // Confirms the value is a string token; the parsed raw string itself is not used.
    if (value.get_raw_json_string().get(raw))
        return false;
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
        token.remove_suffix(1);
    // For example, the token "QUJD" followed by a newline trims to "QUJD" in quotes, and the four
    // characters between the quotes are decoded.
    if (token.size() < 2 || token.front() != '"' || token.back() != '"')
        return false;
    std::optional<QByteArray> bytes =
        base64::decodeStrictBytes(QByteArrayView(token.data() + 1, qsizetype(token.size()) - 2));
    if (!bytes)
        return false;
    out = std::move(*bytes);
    return true;
}

// Consumes one value so the on-demand iterator moves past it, and checks that it parses. depth
// bounds the nesting: at depth 0 any object or array fails but scalars pass. At depth 1, {"a":1}
// passes while {"a":[]} fails.
bool passOver(Value value, int depth)
{
    simdjson::ondemand::json_type type;
    if (value.type().get(type))
        return false;
    switch (type) {
    case simdjson::ondemand::json_type::object: {
        Object object;
        if (depth == 0 || value.get_object().get(object))
            return false;
        for (simdjson::simdjson_result<simdjson::ondemand::field> result : object) {
            simdjson::ondemand::field entry;
            std::string_view key;
            // Unescaping the key checks its escapes too, not only its value.
            if (std::move(result).get(entry) || entry.unescaped_key().get(key) ||
                !passOver(entry.value(), depth - 1))
                return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (depth == 0 || value.get_array().get(array))
            return false;
        for (simdjson::simdjson_result<Value> result : array) {
            Value element;
            if (std::move(result).get(element) || !passOver(element, depth - 1))
                return false;
        }
        return true;
    }
    case simdjson::ondemand::json_type::number: {
        simdjson::ondemand::number number;
        return !value.get_number().get(number);
    }
    case simdjson::ondemand::json_type::string: {
        std::string_view text;
        return !value.get_string().get(text);
    }
    case simdjson::ondemand::json_type::boolean: {
        bool flag = false;
        return !value.get_bool().get(flag);
    }
    // The value must actually read as null. A token that merely reports the null type but fails
    // is_null returns false.
    case simdjson::ondemand::json_type::null: {
        bool isNull = false;
        return !value.is_null().get(isNull) && isNull;
    }
    }
    // Reached only for a type outside the cases above, which is treated as a failure.
    return false;
}

// Fails if the value is not an object, otherwise passes on whatever read returns.
bool readObject(Value value, const std::function<bool(Object)> &read)
{
    Object object;
    return !value.get_object().get(object) && read(object);
}

// Uses the buffer's spare capacity as padding when there is enough, and otherwise parses a padded
// copy that lives until the function returns. It returns false for invalid JSON, a root that is
// not an object, or read returning false.
bool readDocument(const QByteArray &bytes, const std::function<bool(Object)> &read)
{
    std::optional<simdjson::padded_string> copy;
    simdjson::padded_string_view view;
    if (bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING)) {
        view = simdjson::padded_string_view(bytes.constData(), size_t(bytes.size()),
                                            size_t(bytes.capacity()));
    } else {
        copy.emplace(bytes.constData(), size_t(bytes.size()));
        view = *copy;
    }
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    Object object;
    if (parser.iterate(view).get(document) || document.get_object().get(object) || !read(object))
        return false;
    // Read in full: the iterator has passed the last token.
    const char *after = nullptr;
    // The document must be positioned past its end. Trailing values such as a second {} fail, and
    // so does a callback that returns true while leaving fields unread. Values a callback does not
    // want can be consumed with passOver.
    return document.is_alive() && document.current_location().get(after) == simdjson::OUT_OF_BOUNDS;
}

} // namespace direct

} // namespace wm::json::fast
