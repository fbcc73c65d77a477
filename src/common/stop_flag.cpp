/*
 * Supplies one shared flag, built on first use, as const.
 */
#include "common/stop_flag.h"

namespace quillmap {

const StopFlag& neverStops() {
    static const StopFlag flag;
    return flag;
}

}  // namespace quillmap
