/*
 * Converts the receiver ledger to and from JSON, edits its lists within their caps, and recovers
 * what it can from damaged bytes. toJson() writes the same bytes for the same content.
 * readLedger() is one template, driven either by a wrapper over a QJsonObject (fromJson) or by the
 * fast byte reader (fromJsonBytes), so both paths check the same keys and types. salvage() and
 * idsMentioned() do not parse the JSON: they match regular expressions against the raw text, so
 * they still work on truncated or damaged files.
 */
#include "receiver/receiverledger.h"

#include "core/jsoncoding.h"
#include "core/jsonfast.h"
#include "core/pairingconfiguration.h"
#include "receiver/historyorder.h"

#include <algorithm>
#include <cmath>

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringList>

namespace wm {

namespace {

// The set in the order of its text, so that the same set always writes the same bytes.
QList<QUuid> sortedByText(const QSet<QUuid> &ids)
{
    // Pairs each id with its text, so that std::sort orders by the written text rather than by
    // QUuid's own ordering.
    QList<std::pair<QString, QUuid>> keyed;
    keyed.reserve(ids.size());
    for (const QUuid &id : ids)
        keyed.append({json::uuidText(id), id});
    std::sort(keyed.begin(), keyed.end());
    QList<QUuid> sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : std::as_const(keyed))
        sorted.append(entry.second);
    return sorted;
}

} // namespace

std::optional<QString> ReceiverLedger::originOf(const PairingConfiguration &configuration)
{
    if (!configuration.relayURL)
        return std::nullopt;
    return configuration.relayURL->toString(QUrl::FullyEncoded);
}

void ReceiverLedger::bind(const PairingConfiguration &configuration)
{
    const std::optional<QString> origin = originOf(configuration);
    // With no channel bound, or a different channel, all progress is forgotten. With the same
    // channel but a changed relay (for example, a relay added or removed, making origin present or
    // absent), only the cursor restarts at 0.
    if (!channelID || *channelID != configuration.channelID) {
        processedIDs.clear();
        latestCreatedAt.reset();
        latestID.reset();
        relayCursor = 0;
    } else if (origin != relayOrigin) {
        relayCursor = 0;
    }
    channelID = configuration.channelID;
    relayOrigin = origin;
}

void ReceiverLedger::appendProcessedID(const QUuid &id)
{
    processedIDs.append(id);
    // Trims from the front, where the oldest ids are: at 3001 ids the first one is removed.
    if (processedIDs.size() > maximumProcessedIDs)
        processedIDs.remove(0, processedIDs.size() - maximumProcessedIDs);
}

bool ReceiverLedger::listsClip(const QUuid &id) const
{
    return std::any_of(clips.cbegin(), clips.cend(),
                       [&id](const ReceivedClip &clip) { return clip.id == id; });
}

void ReceiverLedger::insertClipAtFront(const ReceivedClip &clip)
{
    // The same id is removed first, so a re-inserted clip moves to the front instead of being
    // listed twice; the resize then keeps the newest 300.
    clips.removeIf([&clip](const ReceivedClip &listed) { return listed.id == clip.id; });
    clips.prepend(clip);
    if (clips.size() > maximumClips)
        clips.resize(maximumClips);
}

void ReceiverLedger::insertClipAtDate(const ReceivedClip &clip)
{
    clips.removeIf([&clip](const ReceivedClip &listed) { return listed.id == clip.id; });
    // The clip goes before the first entry it is newer than, or at the end if it is newer than
    // none. If that lands it at position 300, the resize drops it at once.
    const auto position =
        std::find_if(clips.begin(), clips.end(), [&clip](const ReceivedClip &listed) {
            return HistoryOrder::isNewer(clip, listed);
        });
    clips.insert(position, clip);
    if (clips.size() > maximumClips)
        clips.resize(maximumClips);
}

QJsonObject ReceiverLedger::toJson() const
{
    QJsonObject object;
    json::putOptional(object, QStringLiteral("channelID"), channelID);
    json::putOptional(object, QStringLiteral("relayOrigin"), relayOrigin);
    object.insert(QStringLiteral("processedIDs"), json::uuidArray(processedIDs));
    // The key is left out when the set is empty; otherwise the sorted order keeps the bytes
    // stable.
    if (!cloudDeletedIDs.isEmpty())
        object.insert(QStringLiteral("cloudDeletedIDs"),
                      json::uuidArray(sortedByText(cloudDeletedIDs)));
    json::putOptional(object, QStringLiteral("latestCreatedAt"), latestCreatedAt);
    json::putOptional(object, QStringLiteral("latestID"), latestID);
    object.insert(QStringLiteral("relayCursor"), relayCursor);
    QJsonArray clipArray;
    for (const ReceivedClip &clip : clips)
        clipArray.append(clip.toJson());
    object.insert(QStringLiteral("clips"), clipArray);
    object.insert(QStringLiteral("savedIDs"), json::uuidArray(savedIDs.values()));
    if (cacheEvictedIDs)
        object.insert(QStringLiteral("cacheEvictedIDs"),
                      json::uuidArray(cacheEvictedIDs->values()));
    if (cacheLeases) {
        QJsonObject leases;
        // Each key is the clip id's text and each value is the lease date as a number.
        for (auto it = cacheLeases->cbegin(); it != cacheLeases->cend(); ++it)
            leases.insert(json::uuidText(it.key()), json::dateToReference(it.value()));
        object.insert(QStringLiteral("cacheLeases"), leases);
    }
    json::putOptional(object, QStringLiteral("cacheMigrationProtectionUntil"),
                      cacheMigrationProtectionUntil);
    return object;
}

QByteArray ReceiverLedger::toJsonBytes() const
{
    return json::encode(toJson());
}

namespace {

template <typename Fields> QList<QUuid> readIDs(const Fields &fields, std::string_view key)
{
    // One null or non-UUID entry fails the whole read, and the error names the key.
    const QList<std::optional<QString>> texts = fields.requireTextArray(key);
    QList<QUuid> ids;
    ids.reserve(texts.size());
    for (const std::optional<QString> &text : texts) {
        const std::optional<QUuid> id = text ? json::uuidFromText(*text) : std::nullopt;
        if (!id)
            throw json::DecodingError(QStringLiteral("\"%1\" holds a value that is not a UUID")
                                          .arg(QLatin1String(key.data(), qsizetype(key.size()))));
        ids.append(*id);
    }
    return ids;
}

template <typename Fields> QSet<QUuid> readIDSet(const Fields &fields, std::string_view key)
{
    const QList<QUuid> ids = readIDs(fields, key);
    // Duplicate ids in the array collapse into one.
    return QSet<QUuid>(ids.begin(), ids.end());
}

// An optional value with a text of its own for a present value of another type.
template <typename Fields>
bool isPresent(const Fields &fields, std::string_view key, json::fast::ValueType type,
               const char *otherTypeText)
{
    // An absent key gives false, a key of the expected type gives true, and a key of any other
    // type throws the given text.
    const std::optional<json::fast::ValueType> found = fields.typeOf(key);
    if (found && *found != type)
        throw json::DecodingError(QString::fromUtf8(otherTypeText));
    return found.has_value();
}

template <typename Fields> ReceiverLedger readLedger(const Fields &fields)
{
    using json::fast::ValueType;
    ReceiverLedger ledger;
    ledger.channelID = fields.optionalString("channelID");
    ledger.relayOrigin = fields.optionalString("relayOrigin");
    ledger.processedIDs = readIDs(fields, "processedIDs");
    if (isPresent(fields, "cloudDeletedIDs", ValueType::Array,
                  "\"cloudDeletedIDs\" is not an array"))
        ledger.cloudDeletedIDs = readIDSet(fields, "cloudDeletedIDs");
    ledger.latestCreatedAt = fields.optionalDate("latestCreatedAt");
    ledger.latestID = fields.optionalUuid("latestID");
    // The cursor is required: a missing one fails the read instead of restarting at 0.
    ledger.relayCursor = fields.requireInteger("relayCursor");
    QSet<QUuid> listed;
    ledger.clips.reserve(fields.arraySize("clips"));
    fields.forEachObject("clips", "\"clips\" holds a value that is not an object",
                         [&](const Fields &entry) {
                             ReceivedClip clip = ReceivedClip::read(entry);
                             // A file written before ids were kept unique may list one twice;
                             // both entries name the same stored folder, so the first is the
                             // whole of it.
                             if (listed.contains(clip.id))
                                 return;
                             listed.insert(clip.id);
                             ledger.clips.append(std::move(clip));
                         });
    ledger.savedIDs = readIDSet(fields, "savedIDs");
    if (isPresent(fields, "cacheEvictedIDs", ValueType::Array,
                  "\"cacheEvictedIDs\" is not an array"))
        ledger.cacheEvictedIDs = readIDSet(fields, "cacheEvictedIDs");
    if (isPresent(fields, "cacheLeases", ValueType::Object, "\"cacheLeases\" is not an object")) {
        QHash<QUuid, QDateTime> map;
        // Every member needs a UUID name and a numeric value; one bad member fails the whole
        // ledger.
        for (const auto &[name, seconds] : fields.requireNumberMembers("cacheLeases")) {
            const std::optional<QUuid> id = json::uuidFromText(name);
            if (!id || !seconds)
                throw json::DecodingError(QStringLiteral("\"cacheLeases\" holds a bad entry"));
            map.insert(*id, json::dateFromReference(*seconds));
        }
        ledger.cacheLeases = map;
    }
    ledger.cacheMigrationProtectionUntil = fields.optionalDate("cacheMigrationProtectionUntil");
    return ledger;
}

} // namespace

ReceiverLedger ReceiverLedger::fromJson(const QJsonObject &object)
{
    return readLedger(json::fast::GenericFields(object));
}

ReceiverLedger ReceiverLedger::fromJsonBytes(const QByteArray &bytes)
{
    // The generic lambda lets readDocument instantiate readLedger with its own fields type.
    return json::fast::readDocument(bytes, [](const auto &fields) { return readLedger(fields); });
}

namespace {

const QString uuidPattern =
    QStringLiteral("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");

// The first capture after `"key":`, when the value's own text is complete.
std::optional<QString> capturedValue(const QString &text, const QString &key,
                                     const QString &valuePattern)
{
    // Finds the key's first occurrence anywhere in the text, whatever object it sits in; the key
    // is escaped, so its characters match literally. For example, "relayCursor": 42, with the
    // number pattern captures "42".
    const QRegularExpression pattern(QStringLiteral("\"%1\"\\s*:\\s*%2")
                                         .arg(QRegularExpression::escape(key), valuePattern));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QList<QUuid> uuidsIn(const QString &text)
{
    QList<QUuid> ids;
    // Only quoted UUIDs match, so ids inside other text are not picked up.
    const QRegularExpression pattern(QLatin1Char('"') + uuidPattern + QLatin1Char('"'));
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QString quoted = it.next().captured(0);
        // Strips the surrounding quotes before parsing the UUID.
        if (const auto id = json::uuidFromText(quoted.mid(1, quoted.size() - 2)))
            ids.append(*id);
    }
    return ids;
}

} // namespace

ReceiverLedger ReceiverLedger::salvage(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    // Accepts escaped characters inside the string; a string cut off before its closing quote does
    // not match.
    const QString stringValue = QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\"");
    // A number followed by what ends it, so a number cut by the end of the file is not taken.
    const QString numberValue = QStringLiteral("(-?[0-9][0-9.eE+-]*)(?=[,}\\s])");
    ReceiverLedger ledger;
    // Decodes JSON escapes by wrapping the raw text in a one-element array; text that does not
    // decode gives nullopt.
    const auto decodedString = [](const QString &raw) -> std::optional<QString> {
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray("[\"") + raw.toUtf8() + QByteArray("\"]"));
        if (!document.isArray() || !document.array().at(0).isString())
            return std::nullopt;
        return document.array().at(0).toString();
    };
    if (const auto raw = capturedValue(text, QStringLiteral("channelID"), stringValue))
        ledger.channelID = decodedString(*raw);
    if (const auto raw = capturedValue(text, QStringLiteral("relayOrigin"), stringValue))
        ledger.relayOrigin = decodedString(*raw);
    if (const auto raw = capturedValue(text, QStringLiteral("relayCursor"), numberValue)) {
        bool ok = false;
        // An unparsable or negative cursor leaves the default of 0.
        const qint64 cursor = raw->toLongLong(&ok);
        if (ok && cursor >= 0)
            ledger.relayCursor = cursor;
    }
    if (const auto raw = capturedValue(text, QStringLiteral("latestCreatedAt"), numberValue)) {
        bool ok = false;
        const double seconds = raw->toDouble(&ok);
        // A non-finite number gives no date, and the latest markers stay unset.
        if (ok && std::isfinite(seconds))
            ledger.latestCreatedAt = json::dateFromReference(seconds);
    }
    if (const auto raw = capturedValue(text, QStringLiteral("latestID"),
                                       QStringLiteral("\"(%1)\"").arg(uuidPattern)))
        ledger.latestID = json::uuidFromText(*raw);
    // The list up to its end or to the end of the file, whichever comes first.
    if (const auto raw = capturedValue(text, QStringLiteral("processedIDs"),
                                       QStringLiteral("\\[([^\\]]*)")))
        ledger.processedIDs = uuidsIn(*raw);
    // The cap keeps the last 3000 ids, as appendProcessedID does.
    if (ledger.processedIDs.size() > maximumProcessedIDs)
        ledger.processedIDs.remove(0, ledger.processedIDs.size() - maximumProcessedIDs);
    if (const auto raw = capturedValue(text, QStringLiteral("cloudDeletedIDs"),
                                       QStringLiteral("\\[([^\\]]*)"))) {
        const QList<QUuid> deleted = uuidsIn(*raw);
        ledger.cloudDeletedIDs = QSet<QUuid>(deleted.begin(), deleted.end());
    }
    // The latest id is kept only together with its date.
    if (!ledger.latestCreatedAt)
        ledger.latestID.reset();
    return ledger;
}

QSet<QUuid> ReceiverLedger::idsMentioned(const QByteArray &bytes)
{
    // Scans the whole text, so ids from clips, favourites, processed lists and lease keys are all
    // included, each once.
    const QList<QUuid> ids = uuidsIn(QString::fromUtf8(bytes));
    return QSet<QUuid>(ids.begin(), ids.end());
}

} // namespace wm
