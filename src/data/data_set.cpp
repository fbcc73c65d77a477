#include "data/data_set.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <fstream>
#include <istream>
#include <limits>
#include <ostream>
#include <system_error>

#include "common/text.h"

namespace quillmap {

namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr const char* kReadingPhase = "reading data";

// Hands out the lines of a stream without their line ends. The stream is read in chunks, so
// beside the table only one chunk and the one line that spans chunks are held in memory.
class LineReader {
  public:
    enum class Result { Line, End, Cancelled, Failed };

    LineReader(std::istream& in, const ProgressSink& progress, const Cancellation& cancel,
               std::uint64_t total)
        : in_(in), progress_(progress), cancel_(cancel), total_(total), chunk_(kChunkBytes) {}

    // The next line, valid until the next call. `terminated` tells whether a line feed ended
    // it; only the last line of a stream can lack one.
    Result next(std::string_view& line, bool& terminated) {
        pending_.clear();
        bool spansChunks = false;
        for (;;) {
            if (position_ < size_) {
                const char* begin = chunk_.data() + position_;
                const std::size_t available = size_ - position_;
                const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', available));
                if (feed != nullptr) {
                    const auto length = static_cast<std::size_t>(feed - begin);
                    position_ += length + 1;
                    if (spansChunks) {
                        pending_.append(begin, length);
                        line = pending_;
                    } else {
                        line = std::string_view(begin, length);
                    }
                    // A carriage return before the line feed is part of the line end.
                    if (!line.empty() && line.back() == '\r') {
                        line.remove_suffix(1);
                    }
                    terminated = true;
                    ++lineNumber_;
                    return Result::Line;
                }
                pending_.append(begin, available);
                spansChunks = true;
                position_ = size_;
            }
            if (atEnd_) {
                if (pending_.empty()) {
                    return Result::End;
                }
                line = pending_;
                terminated = false;
                ++lineNumber_;
                return Result::Line;
            }
            const Result refilled = refill();
            if (refilled != Result::Line) {
                return refilled;
            }
        }
    }

    // Reports the final count; false when the caller cancelled there.
    bool finish() { return report(); }

    // Number of physical lines handed out so far, empty ones included.
    std::uint64_t lineNumber() const { return lineNumber_; }

  private:
    Result refill() {
        in_.read(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
        size_ = static_cast<std::size_t>(in_.gcount());
        position_ = 0;
        if (in_.bad()) {
            return Result::Failed;
        }
        if (!in_) {
            atEnd_ = true;
        }
        bytesRead_ += size_;
        if (size_ > 0 && !report()) {
            return Result::Cancelled;
        }
        return Result::Line;
    }

    bool report() const {
        return keepGoing(progress_, cancel_, {kReadingPhase, bytesRead_, total_});
    }

    std::istream& in_;
    const ProgressSink& progress_;
    const Cancellation& cancel_;
    std::uint64_t total_;
    std::vector<char> chunk_;
    std::size_t position_ = 0;
    std::size_t size_ = 0;
    bool atEnd_ = false;
    std::string pending_;
    std::uint64_t bytesRead_ = 0;
    std::uint64_t lineNumber_ = 0;
};

std::string badFormatMessage(std::uint64_t lineNumber, std::string_view line) {
    std::string text = "Bad data format at line " + std::to_string(lineNumber) + " :\"";
    text.append(line);
    text += '"';
    return text;
}

// Calls use(column, trimmed text) for the values of a data line (the text after its
// label's tab); false when the line has too few or too many fields. Trailing tabs after the last
// value are tolerated, further values are not.
template <typename Use>
bool forEachValue(std::string_view rest, std::size_t columns, Use use) {
    for (std::size_t column = 0; column + 1 < columns; ++column) {
        const std::size_t tab = rest.find('\t');
        if (tab == std::string_view::npos) {
            return false;  // too few fields
        }
        use(column, trimView(rest.substr(0, tab)));
        rest.remove_prefix(tab + 1);
    }
    const std::size_t tab = rest.find('\t');
    if (tab != std::string_view::npos) {
        if (!trimView(rest.substr(tab + 1)).empty()) {
            return false;  // too many fields
        }
        rest = rest.substr(0, tab);
    }
    use(columns - 1, trimView(rest));
    return true;
}

// Bytes a string holds on the heap beside its own object.
std::size_t heapBytes(const std::string& text) {
    static const std::size_t kInline = std::string().capacity();
    return text.capacity() > kInline ? text.capacity() + 1 : 0;
}

}  // namespace

bool DataSet::loadFile(const std::filesystem::path& path, std::string_view extension,
                       Prompter& prompter, const ProgressSink& progress,
                       const Cancellation& cancel) {
    clear();
    if (extension != "txt") {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    // Every value text is a part of a distinct stretch of the file, so the file size bounds
    // the arena; reserving it up front saves the copies of a growing buffer.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    const std::uint64_t sizeHint = error ? 0 : size;
    try {
        if (!readLines(in, prompter, progress, cancel, sizeHint)) {
            clear();
            return false;
        }
    } catch (...) {
        clear();
        throw;
    }
    sourcePath_ = path;
    return true;
}

bool DataSet::readTable(std::istream& in, Prompter& prompter, const ProgressSink& progress,
                        const Cancellation& cancel) {
    clear();
    try {
        if (!readLines(in, prompter, progress, cancel, 0)) {
            clear();
            return false;
        }
    } catch (...) {
        clear();
        throw;
    }
    return true;
}

bool DataSet::readLines(std::istream& in, Prompter& prompter, const ProgressSink& progress,
                        const Cancellation& cancel, std::uint64_t sizeHint) {
    LineReader reader(in, progress, cancel, sizeHint);
    std::string_view line;
    bool terminated = false;

    // The header is the first line that is not empty.
    for (;;) {
        const LineReader::Result result = reader.next(line, terminated);
        if (result == LineReader::Result::End) {
            prompter.message(Severity::Error,
                             badFormatMessage(std::max<std::uint64_t>(reader.lineNumber(), 1), ""));
            return false;
        }
        if (result != LineReader::Result::Line) {
            return false;
        }
        if (!line.empty()) {
            break;
        }
    }
    if (line.find('\t') == std::string_view::npos || !terminated) {
        prompter.message(Severity::Error, badFormatMessage(reader.lineNumber(), line));
        return false;
    }
    // Field ends are kept in 32 bits; no real header comes near that.
    if (line.size() > std::numeric_limits<std::uint32_t>::max()) {
        prompter.message(Severity::Error, badFormatMessage(reader.lineNumber(), ""));
        return false;
    }
    headerText_.assign(line);
    headerEnds_.reserve(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        headerEnds_.push_back(
            static_cast<std::uint32_t>(tab == std::string_view::npos ? line.size() : tab));
        if (tab == std::string_view::npos) {
            break;
        }
        start = tab + 1;
    }
    if (sizeHint > 0 && sizeHint <= arena_.max_size()) {
        arena_.reserve(static_cast<std::size_t>(sizeHint));
    }

    std::string duplicates;
    for (;;) {
        const LineReader::Result result = reader.next(line, terminated);
        if (result == LineReader::Result::End) {
            break;
        }
        if (result != LineReader::Result::Line) {
            return false;
        }
        if (line.empty()) {
            continue;
        }
        if (!addDataLine(line, reader.lineNumber(), duplicates)) {
            prompter.message(Severity::Error, badFormatMessage(reader.lineNumber(), line));
            return false;
        }
    }
    if (!reader.finish()) {
        return false;
    }

    // A header alone binds nothing but would still give every node one missing value per
    // column: such a file is refused.
    if (rowCount() == 0) {
        prompter.message(Severity::Error, "No data in the datafile");
        return false;
    }
    if (!duplicates.empty()) {
        prompter.message(
            Severity::Warning,
            "Duplication of node names have been detected in the datafile\n"
            "The last data entry will be used when more than one lines has the same label in "
            "the datafile\n\n"
            "The following nodes name have been detected with duplication of data entries\n" +
                duplicates);
    }
    return true;
}

bool DataSet::addDataLine(std::string_view line, std::uint64_t lineNumber,
                          std::string& duplicates) {
    const std::size_t labelEnd = line.find('\t');
    if (labelEnd == std::string_view::npos) {
        return false;
    }
    const std::string_view label = trimView(line.substr(0, labelEnd));
    if (label.empty()) {
        return false;
    }

    // Check the fields and measure their texts before touching the table; the texts are cut
    // out again when they are copied, so nothing is held per column meanwhile.
    const std::size_t columns = columnCount();
    const std::string_view values = line.substr(labelEnd + 1);
    std::uint64_t textBytes = 0;
    if (!forEachValue(values, columns, [&](std::size_t, std::string_view text) {
            textBytes += text.size();
        })) {
        return false;
    }
    // Value ends are kept relative to the row's start in 32 bits; no real row comes near that.
    if (textBytes > std::numeric_limits<std::uint32_t>::max()) {
        return false;
    }

    std::string upper = toUpperAscii(label);
    std::size_t row = 0;
    if (const auto found = rowByLabel_.find(upper); found != rowByLabel_.end()) {
        row = found->second;
        duplicates += upper;
        duplicates += " at line:";
        duplicates += std::to_string(lineNumber);
        duplicates += ",   ";
    } else {
        row = rowLabels_.size();
        rowByLabel_.emplace(upper, row);
        rowLabels_.push_back(std::move(upper));
        rowStart_.push_back(0);
        valueEnds_.resize(valueEnds_.size() + columns);
    }

    // A replaced row's old texts stay behind in the arena; duplicates are rare.
    const std::size_t start = arena_.size();
    arena_.resize(start + static_cast<std::size_t>(textBytes));
    rowStart_[row] = start;
    std::uint32_t* ends = valueEnds_.data() + row * columns;
    std::uint32_t end = 0;
    forEachValue(values, columns, [&](std::size_t column, std::string_view text) {
        if (!text.empty()) {
            std::memcpy(arena_.data() + start + end, text.data(), text.size());
        }
        end += static_cast<std::uint32_t>(text.size());
        ends[column] = end;
    });
    return true;
}

void DataSet::writeTable(std::ostream& out) const {
    const std::size_t columns = columnCount();
    if (columns == 0) {
        return;
    }
    out << "node";
    for (std::size_t i = 1; i <= columns; ++i) {
        out << '\t' << headerField(i);
    }
    out << '\n';
    for (std::size_t row = 0; row < rowCount(); ++row) {
        out << rowLabels_[row];
        for (std::size_t column = 0; column < columns; ++column) {
            out << '\t' << value(column, row);
        }
        out << '\n';
    }
}

void DataSet::clear() {
    // Assigning empty containers gives the memory back; a cleared table may stay around.
    headerText_ = {};
    headerEnds_ = {};
    rowLabels_ = {};
    rowByLabel_ = {};
    arena_ = {};
    rowStart_ = {};
    valueEnds_ = {};
    sourcePath_.clear();
}

std::string_view DataSet::headerField(std::size_t i) const {
    assert(i < headerEnds_.size());
    const std::size_t begin = i == 0 ? 0 : headerEnds_[i - 1] + 1;
    return std::string_view(headerText_).substr(begin, headerEnds_[i] - begin);
}

const std::string& DataSet::rowLabel(std::size_t row) const {
    assert(row < rowLabels_.size());
    return rowLabels_[row];
}

std::optional<std::size_t> DataSet::findRow(std::string_view label) const {
    const auto found = rowByLabel_.find(label);
    if (found == rowByLabel_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string_view DataSet::value(std::size_t column, std::size_t row) const {
    const std::size_t columns = columnCount();
    assert(column < columns && row < rowCount());
    const std::uint32_t* ends = valueEnds_.data() + row * columns;
    const std::uint32_t begin = column == 0 ? 0 : ends[column - 1];
    return {arena_.data() + rowStart_[row] + begin, ends[column] - begin};
}

std::size_t DataSet::memoryBytes() const {
    std::size_t bytes = arena_.capacity() + rowStart_.capacity() * sizeof(std::uint64_t) +
                        valueEnds_.capacity() * sizeof(std::uint32_t) +
                        headerEnds_.capacity() * sizeof(std::uint32_t) + heapBytes(headerText_);
    // Each label is held twice: by row number and as a key of the index.
    bytes += rowLabels_.capacity() * sizeof(std::string);
    for (const std::string& label : rowLabels_) {
        bytes += 2 * heapBytes(label);
    }
    // A node of the index: next pointer, key, row number and cached hash.
    bytes += rowByLabel_.size() * (sizeof(void*) + sizeof(std::string) + 2 * sizeof(std::size_t)) +
             rowByLabel_.bucket_count() * sizeof(void*);
    return bytes;
}

}  // namespace quillmap
