#include "distributed/job_message.h"

#include <algorithm>

#include "model/network_file.h"

#include "distributed/wire_bytes.h"

namespace quillmap::wire {

namespace {

constexpr std::uint32_t kJobMagic = 0x33424A51;     // "QJB3"
constexpr std::uint32_t kResultMagic = 0x33535251;  // "QRS3"

// The fewest bytes an item can take, for checking counts against the bytes that remain.
constexpr std::size_t kEdgeBytes = 8 + 2;  // the pair, and its place in edge order
constexpr std::size_t kScoreBytes = 12;
constexpr std::size_t kStructureBytes = 4 + 4 + 4;
constexpr std::size_t kLineBytes = 1 + 4 + 4;

// Structures travel with their edges in ascending order, followed by each edge's place in that
// order taken in edge order (16 bits per place while the count allows). Rank 0 decodes every
// kept structure of every result, so it must not sort: reading both orders is linear.
bool narrowPlaces(std::size_t edgeCount) {
    return edgeCount <= 0x10000;
}

void writeStructure(ByteWriter& out, const StoredNetwork& network) {
    const std::vector<StoredNetwork::Edge>& sorted = network.sortedEdges();
    out.count(sorted.size());
    for (const auto& [from, to] : sorted) {
        out.u32(from);
        out.u32(to);
    }
    // Repeated pairs (which a network does not hold) take their places in turn.
    std::vector<std::uint32_t> nextOfRun(sorted.size());
    const bool narrow = narrowPlaces(sorted.size());
    for (const StoredNetwork::Edge& edge : network.edges()) {
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), edge) - sorted.begin();
        const auto place = static_cast<std::uint32_t>(first) + nextOfRun[static_cast<std::size_t>(first)]++;
        if (narrow) {
            out.u16(static_cast<std::uint16_t>(place));
        } else {
            out.u32(place);
        }
    }
    out.count(network.scores().size());
    for (const ScoreCache::Entry& entry : network.scores()) {
        out.i32(entry.prior);
        out.f64(entry.score);
    }
    out.i32(network.prior());
}

StoredNetwork readStructure(ByteReader& in) {
    std::vector<StoredNetwork::Edge> sorted(in.count(kEdgeBytes));
    for (auto& [from, to] : sorted) {
        from = in.u32();
        to = in.u32();
    }
    if (!std::is_sorted(sorted.begin(), sorted.end())) {
        throw MalformedMessage("a structure's edges are not in ascending order");
    }
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(sorted.size());
    std::vector<bool> placed(sorted.size(), false);
    const bool narrow = narrowPlaces(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::size_t place = narrow ? in.u16() : in.u32();
        if (place >= sorted.size() || placed[place]) {
            throw MalformedMessage("a structure's edge order is not one of its edges each");
        }
        placed[place] = true;
        edges.push_back(sorted[place]);
    }
    std::vector<ScoreCache::Entry> scores(in.count(kScoreBytes));
    for (ScoreCache::Entry& entry : scores) {
        entry.prior = in.i32();
        entry.score = in.f64();
    }
    const PriorSetting prior = in.i32();
    return StoredNetwork::fromSortedEdges(std::move(edges), std::move(sorted), std::move(scores),
                                          prior);
}

void writeKind(ByteWriter& out, WorkerKind kind) {
    out.u8(static_cast<std::uint8_t>(kind));
}

WorkerKind readKind(ByteReader& in) {
    const std::uint8_t kind = in.u8();
    if (kind > static_cast<std::uint8_t>(WorkerKind::Randomization)) {
        throw MalformedMessage("unknown worker kind");
    }
    return static_cast<WorkerKind>(kind);
}

// The fields both directions carry.
void writeJobFields(ByteWriter& out, const SearchJob& job) {
    writeKind(out, job.worker);
    out.i32(job.prior);
    out.u8(job.randomStart ? 1 : 0);
    out.u8(static_cast<std::uint8_t>(job.reestimation));
    out.u32(job.limits.maxParents ? *job.limits.maxParents : 0);  // 0: unlimited
    out.u64(job.limits.maxFamilyCells ? *job.limits.maxFamilyCells : 0);  // 0: the default
    out.u8(job.seed ? 1 : 0);
    if (job.seed) {
        out.u64(*job.seed);
    }
    out.count(job.bestByPrior.size());
    for (const auto& [prior, best] : job.bestByPrior) {
        out.i32(prior);
        out.f64(best);
    }
    out.count(job.stored.size());
    for (const StoredNetwork& network : job.stored) {
        writeStructure(out, network);
    }
}

std::unique_ptr<SearchJob> readJobFields(ByteReader& in) {
    auto job = std::make_unique<SearchJob>();
    job->worker = readKind(in);
    job->prior = in.i32();
    job->randomStart = in.flag();
    const std::uint8_t policy = in.u8();
    if (policy > static_cast<std::uint8_t>(ReestimationPolicy::Converged)) {
        throw MalformedMessage("unknown re-estimation policy");
    }
    job->reestimation = static_cast<ReestimationPolicy>(policy);
    if (const std::uint32_t limit = in.u32(); limit != 0) {
        job->limits.maxParents = limit;
    }
    if (const std::uint64_t cap = in.u64(); cap > kMaxNetworkCells) {
        throw MalformedMessage("family cell cap past what a network may hold");
    } else if (cap != 0) {
        job->limits.maxFamilyCells = cap;
    }
    if (in.flag()) {
        job->seed = in.u64();
    }
    const std::size_t bests = in.count(kScoreBytes);
    for (std::size_t i = 0; i < bests; ++i) {
        const PriorSetting prior = in.i32();
        if (!job->bestByPrior.emplace(prior, in.f64()).second) {
            throw MalformedMessage("a prior setting has two bests");
        }
    }
    job->stored.resize(in.count(kStructureBytes));
    for (StoredNetwork& network : job->stored) {
        network = readStructure(in);
    }
    return job;
}

void expectMagic(ByteReader& in, std::uint32_t magic) {
    if (in.u32() != magic) {
        throw MalformedMessage("not a message of this kind or version");
    }
}

}  // namespace

std::vector<std::uint8_t> encodeJob(std::uint64_t id, const SearchJob& job) {
    ByteWriter out;
    out.u32(kJobMagic);
    out.u64(id);
    writeJobFields(out, job);
    out.u8(job.orientFirst ? 1 : 0);  // a job's own setting: results do not carry it
    return out.take();
}

JobMessage decodeJob(const std::vector<std::uint8_t>& bytes) {
    ByteReader in(bytes);
    expectMagic(in, kJobMagic);
    JobMessage message;
    message.id = in.u64();
    message.job = readJobFields(in);
    message.job->orientFirst = in.flag();
    in.expectEnd();
    return message;
}

std::vector<std::uint8_t> encodeResult(std::uint64_t id, const WorkerResult& result,
                                       const std::vector<ProgressLine>& lines) {
    ByteWriter out;
    out.u32(kResultMagic);
    out.u64(id);
    writeKind(out, result.kind);
    out.u8(static_cast<std::uint8_t>(result.status));
    out.u8(result.job ? 1 : 0);
    if (const SearchJob* job = result.job.get()) {
        writeJobFields(out, *job);
        out.count(job->trace.size());
        for (double score : job->trace) {
            out.f64(score);
        }
        out.u8(job->finalStructure ? 1 : 0);
        if (job->finalStructure) {
            writeStructure(out, *job->finalStructure);
        }
        out.u64(job->movesApplied);
        out.u64(job->familyScoresComputed);
    }
    out.count(lines.size());
    for (const ProgressLine& line : lines) {
        out.u8(static_cast<std::uint8_t>(line.file));
        out.i32(line.prior);
        out.text(line.text);
    }
    return out.take();
}

ResultMessage decodeResult(const std::vector<std::uint8_t>& bytes) {
    ByteReader in(bytes);
    expectMagic(in, kResultMagic);
    ResultMessage message;
    message.id = in.u64();
    message.kind = readKind(in);
    const std::uint8_t status = in.u8();
    if (status > static_cast<std::uint8_t>(WorkerResult::Status::AttemptFailed)) {
        throw MalformedMessage("unknown result status");
    }
    message.status = static_cast<WorkerResult::Status>(status);
    if (in.flag()) {
        message.job = readJobFields(in);
        message.job->trace.resize(in.count(8));
        for (double& score : message.job->trace) {
            score = in.f64();
        }
        if (in.flag()) {
            message.job->finalStructure = readStructure(in);
        }
        message.job->movesApplied = in.u64();
        message.job->familyScoresComputed = in.u64();
    }
    message.lines.resize(in.count(kLineBytes));
    for (ProgressLine& line : message.lines) {
        const std::uint8_t file = in.u8();
        if (file > static_cast<std::uint8_t>(ProgressLine::File::Change)) {
            throw MalformedMessage("unknown progress file");
        }
        line.file = static_cast<ProgressLine::File>(file);
        line.prior = in.i32();
        line.text = in.text();
    }
    in.expectEnd();
    return message;
}

void takeOutputs(SearchJob& into, SearchJob& decoded) {
    into.stored = std::move(decoded.stored);
    into.bestByPrior = std::move(decoded.bestByPrior);
    into.trace = std::move(decoded.trace);
    into.finalStructure = std::move(decoded.finalStructure);
    into.movesApplied = decoded.movesApplied;
    into.familyScoresComputed = decoded.familyScoresComputed;
}

}  // namespace quillmap::wire
