#include "learning/progress_files.h"

#include <fstream>

#include "common/number_format.h"

namespace quillmap::progress_files {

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

void AppendCapture::keep(const std::filesystem::path& file, const std::string& text) {
    appends_.push_back({file, text});
}

std::vector<AppendCapture::Append> AppendCapture::take() {
    std::vector<Append> taken;
    taken.swap(appends_);
    return taken;
}

void append(const std::filesystem::path& file, const std::string& text) {
    if (file.empty() || file.parent_path().empty()) {
        return;
    }
    if (capture != nullptr) {
        capture->keep(file, text);
        return;
    }
    std::ofstream out(file, std::ios::app | std::ios::binary);
    if (out) {
        out << text;
    }
}

void truncate(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::trunc | std::ios::binary);
}

std::string number(double value) {
    return formatGeneral(value, 6);
}

}  // namespace quillmap::progress_files
