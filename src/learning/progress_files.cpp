/*
 * Names the files of a run folder and appends text to them. An append goes straight to disk unless
 * the calling thread has a live AppendCapture, which then holds it in memory until take. Captures
 * nest through a thread-local pointer, so they must be destroyed on their own thread in reverse
 * order of creation.
 */
#include "learning/progress_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "common/number_format.h"

namespace quillmap::progress_files {

// importPreviousWork finds its input through this name, so a change here hides the folders of
// earlier runs.
std::filesystem::path priorFolder(const std::filesystem::path& run, PriorSetting prior) {
    return run / ("~prior=" + std::to_string(prior));
}

std::filesystem::path climbFile(const std::filesystem::path& run, PriorSetting prior) {
    return run / ("~climb" + std::to_string(prior) + ".txt");
}

std::filesystem::path changeFile(const std::filesystem::path& run, PriorSetting prior) {
    return run / ("~change" + std::to_string(prior) + ".txt");
}

std::filesystem::path randomFile(const std::filesystem::path& run, PriorSetting prior) {
    return run / ("~random" + std::to_string(prior) + ".txt");
}

std::filesystem::path debugFile(const std::filesystem::path& run) {
    return run / "~debug.txt";
}

std::filesystem::path bothGoodFile(const std::filesystem::path& run) {
    return run / "~bothgood.txt";
}

namespace {

thread_local AppendCapture* capture = nullptr;

}  // namespace

AppendCapture::AppendCapture() : outer_(capture) {
    capture = this;
}

AppendCapture::~AppendCapture() {
    capture = outer_;
}

void AppendCapture::keep(const std::filesystem::path& file, std::string_view text) {
    appends_.push_back({file, std::string(text)});
}

std::vector<AppendCapture::Append> AppendCapture::take() {
    // Swapping with an empty vector guarantees that appends_ is empty afterwards.
    std::vector<Append> taken;
    taken.swap(appends_);
    return taken;
}

void append(const std::filesystem::path& file, std::string_view text) {
    // An empty run folder yields a bare file name without a parent; returning here keeps such
    // files out of the working directory, and out of a capture too.
    if (file.empty() || !file.has_parent_path()) {
        return;
    }
    if (capture != nullptr) {
        capture->keep(file, text);
        return;
    }
    // Plain descriptor calls: rank 0 appends a job's lines for every result it takes, and a
    // stream's buffer and locale set-up cost more than the write itself.
    const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return;
    }
    // write may accept only part of the text, so the loop continues with the rest. An interrupted
    // call is retried; any other failure drops what remains.
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

// Acts on disk at once, even while a capture is holding back appends.
void truncate(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::trunc | std::ios::binary);
}

std::string number(double value) {
    return formatGeneral(value, 6);
}

}  // namespace quillmap::progress_files
