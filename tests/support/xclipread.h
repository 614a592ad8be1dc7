#pragma once

#include "support/testhelpers.h"

#include <QByteArray>
#include <QProcess>

namespace wm::test {

// The clipboard's text as `xclip -o` reads it on the test session's X server, while our event
// loop keeps serving the selection.
inline QByteArray readClipboardWithXclip()
{
    QProcess process;
    process.start(QStringLiteral("xclip"), {QStringLiteral("-selection"),
                                            QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!process.waitForStarted(60'000))
        return {};
    spinUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput();
}

} // namespace wm::test
