/*
 * Wraps the MPI calls with which the ranks of a run exchange tagged byte messages. A Session must
 * exist before sendWithin or poll is called, because its constructor starts MPI; its destructor
 * aborts, leaves silently or finalizes, depending on two flags. sendWithin copies the bytes and
 * tests the send until it completes or the deadline passes, while poll takes one waiting message
 * and does not block for one. Failures come back as return values, so the caller decides when a
 * peer counts as lost.
 */
#include "distributed/mpi_link.h"

#include <mpi.h>

#include <deque>
#include <memory>
#include <thread>

#include "common/user_error.h"

namespace quillmap::mpi {

namespace {

// Buffers of sends given up on: MPI may still read them, so they live until the process ends.
std::deque<std::vector<std::uint8_t>>& abandonedSends() {
    static std::deque<std::vector<std::uint8_t>> buffers;
    return buffers;
}

bool knownTag(int tag) {
    return tag >= static_cast<int>(Tag::Hello) && tag <= static_cast<int>(Tag::Leaving);
}

}  // namespace

Session::Session() {
    int initialised = 0;
    MPI_Initialized(&initialised);
    if (initialised != 0) {
        throw UserError("MPI was already started in this process");
    }
    int provided = 0;
    if (MPI_Init_thread(nullptr, nullptr, MPI_THREAD_SERIALIZED, &provided) != MPI_SUCCESS) {
        throw UserError("MPI could not be started");
    }
    // Set before the first message: under MPI's default handler a failed call would end the
    // program instead of returning the code that sendWithin and poll check.
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &size_);
    if (provided < MPI_THREAD_SERIALIZED) {
        MPI_Finalize();
        throw UserError("the MPI library does not allow calls from more than one thread");
    }
}

Session::~Session() {
    if (abortAtEnd_) {
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    if (leaveWithoutHandshake_) {
        return;
    }
    MPI_Finalize();
}

bool sendWithin(int rank, Tag tag, const std::vector<std::uint8_t>& bytes,
                std::chrono::steady_clock::time_point deadline) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    auto buffer = std::make_unique<std::vector<std::uint8_t>>(bytes);
    MPI_Request request = MPI_REQUEST_NULL;
    if (MPI_Isend(buffer->data(), static_cast<int>(buffer->size()), MPI_BYTE, rank,
                  static_cast<int>(tag), MPI_COMM_WORLD, &request) != MPI_SUCCESS) {
        return false;
    }
    // The pause doubles from 20 up to 1280 microseconds and then stays at 2000, so a quick send
    // returns soon and a slow one costs few wakeups.
    auto pause = std::chrono::microseconds(20);
    for (;;) {
        int done = 0;
        if (MPI_Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS) {
            return false;
        }
        if (done != 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            MPI_Request_free(&request);
            // Moving the vector hands over its heap block, so the address MPI holds stays valid.
            abandonedSends().push_back(std::move(*buffer));
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

std::optional<Incoming> poll(int source) {
    int waiting = 0;
    MPI_Status status;
    if (MPI_Iprobe(source < 0 ? MPI_ANY_SOURCE : source, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting,
                   &status) != MPI_SUCCESS ||
        waiting == 0) {
        return std::nullopt;
    }
    int count = 0;
    if (MPI_Get_count(&status, MPI_BYTE, &count) != MPI_SUCCESS || count < 0) {
        return std::nullopt;
    }
    Incoming message;
    message.source = status.MPI_SOURCE;
    message.bytes.resize(static_cast<std::size_t>(count));
    // Receives by the probed source and tag, so that the message taken is the one whose size was
    // measured.
    if (MPI_Recv(message.bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG,
                 MPI_COMM_WORLD, MPI_STATUS_IGNORE) != MPI_SUCCESS ||
        !knownTag(status.MPI_TAG)) {
        return std::nullopt;
    }
    message.tag = static_cast<Tag>(status.MPI_TAG);
    return message;
}

}  // namespace quillmap::mpi
