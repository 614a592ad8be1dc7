#pragma once

// The clipboard as another X11 application reads it: xclip on the test session's display.

#include "support/testhelpers.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace wm::test {

// `xclip -selection clipboard -t <target> -o`, run while this process's event loop keeps
// serving the selection. "TARGETS" lists the offered formats, one a line. A plain `xclip -o`
// asks for "UTF8_STRING" (falling back to "STRING" only where the owner lacks it, which Qt's text
// never does), so "UTF8_STRING" reads text as other programs paste it.
inline QByteArray xclipClipboard(const QString &target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    if (!xclip.waitForStarted(60'000))
        return QByteArrayLiteral("<xclip did not start>");
    if (!spinUntil([&] { return xclip.state() == QProcess::NotRunning; }, 120'000)) {
        xclip.kill();
        xclip.waitForFinished(60'000);
        return QByteArrayLiteral("<xclip did not end>");
    }
    return xclip.readAllStandardOutput();
}

} // namespace wm::test
