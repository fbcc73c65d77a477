#pragma once

#include <cstdint>

namespace quillmap {

// Settings the views of one application share, owned by the front end and passed to the
// operations that read them.
struct ApplicationState {
    // The prior setting under which scores are compared in the canvas and the averaged view;
    // -1 when several prior settings are mixed.
    std::int32_t selectedPrior = 0;
};

}  // namespace quillmap
