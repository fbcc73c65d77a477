#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/progress.h"
#include "common/prompter.h"

namespace quillmap {

// The expression data file as read: one value text per gene (row) and experiment (column),
// kept as text so that discretising and writing back see exactly what the file said. A value
// text is the trimmed field; an empty text is a missing value. A trailing '*' (the gene was
// intervened on in that experiment) is part of the text.
//
// Files run to thousands of genes by hundreds of experiments, so values are not held as one
// string each: their texts lie back to back in one buffer, and each value costs four bytes of
// index beside its text. Every value and header field takes at least one byte of the file (its
// tab), so a table holds at most a few times the size of its file whatever its shape.
class DataSet {
  public:
    // The readers tell progress now and then, phase "reading data", the bytes read so far out
    // of the file's size (0 for a stream), and once at the end.

    // Reads a tab-delimited data file; only the extension "txt" is accepted. Fails without a
    // message when the extension is wrong, the file cannot be opened or the read was cancelled;
    // format errors, and a file without a data line ("No data in the datafile"), are shown
    // through the prompter. The table is empty after a failure.
    bool loadFile(const std::filesystem::path& path, std::string_view extension, Prompter& prompter,
                  const ProgressSink& progress = {}, const Cancellation& cancel = neverCancelled());

    // Replaces the table by the one read from the stream. On failure the table is left empty.
    bool readTable(std::istream& in, Prompter& prompter, const ProgressSink& progress = {},
                   const Cancellation& cancel = neverCancelled());

    void writeTable(std::ostream& out) const;

    void clear();

    std::size_t columnCount() const { return headerEnds_.empty() ? 0 : headerEnds_.size() - 1; }
    std::size_t rowCount() const { return rowLabels_.size(); }

    // Field 0 heads the label column, field i names experiment column i - 1.
    std::string_view headerField(std::size_t i) const;
    // Upper-case, trimmed.
    const std::string& rowLabel(std::size_t row) const;
    // Exact byte comparison against the stored (upper-case) labels.
    std::optional<std::size_t> findRow(std::string_view label) const;
    // Valid until the table is next read or cleared.
    std::string_view value(std::size_t column, std::size_t row) const;

    const std::filesystem::path& sourcePath() const { return sourcePath_; }

    // Estimate of the heap bytes held by the table (value texts, their index, labels).
    std::size_t memoryBytes() const;

  private:
    struct LabelHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    // sizeHint is the file's size, or 0 when it is not known.
    bool readLines(std::istream& in, Prompter& prompter, const ProgressSink& progress,
                   const Cancellation& cancel, std::uint64_t sizeHint);
    // Adds or replaces the row a data line describes; false when the line is malformed.
    bool addDataLine(std::string_view line, std::uint64_t lineNumber, std::string& duplicates);

    // The header line as read; field i ends at headerEnds_[i] (the next starts one tab later).
    // Four bytes per column against at least one byte of the file for its tab.
    std::string headerText_;
    std::vector<std::uint32_t> headerEnds_;
    std::vector<std::string> rowLabels_;
    std::unordered_map<std::string, std::size_t, LabelHash, std::equal_to<>> rowByLabel_;

    // The texts of a row's values lie back to back in arena_ from rowStart_[row]; the end of
    // value c, relative to that start, is valueEnds_[row * columnCount() + c]. A replaced row
    // gets fresh texts at the end of the arena.
    std::vector<char> arena_;
    std::vector<std::uint64_t> rowStart_;
    std::vector<std::uint32_t> valueEnds_;

    std::filesystem::path sourcePath_;
};

}  // namespace quillmap
