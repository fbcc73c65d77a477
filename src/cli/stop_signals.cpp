#include "cli/stop_signals.h"

#include <pthread.h>
#include <time.h>

namespace quillmap {

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);  // Cancellation, set by the handler

namespace {

Cancellation signalCancellation;

// When the first stop request came (steady nanoseconds), and whether a later one ends us.
std::atomic<long long> firstSignalAt{0};
std::atomic<bool> endOnRepeat{true};
static_assert(std::atomic<long long>::is_always_lock_free);

// One request often arrives as several signals at once: `timeout` signals both its child and
// its process group, and mpirun forwards what the ranks also get from the group. Only a signal
// well after the first is the user asking again, to end the process now.
constexpr long long kSameRequestNanoseconds = 1'000'000'000;

long long steadyNanoseconds() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

extern "C" void onStopSignal(int signal) {
    const long long now = steadyNanoseconds();
    if (!stopSignalled.exchange(true)) {
        firstSignalAt.store(now);
        signalCancellation.request();
        return;
    }
    if (endOnRepeat.load() && now - firstSignalAt.load() > kSameRequestNanoseconds) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

}  // namespace

const Cancellation& signalledStop() {
    return signalCancellation;
}

StopSignals::StopSignals(bool withUser1) : withUser1_(withUser1) {
    stopSignalled.store(false);
    signalCancellation.reset();
    // Under mpirun the ranks are ended by mpirun itself once its kill timeout has passed.
    endOnRepeat.store(!withUser1);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, &previousInt_);
    sigaction(SIGTERM, &action, &previousTerm_);
    if (withUser1_) {
        sigaction(SIGUSR1, &action, &previousUser1_);
    }
    // A parent may have started us with these signals blocked (test runners do); a blocked
    // stop request would wait until mpirun or the shell kills the run with nothing written.
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    if (withUser1_) {
        sigaddset(&stopSet, SIGUSR1);
    }
    pthread_sigmask(SIG_UNBLOCK, &stopSet, &previousMask_);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt_, nullptr);
    sigaction(SIGTERM, &previousTerm_, nullptr);
    if (withUser1_) {
        sigaction(SIGUSR1, &previousUser1_, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
}

}  // namespace quillmap
