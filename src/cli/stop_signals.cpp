#include "cli/stop_signals.h"

#include <pthread.h>

namespace quillmap {

std::atomic<bool> stopSignalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<unsigned>::is_always_lock_free);  // StopFlag, set by the handler

namespace {

StopFlag signalStopFlag;

extern "C" void onStopSignal(int /*signal*/) {
    stopSignalled.store(true);
    signalStopFlag.requestStop();
}

}  // namespace

const StopFlag& signalledStop() {
    return signalStopFlag;
}

StopSignals::StopSignals(bool withUser1) : withUser1_(withUser1) {
    stopSignalled.store(false);
    signalStopFlag.reset();
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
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
