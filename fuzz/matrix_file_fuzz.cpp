// The averaged network file reader on arbitrary bytes: a UserError or a consistent result.
#include <cstddef>
#include <cstdint>
#include <string>

#include "averaging/matrix_file.h"
#include "common/user_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        quillmap::MatrixReader reader(text);
        const quillmap::AveragedNetwork averaged = reader.readAveraged();
        const auto reference = reader.readReference(averaged);
        const auto records = reader.readRecords();
        (void)reference;
        (void)records;
    } catch (const quillmap::UserError&) {
    }
    return 0;
}
