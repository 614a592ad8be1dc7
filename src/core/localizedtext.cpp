/*
 * Resolves user-visible texts through per-language tables built from the JSON resources under
 * ":/l10n/<language>". The preferred language comes from the first UI language identifier that
 * maps to a supported one, else "en"; that list is the override when set, otherwise the system's.
 * tableValue loads a language's table on its first use, once per process; lookup and
 * lookupInContext chain that language, then English, then the key itself. fillPlaceholders then
 * puts the arguments into "{{n}}" and plural placeholders in one pass over the looked-up text.
 */
#include "core/localizedtext.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <array>
#include <mutex>

namespace wm {

namespace {

using Table = QHash<QString, QString>;

// One language's table: every JSON file in its resource folder, merged. A language without a
// folder has no table at all (as opposed to an empty one), so lookups fall back to English.
std::optional<Table> loadTable(const QString &language)
{
    const QDir folder(QStringLiteral(":/l10n/") + language);
    if (!folder.exists())
        return std::nullopt;
    Table table;
    // Files are read in name order and QHash::insert replaces, so of a key defined in two files
    // the alphabetically later file wins.
    const QStringList files = folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        QFile file(folder.filePath(name));
        // A file that cannot be opened is skipped rather than failing the whole table.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Text that is not JSON, or whose top level is not an object, yields an empty object and
        // adds nothing; non-string values are dropped below.
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().isString())
                table.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

// The tables are constant resources: each is read at its first lookup and kept for the life of
// the process, so a start-up reads only the languages it shows (its own and English).
const std::optional<Table> *tableOf(const QString &language)
{
    // Must equal the size of supportedLanguages(); an index at or past it gets no table.
    constexpr std::size_t languageCount = 4;
    static std::array<std::once_flag, languageCount> once;
    static std::array<std::optional<Table>, languageCount> loaded;
    // A language outside supportedLanguages() gives a null pointer, which tableValue treats like a
    // missing table.
    const qsizetype index = L10n::supportedLanguages().indexOf(language);
    if (index < 0 || std::size_t(index) >= languageCount)
        return nullptr;
    // call_once makes the first load thread-safe: concurrent first lookups wait for one load. The
    // slots are static, so the returned pointer stays valid.
    std::call_once(once[std::size_t(index)],
                   [&] { loaded[std::size_t(index)] = loadTable(language); });
    return &loaded[std::size_t(index)];
}

const QRegularExpression &placeholderPattern()
{
    // "{{n}}" inserts argument n; "{{n|one|other}}" (a plural form, for tables of languages
    // that have them) is "one" when argument n is exactly 1 and "other" otherwise.
    static const QRegularExpression pattern(
        QStringLiteral("\\{\\{([0-9]+)(?:\\|([^|{}]*)\\|([^|{}]*))?\\}\\}"));
    return pattern;
}

// Guards languagesOverride, because setPreferredLanguagesOverride may run while other threads read
// the preferences.
std::mutex overrideMutex;
std::optional<QStringList> languagesOverride;

QStringList userLanguages()
{
    {
        const std::lock_guard lock(overrideMutex);
        // The list is copied out while the lock is held, so the caller never reads it after
        // unlocking.
        if (languagesOverride)
            return *languagesOverride;
    }
    return QLocale::system().uiLanguages();
}

std::optional<QString> languageOf(const QLocale &locale)
{
    // Any other language gives nullopt, so preferredLanguage moves on to the user's next
    // identifier.
    switch (locale.language()) {
    case QLocale::English:
        return QStringLiteral("en");
    case QLocale::Japanese:
        return QStringLiteral("ja");
    case QLocale::Chinese:
        // The script decides; QLocale fills it in from the territory when the identifier has
        // none ("zh-TW", "zh-HK" → traditional, "zh-CN", "zh-SG" → simplified).
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh-Hant")
                                                                : QStringLiteral("zh-Hans");
    default:
        return std::nullopt;
    }
}

} // namespace

LocalizedText::LocalizedText(const char *utf8Key) : m_key(QString::fromUtf8(utf8Key)) {}

LocalizedText::LocalizedText(QString key, QStringList arguments)
    : m_key(std::move(key)), m_arguments(std::move(arguments))
{}

QString LocalizedText::resolved(const std::optional<QLocale> &locale) const
{
    // An explicit locale whose language is not supported falls back to "en", not to the user's
    // preferred language.
    const QString language =
        locale ? languageOf(*locale).value_or(QStringLiteral("en")) : L10n::preferredLanguage();
    const QString text = L10n::lookup(language, m_key);
    // Without arguments the text is returned untouched, so any "{{0}}" in it stays literal.
    if (m_arguments.isEmpty())
        return text;
    return L10n::fillPlaceholders(text, m_arguments);
}

namespace L10n {

const QStringList &supportedLanguages()
{
    static const QStringList languages{QStringLiteral("en"), QStringLiteral("ja"),
                                       QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant")};
    return languages;
}

std::optional<QString> matchLanguage(const QString &identifier)
{
    // For example " zh_TW " becomes "zh-TW", which QLocale reads as Chinese in traditional script,
    // giving "zh-Hant".
    QString name = identifier.trimmed();
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    if (name.isEmpty())
        return std::nullopt;
    return languageOf(QLocale(name));
}

QString preferredLanguage()
{
    const QStringList languages = userLanguages();
    // The first identifier that maps wins: ["fr-FR", "ja-JP", "en"] gives "ja".
    for (const QString &identifier : languages) {
        if (const auto language = matchLanguage(identifier))
            return *language;
    }
    return QStringLiteral("en");
}

QLocale appLocale()
{
    return QLocale(preferredLanguage());
}

void setPreferredLanguagesOverride(std::optional<QStringList> languages)
{
    const std::lock_guard lock(overrideMutex);
    languagesOverride = std::move(languages);
}

std::optional<QString> tableValue(const QString &language, const QString &key)
{
    const std::optional<Table> *table = tableOf(language);
    if (!table || !table->has_value())
        return std::nullopt;
    const auto value = (*table)->constFind(key);
    if (value == (*table)->constEnd())
        return std::nullopt;
    return *value;
}

QString lookup(const QString &language, const QString &key)
{
    if (auto value = tableValue(language, key))
        return *value;
    if (auto value = tableValue(QStringLiteral("en"), key))
        return *value;
    return key;
}

QString lookupInContext(const QString &language, const QString &context, const QString &key)
{
    const QString contextual = context + u'|' + key;
    // Tries, in order, the language's contextual entry, its plain entry, English contextual, then
    // English plain; for "en" English is simply tried twice.
    for (const QString &table : {language, QStringLiteral("en")}) {
        if (auto value = tableValue(table, contextual))
            return *value;
        if (auto value = tableValue(table, key))
            return *value;
    }
    return key;
}

QString fillPlaceholders(const QString &text, const QStringList &arguments)
{
    QString result;
    qsizetype copied = 0;
    auto matches = placeholderPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        bool fits = false;
        // A digit run too long for qlonglong fails the conversion; like an out-of-range index, the
        // match is skipped and stays in the output as text.
        const qlonglong index = match.capturedView(1).toLongLong(&fits);
        if (!fits || index < 0 || index >= arguments.size())
            continue;
        // Appends the literal text between the end of the previous substituted placeholder and
        // this one.
        result += QStringView(text).sliced(copied, match.capturedStart() - copied);
        const QString &argument = arguments.at(static_cast<qsizetype>(index));
        if (match.capturedStart(2) >= 0)
            result += argument == QLatin1String("1") ? match.captured(2) : match.captured(3);
        else
            result += argument;
        // Matching runs over the original text, so inserted arguments are never scanned for
        // placeholders.
        copied = match.capturedEnd();
    }
    // The tail after the last substitution, or the whole text when nothing was substituted.
    result += QStringView(text).sliced(copied);
    return result;
}

} // namespace L10n

QString tr8In(const char *context, const char *utf8Key)
{
    // Uses the preferred language as computed on this call, so an override set since then takes
    // effect at once.
    return L10n::lookupInContext(L10n::preferredLanguage(), QString::fromUtf8(context),
                                 QString::fromUtf8(utf8Key));
}

} // namespace wm
