#pragma once

#include <QDateTime>
#include <QString>

namespace wm::fileio {

// Removes, from `folder` only, the temporary files that a write cut short (a crash, kill -9)
// left behind: names made by writeAtomically and its kin (".wm-write-" or ".wm-create-" and six
// letters or digits), and of those only regular files owned by this user; a link, a folder,
// another name or another user's file is left alone, and nothing is followed through a link.
// With `minimumAgeSeconds` > 0, files modified less long ago are left too (a folder that
// another computer writes into). Returns the number of files removed.
int removeWriteLeftovers(const QString &folder, qint64 minimumAgeSeconds = 0);

// Renames what is at `path` (a file, a folder, a link: left as it is) beside itself as
// "<base name>.unreadable-<UTC time>[-n].<suffix>" without replacing anything, so a file that
// could not be read stays for the user while a new one takes its place; when a hundred such
// names of the same second are taken, "-n" is a random hexadecimal number instead. True when
// it was moved or is no longer there.
bool moveUnreadableAside(const QString &path, const QDateTime &now);

} // namespace wm::fileio
