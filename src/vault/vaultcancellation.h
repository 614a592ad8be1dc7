#pragma once

#include "core/cancellation.h"

#include <optional>

namespace wm {

// Cooperative cancellation of the vault's background work. The operation runner installs the
// token of the running operation on the worker thread; the intake, the savers and the archive
// writer call check() at their cancellation points. Outside an operation nothing is cancelled.
class VaultCancellation {
public:
    using Flag = CancellationToken;

    class Scope {
    public:
        explicit Scope(Flag flag);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        std::optional<Flag> m_previous;
    };

    // Throws CancellationError when the current thread's operation was cancelled.
    static void check();
};

} // namespace wm
