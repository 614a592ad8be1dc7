#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <optional>

namespace wm {

// A user-visible text: the Chinese source sentence with numbered placeholders "{{0}}", "{{1}}", …
// plus the argument texts. Built and resolved on the spot; never stored or compared.
//
//   LocalizedText("中转服务暂不可用（{{0}}）。", {QString::number(status)}).resolved()
class LocalizedText {
public:
    LocalizedText(const char *utf8Key); // NOLINT: plain literals convert implicitly
    LocalizedText(QString key, QStringList arguments = {});

    const QString &key() const { return m_key; }
    const QStringList &arguments() const { return m_arguments; }

    // Table of the best language (or of the given locale), then English, then the key itself;
    // placeholders filled only when there are arguments.
    QString resolved(const std::optional<QLocale> &locale = std::nullopt) const;

private:
    QString m_key;
    QStringList m_arguments;
};

namespace L10n {
// "en", "ja", "zh-Hans", "zh-Hant", in this order.
const QStringList &supportedLanguages();

// The language the user's UI preferences pick among the supported ones ("en" when none).
QString preferredLanguage();

// The locale of the preferred language; computed on every call.
QLocale appLocale();

// Replaces the user's UI language list (as QLocale::uiLanguages() would give it). An empty
// optional returns to the system's list. Used by start-up options and by tests.
void setPreferredLanguagesOverride(std::optional<QStringList> languages);

// Looks a key up in one language's table; nullopt when that table or key is missing.
std::optional<QString> tableValue(const QString &language, const QString &key);

// The supported language that best matches one UI language identifier ("zh-TW" → "zh-Hant");
// nullopt when none does.
std::optional<QString> matchLanguage(const QString &identifier);

// The table text of a key for one language: that language's table, then English, then the key.
QString lookup(const QString &language, const QString &key);

// The table text of a key said in a context, where one source sentence reads two ways in
// another language ("收藏" is both the section "Saved" and the action "Add to Favorites"). A
// table holds such a reading under "<context>|<key>" (context: lower-case ASCII letters). The
// language's own reading in that context comes first, then its plain text of the key, then
// English in that context, then English plain, then the key itself.
QString lookupInContext(const QString &language, const QString &context, const QString &key);

// Puts the arguments into the "{{n}}" placeholders of an already looked-up text. Placeholders
// whose index is out of range (or does not fit 64 bits) stay literally; inserted arguments are
// never scanned again.
QString fillPlaceholders(const QString &text, const QStringList &arguments);
} // namespace L10n

// Shorthand for resolving a fixed sentence: tr8("已复制。")
inline QString tr8(const char *utf8Key)
{
    return LocalizedText(utf8Key).resolved();
}

// A fixed sentence in a context (see L10n::lookupInContext): tr8In("action", "收藏")
QString tr8In(const char *context, const char *utf8Key);

} // namespace wm
