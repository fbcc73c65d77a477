/*
 * Turns the text of a Cluster 3.0 data file into a gene table in two passes. The header line first
 * fixes where the names and the experiments stand; each later line that holds a gene is then
 * checked and appended in file order. Once the number of rows is known, a second pass builds the
 * index from gene number to row and refuses gaps and duplicates. Errors leave as UserError, so a
 * caller gets a complete table or none.
 */
#include "clusters/cdt_file.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "clusters/cluster_text.h"
#include "clusters/tree_identifier.h"
#include "common/text.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

// Marks a gene number no row has claimed yet. It can't be mistaken for a row index, because the
// cell cap keeps the row count far below it.
constexpr std::uint32_t kNoRow = std::numeric_limits<std::uint32_t>::max();
// A file of empty cells would cost eight bytes per byte read: the table is capped instead.
constexpr std::uint64_t kMaxCells = std::uint64_t{1} << 26;

// Strips spaces alone, by narrowing the view without copying. A cell holding nothing but spaces
// becomes empty and so counts as missing.
std::string_view withoutBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

GeneTable readCdtText(std::string_view text, const std::string& what) {
    requireText(text, what);
    const auto fail = [&what](std::uint64_t line, const std::string& reason) {
        throw UserError(what + " line " + std::to_string(line) + ": " + reason);
    };
    GeneTable table;
    LineCursor lines(text);
    std::string_view line;
    std::vector<std::string_view> fields;
    if (!lines.next(line)) {
        throw UserError(what + " is empty");
    }
    splitTabs(line, fields);
    // The field count, one past the last column, stands for "not found" until GWEIGHT turns up.
    std::size_t weightColumn = fields.size();
    // Index 2 is the fallback when no NAME cell stands before GWEIGHT. The search stops at
    // GWEIGHT, so an experiment called NAME is not taken for the name column.
    std::size_t nameColumn = 2;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == "GWEIGHT") {
            weightColumn = i;
            break;
        }
        if (fields[i] == "NAME") {
            nameColumn = i;
        }
    }
    if (weightColumn == fields.size()) {
        throw UserError(what + " has no GWEIGHT column");
    }
    // Kept apart because fields is refilled for every row.
    const std::size_t columnCount = fields.size();
    for (std::size_t i = weightColumn + 1; i < columnCount; ++i) {
        table.experimentNames.emplace_back(fields[i]);
    }
    const std::size_t experiments = table.experimentNames.size();

    while (lines.next(line)) {
        if (line.empty()) {
            continue;
        }
        splitTabs(line, fields);
        const TreeIdentifier id = parseTreeIdentifier(fields.front());
        // Tested before the cell count, so a row that is not a gene may have any number of cells.
        if (id.kind == TreeIdentifier::Kind::NotIdentifier) {
            continue;  // EWEIGHT, AID and other rows that are not genes
        }
        if (fields.size() != columnCount) {
            fail(lines.lineNumber(), "has " + std::to_string(fields.size()) + " cells, the header " +
                                         std::to_string(columnCount));
        }
        if (id.kind == TreeIdentifier::Kind::OutOfRange) {
            fail(lines.lineNumber(), "the gene number of " + std::string(fields.front()) +
                                         " is out of range");
        }
        // Checked before the row is allocated. With 1000 experiments 67108 rows pass and the next
        // is refused; counting at least one cell per row also bounds a table without experiments.
        if ((table.rows.size() + 1) * std::max<std::uint64_t>(experiments, 1) > kMaxCells) {
            throw UserError(what + " is too large: more than " + std::to_string(kMaxCells) +
                            " values");
        }
        GeneRow row;
        row.number = id.number;
        if (nameColumn < fields.size()) {
            row.name = std::string(fields[nameColumn]);
        }
        row.values.assign(experiments, 0.0);
        row.present.assign(experiments, false);
        for (std::size_t j = 0; j < experiments; ++j) {
            // In range because the row has as many cells as the header, and experiments counts
            // those after GWEIGHT.
            const std::string_view cell = withoutBlanks(fields[weightColumn + 1 + j]);
            if (cell.empty()) {
                continue;
            }
            double value = 0.0;
            if (!parseWholeDouble(cell, value)) {
                fail(lines.lineNumber(), "the value " + std::string(cell) + " is not a number");
            }
            if (!std::isfinite(value)) {
                fail(lines.lineNumber(), "the value " + std::string(cell) + " is out of range");
            }
            row.values[j] = value;
            row.present[j] = true;
        }
        table.rows.push_back(std::move(row));
    }

    // With N rows, numbers below N and none used twice, every slot gets filled. Rows numbered 2,
    // 0, 1 give rowOfGene 1, 2, 0.
    table.rowOfGene.assign(table.rows.size(), kNoRow);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const std::uint32_t number = table.rows[r].number;
        if (number >= table.rows.size()) {
            throw UserError(what + ": gene number " + std::to_string(number) +
                            " is beyond the " + std::to_string(table.rows.size()) +
                            " gene rows read");
        }
        if (table.rowOfGene[number] != kNoRow) {
            throw UserError(what + ": gene number " + std::to_string(number) + " is used twice");
        }
        table.rowOfGene[number] = static_cast<std::uint32_t>(r);
    }
    return table;
}

}  // namespace quillmap
