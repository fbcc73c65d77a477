/*
 * Sends search jobs and worker results through the wire encoding and back, and checks that what
 * matters of them arrives unchanged. Two builders supply filled-in messages, which the tests
 * compare field by field after decoding. The refusal tests start from a valid encoding, overwrite
 * bytes at offsets worked out from the field widths, and expect MalformedMessage. Those offsets
 * tie the tests to the layout, so a new or widened field means recomputing them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "distributed/job_message.h"
#include "distributed/wire_bytes.h"

namespace quillmap {
namespace {

using wire::MalformedMessage;
using wire::ProgressLine;

StoredNetwork structure(std::vector<StoredNetwork::Edge> edges,
                        std::vector<ScoreCache::Entry> scores, PriorSetting prior) {
    return StoredNetwork(std::move(edges), std::move(scores), prior);
}

// Compares the edges twice, in the structure's own order and in ascending order, since the
// encoding carries the two separately and could get one right and the other wrong.
void expectSameStructure(const StoredNetwork& a, const StoredNetwork& b) {
    EXPECT_EQ(a.edges(), b.edges());
    EXPECT_EQ(a.sortedEdges(), b.sortedEdges());
    EXPECT_EQ(a.scores(), b.scores());
    EXPECT_EQ(a.prior(), b.prior());
}

// A job whose values show damage: the eight bytes of the seed all differ, so a lost or swapped
// byte changes it, one node id is the largest 32-bit value, and the stored scores list prior 5
// before prior 0, so re-sorting them would be noticed.
SearchJob localChangeJob() {
    SearchJob job;
    job.worker = WorkerKind::LocalChange;
    job.prior = 5;
    job.randomStart = true;
    job.seed = 0xFEDCBA9876543210ull;
    job.reestimation = ReestimationPolicy::Converged;
    job.limits.maxParents = 3;
    job.limits.maxFamilyCells = 5000000;
    job.bestByPrior = {{0, -120.25}, {5, kUnsetScore}};
    job.stored.push_back(
        structure({{1, 2}, {3, 2}, {4294967295u, 1}}, {{5, -10.5}, {0, -11.0}}, 5));
    return job;
}

// Builds a new result on each call, which owns its job, so a test may change it without touching
// another's. The status stays at its default, which the tests expect to be Finished.
WorkerResult finishedGreedy() {
    auto job = std::make_unique<SearchJob>();
    job->worker = WorkerKind::Greedy;
    job->prior = 0;
    job->bestByPrior = {{0, -99.5}, {5, -101.0}};
    job->stored.push_back(structure({}, {}, kPriorUnset));
    job->stored.push_back(structure({{2, 1}}, {{0, -99.5}}, 0));
    job->trace = {-130.0, -110.125, -99.5, kUnsetScore};
    job->finalStructure = structure({{2, 1}}, {{0, -99.5}}, 0);
    job->movesApplied = 17;
    // More than 32 bits hold, so a count cut to four bytes would not compare equal.
    job->familyScoresComputed = 1234567890123ull;
    WorkerResult result;
    result.kind = WorkerKind::Greedy;
    result.job = std::move(job);
    return result;
}

// Two lines share a file and a prior, and the last has no text: lines must keep their order and
// must not be merged or dropped when empty.
const std::vector<ProgressLine> kLines{
    {ProgressLine::File::Climb, 0, "\t-130\t0\t0\n"},
    {ProgressLine::File::Change, 5, "bestscore=\t-101\n"},
    {ProgressLine::File::Climb, 0, ""},
};

TEST(JobMessage, AJobComesBackAsItWent) {
    const SearchJob job = localChangeJob();
    const wire::JobMessage decoded = wire::decodeJob(wire::encodeJob(77, job));
    EXPECT_EQ(decoded.id, 77u);
    ASSERT_TRUE(decoded.job);
    // The encoding has no field for the network, so a decoded job has none.
    EXPECT_EQ(decoded.job->baseNet, nullptr);
    EXPECT_EQ(decoded.job->worker, WorkerKind::LocalChange);
    EXPECT_EQ(decoded.job->prior, 5);
    EXPECT_TRUE(decoded.job->randomStart);
    EXPECT_EQ(decoded.job->seed, job.seed);
    EXPECT_EQ(decoded.job->reestimation, ReestimationPolicy::Converged);
    EXPECT_EQ(decoded.job->limits.maxParents, std::optional<std::uint32_t>(3));
    EXPECT_EQ(decoded.job->limits.maxFamilyCells, std::optional<std::uint64_t>(5000000));
    EXPECT_EQ(decoded.job->bestByPrior, job.bestByPrior);
    ASSERT_EQ(decoded.job->stored.size(), 1u);
    expectSameStructure(decoded.job->stored[0], job.stored[0]);

    // A default job checks the absent side of the optional fields: a missing seed has to stay
    // missing and not turn into seed 0.
    SearchJob unseeded;
    const wire::JobMessage plain = wire::decodeJob(wire::encodeJob(0, unseeded));
    EXPECT_FALSE(plain.job->seed);
    EXPECT_TRUE(plain.job->stored.empty());
    EXPECT_TRUE(plain.job->bestByPrior.empty());
}

// The flag is written after the stored structures, so the structure is compared as well: a wrong
// length there would shift the flag.
TEST(JobMessage, OrientFirstTravelsWithTheJob) {
    for (bool orientFirst : {false, true}) {
        SearchJob job = localChangeJob();
        job.worker = WorkerKind::Greedy;
        job.orientFirst = orientFirst;
        const wire::JobMessage decoded = wire::decodeJob(wire::encodeJob(1, job));
        EXPECT_EQ(decoded.job->orientFirst, orientFirst);
        EXPECT_EQ(decoded.job->limits.maxParents, job.limits.maxParents);
        ASSERT_EQ(decoded.job->stored.size(), 1u);
        expectSameStructure(decoded.job->stored[0], job.stored[0]);
    }
}

TEST(JobMessage, AResultComesBackWithItsLines) {
    const WorkerResult result = finishedGreedy();
    const wire::ResultMessage decoded = wire::decodeResult(wire::encodeResult(9, result, kLines));
    EXPECT_EQ(decoded.id, 9u);
    EXPECT_EQ(decoded.kind, WorkerKind::Greedy);
    EXPECT_EQ(decoded.status, WorkerResult::Status::Finished);
    ASSERT_TRUE(decoded.job);
    EXPECT_EQ(decoded.job->trace, result.job->trace);
    EXPECT_EQ(decoded.job->bestByPrior, result.job->bestByPrior);
    ASSERT_EQ(decoded.job->stored.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        expectSameStructure(decoded.job->stored[i], result.job->stored[i]);
    }
    ASSERT_TRUE(decoded.job->finalStructure);
    expectSameStructure(*decoded.job->finalStructure, *result.job->finalStructure);
    EXPECT_EQ(decoded.job->movesApplied, 17u);
    EXPECT_EQ(decoded.job->familyScoresComputed, 1234567890123ull);
    EXPECT_EQ(decoded.lines, kLines);

    // The controller keeps its own job block (and its network) and takes the outputs.
    SearchJob own = localChangeJob();
    // Only the outputs are replaced. The own job stays LocalChange although the result came from a
    // Greedy one, and its single stored structure gives way to the two received ones; appending
    // would make three.
    wire::takeOutputs(own, *decoded.job);
    EXPECT_EQ(own.worker, WorkerKind::LocalChange);
    EXPECT_EQ(own.trace, result.job->trace);
    EXPECT_EQ(own.stored.size(), 2u);
    EXPECT_EQ(own.movesApplied, 17u);
}

// Kept structures travel as differences against the final structure (or, without one, against
// the first kept one): whatever edges they add, drop or reorder, each arrives as it went.
TEST(JobMessage, KeptStructuresArriveWhateverTheyChange) {
    const std::vector<StoredNetwork::Edge> final{{1, 2}, {3, 4}, {5, 6}, {2, 7}};
    const std::vector<std::vector<StoredNetwork::Edge>> kept{
        final,                                   // the final structure itself
        {{1, 2}, {3, 4}, {5, 6}},                // one step before the last addition
        {{1, 2}, {3, 4}, {5, 6}, {2, 7}, {9, 1}},  // one more edge
        {{1, 2}, {5, 6}, {2, 7}, {4, 3}},        // a reversal
        {{2, 7}, {5, 6}, {1, 2}, {3, 4}},        // the same edges in another order
        {},
        {{8, 9}, {0, 4294967295u}},              // nothing in common
    };
    for (bool withFinal : {true, false}) {
        WorkerResult result = finishedGreedy();
        result.job->stored.clear();
        for (std::size_t i = 0; i < kept.size(); ++i) {
            // Each structure gets its own score, -100 for the first, -101 for the second and so
            // on, so two that arrive in each other's place are told apart even when their edges
            // are alike.
            result.job->stored.push_back(
                structure(kept[i], {{0, -100.0 - static_cast<double>(i)}}, 0));
        }
        // finishedGreedy() sets a final structure, which has to go for the round that takes the
        // first kept structure as the base.
        result.job->finalStructure.reset();
        if (withFinal) {
            result.job->finalStructure = structure(final, {{0, -100.0}, {5, -101.0}}, 0);
        }
        const wire::ResultMessage decoded =
            wire::decodeResult(wire::encodeResult(4, result, kLines));
        ASSERT_EQ(decoded.job->stored.size(), kept.size()) << withFinal;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            expectSameStructure(decoded.job->stored[i], result.job->stored[i]);
        }
        EXPECT_EQ(decoded.job->finalStructure.has_value(), withFinal);
    }
}

// A structure close to the final one costs a few bytes, not its edges again.
TEST(JobMessage, KeptStructuresCostTheirDifferences) {
    // A chain of 399 edges. At 8 bytes an edge, the ten kept structures below, with 399 down to
    // 390 edges, would take 3945 * 8 = 31560 bytes if written whole; the test allows fewer than
    // 400.
    std::vector<StoredNetwork::Edge> final;
    for (ElementId node = 1; node < 400; ++node) {
        final.emplace_back(node, node + 1);
    }
    WorkerResult result = finishedGreedy();
    result.job->finalStructure = structure(final, {{0, -1.0}}, 0);
    const std::size_t withoutKept = wire::encodeResult(0, result, {}).size();
    result.job->stored.clear();
    for (std::size_t i = 0; i < 10; ++i) {
        // Dropping the last i edges leaves a prefix of the final structure, which a single run
        // describes: start 0, length 399 - i, and no added edges.
        std::vector<StoredNetwork::Edge> step(final.begin(), final.end() - static_cast<long>(i));
        result.job->stored.push_back(structure(step, {{0, -1.0}}, 0));
    }
    EXPECT_LT(wire::encodeResult(0, result, {}).size() - withoutKept, 10u * 40);
}

TEST(JobMessage, CorruptDifferencesAreRefused) {
    // Final (1,2) (3,4); kept (1,2) (5,6) (3,4) (7,8): added (5,6) (7,8), runs over the final's
    // edges and the added ones 0, 2, 1, 3.
    WorkerResult result = finishedGreedy();
    result.job->finalStructure = structure({{1, 2}, {3, 4}}, {}, 0);
    result.job->stored = {structure({{1, 2}, {5, 6}, {3, 4}, {7, 8}}, {}, 0)};
    const std::vector<std::uint8_t> good = wire::encodeResult(0, result, {});
    // The untouched message has to decode first; otherwise the refusals below could come from
    // something other than the changed field.
    ASSERT_EQ(wire::decodeResult(good).job->stored[0].edges(), result.job->stored[0].edges());
    // The difference: added count 4, two edges 16, run count 4, four runs 32 (start, length),
    // score count 4, prior 4; then the counts of moves and scores 16 and the line count 4.
    const std::size_t at = good.size() - 20 - 64;
    // Confirms that the offset counted back from the end lands on the added count, whose low byte
    // is 2 for (5,6) and (7,8). If the layout changes, the test stops here instead of corrupting
    // some other field.
    ASSERT_EQ(good[at], 2);
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // Offsets count from the added count: edges at 4 and 12, run count at 20, runs at 24, 32, 40
    // and 48. Offset 12 turns (7,8) into (0,8), which sorts before (5,6). Offset 32 makes the
    // second run start at 0, the edge already taken by the first. Offset 48 starts the last run at
    // 4 when the edges are 0 to 3, and offset 52 gives it length 0, so edge 3 is never used.
    for (const Case& c : std::vector<Case>{
             {"huge added count", 0, 0xFFFFFFFF},
             {"added edges out of order", 12, 0},
             {"huge run count", 20, 0xFFFFFFFF},
             {"a run past the edges", 24 + 3 * 8, 4},
             {"a run whose length wraps", 24 + 4, 0xFFFFFFFF},
             {"an edge named twice", 24 + 8, 0},
             {"an added edge left out", 24 + 3 * 8 + 4, 0},
         }) {
        std::vector<std::uint8_t> bytes = good;
        for (std::size_t i = 0; i < 4; ++i) {
            // Numbers travel lowest byte first: the value 4 is written as 4, 0, 0, 0.
            bytes[at + c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        }
        EXPECT_THROW(wire::decodeResult(bytes), MalformedMessage) << c.what;
    }
}

TEST(JobMessage, AResultWithoutItsJobStaysWithout) {
    // The job pointer stays null. The message then carries only a flag saying so, and the kind and
    // status have to arrive without a job to take them from.
    WorkerResult failed;
    failed.kind = WorkerKind::Randomization;
    failed.status = WorkerResult::Status::FailedBeforeWork;
    const wire::ResultMessage decoded = wire::decodeResult(wire::encodeResult(3, failed, {}));
    EXPECT_EQ(decoded.kind, WorkerKind::Randomization);
    EXPECT_EQ(decoded.status, WorkerResult::Status::FailedBeforeWork);
    EXPECT_FALSE(decoded.job);
    EXPECT_TRUE(decoded.lines.empty());
}

TEST(JobMessage, NoNumberChangesOnTheWay) {
    SearchJob job;
    // The negative key checks that priors travel as signed numbers, and the extreme scores that no
    // digits or exponents are lost.
    job.bestByPrior = {{-1, -DBL_MAX}, {0, DBL_MAX}, {7, -0.0}, {8, DBL_MIN}, {9, std::nan("")}};
    const wire::JobMessage decoded = wire::decodeJob(wire::encodeJob(UINT64_MAX, job));
    EXPECT_EQ(decoded.id, UINT64_MAX);
    EXPECT_EQ(decoded.job->bestByPrior.at(-1), -DBL_MAX);
    EXPECT_EQ(decoded.job->bestByPrior.at(0), DBL_MAX);
    // -0.0 compares equal to 0.0, so only the sign bit shows whether it survived; likewise NaN
    // equals nothing, itself included, and needs isnan.
    EXPECT_TRUE(std::signbit(decoded.job->bestByPrior.at(7)));
    EXPECT_EQ(decoded.job->bestByPrior.at(8), DBL_MIN);
    EXPECT_TRUE(std::isnan(decoded.job->bestByPrior.at(9)));
}

TEST(JobMessage, EveryTruncationIsRefused) {
    const std::vector<std::uint8_t> job = wire::encodeJob(1, localChangeJob());
    const std::vector<std::uint8_t> result = wire::encodeResult(2, finishedGreedy(), kLines);
    // Runs from the empty message to one byte short of the whole, so a cut inside each field and
    // between fields is tried.
    for (std::size_t size = 0; size < job.size(); ++size) {
        const std::vector<std::uint8_t> cut(job.begin(), job.begin() + static_cast<long>(size));
        EXPECT_THROW(wire::decodeJob(cut), MalformedMessage) << size;
    }
    for (std::size_t size = 0; size < result.size(); ++size) {
        const std::vector<std::uint8_t> cut(result.begin(),
                                            result.begin() + static_cast<long>(size));
        EXPECT_THROW(wire::decodeResult(cut), MalformedMessage) << size;
    }
    std::vector<std::uint8_t> longer = job;
    // A valid message followed by one spare byte is refused too: the decoder has to use up the
    // message exactly.
    longer.push_back(0);
    EXPECT_THROW(wire::decodeJob(longer), MalformedMessage);
    // A job is not a result, nor the other way round.
    EXPECT_THROW(wire::decodeResult(job), MalformedMessage);
    EXPECT_THROW(wire::decodeJob(result), MalformedMessage);
}

// Offsets in the encoding of an empty unseeded greedy job: magic 4, id 8, kind 1, prior 4,
// random start 1, re-estimation policy 1, parent limit 4, family cell cap 8, seed flag 1, best
// count 4, structure count 4, orient-first flag 1.
constexpr std::size_t kKindAt = 12;
// Each offset is the sum of the widths before it: 4 + 8 + 1 + 4 = 17.
constexpr std::size_t kRandomStartAt = 17;
constexpr std::size_t kPolicyAt = 18;
constexpr std::size_t kCellCapAt = 23;
// The cell cap's 8 bytes and the seed flag follow 23, giving 32. This and the later offsets hold
// only for a job without a seed, and those after the best count only while it has no bests.
constexpr std::size_t kBestCountAt = 32;
constexpr std::size_t kStoredCountAt = 36;
constexpr std::size_t kOrientFirstAt = 40;

TEST(JobMessage, CorruptFieldsAreRefused) {
    const std::vector<std::uint8_t> empty = wire::encodeJob(0, SearchJob{});
    // Guards the offsets above: the last field is one byte at 40, so the size is 41. A field added
    // to the job fails here first.
    ASSERT_EQ(empty.size(), 41u);
    struct Case {
        const char* what;
        std::size_t at;
        std::vector<std::uint8_t> bytes;
    };
    // The bytes replace the low end of a field. {1, 0, 0, 1} reads as 0x01000001, or 16777217
    // cells. A best count of one needs a 12-byte entry, but only 5 bytes follow the count; a
    // structure count of one leaves a single byte for the structure.
    for (const Case& c : std::vector<Case>{
             {"magic", 0, {0x00}},
             {"worker kind", kKindAt, {3}},
             {"random start flag", kRandomStartAt, {2}},
             {"re-estimation policy", kPolicyAt, {2}},
             {"family cell cap past what a network holds", kCellCapAt, {1, 0, 0, 1}},
             {"huge best count", kBestCountAt, {0xFF, 0xFF, 0xFF, 0xFF}},
             {"best count one", kBestCountAt, {1}},
             {"huge structure count", kStoredCountAt, {0xFF, 0xFF, 0xFF, 0xFF}},
             {"structure count one", kStoredCountAt, {1}},
             {"orient-first flag", kOrientFirstAt, {2}},
         }) {
        std::vector<std::uint8_t> bytes = empty;
        // Overwriting in place keeps the length at 41, so the refusal comes from the value and not
        // from a changed size.
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.at));
        EXPECT_THROW(wire::decodeJob(bytes), MalformedMessage) << c.what;
    }

    // A structure whose edge count claims more than the message holds.
    SearchJob withStructure;
    withStructure.stored.push_back(structure({{1, 2}}, {}, 0));
    std::vector<std::uint8_t> bytes = wire::encodeJob(0, withStructure);
    // The first structure begins with its edge count right after the 4-byte structure count, at
    // 40, where the empty job has its orient-first flag.
    const std::size_t edgeCountAt = kStoredCountAt + 4;
    bytes[edgeCountAt] = 2;
    EXPECT_THROW(wire::decodeJob(bytes), MalformedMessage);

    // A structure travels in ascending edge order with each edge's place in its own order:
    // edges out of order, a place past the end and a place named twice are refused.
    SearchJob unsorted;
    unsorted.stored.push_back(structure({{3, 4}, {1, 2}}, {}, 0));
    const std::vector<std::uint8_t> good = wire::encodeJob(0, unsorted);
    EXPECT_EQ(wire::decodeJob(good).job->stored[0].edges(), unsorted.stored[0].edges());
    // The edges (3,4), (1,2) travel as (1,2), (3,4) with the places 1 and 0, so the places start
    // after two edges of 8 bytes.
    const std::size_t sortedAt = edgeCountAt + 4;
    const std::size_t placesAt = sortedAt + 2 * 8;
    ASSERT_EQ(good[placesAt], 1);  // (3, 4) is the second in ascending order
    // Byte 5 turns the first edge into (5,2), which sorts after (3,4). Place 2 lies outside 0 and
    // 1, and place 0 makes the places 0 and 0, leaving one position unfilled.
    for (const Case& c : std::vector<Case>{
             {"edges out of order", sortedAt, {5}},
             {"place past the end", placesAt, {2}},
             {"place named twice", placesAt, {0}},
         }) {
        bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.at));
        EXPECT_THROW(wire::decodeJob(bytes), MalformedMessage) << c.what;
    }

    // Two bests for one prior setting.
    SearchJob twoBests;
    twoBests.bestByPrior = {{0, 1.0}, {5, 2.0}};
    bytes = wire::encodeJob(0, twoBests);
    // An entry is a 4-byte prior and an 8-byte score, so the second starts 12 bytes after the
    // first, at 32 + 4 + 12 = 48.
    bytes[kBestCountAt + 4 + 12] = 0;  // the second entry's prior 5 becomes 0
    EXPECT_THROW(wire::decodeJob(bytes), MalformedMessage);
}

TEST(JobMessage, CorruptResultsAreRefused) {
    std::vector<std::uint8_t> bytes = wire::encodeResult(0, finishedGreedy(), kLines);
    // magic 4, id 8, kind 1, status 1, job flag 1
    std::vector<std::uint8_t> status = bytes;
    // The status comes after magic, id and kind, at 4 + 8 + 1 = 13, and the job flag right behind
    // it at 14.
    status[13] = 3;
    EXPECT_THROW(wire::decodeResult(status), MalformedMessage);
    std::vector<std::uint8_t> flag = bytes;
    flag[14] = 7;
    EXPECT_THROW(wire::decodeResult(flag), MalformedMessage);

    // Without a job the lines start directly after the 15 header bytes, which keeps their offsets
    // easy to count.
    WorkerResult bare;
    bytes = wire::encodeResult(0, bare, {{ProgressLine::File::Change, 0, "x"}});
    // ... then the line count 4, the file 1, the prior 4, the text length 4 and 'x'.
    ASSERT_EQ(bytes.size(), 15u + 4 + 1 + 4 + 4 + 1);
    std::vector<std::uint8_t> file = bytes;
    // The line count takes bytes 15 to 18, so the first line's file is at 19.
    file[19] = 2;
    EXPECT_THROW(wire::decodeResult(file), MalformedMessage);
    std::vector<std::uint8_t> length = bytes;
    // After the file and the 4-byte prior, the text length is at 19 + 1 + 4 = 24. It now claims
    // two characters where only 'x' is left.
    length[24] = 2;
    EXPECT_THROW(wire::decodeResult(length), MalformedMessage);
}

}  // namespace
}  // namespace quillmap
