// The ".gci" cluster information reader on arbitrary bytes: every read ends in a result,
// within the text, however the counts lie.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "clusters/gci_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    quillmap::GciReader reader(text);
    if (!reader.readHead()) {
        return 0;
    }
    quillmap::GciGene gene;
    for (std::uint32_t i = 0; i < reader.geneCount() && reader.nextGene(gene); ++i) {
        (void)quillmap::atoiValue(gene.word.substr(gene.word.size() < 5 ? 0 : 5));
    }
    return 0;
}
