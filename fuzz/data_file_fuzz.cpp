// The data file reader on arbitrary bytes: it must fail cleanly or give a consistent table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/prompter.h"
#include "data/data_set.h"
#include "support/silent_prompter.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    quillmap::testing::SilentPrompter prompter;
    quillmap::DataSet table;
    if (table.readTable(in, prompter)) {
        for (std::size_t c = 0; c < table.columnCount(); ++c) {
            for (std::size_t r = 0; r < table.rowCount(); ++r) {
                if (table.value(c, r).size() > size) {
                    std::abort();
                }
            }
        }
        std::ostringstream out;
        table.writeTable(out);
    }
    return 0;
}
