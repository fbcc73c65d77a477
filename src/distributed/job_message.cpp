#include "distributed/job_message.h"

#include <algorithm>

#include "model/network_file.h"

#include "distributed/wire_bytes.h"

namespace quillmap::wire {

namespace {

constexpr std::uint32_t kJobMagic = 0x33424A51;     // "QJB3"
constexpr std::uint32_t kResultMagic = 0x34535251;  // "QRS4"

// The fewest bytes an item can take, for checking counts against the bytes that remain.
constexpr std::size_t kPairBytes = 8;                 // an edge's two node ids
constexpr std::size_t kEdgeBytes = kPairBytes + 2;  // the pair, and its place in edge order
constexpr std::size_t kScoreBytes = 12;
constexpr std::size_t kStructureBytes = 4 + 4 + 4;
constexpr std::size_t kLineBytes = 1 + 4 + 4;
constexpr std::size_t kDifferenceBytes = 4 + 4 + 4 + 4;  // added count, run count, scores, prior
constexpr std::size_t kRunBytes = 4 + 4;

// Structures travel with their edges in ascending order, followed by each edge's place in that
// order taken in edge order (16 bits per place while the count allows). Rank 0 decodes every
// kept structure of every result, so it must not sort: reading both orders is linear.
bool narrowPlaces(std::size_t edgeCount) {
    return edgeCount <= 0x10000;
}

// A structure's score cache and prior setting, which end every form of structure.
void writeScoresAndPrior(ByteWriter& out, const StoredNetwork& network) {
    out.count(network.scores().size());
    for (const ScoreCache::Entry& entry : network.scores()) {
        out.i32(entry.prior);
        out.f64(entry.score);
    }
    out.i32(network.prior());
}

// Reads what writeScoresAndPrior wrote and makes the structure of the two edge lists.
StoredNetwork withScoresAndPrior(ByteReader& in, std::vector<StoredNetwork::Edge> edges,
                                 std::vector<StoredNetwork::Edge> sorted) {
    std::vector<ScoreCache::Entry> scores(in.count(kScoreBytes));
    for (ScoreCache::Entry& entry : scores) {
        entry.prior = in.i32();
        entry.score = in.f64();
    }
    const PriorSetting prior = in.i32();
    return StoredNetwork::fromSortedEdges(std::move(edges), std::move(sorted), std::move(scores),
                                          prior);
}

// Each edge's place in the network's ascending edge list, in edge order. Repeated pairs (which
// a network does not hold) take their places in turn.
std::vector<std::uint32_t> sortedPlaces(const StoredNetwork& network) {
    const std::vector<StoredNetwork::Edge>& sorted = network.sortedEdges();
    std::vector<std::uint32_t> nextOfRun(sorted.size());
    std::vector<std::uint32_t> places;
    places.reserve(network.edgeCount());
    for (const StoredNetwork::Edge& edge : network.edges()) {
        const auto first = static_cast<std::size_t>(
            std::lower_bound(sorted.begin(), sorted.end(), edge) - sorted.begin());
        places.push_back(static_cast<std::uint32_t>(first) + nextOfRun[first]++);
    }
    return places;
}

void writeStructure(ByteWriter& out, const StoredNetwork& network) {
    const std::vector<StoredNetwork::Edge>& sorted = network.sortedEdges();
    out.count(sorted.size());
    for (const auto& [from, to] : sorted) {
        out.u32(from);
        out.u32(to);
    }
    const bool narrow = narrowPlaces(sorted.size());
    for (std::uint32_t place : sortedPlaces(network)) {
        if (narrow) {
            out.u16(static_cast<std::uint16_t>(place));
        } else {
            out.u32(place);
        }
    }
    writeScoresAndPrior(out, network);
}

std::vector<StoredNetwork::Edge> readSortedEdges(ByteReader& in, std::size_t bytesPerEdge) {
    std::vector<StoredNetwork::Edge> sorted(in.count(bytesPerEdge));
    for (auto& [from, to] : sorted) {
        from = in.u32();
        to = in.u32();
    }
    if (!std::is_sorted(sorted.begin(), sorted.end())) {
        throw MalformedMessage("a structure's edges are not in ascending order");
    }
    return sorted;
}

// places receives each edge's place in ascending order, in edge order, for structures sent as
// differences against this one.
StoredNetwork readStructure(ByteReader& in, std::vector<std::uint32_t>& places) {
    std::vector<StoredNetwork::Edge> sorted = readSortedEdges(in, kEdgeBytes);
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(sorted.size());
    places.assign(sorted.size(), 0);
    std::vector<bool> placed(sorted.size(), false);
    const bool narrow = narrowPlaces(sorted.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::size_t place = narrow ? in.u16() : in.u32();
        if (place >= sorted.size() || placed[place]) {
            throw MalformedMessage("a structure's edge order is not one of its edges each");
        }
        placed[place] = true;
        places[i] = static_cast<std::uint32_t>(place);
        edges.push_back(sorted[place]);
    }
    return withScoresAndPrior(in, std::move(edges), std::move(sorted));
}

StoredNetwork readStructure(ByteReader& in) {
    std::vector<std::uint32_t> places;
    return readStructure(in, places);
}

// A structure as a difference against a base structure of the same message: the edges the base
// lacks (ascending), then the edge order as runs over the base's edges followed by those. The
// kept structures of a climb are mostly its last few steps, so a run or two and a few edges
// stand for hundreds of edges; rank 0 builds both edge lists by copying and merging.
void writeDifference(ByteWriter& out, const StoredNetwork& network, const StoredNetwork& base) {
    const std::vector<StoredNetwork::Edge>& baseEdges = base.edges();
    const std::vector<StoredNetwork::Edge>& baseSorted = base.sortedEdges();
    // Each base edge's position in edge order, by its place in ascending order.
    std::vector<std::uint32_t> positionOfPlace(baseSorted.size());
    const std::vector<std::uint32_t> basePlaces = sortedPlaces(base);
    for (std::size_t i = 0; i < basePlaces.size(); ++i) {
        positionOfPlace[basePlaces[i]] = static_cast<std::uint32_t>(i);
    }
    // Each edge of network as an index into the base's edges followed by the added ones.
    std::vector<bool> baseUsed(baseEdges.size(), false);
    std::vector<std::uint32_t> pool(network.edgeCount());
    std::vector<std::pair<StoredNetwork::Edge, std::size_t>> added;
    for (std::size_t i = 0; i < network.edgeCount(); ++i) {
        const StoredNetwork::Edge& edge = network.edges()[i];
        auto place = static_cast<std::size_t>(
            std::lower_bound(baseSorted.begin(), baseSorted.end(), edge) - baseSorted.begin());
        while (place < baseSorted.size() && baseSorted[place] == edge &&
               baseUsed[positionOfPlace[place]]) {
            ++place;
        }
        if (place < baseSorted.size() && baseSorted[place] == edge) {
            baseUsed[positionOfPlace[place]] = true;
            pool[i] = positionOfPlace[place];
        } else {
            added.emplace_back(edge, i);
        }
    }
    std::sort(added.begin(), added.end());
    out.count(added.size());
    for (std::size_t k = 0; k < added.size(); ++k) {
        out.u32(added[k].first.first);
        out.u32(added[k].first.second);
        pool[added[k].second] = static_cast<std::uint32_t>(baseEdges.size() + k);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // (start, length)
    for (std::uint32_t index : pool) {
        if (!runs.empty() && runs.back().first + runs.back().second == index) {
            ++runs.back().second;
        } else {
            runs.emplace_back(index, 1);
        }
    }
    out.count(runs.size());
    for (const auto& [start, length] : runs) {
        out.u32(start);
        out.u32(length);
    }
    writeScoresAndPrior(out, network);
}

// Reads what writeDifference wrote; basePlaces are the base's places as readStructure gave
// them. Every base edge and every added edge is taken at most once, and every added one is.
StoredNetwork readDifference(ByteReader& in, const StoredNetwork& base,
                             const std::vector<std::uint32_t>& basePlaces,
                             std::vector<std::uint8_t>& taken) {
    const std::vector<StoredNetwork::Edge> added = readSortedEdges(in, kPairBytes);
    const std::vector<StoredNetwork::Edge>& baseEdges = base.edges();
    const std::size_t poolSize = baseEdges.size() + added.size();
    taken.assign(poolSize, 0);
    std::vector<StoredNetwork::Edge> edges;
    edges.reserve(poolSize);
    const std::size_t runs = in.count(kRunBytes);
    for (std::size_t r = 0; r < runs; ++r) {
        const std::size_t start = in.u32();
        const std::size_t length = in.u32();
        if (start > poolSize || length > poolSize - start) {
            throw MalformedMessage("a structure's run of edges lies outside its edges");
        }
        for (std::size_t i = start; i < start + length; ++i) {
            if (taken[i] != 0) {
                throw MalformedMessage("a structure names one of its edges twice");
            }
            taken[i] = 1;
            edges.push_back(i < baseEdges.size() ? baseEdges[i] : added[i - baseEdges.size()]);
        }
    }
    if (std::find(taken.begin() + static_cast<std::ptrdiff_t>(baseEdges.size()), taken.end(),
                  std::uint8_t{0}) != taken.end()) {
        throw MalformedMessage("a structure lists an added edge it does not hold");
    }
    // The base's edges kept, in ascending order, merged with the added ones. taken is reused to
    // mark kept base edges by their place in ascending order.
    for (std::size_t i = 0; i < baseEdges.size(); ++i) {
        taken[i] = static_cast<std::uint8_t>(taken[i] << 1);
    }
    for (std::size_t i = 0; i < baseEdges.size(); ++i) {
        taken[basePlaces[i]] |= static_cast<std::uint8_t>(taken[i] >> 1);
    }
    const std::vector<StoredNetwork::Edge>& baseSorted = base.sortedEdges();
    std::vector<StoredNetwork::Edge> sorted;
    sorted.reserve(edges.size());
    auto next = added.begin();
    for (std::size_t place = 0; place < baseSorted.size(); ++place) {
        if ((taken[place] & 1) == 0) {
            continue;
        }
        while (next != added.end() && *next < baseSorted[place]) {
            sorted.push_back(*next++);
        }
        sorted.push_back(baseSorted[place]);
    }
    sorted.insert(sorted.end(), next, added.end());
    return withScoresAndPrior(in, std::move(edges), std::move(sorted));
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
}

void writeStructures(ByteWriter& out, const std::vector<StoredNetwork>& structures) {
    out.count(structures.size());
    for (const StoredNetwork& network : structures) {
        writeStructure(out, network);
    }
}

// A result's kept structures, each as a difference against the final structure when the job
// sends one, and otherwise against the first of them (a local-change job's explored structure,
// which each changed one differs from by one change), sent whole.
void writeKeptStructures(ByteWriter& out, const SearchJob& job) {
    out.count(job.stored.size());
    const StoredNetwork* base = job.finalStructure ? &*job.finalStructure : nullptr;
    for (const StoredNetwork& network : job.stored) {
        if (base != nullptr) {
            writeDifference(out, network, *base);
        } else {
            writeStructure(out, network);
            base = &network;
        }
    }
}

void readKeptStructures(ByteReader& in, SearchJob& job, std::vector<std::uint32_t>& finalPlaces) {
    const StoredNetwork* base = job.finalStructure ? &*job.finalStructure : nullptr;
    job.stored.resize(in.count(base != nullptr ? kDifferenceBytes : kStructureBytes));
    std::vector<std::uint32_t> firstPlaces;
    std::vector<std::uint8_t> taken;
    const std::vector<std::uint32_t>* basePlaces = base != nullptr ? &finalPlaces : nullptr;
    for (StoredNetwork& network : job.stored) {
        if (base != nullptr) {
            network = readDifference(in, *base, *basePlaces, taken);
        } else {
            network = readStructure(in, firstPlaces);
            base = &network;
            basePlaces = &firstPlaces;
        }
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
    return job;
}

void readStructures(ByteReader& in, std::vector<StoredNetwork>& structures) {
    structures.resize(in.count(kStructureBytes));
    for (StoredNetwork& network : structures) {
        network = readStructure(in);
    }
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
    writeStructures(out, job.stored);
    out.u8(job.orientFirst ? 1 : 0);  // a job's own setting: results do not carry it
    return out.take();
}

JobMessage decodeJob(const std::vector<std::uint8_t>& bytes) {
    ByteReader in(bytes);
    expectMagic(in, kJobMagic);
    JobMessage message;
    message.id = in.u64();
    message.job = readJobFields(in);
    readStructures(in, message.job->stored);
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
        writeKeptStructures(out, *job);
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
        std::vector<std::uint32_t> finalPlaces;
        if (in.flag()) {
            message.job->finalStructure = readStructure(in, finalPlaces);
        }
        readKeptStructures(in, *message.job, finalPlaces);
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
