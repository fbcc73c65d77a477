/*
 * Supplies one shared token, built on first use, as const.
 */
#include "common/cancellation.h"

namespace quillmap {

const Cancellation& neverCancelled() {
    static const Cancellation token;
    return token;
}

}  // namespace quillmap
