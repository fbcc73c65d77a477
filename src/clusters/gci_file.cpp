/*
 * Parses the cluster file in two styles: the cluster section line by line, since a line's end
 * closes a cluster, and the rest as a stream of tokens. readHead must succeed before nextGene is
 * called, because it is what points the shared token reader at the text behind the cluster lines.
 */
#include "clusters/gci_file.h"

#include <algorithm>
#include <limits>

#include "clusters/cluster_text.h"

namespace quillmap {

std::int64_t atoiValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + (text[i] - '0');
        // Held one above the limit, the value can take further digits without overflowing 64 bits.
        // The extra one is needed for negatives: "-9999999999" gives -2147483648, while the
        // positive form is brought down to 2147483647 on return.
        if (value > kLimit) {
            value = kLimit + 1;
        }
        ++i;
    }
    return negative ? -value : std::min(value, kLimit);
}

bool GciReader::readHead() {
    // The count is read as formatted input; the cluster lines that follow are read whole.
    TokenReader head(text_);
    std::uint32_t count = 0;
    if (!head.readUnsigned(count)) {
        return false;
    }
    // Starts right behind the count, so the rest of the count's own line comes first; when empty
    // it is skipped like other empty lines.
    LineCursor lines(text_.substr(head.position()));
    std::size_t consumed = head.position();
    std::string_view line;
    std::vector<std::string_view> fields;
    clusters_.clear();
    while (clusters_.size() < count) {
        if (!lines.next(line)) {
            return false;
        }
        if (line.empty()) {
            continue;
        }
        splitTabs(line, fields);
        std::vector<std::int64_t> genes;
        genes.reserve(fields.size());
        for (const std::string_view token : fields) {
            const std::int64_t value = atoiValue(token);
            // A zero is accepted just as the single character "0". "x", "00" and the empty field
            // of a doubled or trailing tab are refused, while "12x" passes as 12.
            if (token != "0" && value == 0) {
                return false;
            }
            genes.push_back(value);
        }
        clusters_.push_back(std::move(genes));
    }
    // Where the cluster lines ended: past the line feed of the last one.
    std::size_t position = consumed;
    // The cursor does not tell its offset, so as many line feeds as it took lines are walked
    // again. With a count of 0 it took none, and the tokens go on right behind the count.
    for (std::uint64_t n = 0; n < lines.lineNumber(); ++n) {
        const std::size_t feed = text_.find('\n', position);
        position = feed == std::string_view::npos ? text_.size() : feed + 1;
    }
    tokens_ = TokenReader(text_.substr(position));

    std::uint32_t again = 0;
    if (!tokens_.readUnsigned(again) || again != count) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        std::string_view name;
        if (!tokens_.readUnsigned(index) || !tokens_.next(name)) {
            return false;
        }
    }
    return tokens_.readUnsigned(geneCount_);
}

bool GciReader::nextGene(GciGene& gene) {
    // Fields are filled in file order, so after false the gene may hold a mix of new and old
    // values.
    return tokens_.readUnsigned(gene.number) && tokens_.next(gene.word) &&
           tokens_.readDouble(gene.value);
}

}  // namespace quillmap
