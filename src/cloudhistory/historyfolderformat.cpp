/*
 * Converts history-folder records and the account file to and from indented JSON, and checks the
 * names of record and asset files, without touching the disk. A record file holds its type, name,
 * change tag and a fields object in which each field is a one-key object whose key names the
 * value's type. decodeRecord mirrors encodeRecord, but it drops unknown types, unusable dates and
 * asset names that are not bare names, and it refuses a file whose stored name differs from the
 * caller's name. recordNameOfFile undoes recordFileName for valid names, and isAssetOf recognizes
 * the names newAssetName makes.
 */
#include "cloudhistory/historyfolderformat.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace wm::HistoryFolderFormat {

namespace {

constexpr std::string_view typeKey = "recordType";
constexpr std::string_view nameKey = "recordName";
constexpr std::string_view tagKey = "changeTag";
constexpr std::string_view fieldsKey = "fields";

QString keyText(std::string_view key)
{
    return QString::fromLatin1(key.data(), qsizetype(key.size()));
}

QJsonObject encodeValue(const CloudValue &value)
{
    // A qint64 is stored as a JSON double, so only magnitudes up to 2^53 come back exact, and
    // decodeRecord refuses larger ones.
    if (const qint64 *whole = std::get_if<qint64>(&value))
        return {{QStringLiteral("int64"), double(*whole)}};
    if (const double *number = std::get_if<double>(&value))
        return {{QStringLiteral("double"), *number}};
    if (const QString *text = std::get_if<QString>(&value))
        return {{QStringLiteral("string"), *text}};
    if (const QDateTime *date = std::get_if<QDateTime>(&value))
        return {{QStringLiteral("date"), json::dateToReference(*date)}};
    // Any other alternative is taken as an asset, and only its file name is written, so the file
    // must already sit in the zone folder for decodeRecord to find it again.
    return {{QStringLiteral("asset"), QFileInfo(std::get<CloudAsset>(value).filePath).fileName()}};
}

double finiteNumber(const QJsonValue &value)
{
    // NaN, infinities and any non-number, such as a string of digits, are refused.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        throw json::DecodingError(QStringLiteral("a field value is not a number"));
    return value.toDouble();
}

} // namespace

bool isRecordName(const QString &name)
{
    if (name.isEmpty() || name.size() > 200)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

QString recordFileName(const QString &recordName)
{
    return recordName + QLatin1String(recordSuffix);
}

std::optional<QString> recordNameOfFile(const QString &fileName)
{
    if (!fileName.endsWith(QLatin1String(recordSuffix)))
        return std::nullopt;
    // sizeof counts the terminating NUL, hence the minus one: "a1.record.json" loses its 12 suffix
    // characters and leaves "a1".
    const QString name = fileName.chopped(int(sizeof(recordSuffix) - 1));
    if (!isRecordName(name))
        return std::nullopt;
    return name;
}

bool isBareName(const QString &name)
{
    // The 255 limit applies to the bytes QFile::encodeName produces, where one character may take
    // several bytes. The leading-dot rule also keeps out hidden temporary files.
    return !name.isEmpty() && QFile::encodeName(name).size() <= 255 &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           !name.startsWith(QLatin1Char('.'));
}

QString newAssetName(const QString &recordName)
{
    return recordName + QLatin1Char('-') + json::uuidText(QUuid::createUuid()) +
           QLatin1String(assetSuffix);
}

bool isAssetOf(const QString &fileName, const QString &recordName)
{
    const QString prefix = recordName + QLatin1Char('-');
    if (!fileName.startsWith(prefix) || !fileName.endsWith(QLatin1String(assetSuffix)))
        return false;
    // The text between the prefix and the 6-character suffix must parse as a UUID, so a file that
    // merely starts with the record name and ends in ".asset" is not counted.
    return json::uuidFromText(fileName.mid(prefix.size(), fileName.size() - prefix.size() -
                                                              int(sizeof(assetSuffix) - 1)))
        .has_value();
}

QByteArray encodeRecord(const CloudRecord &record)
{
    QJsonObject fields;
    for (auto it = record.fields.cbegin(); it != record.fields.cend(); ++it)
        fields.insert(it.key(), encodeValue(it.value()));
    const QJsonObject object{
        {keyText(typeKey), record.recordType},
        {keyText(nameKey), record.recordID.recordName},
        {keyText(tagKey), record.changeTag},
        {keyText(fieldsKey), fields},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

CloudRecord decodeRecord(const QByteArray &bytes, const QString &recordName,
                         const QString &zoneName, const QString &zonePath)
{
    // The typed values of the fields map are walked here, each by the type it names.
    const json::fast::GenericFields object(json::decodeObject(bytes));
    CloudRecord record;
    record.recordType = object.requireString(typeKey);
    record.recordID = {zoneName, object.requireString(nameKey)};
    // A record file copied or renamed under another record's name is refused rather than read as
    // that other record.
    if (record.recordID.recordName != recordName)
        throw json::DecodingError(QStringLiteral("the record names another record"));
    record.changeTag = object.requireString(tagKey);
    // An empty tag would look like a record never saved, which save treats as a creation.
    if (record.changeTag.isEmpty())
        throw json::DecodingError(QStringLiteral("the change tag is empty"));
    const QJsonObject fields = object.requireJsonObject(fieldsKey);
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it) {
        // Exactly one key per field keeps the type unambiguous, so an empty object or two typed
        // values fail.
        if (!it.value().isObject() || it.value().toObject().size() != 1)
            throw json::DecodingError(QStringLiteral("a field is not one typed value"));
        const QJsonObject typed = it.value().toObject();
        const QString type = typed.constBegin().key();
        const QJsonValue value = typed.constBegin().value();
        if (type == QLatin1String("int64")) {
            const double number = finiteNumber(value);
            // 9,007,199,254,740,992 is 2^53, up to which every whole number is an exact double.
            // For example, 3.5 fails the trunc test and 1e16 fails the range test.
            if (std::trunc(number) != number || std::fabs(number) > 9'007'199'254'740'992.0)
                throw json::DecodingError(QStringLiteral("an int64 field is not a whole number"));
            record.fields.insert(it.key(), qint64(number));
        } else if (type == QLatin1String("double")) {
            record.fields.insert(it.key(), finiteNumber(value));
        } else if (type == QLatin1String("string")) {
            if (!value.isString())
                throw json::DecodingError(QStringLiteral("a string field is not text"));
            record.fields.insert(it.key(), value.toString());
        } else if (type == QLatin1String("date")) {
            // A number beyond any date is read as no date, as an unusable asset name is: the
            // record stays readable and writes back without it.
            const QDateTime date = json::dateFromReference(finiteNumber(value));
            if (date.isValid())
                record.fields.insert(it.key(), date);
        } else if (type == QLatin1String("asset")) {
            if (!value.isString())
                throw json::DecodingError(QStringLiteral("an asset field is not text"));
            // Never a path: only a file directly inside the zone folder.
            if (isBareName(value.toString()))
                record.fields.insert(it.key(),
                                     CloudAsset{QDir(zonePath).filePath(value.toString())});
        }
        // Other types are a later version's; they are left out.
    }
    return record;
}

QByteArray encodeAccount(const QString &accountID)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("accountID"), accountID}})
        .toJson(QJsonDocument::Indented);
}

QString decodeAccount(const QByteArray &bytes)
{
    const QString account = json::fast::readDocument(
        bytes, [](const auto &fields) { return fields.requireString("accountID"); });
    // An empty or over-200-character ID fails decoding, which accountID reports as a bad file
    // instead of replacing it.
    if (account.isEmpty() || account.size() > 200)
        throw json::DecodingError(QStringLiteral("the account ID is empty or too long"));
    return account;
}

} // namespace wm::HistoryFolderFormat
