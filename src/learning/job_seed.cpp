#include "learning/job_seed.h"

namespace quillmap {

namespace {

// One step of the splitmix64 generator: a bijection of 64-bit values whose outputs for
// neighbouring inputs are unrelated.
std::uint64_t splitmix(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ULL;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ULL;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebULL;
    return value ^ (value >> 31);
}

}  // namespace

std::uint64_t jobSeed(std::uint64_t runSeed, WorkerKind worker, PriorSetting prior,
                      std::uint64_t ordinal) {
    std::uint64_t value = splitmix(runSeed);
    value = splitmix(value ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(worker)));
    value = splitmix(value ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(prior)));
    return splitmix(value ^ ordinal);
}

}  // namespace quillmap
