// The network file reader on arbitrary bytes: a UserError or a network that writes back out.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "common/user_error.h"
#include "model/network_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillmap::CanvasNet net;
    try {
        quillmap::readNetwork(std::string_view(reinterpret_cast<const char*>(data), size), net);
    } catch (const quillmap::UserError&) {
        return 0;
    }
    std::ostringstream out;
    try {
        quillmap::writeNetwork(out, net);
    } catch (const quillmap::UserError&) {
    }
    return 0;
}
