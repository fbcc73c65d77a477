#pragma once

#include <csignal>

#include <atomic>

#include "common/cancellation.h"

namespace quillmap {

// Raised by SIGINT or SIGTERM (and SIGUSR1 under mpirun) while a StopSignals lives: the bool for
// the learning run's driver, the token for work that takes a Cancellation (loading and estimating
// data). A signal handler can reach only static storage.
extern std::atomic<bool> stopSignalled;
const Cancellation& signalledStop();

// Why a command that loads data ended without a result.
inline constexpr const char* kStoppedWhileLoading = "stopped by a signal while loading the data";

// SIGINT and SIGTERM request a stop while it lives; a signal more than a second after the first
// ends the process (copies of one request arrive together). Under mpirun also SIGUSR1, which
// mpirun passes on to every rank without killing them; there mpirun ends the ranks itself.
class StopSignals {
  public:
    explicit StopSignals(bool withUser1 = false);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    bool withUser1_;
    struct sigaction previousInt_ = {};
    struct sigaction previousTerm_ = {};
    struct sigaction previousUser1_ = {};
    sigset_t previousMask_ = {};
};

}  // namespace quillmap
