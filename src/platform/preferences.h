#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

namespace wm {

// The user defaults: small settings stored under the exact keys the application names
// ("wrenmantle.clipboardRecording.enabled", "appearance", …), kept in the XDG config folder
// ("Wrenmantle/Wrenmantle.conf"); tests pass a temporary file. The file is read once, through
// the bounded reader; changes are written soon after (through the event loop), on sync() and on
// destruction, atomically and private (0600, folder 0700). A file that cannot be read (not
// JSON, too large, not a regular file, a link) reads as empty and is moved aside to
// "Wrenmantle.unreadable-<time>.conf" before the first write replaces it.
//
// The file holds one JSON object so every value keeps its type across restarts: Booleans and
// numbers as JSON values, texts as strings, data as {"data": "<padded Base64>"}, lists as
// arrays. A getter
// returns nullopt for a missing key and for a value of another type. Keys are plain names with
// dots.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The user's own settings file; one instance per process, made on first use (main thread).
    static std::shared_ptr<Preferences> standard();
    // A settings file at an explicit path (tests, tools).
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);
    ~Preferences() override;

    bool contains(const QString &key) const;
    void remove(const QString &key);

    std::optional<bool> boolValue(const QString &key) const; // nullopt when missing or not Boolean
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const; // finite numbers only
    std::optional<QByteArray>
    dataValue(const QString &key) const; // JSON records are stored as data
    // An array of any JSON values (its elements as QVariant); nullopt when missing or not a list.
    std::optional<QVariantList> listValue(const QString &key) const;

    // Each write emits valueChanged, also when the value is the same as before.
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setDouble(const QString &key, double value);
    void setData(const QString &key, const QByteArray &value);
    void setList(const QString &key, const QVariantList &value);

    // Writes pending changes to disk now (they are written soon anyway, and on destruction).
    void sync();

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    void store(const QString &key, const QVariant &value);
    void scheduleWrite();

    const QString m_path;
    QVariantMap m_values;
    bool m_dirty = false;
    bool m_writeQueued = false;
    bool m_setAsideBeforeWrite = false;
};

} // namespace wm
