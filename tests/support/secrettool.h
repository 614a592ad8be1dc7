#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>

namespace wm::test {

// What `secret-tool lookup service S account A` prints (the item's secret), or nullopt when it
// finds nothing: how another program sees an item of the Secret Service.
inline std::optional<QByteArray> secretToolLookup(const QString &service, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("service"),
                                               service, QStringLiteral("account"), account});
    if (!tool.waitForFinished(10'000) || tool.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    const QByteArray output = tool.readAllStandardOutput();
    if (tool.exitCode() != 0 || output.isEmpty())
        return std::nullopt;
    return output;
}

} // namespace wm::test
