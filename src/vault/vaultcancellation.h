#pragma once

#include <atomic>
#include <memory>
#include <stdexcept>

namespace wm {

// Cooperative cancellation of the vault's background work. The operation runner installs the
// flag of the running operation on the worker thread; the intake, the savers and the archive
// writer call check() at their cancellation points. Outside an operation nothing is cancelled.
class VaultCancellation {
public:
    using Flag = std::shared_ptr<std::atomic_bool>;

    class Scope {
    public:
        explicit Scope(Flag flag);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        Flag m_previous;
    };

    static Flag makeFlag();
    // Throws VaultCancelledError when the current thread's operation was cancelled.
    static void check();
};

// The error a cancelled operation ends with; its text is a resolved sentence.
class VaultCancelledError : public std::runtime_error {
public:
    VaultCancelledError();
};

} // namespace wm
