#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace wm {

// The colour theme the user chose. `automatic` has no colours of its own: it stands for the
// theme of the chosen icon family (BrandThemePreferences::resolvedTheme).
class AppVisualTheme {
public:
    enum Value { automatic, crystal, classic, aurora };

    constexpr AppVisualTheme(Value value) : m_value(value) {} // NOLINT: enum converts implicitly
    constexpr operator Value() const { return m_value; }      // NOLINT

    static QString storageKey() { return QStringLiteral("wrenmantle.visualTheme.v1"); }

    // automatic, crystal, classic, aurora: every list of themes uses this order.
    static const QList<AppVisualTheme> &allCases();

    // Exact, case-sensitive match of the raw value; nullopt for any other text.
    static std::optional<AppVisualTheme> fromRawValue(const QString &raw);

    QString rawValue() const;
    QString id() const { return rawValue(); }
    QString title() const;    // resolved for the current language
    QString subtitle() const; // resolved for the current language

private:
    Value m_value;
};

} // namespace wm
