#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace wm {

// The desktop's record of programs that start when the user logs in, for this application.
class AutostartService {
public:
    // Status values; a service may report others, which count as unknown.
    static constexpr int notRegistered = 0;
    static constexpr int enabled = 1;
    static constexpr int requiresApproval = 2;
    static constexpr int notFound = 3;

    using Completion = std::function<void(const std::optional<QString> &errorDescription)>;

    virtual ~AutostartService() = default;

    virtual int status() const = 0;
    // Registers at once; the failure's description, or nullopt on success.
    virtual std::optional<QString> registerItem() = 0;
    // Removes the registration; `done` runs later, on the calling thread.
    virtual void unregisterItem(Completion done) = 0;
    // Shows the place where the user manages start-up programs.
    virtual void openSystemSettings() = 0;
};

} // namespace wm
