/*
 * Chains run seed, worker, prior and ordinal through mix64, xoring each part into the value so
 * far.
 */
#include "learning/job_seed.h"

#include "learning/mix64.h"

namespace quillmap {

std::uint64_t jobSeed(std::uint64_t runSeed, WorkerKind worker, PriorSetting prior,
                      std::uint64_t ordinal) {
    std::uint64_t value = mix64(runSeed);
    // Through uint32_t, a negative value leaves the upper bits zero.
    value = mix64(value ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(worker)));
    value = mix64(value ^ static_cast<std::uint64_t>(static_cast<std::uint32_t>(prior)));
    return mix64(value ^ ordinal);
}

}  // namespace quillmap
