/*
 * Start-up exchange in which rank 0 decides which worker ranks take part. greetController sends a
 * hello made of a magic number, a ready flag, an input checksum and a capacity; welcomeWorkers
 * checks it and replies with a single byte, the Answer. Both sides poll, sleep briefly when
 * nothing has come, and give up once their wait is over. The order of the hello's fields must stay
 * the same in both functions, as one writes what the other reads.
 */
#include "distributed/mpi_handshake.h"

#include <map>
#include <string>
#include <thread>

#include "distributed/wire_bytes.h"

namespace quillmap::mpi {

namespace {

constexpr std::uint32_t kHelloMagic = 0x31484C51;  // "QLH1"

// The values travel as one byte, so both sides need the same numbering. Malformed is the highest,
// and greetController uses it as the upper bound of the answers it can name.
enum class Answer : std::uint8_t {
    Accepted = 0,
    InputsDiffer = 1,
    WorkerNotReady = 2,
    ControllerNotReady = 3,
    Malformed = 4,
};

const char* reason(Answer answer) {
    switch (answer) {
        case Answer::Accepted:
            return "accepted";
        case Answer::InputsDiffer:
            return "its network, data or order file differs from rank 0's";
        case Answer::WorkerNotReady:
            return "it could not read its network, data or order file";
        case Answer::ControllerNotReady:
            return "rank 0 could not read its network, data or order file";
        case Answer::Malformed:
            return "its hello message was malformed";
    }
    return "unknown";
}

void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

Welcome welcomeWorkers(const Session& session, std::optional<std::uint64_t> checksum,
                       std::chrono::milliseconds wait, std::ostream& log) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::map<int, Answer> answered;
    Welcome welcome;
    // A refused rank counts as answered too, so with 4 ranks the loop ends early after 3 hellos,
    // whatever the answers were.
    while (static_cast<int>(answered.size()) < session.size() - 1 &&
           std::chrono::steady_clock::now() < deadline) {
        std::optional<Incoming> message = poll();
        if (!message) {
            pause();
            continue;
        }
        // A second hello from a rank already answered is dropped without a reply, so no rank can
        // enter accepted twice.
        if (message->tag != Tag::Hello || message->source <= 0 ||
            answered.count(message->source) != 0) {
            continue;
        }
        Answer answer = Answer::Accepted;
        std::size_t capacity = 1;
        try {
            wire::ByteReader in(message->bytes);
            if (in.u32() != kHelloMagic) {
                throw wire::MalformedMessage("not a hello");
            }
            const bool ready = in.flag();
            const std::uint64_t theirs = in.u64();
            capacity = in.u32();
            in.expectEnd();
            // The order picks the reason: without a checksum rank 0 refuses every well-formed
            // hello alike, and theirs counts only when the ready flag is set. The first test also
            // makes the dereference of checksum valid.
            answer = !checksum             ? Answer::ControllerNotReady
                     : !ready              ? Answer::WorkerNotReady
                     : theirs != *checksum ? Answer::InputsDiffer
                                           : Answer::Accepted;
        } catch (const wire::MalformedMessage&) {
            answer = Answer::Malformed;
        }
        // Recorded before the reply goes out, so a rank that does not take the reply is logged as
        // refused and not counted as silent.
        answered[message->source] = answer;
        wire::ByteWriter reply;
        reply.u8(static_cast<std::uint8_t>(answer));
        const bool delivered = sendWithin(message->source, Tag::Welcome, reply.bytes(),
                                          std::chrono::steady_clock::now() + wait);
        if (answer == Answer::Accepted && delivered && capacity > 0) {
            welcome.accepted.push_back({message->source, capacity});
        } else if (answer != Answer::ControllerNotReady) {
            log << "rank " << message->source
                << " refused: " << (delivered ? reason(answer) : "it did not take rank 0's answer")
                << std::endl;
        }
    }
    for (int rank = 1; rank < session.size(); ++rank) {
        if (answered.count(rank) == 0) {
            welcome.someSilent = true;
            log << "rank " << rank << " refused: it did not say hello within "
                << std::chrono::duration_cast<std::chrono::seconds>(wait).count() << " s"
                << std::endl;
        }
    }
    return welcome;
}

bool greetController(const Session& session, std::optional<std::uint64_t> checksum,
                     std::size_t capacity, std::chrono::milliseconds wait, std::ostream& log) {
    wire::ByteWriter hello;
    hello.u32(kHelloMagic);
    hello.u8(checksum ? 1 : 0);
    // The 0 is only a filler for the fixed layout; the flag before it tells rank 0 not to compare
    // it.
    hello.u64(checksum.value_or(0));
    // Clamped because a plain cast would wrap: a capacity of 2^32 would arrive as 0.
    hello.u32(static_cast<std::uint32_t>(std::min<std::size_t>(capacity, UINT32_MAX)));
    // One deadline covers both the send and the wait for the answer.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    if (!sendWithin(0, Tag::Hello, hello.bytes(), deadline)) {
        log << "rank " << session.rank() << ": rank 0 did not take its hello" << std::endl;
        return false;
    }
    while (std::chrono::steady_clock::now() < deadline) {
        std::optional<Incoming> message = poll(0);
        if (!message) {
            pause();
            continue;
        }
        if (message->tag == Tag::Quit) {
            return false;
        }
        if (message->tag != Tag::Welcome || message->bytes.size() != 1) {
            continue;
        }
        const auto answer = static_cast<Answer>(message->bytes.front());
        if (answer == Answer::Accepted) {
            return true;
        }
        if (answer != Answer::ControllerNotReady) {
            // The byte may lie beyond the enumerators, so its range is checked before reason is
            // asked.
            log << "rank " << session.rank() << ": refused by rank 0: "
                << (message->bytes.front() <= static_cast<std::uint8_t>(Answer::Malformed)
                        ? reason(answer)
                        : "unknown reason")
                << std::endl;
        }
        return false;
    }
    log << "rank " << session.rank() << ": rank 0 did not answer its hello" << std::endl;
    return false;
}

}  // namespace quillmap::mpi
