/*
 * Clusters the rows of a data set and writes the result as a table and a tree file. The data are
 * first split into numbers with a presence flag and into label texts, which share row and column
 * order. The joins found on the numbers are then oriented and turned into a leaf order. Both
 * outputs name a gene by its row number in the data, which is what ties a leaf of the tree to its
 * line in the table. Bad values and unwritable files travel as UserError, and a stopped run
 * returns false.
 */
#include "clusters/cluster_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "common/atomic_file.h"
#include "common/text.h"
#include "common/user_error.h"

namespace quillmap {

ExpressionMatrix expressionMatrixOf(const DataSet& data) {
    ExpressionMatrix matrix;
    matrix.rows = data.rowCount();
    matrix.columns = data.columnCount();
    // Cells are stored row by row, so row r, column c sits at r * columns + c. A missing cell
    // keeps the value 0.0, and only present tells it from a measured zero.
    matrix.values.assign(matrix.rows * matrix.columns, 0.0);
    matrix.present.assign(matrix.rows * matrix.columns, 0);
    for (std::size_t r = 0; r < matrix.rows; ++r) {
        for (std::size_t c = 0; c < matrix.columns; ++c) {
            std::string_view text = data.value(c, r);
            // "1.5*" is read as 1.5, and a lone "*" leaves nothing and so counts as missing.
            if (!text.empty() && text.back() == '*') {
                text.remove_suffix(1);
            }
            if (text.empty()) {
                continue;
            }
            double value = 0.0;
            if (!parseWholeDouble(text, value) || !std::isfinite(value)) {
                // Quotes the cell as it stands in the data, with its star. Header field 0 belongs
                // to the row labels, hence the c + 1.
                throw UserError("the value " + std::string(data.value(c, r)) + " of " +
                                data.rowLabel(r) + " in " + std::string(data.headerField(c + 1)) +
                                " is not a number");
            }
            matrix.values[r * matrix.columns + c] = value;
            matrix.present[r * matrix.columns + c] = 1;
        }
    }
    return matrix;
}

// Takes the shortest scientific form from to_chars and lays out its digits anew, choosing plain
// notation for decimal exponents from -4 to 15. Rearranging the same digits keeps the round trip
// exact.
std::string shortestNumber(double value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    // Ample room: the longest shortest form of a double has 24 characters, sign and three-digit
    // exponent included.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    // text is [-]d[.ddd]e(+|-)xx: take its digits and decimal exponent.
    const bool negative = text.front() == '-';
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0))) {
        if (c != '.') {
            digits += c;
        }
    }
    // atoi accepts the plus sign that to_chars writes before the exponent, so "+03" gives 3.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        // 0.05 arrives as "5e-02": one zero goes between the point and the digit.
        if (exponent < 0) {
            out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
        } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
            // 1200 arrives as "1.2e+03": digits "12" are padded to four places and give "1200.0".
            // Zero has the digit "0" and exponent 0 and gives "0.0".
            out += digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0') +
                   ".0";
        } else {
            // 5.701 has the digits "5701" and exponent 0, so the point goes after the first digit.
            out += digits.substr(0, static_cast<std::size_t>(exponent) + 1) + "." +
                   digits.substr(static_cast<std::size_t>(exponent) + 1);
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += "." + digits.substr(1);
    }
    const int magnitude = std::abs(exponent);
    out += exponent < 0 ? "e-" : "e+";
    // The exponent gets at least two digits: 2.5e-7 gives "2.5e-07" and 1e16 gives "1e+16".
    out += (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
    return out;
}

CdtLabels cdtLabelsOf(const DataSet& data) {
    CdtLabels labels;
    labels.idHeader = data.headerField(0);
    labels.ids.reserve(data.rowCount());
    for (std::size_t r = 0; r < data.rowCount(); ++r) {
        labels.ids.push_back(data.rowLabel(r));
    }
    labels.names = labels.ids;
    labels.columns.reserve(data.columnCount());
    for (std::size_t c = 0; c < data.columnCount(); ++c) {
        labels.columns.emplace_back(data.headerField(c + 1));
    }
    return labels;
}

// The labels must cover every row and column of the matrix; their sizes are not checked here. To
// be read back by readCdtText, order must hold each row exactly once, since that reader refuses
// gaps and repeats in the gene numbers.
void writeCdt(std::ostream& out, const CdtLabels& labels, const ExpressionMatrix& matrix,
              const std::vector<std::uint32_t>& order) {
    std::string line = "GID\t" + labels.idHeader + "\tNAME\tGWEIGHT";
    for (std::size_t c = 0; c < matrix.columns; ++c) {
        line += '\t';
        line += labels.columns[c];
    }
    // Three tabs leave the identifier, NAME and GWEIGHT cells empty, so the weights start under
    // the first experiment.
    line += "\nEWEIGHT\t\t\t";
    for (std::size_t c = 0; c < matrix.columns; ++c) {
        line += "\t1.000000";
    }
    line += '\n';
    out << line;
    for (const std::uint32_t r : order) {
        // The number is the row in the matrix, not the position in order, so it matches the leaf
        // names in the tree file.
        line = "GENE" + std::to_string(r) + "X\t" + labels.ids[r] + '\t' + labels.names[r] +
               "\t1.000000";
        for (std::size_t c = 0; c < matrix.columns; ++c) {
            line += '\t';
            if (matrix.present[r * matrix.columns + c]) {
                line += shortestNumber(matrix.values[r * matrix.columns + c]);
            }
        }
        line += '\n';
        out << line;
    }
}

void writeGtr(std::ostream& out, const std::vector<ClusterJoin>& joins) {
    // A child of zero or more is a row; -k is join k, counted from 1 because row 0 already uses
    // the zero.
    const auto name = [](std::int64_t child) {
        return child >= 0 ? "GENE" + std::to_string(child) + "X"
                          : "NODE" + std::to_string(-child) + "X";
    };
    // Indexed by join number, so slot 0 stays unused.
    std::vector<double> highest(joins.size() + 1, 0.0);
    for (std::size_t k = 1; k <= joins.size(); ++k) {
        const ClusterJoin& join = joins[k - 1];
        double distance = join.distance;
        // A join must come after the joins it contains, or their maximum would still be 0 here. If
        // join 1 has distance 0.5 and join 2 above it 0.25, join 2 is written with 1 - 0.5 = 0.5
        // rather than 0.75.
        for (const std::int64_t child : {join.left, join.right}) {
            if (child < 0) {
                distance = std::max(distance, highest[static_cast<std::size_t>(-child)]);
            }
        }
        highest[k] = distance;
        out << "NODE" << k << "X\t" << name(join.left) << '\t' << name(join.right) << '\t'
            << shortestNumber(1.0 - distance) << '\n';
    }
}

std::string clusteringBase(const std::filesystem::path& tablePath, Distance distance,
                           Linkage linkage) {
    std::filesystem::path base = tablePath;
    // Removes the last extension only: "a.b.txt" becomes "a.b".
    base.replace_extension();
    return base.string() + "_" + std::string(distanceName(distance)) + "_" +
           std::string(linkageName(linkage));
}

bool writeRowClustering(const std::string& base, const CdtLabels& labels,
                        const ExpressionMatrix& matrix, Distance distance, Linkage linkage,
                        const ProgressSink& progress, const Cancellation& cancel) {
    std::vector<ClusterJoin> joins;
    if (!clusterRows(matrix, distance, linkage, joins, progress, cancel)) {
        return false;
    }
    // Must precede leafOrder and writeGtr, so that the table's row order and the tree are both
    // taken from the same oriented joins.
    orientJoins(joins);
    const std::vector<std::uint32_t> order = leafOrder(joins, matrix.rows);
    const std::filesystem::path cdt = base + ".cdt";
    const std::filesystem::path gtr = base + ".gtr";
    // The tree goes first: if it can't be written, the table file is not touched.
    if (!writeFileAtomically(gtr, [&](std::ostream& out) { writeGtr(out, joins); })) {
        throw UserError("can not write " + gtr.string());
    }
    if (!writeFileAtomically(cdt, [&](std::ostream& out) { writeCdt(out, labels, matrix, order); })) {
        throw UserError("can not write " + cdt.string());
    }
    return true;
}

bool clusterDataSet(const DataSet& data, const std::string& base, Distance distance,
                    Linkage linkage, const ProgressSink& progress, const Cancellation& cancel) {
    return writeRowClustering(base, cdtLabelsOf(data), expressionMatrixOf(data), distance, linkage,
                              progress, cancel);
}

bool clusterDataFile(const std::filesystem::path& dataPath, const std::string& base,
                     Distance distance, Linkage linkage, Prompter& prompter) {
    DataSet data;
    if (!data.loadFile(dataPath, "txt", prompter)) {
        prompter.message(Severity::Error, "Failed on opening database.\n");
        return false;
    }
    // Built outside the try block, so a bad value reaches the caller as UserError, while errors
    // from clustering and writing are shown to the user here.
    const CdtLabels labels = cdtLabelsOf(data);
    const ExpressionMatrix matrix = expressionMatrixOf(data);
    try {
        // No cancellation is passed, so the default that never cancels applies.
        return writeRowClustering(base, labels, matrix, distance, linkage);
    } catch (const UserError& error) {
        prompter.message(Severity::Error, error.what());
        return false;
    }
}

}  // namespace quillmap
