#pragma once

#include <QString>

namespace wm {

// The rules of "导出并打开…" that need no window.
namespace ClipExportDestination {

// True when `chosen` lies in "<storage>/Received" or below it. Symbolic links are resolved in
// both paths (as far as the path exists), so a linked folder cannot lead into the history
// cache; a sibling such as "Received2" is outside.
bool insideHistoryCache(const QString &chosen, const QString &storageDirectory);

// True when a Linux file manager would run the file rather than open it: executable by its
// mode, or, judged by its name and by its content, an executable (native, Windows, AppImage),
// a desktop entry, a script, an installer or package, or an archive of code (Java, Android).
// Such a file is never handed to the default application.
bool isProgram(const QString &path);

} // namespace ClipExportDestination

} // namespace wm
