#pragma once

#include "core/jsoncoding.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <string_view>

// JSON helpers shared by the sharing records, on top of the strict readers of core/jsoncoding:
// a missing key, a null in a required field or a value of the wrong type fails the whole record
// with json::DecodingError.
namespace wm::sharingjson {

// A list of records, read through the same field reader as the record holding it; every
// element must be an object that T::read accepts.
template <typename T, typename Fields> QList<T> readList(const Fields &fields, std::string_view key)
{
    const QByteArray notAnObject =
        '"' + QByteArray(key.data(), qsizetype(key.size())) + "\": element is not an object";
    QList<T> list;
    list.reserve(fields.arraySize(key));
    fields.forEachObject(key, notAnObject.constData(),
                         [&list](const Fields &element) { list.append(T::read(element)); });
    return list;
}

template <typename T> QJsonArray toArray(const QList<T> &list)
{
    QJsonArray array;
    for (const T &element : list)
        array.append(element.toJson());
    return array;
}

QJsonArray toArray(const QList<qint64> &list);

// A URL written as its absolute text; a text that does not parse fails.
QUrl urlFromText(const QString &text, std::string_view key);
template <typename Fields> QUrl readUrl(const Fields &fields, std::string_view key)
{
    return urlFromText(fields.requireString(key), key);
}
QString urlText(const QUrl &url);

// The JSON string literal of a text, quotes included: the usual escapes, every "/" written
// "\/", and every other character (non-ASCII too) as itself in UTF-8.
QByteArray stringLiteral(const QString &text);

} // namespace wm::sharingjson
