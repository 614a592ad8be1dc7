#pragma once

#include <QString>
#include <optional>

// The feedback report and the ways it leaves the program: the text itself, the mail link and
// the system line it names.
namespace wm::FeedbackReport {

// The built-in recipient of feedback mail.
QString supportAddress();

// The draft without leading and trailing white space and line breaks.
QString trimmedDraft(const QString &draft);
bool isDraftEmpty(const QString &draft);

// "Wrenmantle 意见反馈\n版本：<short> (<build>)\n系统：<system>\n\n<trimmed draft>", resolved in
// the preferred language; a missing version value reads "未知". The draft is never scanned for
// placeholders.
QString text(const std::optional<QString> &shortVersion, const std::optional<QString> &build,
             const QString &system, const QString &draft);

// "mailto:<address>?subject=<subject>&body=<report>": every byte of subject and report other
// than letters, digits and "-._~" is percent-encoded, so a "+" reads "%2B" and a space "%20".
QString mailLink(const QString &address, const QString &report);

// The operating system as the report names it: PRETTY_NAME of the os-release file (the first
// of `osReleaseFiles` that has one) and the kernel release.
QString
systemDescription(const QStringList &osReleaseFiles = {QStringLiteral("/etc/os-release"),
                                                       QStringLiteral("/usr/lib/os-release")},
                  const QString &kernelRelease = {});

} // namespace wm::FeedbackReport
