#pragma once

#include "core/jsoncoding.h"

// The field readers over a decoded object that GenericFields is made of. Records read their
// fields through FastFields and GenericFields (core/jsonfast.h), never through these.
namespace wm::json::detail {

// The required ones throw DecodingError when the key is missing, null or of the wrong type; the
// optional ones return nullopt for missing or null and throw for the wrong type.
QString requireString(const QJsonObject &object, const QString &key);
double requireDouble(const QJsonObject &object, const QString &key);
qint64 requireInteger(const QJsonObject &object, const QString &key); // whole numbers only
bool requireBool(const QJsonObject &object, const QString &key);
QDateTime requireDate(const QJsonObject &object, const QString &key);
QUuid requireUuid(const QJsonObject &object, const QString &key);
QByteArray requireBytes(const QJsonObject &object, const QString &key); // strict Base64
QJsonObject requireObject(const QJsonObject &object, const QString &key);
QJsonArray requireArray(const QJsonObject &object, const QString &key);
// An array whose every element is a whole number.
QList<qint64> requireIntegerArray(const QJsonObject &object, const QString &key);

std::optional<QString> optionalString(const QJsonObject &object, const QString &key);
std::optional<double> optionalDouble(const QJsonObject &object, const QString &key);
std::optional<qint64> optionalInteger(const QJsonObject &object, const QString &key);
std::optional<bool> optionalBool(const QJsonObject &object, const QString &key);
std::optional<QDateTime> optionalDate(const QJsonObject &object, const QString &key);
std::optional<QUuid> optionalUuid(const QJsonObject &object, const QString &key);
std::optional<QByteArray> optionalBytes(const QJsonObject &object, const QString &key);

} // namespace wm::json::detail
