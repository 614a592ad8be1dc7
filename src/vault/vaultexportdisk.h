#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace wm {

// Saving an export file to a place the user picked, never in place: the bytes go into a hidden
// temporary file (".wrenmantle-save-<UUID>") beside the destination, which is then renamed over
// it in one step. The destination holds its old content or the complete new file, and the
// temporary is gone when the call returns. Synchronous; callable from any thread.
class VaultExportDisk {
public:
    // What the save asks of the machine; tests hand in their own free-space figure and a
    // progress call that may disturb the source while it is read.
    struct Environment {
        // Free bytes for the volume holding a folder (absent: the volume reports none).
        std::function<std::optional<qint64>(const QString &folder)> availableCapacity;
        // Bytes copied so far (the copy's progress report).
        std::function<void(qint64)> progress;
    };

    static constexpr const char *temporaryPrefix = ".wrenmantle-save-";

    // Throws AppError for a refused destination or source, std::system_error for the system's
    // failures, and the copy's change-detection errors.
    static void save(const QUrl &from, const QUrl &to);
    static void save(const QUrl &from, const QUrl &to, const Environment &environment);
};

} // namespace wm
