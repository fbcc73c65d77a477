/*
 * Parses a gene tree file into joins and checks its structure while reading, so that callers can
 * walk the tree without checks of their own. Each line is split at tabs, its identifiers are
 * turned into signed child codes, and two tables record which genes and nodes already have a
 * parent. Any violation ends the reading with an exception, so no partial tree is returned.
 */
#include "clusters/gtr_file.h"

#include <cmath>

#include "clusters/cluster_text.h"
#include "clusters/tree_identifier.h"
#include "common/text.h"
#include "common/user_error.h"

namespace quillmap {

std::vector<TreeJoin> readGtrText(std::string_view text, std::uint32_t geneCount,
                                  const std::string& what) {
    requireText(text, what);
    std::vector<TreeJoin> joins;
    // Fewer than two genes have nothing to join; returning here also keeps geneCount - 1 from
    // wrapping around at 0.
    if (geneCount < 2) {
        return joins;
    }
    const std::uint32_t joinCount = geneCount - 1;
    joins.reserve(joinCount);
    std::vector<bool> geneUsed(geneCount, false);
    std::vector<bool> nodeUsed(joinCount + 1, false);
    LineCursor lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    while (joins.size() < joinCount && lines.next(line)) {
        if (line.empty()) {
            continue;
        }
        const auto fail = [&](const std::string& reason) {
            throw UserError(what + " line " + std::to_string(lines.lineNumber()) + ": " + reason);
        };
        const std::uint32_t k = static_cast<std::uint32_t>(joins.size()) + 1;
        splitTabs(line, fields);
        if (fields.size() < 4) {
            fail("needs a node, two children and a correlation");
        }
        const TreeIdentifier self = parseTreeIdentifier(fields[0]);
        if (self.kind != TreeIdentifier::Kind::Node || self.number != k) {
            fail("should define NODE" + std::to_string(k) + "X");
        }
        std::int64_t codes[2] = {0, 0};
        for (int c = 0; c < 2; ++c) {
            const std::string_view child = fields[1 + c];
            const TreeIdentifier id = parseTreeIdentifier(child);
            switch (id.kind) {
                case TreeIdentifier::Kind::NotIdentifier:
                    fail(std::string(child) + " is neither a gene nor a tree node");
                    break;
                case TreeIdentifier::Kind::OutOfRange:
                    fail("the number of " + std::string(child) + " is out of range");
                    break;
                case TreeIdentifier::Kind::Gene:
                    if (id.number >= geneCount) {
                        fail("gene " + std::string(child) + " is beyond the " +
                             std::to_string(geneCount) + " genes read");
                    }
                    if (geneUsed[id.number]) {
                        fail("gene " + std::string(child) + " is used twice");
                    }
                    geneUsed[id.number] = true;
                    codes[c] = id.number;
                    break;
                case TreeIdentifier::Kind::Node:
                    // Children must come from earlier joins, which rules out cycles and a node
                    // that is its own child.
                    if (id.number == 0 || id.number >= k) {
                        fail(std::string(child) + " is not defined before it");
                    }
                    if (nodeUsed[id.number]) {
                        fail(std::string(child) + " is used twice");
                    }
                    nodeUsed[id.number] = true;
                    // Node 0 was refused above, so a node's code is below zero and can not be
                    // mistaken for gene 0.
                    codes[c] = -static_cast<std::int64_t>(id.number);
                    break;
            }
        }
        double correlation = 0.0;
        // An empty field is refused whatever the number parser makes of it.
        if (!parseWholeDouble(fields[3], correlation) || fields[3].empty()) {
            fail("the correlation " + std::string(fields[3]) + " is not a number");
        }
        if (!std::isfinite(correlation)) {
            fail("the correlation " + std::string(fields[3]) + " is out of range");
        }
        joins.push_back({codes[0], codes[1], correlation});
    }
    // With the full number of joins and no child used twice, the tree is complete. Three genes
    // need two joins with four child places, and just genes 0 to 2 and NODE1X can fill them; hence
    // every gene is used once and the last join is the root.
    if (joins.size() < joinCount) {
        throw UserError(what + " has " + std::to_string(joins.size()) + " joins, " +
                        std::to_string(geneCount) + " genes need " + std::to_string(joinCount));
    }
    return joins;
}

}  // namespace quillmap
