// A thread that used OpenSSL and ends only after the process's exit handlers have run: its
// OpenSSL clean-up must not meet freed process-wide state. Runs in a child process, because
// the process-wide choice has to come before any other OpenSSL use.
#include "core/crypto.h"
#include "core/cryptoprocess.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::mutex releaseLock;
std::condition_variable releaseSignal;
bool released = false;
std::thread *lateThread = nullptr;

// Registered before OpenSSL's own handler could be, so it runs after it: the thread ends (and
// runs its thread-local clean-up) once the process-wide exit work is done.
void endTheThreadLast()
{
    {
        const std::lock_guard lock(releaseLock);
        released = true;
    }
    releaseSignal.notify_all();
    lateThread->join();
}

[[noreturn]] void childProcess()
{
    std::atexit(endTheThreadLast);
    wm::crypto::keepStateUntilProcessEnd();
    (void)wm::crypto::randomBytes(16);
    lateThread = new std::thread([] {
        (void)wm::crypto::randomBytes(16); // per-thread OpenSSL state
        std::unique_lock lock(releaseLock);
        releaseSignal.wait(lock, [] { return released; });
    });
    std::exit(0);
}

} // namespace

TEST(CryptoProcessTest, APoolThreadEndingAfterTheExitHandlersDoesNotCrash)
{
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
        childProcess();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}
