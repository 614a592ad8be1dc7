#pragma once

#include "core/jsoncoding.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <array>
#include <functional>
#include <optional>
#include <simdjson.h>
#include <string_view>

// The reader for large documents on the data paths (packets, relay batches, stored indexes):
// simdjson's validating parser, read with the same rules as the readers in jsonreaders.h. Keys
// may come in any order; of a key given twice the last one counts; missing and null are the
// same; integers follow json::detail::requireInteger. The error texts are those of
// core/jsonreaders.h.
//
// A document this parser refuses (bad syntax, but also the few things it is stricter about than
// the generic reader, such as integers beyond 64 bits or lone surrogates in strings) is read
// again by the generic reader, so every document is judged exactly as before: it then either
// decodes or fails with the generic reader's error.
namespace wm::json::fast {

using Object = simdjson::dom::object;
using Array = simdjson::dom::array;
using Element = simdjson::dom::element;

// Gives `bytes` room after their end for the parser's read-ahead, so parsing needs no copy.
void reservePadding(QByteArray &bytes);

// Parses `bytes` into `parser` and returns the top-level object, or nullopt when the parser
// refuses the document or it is not an object. Uses the bytes in place when they have room
// for the read-ahead (see reservePadding), else a padded copy.
std::optional<Object> parseObject(simdjson::dom::parser &parser, const QByteArray &bytes);

// The type of a present value, for the parts a record judges with texts of its own.
enum class ValueType { Bool, Number, String, Array, Object };

// One object's fields, read with the same calls through this parser (FastFields) or the
// generic reader (GenericFields), so each record's reading is written once:
//   template <typename Fields> Record readRecord(const Fields &fields);
class FastFields {
public:
    explicit FastFields(Object object);

    QString requireString(std::string_view key) const;
    double requireDouble(std::string_view key) const;
    qint64 requireInteger(std::string_view key) const;
    bool requireBool(std::string_view key) const;
    QDateTime requireDate(std::string_view key) const;
    QUuid requireUuid(std::string_view key) const;
    QByteArray requireBytes(std::string_view key) const;
    // An array whose every element is a whole number.
    QList<qint64> requireIntegerArray(std::string_view key) const;
    // The elements of the array at `key`, each a text or nullopt where it is not one; the
    // record says what a non-text element means.
    QList<std::optional<QString>> requireTextArray(std::string_view key) const;
    std::optional<QString> optionalString(std::string_view key) const;
    std::optional<double> optionalDouble(std::string_view key) const;
    std::optional<qint64> optionalInteger(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<QDateTime> optionalDate(std::string_view key) const;
    std::optional<QUuid> optionalUuid(std::string_view key) const;
    std::optional<QByteArray> optionalBytes(std::string_view key) const;
    // The object at `key`, read with the same calls; nullopt when absent or null.
    std::optional<FastFields> optionalObject(std::string_view key) const;
    FastFields requireObject(std::string_view key) const;
    // The number of elements of the array at `key`; 0 when there is no array there.
    qsizetype arraySize(std::string_view key) const;
    // Calls `each(FastFields)` for every element of the array at `key`; an element that is not
    // an object fails with `notAnObjectText`.
    template <typename Each>
    void forEachObject(std::string_view key, const char *notAnObjectText, Each each) const;
    // Calls `each(name, FastFields)` for every member of the object at `key` (a map keyed by
    // name), in the order of the names; of a name given twice the last one counts. A member
    // that is not an object fails with `notAnObjectText`.
    void forEachMember(std::string_view key, const char *notAnObjectText,
                       const std::function<void(const QString &, const FastFields &)> &each) const;
    // The members of the object at `key` in the same order, each a number or nullopt where it
    // is not one; the record says what a member of another type means.
    QList<std::pair<QString, std::optional<double>>>
    requireNumberMembers(std::string_view key) const;
    // The type of the value at `key`; nullopt when absent or null.
    std::optional<ValueType> typeOf(std::string_view key) const;

private:
    // The value of `key` as present() gives it, from the fields listed once at construction.
    std::optional<Element> find(std::string_view key) const;
    Element required(std::string_view key) const;
    template <typename T, typename Read>
    std::optional<T> optionalValue(std::string_view key, Read read) const;

    static constexpr int listedFields = 16;
    Object m_object;
    int m_count = 0; // listed fields; more than listedFields: none listed, present() looks
    std::array<std::string_view, listedFields> m_keys;
    std::array<Element, listedFields> m_values;
};

class GenericFields {
public:
    explicit GenericFields(QJsonObject object) : m_object(std::move(object)) {}

    QString requireString(std::string_view key) const;
    double requireDouble(std::string_view key) const;
    qint64 requireInteger(std::string_view key) const;
    bool requireBool(std::string_view key) const;
    QDateTime requireDate(std::string_view key) const;
    QUuid requireUuid(std::string_view key) const;
    QByteArray requireBytes(std::string_view key) const;
    QList<qint64> requireIntegerArray(std::string_view key) const;
    QList<std::optional<QString>> requireTextArray(std::string_view key) const;
    std::optional<QString> optionalString(std::string_view key) const;
    std::optional<double> optionalDouble(std::string_view key) const;
    std::optional<qint64> optionalInteger(std::string_view key) const;
    std::optional<bool> optionalBool(std::string_view key) const;
    std::optional<QDateTime> optionalDate(std::string_view key) const;
    std::optional<QUuid> optionalUuid(std::string_view key) const;
    std::optional<QByteArray> optionalBytes(std::string_view key) const;
    std::optional<GenericFields> optionalObject(std::string_view key) const;
    GenericFields requireObject(std::string_view key) const;
    qsizetype arraySize(std::string_view key) const;
    template <typename Each>
    void forEachObject(std::string_view key, const char *notAnObjectText, Each each) const;
    void
    forEachMember(std::string_view key, const char *notAnObjectText,
                  const std::function<void(const QString &, const GenericFields &)> &each) const;
    QList<std::pair<QString, std::optional<double>>>
    requireNumberMembers(std::string_view key) const;
    std::optional<ValueType> typeOf(std::string_view key) const;

    // The object itself, for the parts of a record that are not fields of fixed types (maps of
    // mixed values, arrays of mixed elements), which the record walks on its own.
    const QJsonObject &object() const { return m_object; }
    // The array or object at `key` as with requireObject, for such parts.
    QJsonArray requireJsonArray(std::string_view key) const;
    QJsonObject requireJsonObject(std::string_view key) const;

private:
    static QString keyOf(std::string_view key);
    QJsonObject m_object;
};

// Reads the object in `bytes` with `read(fields)`: through this parser, or through the generic
// reader when this parser refuses the bytes. A parser kept between documents keeps its buffers
// (sized for the largest document so far), which saves mapping them afresh on every read.
template <typename Read>
auto readDocument(simdjson::dom::parser &parser, const QByteArray &bytes, Read read)
{
    if (const std::optional<Object> object = parseObject(parser, bytes))
        return read(FastFields(*object));
    return read(GenericFields(decodeObject(bytes)));
}

template <typename Read> auto readDocument(const QByteArray &bytes, Read read)
{
    simdjson::dom::parser parser;
    return readDocument(parser, bytes, read);
}

// As readDocument, for bytes the caller gives up: they get room for the read-ahead in place
// (unless shared) and are let go of once parsed, before `read` runs. The parsed document holds
// its own copy of every string, so the input and the values decoded from it are never all held
// at once.
template <typename Read> auto readDocumentReleasing(QByteArray &&bytes, Read read)
{
    if (bytes.isDetached())
        reservePadding(bytes);
    simdjson::dom::parser parser;
    if (const std::optional<Object> object = parseObject(parser, bytes)) {
        bytes = QByteArray();
        return read(FastFields(*object));
    }
    return read(GenericFields(decodeObject(bytes)));
}

// The value of `key` (the last one when the key is repeated); nullopt when absent or null.
std::optional<Element> present(Object object, std::string_view key);

// For readers that walk a large array themselves: the array at `key`, and one element of it as
// an object (`notAnObjectText` when it is not one). The fields of each record are read through
// FastFields.
Array requireArray(Object object, std::string_view key);
Object objectElement(Element element, const char *notAnObjectText);

// Reading straight from the bytes, for the records on the data paths whose large values are
// Base64 (packets, clip payloads, device messages, relay batches): simdjson's on-demand parser,
// no tree, and the Base64 decoded from where it stands in the bytes instead of from a copy. This
// reading only ever accepts: a document it does not find exactly as expected (bad syntax, a null
// or a value of another type where a value is read, a missing key, escapes inside Base64,
// trailing content) gives false, and the caller reads the same bytes again with its own reader,
// which gives the verdict.
// What it accepts, those readers accept with the same values.
namespace direct {

using Value = simdjson::ondemand::value;
using Object = simdjson::ondemand::object;

bool read(Value value, QString &out);
bool read(Value value, qint64 &out); // whole numbers written as such, within ±2^53
bool read(Value value, QDateTime &out);
bool read(Value value, QUuid &out);
bool read(Value value, QByteArray &out); // strict Base64 without escapes

// Reads `value` through in full, checking it as the parser checks a whole document; false
// when it is not valid JSON or is nested deeper than `depth` levels.
bool passOver(Value value, int depth = 64);

// Calls `field(i, value)` for each field whose key is keys[i] and expects it to read the value
// in full; other keys are passed over (their values checked, as every reader ignores them).
// False when `field` returns false, a value is not valid, or one of the first `required` keys
// is never seen (all of them by default).
template <std::size_t N, typename Field>
bool readFields(Object object, const std::array<std::string_view, N> &keys, Field field,
                std::size_t required = N)
{
    static_assert(N < 32);
    quint32 seen = 0;
    for (simdjson::simdjson_result<simdjson::ondemand::field> result : object) {
        simdjson::ondemand::field entry;
        std::string_view key;
        if (std::move(result).get(entry) || entry.unescaped_key().get(key))
            return false;
        std::size_t i = 0;
        while (i < N && keys[i] != key)
            ++i;
        if (i == N) {
            if (!passOver(entry.value()))
                return false;
            continue;
        }
        if (!field(i, entry.value()))
            return false;
        seen |= 1u << i;
    }
    const quint32 requiredKeys = (1u << required) - 1;
    return (seen & requiredKeys) == requiredKeys;
}

// Calls `each(object)` for every element of the array `value`; false when it is not an array
// of objects or `each` returns false.
template <typename Each> bool readObjects(Value value, Each each)
{
    simdjson::ondemand::array array;
    if (value.get_array().get(array))
        return false;
    for (simdjson::simdjson_result<Value> result : array) {
        Object object;
        if (result.get_object().get(object) || !each(object))
            return false;
    }
    return true;
}

bool readObject(Value value, const std::function<bool(Object)> &read);

// Parses `bytes` and calls `read(object)` on its top-level object; true when that read it in
// full and nothing follows. Uses the bytes in place when they have room for the read-ahead
// (see reservePadding), else a padded copy.
bool readDocument(const QByteArray &bytes, const std::function<bool(Object)> &read);

} // namespace direct

} // namespace wm::json::fast

namespace wm::json::fast {

template <typename Each>
void FastFields::forEachObject(std::string_view key, const char *notAnObjectText, Each each) const
{
    for (const Element value : requireArray(m_object, key))
        each(FastFields(objectElement(value, notAnObjectText)));
}

template <typename Each>
void GenericFields::forEachObject(std::string_view key, const char *notAnObjectText,
                                  Each each) const
{
    for (const QJsonValue &value : requireJsonArray(key)) {
        if (!value.isObject())
            throw DecodingError(QString::fromUtf8(notAnObjectText));
        each(GenericFields(value.toObject()));
    }
}

} // namespace wm::json::fast
