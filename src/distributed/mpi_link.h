#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmap::mpi {

// The messages of a learning run between rank 0 (the controller) and the worker ranks.
enum class Tag : int {
    Hello = 1,      // worker -> 0: input checksum, readiness and job capacity
    Welcome = 2,    // 0 -> worker: accepted (1) or refused (0)
    Job = 3,        // 0 -> worker: an encoded job
    Result = 4,     // worker -> 0: an encoded result
    Stop = 5,       // 0 -> worker: stop the running jobs at their next stoppable step
    Quit = 6,       // 0 -> worker: the run is over; one byte, 1 when a rank is gone
    Heartbeat = 7,  // worker -> 0: still alive, every second
    Leaving = 8,    // worker -> 0: this rank leaves (its jobs are lost)
};

struct Incoming {
    int source = -1;
    Tag tag = Tag::Heartbeat;
    std::vector<std::uint8_t> bytes;
};

// The process's MPI environment for the lifetime of this object. MPI calls may come from
// different threads, never at once. Errors are returned rather than fatal, so that a lost
// peer shows as a failed call.
class Session {
  public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int rank() const { return rank_; }
    int size() const { return size_; }
    // Ends the job instead of finalizing: a lost rank would make the final handshake of
    // every rank wait for it.
    void abortAtEnd() { abortAtEnd_ = true; }
    // Leaves without the final handshake, for a worker rank told that a rank is gone: with
    // mpirun's recovery on, rank 0's abort may end only rank 0, and a finalizing worker would
    // then wait for the lost rank for ever.
    void leaveWithoutHandshake() { leaveWithoutHandshake_ = true; }

  private:
    int rank_ = 0;
    int size_ = 1;
    bool abortAtEnd_ = false;
    bool leaveWithoutHandshake_ = false;
};

// Sends and waits until the send completed or the deadline passed; false when it failed or
// did not complete (the peer is then taken as lost: the send is left pending for good).
bool sendWithin(int rank, Tag tag, const std::vector<std::uint8_t>& bytes,
                std::chrono::steady_clock::time_point deadline);

// The next message waiting from source (any rank when source is negative), or nothing.
// Messages with an unknown tag are received and dropped.
std::optional<Incoming> poll(int source = -1);

}  // namespace quillmap::mpi
