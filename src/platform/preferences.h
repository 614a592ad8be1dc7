#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace wm {

// The user defaults: small settings stored under the exact keys the application names
// ("wrenmantle.clipboardRecording.enabled", "appearance", …). Backed by QSettings in the XDG
// config folder; tests pass a temporary file.
class Preferences : public QObject {
    Q_OBJECT
public:
    // The user's own settings file.
    static std::shared_ptr<Preferences> standard();
    // A settings file at an explicit path (tests, tools).
    explicit Preferences(const QString &filePath, QObject *parent = nullptr);
    ~Preferences() override;

    bool contains(const QString &key) const;
    void remove(const QString &key);

    std::optional<bool> boolValue(const QString &key) const;  // nullopt when missing or not Boolean
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;  // JSON records are stored as data

    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void setDouble(const QString &key, double value);
    void setData(const QString &key, const QByteArray &value);

    void sync();

Q_SIGNALS:
    void valueChanged(const QString &key);

private:
    std::unique_ptr<QSettings> m_settings;
};

}  // namespace wm
