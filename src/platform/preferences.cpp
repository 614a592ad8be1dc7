#include "platform/preferences.h"

#include "core/fileio.h"
#include "core/filerecovery.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <cmath>
#include <optional>

namespace wm {

namespace {

const QString kDataKey = QStringLiteral("data");

std::optional<QByteArray> decodedData(const QJsonValue &value)
{
    if (!value.isObject() || value.toObject().size() != 1 ||
        !value.toObject().value(kDataKey).isString())
        return std::nullopt;
    const QString text = value.toObject().value(kDataKey).toString();
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// Far above any set of settings; a larger file is not one of ours.
constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

bool readJson(const QByteArray &bytes, QVariantMap &map)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonValue value = it.value();
        if (value.isBool()) {
            map.insert(it.key(), value.toBool());
        } else if (value.isDouble()) {
            map.insert(it.key(), value.toDouble());
        } else if (value.isString()) {
            map.insert(it.key(), value.toString());
        } else if (const std::optional<QByteArray> data = decodedData(value)) {
            map.insert(it.key(), *data);
        } else {
            // A shape no typed getter reads (an object, an array, null, a data wrapper
            // whose Base64 is broken): kept as it is, so contains() still sees it and the next
            // write of any setting puts it back unchanged.
            map.insert(it.key(), QVariant::fromValue(value));
        }
    }
    return true;
}

QByteArray writeJson(const QVariantMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariant &value = it.value();
        switch (value.typeId()) {
        case QMetaType::Bool:
            object.insert(it.key(), value.toBool());
            break;
        case QMetaType::Double:
            object.insert(it.key(), value.toDouble());
            break;
        case QMetaType::QString:
            object.insert(it.key(), value.toString());
            break;
        case QMetaType::QVariantList:
            object.insert(it.key(), QJsonArray::fromVariantList(value.toList()));
            break;
        case QMetaType::QByteArray:
            object.insert(
                it.key(),
                QJsonObject{{kDataKey, QString::fromLatin1(value.toByteArray().toBase64())}});
            break;
        case QMetaType::QJsonValue:
            object.insert(it.key(), value.toJsonValue());
            break;
        default:
            break;
        }
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QVariant typedValue(const QVariantMap &values, const QString &key, QMetaType::Type type)
{
    const QVariant value = values.value(key);
    return value.typeId() == type ? value : QVariant();
}

} // namespace

std::shared_ptr<Preferences> Preferences::standard()
{
    static const std::shared_ptr<Preferences> instance = std::make_shared<Preferences>(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/Wrenmantle/Wrenmantle.conf"));
    return instance;
}

Preferences::Preferences(const QString &filePath, QObject *parent)
    : QObject(parent), m_path(filePath)
{
    // The bounded reader: a FIFO, a device, a folder or a link at the path is refused at once.
    const fileio::BoundedRead read = fileio::readBounded(m_path, maximumFileBytes);
    if (read.ok())
        m_setAsideBeforeWrite = !readJson(*read.data, m_values);
    else
        m_setAsideBeforeWrite = read.failure != fileio::ReadFailure::Missing;
}

Preferences::~Preferences()
{
    sync();
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(key);
}

void Preferences::remove(const QString &key)
{
    if (m_values.remove(key) > 0)
        scheduleWrite();
    Q_EMIT valueChanged(key);
}

std::optional<bool> Preferences::boolValue(const QString &key) const
{
    const QVariant value = typedValue(m_values, key, QMetaType::Bool);
    return value.isValid() ? std::optional(value.toBool()) : std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString &key) const
{
    const QVariant value = typedValue(m_values, key, QMetaType::QString);
    return value.isValid() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<double> Preferences::doubleValue(const QString &key) const
{
    const QVariant value = typedValue(m_values, key, QMetaType::Double);
    return value.isValid() ? std::optional(value.toDouble()) : std::nullopt;
}

std::optional<QByteArray> Preferences::dataValue(const QString &key) const
{
    const QVariant value = typedValue(m_values, key, QMetaType::QByteArray);
    return value.isValid() ? std::optional(value.toByteArray()) : std::nullopt;
}

std::optional<QVariantList> Preferences::listValue(const QString &key) const
{
    // Arrays read from the file stay as they were written (see readJson); lists set in this
    // run are variant lists.
    const QVariant value = m_values.value(key);
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    if (value.typeId() == QMetaType::QJsonValue) {
        const QJsonValue json = value.value<QJsonValue>();
        if (json.isArray())
            return json.toArray().toVariantList();
    }
    return std::nullopt;
}

void Preferences::setBool(const QString &key, bool value)
{
    store(key, value);
}

void Preferences::setString(const QString &key, const QString &value)
{
    store(key, value);
}

void Preferences::setDouble(const QString &key, double value)
{
    // JSON has no infinities or NaN: such a number cannot be kept, so the key reads as missing.
    if (std::isfinite(value))
        store(key, value);
    else
        remove(key);
}

void Preferences::setData(const QString &key, const QByteArray &value)
{
    store(key, value);
}

void Preferences::setList(const QString &key, const QVariantList &value)
{
    store(key, value);
}

void Preferences::sync()
{
    if (!m_dirty)
        return;
    // What was there and could not be read stays beside the new file, for the user to look at.
    if (m_setAsideBeforeWrite &&
        !fileio::moveUnreadableAside(m_path, QDateTime::currentDateTimeUtc()))
        return;
    m_setAsideBeforeWrite = false;
    if (!fileio::makeFolder(QFileInfo(m_path).path(), 0700))
        return;
    if (fileio::tryWriteAtomically(m_path, writeJson(m_values), 0600))
        m_dirty = false;
}

void Preferences::store(const QString &key, const QVariant &value)
{
    m_values.insert(key, value);
    scheduleWrite();
    Q_EMIT valueChanged(key);
}

void Preferences::scheduleWrite()
{
    m_dirty = true;
    if (m_writeQueued)
        return;
    m_writeQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_writeQueued = false;
            sync();
        },
        Qt::QueuedConnection);
}

} // namespace wm

#include "moc_preferences.cpp"
