/*
 * Resets only the numeric category, leaving the other locale categories unchanged.
 */
#include "ui/number_locale.h"

#include <clocale>

namespace quillmap {

void useCNumberLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace quillmap
