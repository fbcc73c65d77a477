#include "distributed/job_message.h"

#include "model/network_file.h"

#include "distributed/wire_bytes.h"

namespace quillmap::wire {

namespace {

constexpr std::uint32_t kJobMagic = 0x32424A51;     // "QJB2"
constexpr std::uint32_t kResultMagic = 0x32535251;  // "QRS2"

// The fewest bytes an item can take, for checking counts against the bytes that remain.
constexpr std::size_t kEdgeBytes = 8;
constexpr std::size_t kScoreBytes = 12;
constexpr std::size_t kStructureBytes = 4 + 4 + 4;
constexpr std::size_t kLineBytes = 1 + 4 + 4;

void writeStructure(ByteWriter& out, const StoredNetwork& network) {
    out.count(network.edges().size());
    for (const auto& [from, to] : network.edges()) {
        out.u32(from);
        out.u32(to);
    }
    out.count(network.scores().size());
    for (const ScoreCache::Entry& entry : network.scores()) {
        out.i32(entry.prior);
        out.f64(entry.score);
    }
    out.i32(network.prior());
}

StoredNetwork readStructure(ByteReader& in) {
    std::vector<StoredNetwork::Edge> edges(in.count(kEdgeBytes));
    for (auto& [from, to] : edges) {
        from = in.u32();
        to = in.u32();
    }
    std::vector<ScoreCache::Entry> scores(in.count(kScoreBytes));
    for (ScoreCache::Entry& entry : scores) {
        entry.prior = in.i32();
        entry.score = in.f64();
    }
    const PriorSetting prior = in.i32();
    return StoredNetwork(std::move(edges), std::move(scores), prior);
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
