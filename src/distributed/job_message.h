#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "learning/search_job.h"

namespace quillmap::wire {

// A progress line a worker appended to one of its prior's files.
struct ProgressLine {
    enum class File : std::uint8_t { Climb = 0, Change = 1 };
    File file = File::Climb;
    PriorSetting prior = 0;
    std::string text;
    bool operator==(const ProgressLine&) const = default;
};

// A job on its way to a worker process: what the worker reads of a SearchJob. The network is
// not sent; the worker's process holds its own copy.
struct JobMessage {
    std::uint64_t id = 0;
    std::unique_ptr<SearchJob> job;  // its baseNet is null
};

// A worker's result on its way back: the job's outputs and the progress lines of the job.
struct ResultMessage {
    std::uint64_t id = 0;
    WorkerKind kind = WorkerKind::Greedy;
    WorkerResult::Status status = WorkerResult::Status::Finished;
    std::unique_ptr<SearchJob> job;  // null when the worker posted none; its baseNet is null
    std::vector<ProgressLine> lines;
};

// Kind, prior setting, random start, seed, bests by prior and the structures as node-id edge
// lists with their scores; last, whether a greedy job orients first.
std::vector<std::uint8_t> encodeJob(std::uint64_t id, const SearchJob& job);
// Status, kind and, with the job, its bests, trace, final structure, kept structures (as
// differences against the final one, or against the first kept one without it) and counts;
// then the progress lines.
std::vector<std::uint8_t> encodeResult(std::uint64_t id, const WorkerResult& result,
                                       const std::vector<ProgressLine>& lines);

// Both throw MalformedMessage for anything but a whole, well-formed message.
JobMessage decodeJob(const std::vector<std::uint8_t>& bytes);
ResultMessage decodeResult(const std::vector<std::uint8_t>& bytes);

// Copies the outputs of a decoded job into the controller's own block of that job (which
// keeps its network pointer).
void takeOutputs(SearchJob& into, SearchJob& decoded);

}  // namespace quillmap::wire
