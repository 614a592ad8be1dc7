/*
 * Text helpers for the feedback report: the draft's trimming and emptiness, the report body filled
 * into a localized template, the mail link built from it, and the system line taken from
 * os-release files and the kernel release. Only systemDescription touches the file system.
 */
#include "settings/support/feedbackreport.h"

#include "core/localizedtext.h"

#include <QFile>
#include <QSysInfo>
#include <QUrl>

namespace wm::FeedbackReport {

namespace {

bool isTrimmable(QChar c)
{
    return c.isSpace();
}

// One value of an os-release line: quotes removed, backslash escapes undone.
QString unquote(QString value)
{
    value = value.trimmed();
    // Quotes are stripped only when the value has at least two characters and opens and closes
    // with the same quote mark; an unquoted value comes back trimmed with its backslashes kept.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
        QString plain;
        for (qsizetype i = 0; i < value.size(); ++i) {
            // The backslash is dropped and the next character is kept as it is, so "a\"b" gives
            // a"b; a lone backslash at the end is kept.
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            plain.append(value[i]);
        }
        return plain;
    }
    return value;
}

} // namespace

QString supportAddress()
{
    return QStringLiteral("feedback@wrenmantle.app");
}

QString trimmedDraft(const QString &draft)
{
    qsizetype begin = 0;
    qsizetype end = draft.size();
    while (begin < end && isTrimmable(draft[begin]))
        ++begin;
    while (end > begin && isTrimmable(draft[end - 1]))
        --end;
    return draft.mid(begin, end - begin);
}

bool isDraftEmpty(const QString &draft)
{
    return trimmedDraft(draft).isEmpty();
}

QString text(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
             const QString &system, const QString &draft)
{
    const QString unknown = tr8("未知");
    return LocalizedText(
               QStringLiteral("Wrenmantle 意见反馈\n版本：{{0}} ({{1}})\n系统：{{2}}\n\n{{3}}"),
               {shortVersion.value_or(unknown), build.value_or(unknown), system,
                trimmedDraft(draft)})
        .resolved();
}

QString mailLink(const QString &address, const QString &report)
{
    const auto encode = [](const QString &value) {
        // Letters, digits and "-._~" stay; everything else, "+" and space included, is encoded.
        QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
        return encoded.replace(QLatin1Char('+'), QStringLiteral("%2B"));
    };
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=") +
           encode(tr8("Wrenmantle 意见反馈")) + QStringLiteral("&body=") + encode(report);
}

QString systemDescription(const QStringList &osReleaseFiles, const QString &kernelRelease)
{
    QString name;
    for (const QString &path : osReleaseFiles) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // Every PRETTY_NAME line in a file is read and the last one wins; a file whose value
            // ends up empty lets the search go on to the next file.
            if (line.startsWith("PRETTY_NAME="))
                name = unquote(QString::fromUtf8(line.mid(int(sizeof("PRETTY_NAME=")) - 1)));
        }
        if (!name.isEmpty())
            break;
    }
    // An empty kernelRelease means the running kernel's version is taken from QSysInfo.
    const QString kernel = kernelRelease.isEmpty() ? QSysInfo::kernelVersion() : kernelRelease;
    const QString kernelLine = QStringLiteral("Linux ") + kernel;
    return name.isEmpty() ? kernelLine : name + QStringLiteral(" · ") + kernelLine;
}

} // namespace wm::FeedbackReport
