#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "model/score_cache.h"

namespace quillmap {

// Names and line appends of a learning run's output folder. Every text file is opened,
// written and closed around each write, so a reader can follow it while the run goes on; a
// file that cannot be opened is skipped silently.
namespace progress_files {

std::filesystem::path priorFolder(const std::filesystem::path& run, PriorSetting prior);
std::filesystem::path climbFile(const std::filesystem::path& run, PriorSetting prior);
std::filesystem::path changeFile(const std::filesystem::path& run, PriorSetting prior);
std::filesystem::path randomFile(const std::filesystem::path& run, PriorSetting prior);
std::filesystem::path debugFile(const std::filesystem::path& run);
std::filesystem::path bothGoodFile(const std::filesystem::path& run);

// Appends text to the file (nothing when folder is empty or the file cannot be opened).
void append(const std::filesystem::path& file, std::string_view text);
// While it lives, the appends of the thread that made it are kept here instead of written: a
// worker whose controller runs in another process sends its progress lines along with its result.
class AppendCapture {
  public:
    struct Append {
        std::filesystem::path file;
        std::string text;
    };

    AppendCapture();
    ~AppendCapture();
    AppendCapture(const AppendCapture&) = delete;
    AppendCapture& operator=(const AppendCapture&) = delete;

    void keep(const std::filesystem::path& file, std::string_view text);
    // The appends kept so far, in order; the capture goes on empty.
    std::vector<Append> take();

  private:
    AppendCapture* outer_;
    std::vector<Append> appends_;
};

// Empties the file (creating it).
void truncate(const std::filesystem::path& file);

// A double as default stream output writes it: 6 significant digits, general notation.
std::string number(double value);

}  // namespace progress_files

}  // namespace quillmap
