/*
 * Logs each question or chooser title before looking for a queued reply, so calls that find an
 * empty queue are recorded too. The three choosers share one title log and one path queue, so a
 * test must queue paths in the order the choosers open, whatever their kind.
 */
#include "support/recording_prompter.h"

namespace quillmap::testing {

void RecordingPrompter::message(Severity severity, const std::string& text) {
    messages.push_back({severity, text});
}

Answer RecordingPrompter::ask(QuestionKind /*kind*/, const std::string& text) {
    questions.push_back(text);
    // Calling front or pop_front on an empty deque is undefined, so this case has to leave first.
    if (answers.empty()) {
        return Answer::Cancel;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

std::filesystem::path RecordingPrompter::chooseExistingFile(
    const std::string& title, const std::vector<FileFilter>& /*filters*/) {
    return chooseFolder(title);
}

std::filesystem::path RecordingPrompter::chooseSaveFile(const std::string& title,
                                                        const std::vector<FileFilter>& /*filters*/,
                                                        const std::string& /*suggestedName*/) {
    return chooseFolder(title);
}

std::filesystem::path RecordingPrompter::chooseFolder(const std::string& title) {
    chooserTitles.push_back(title);
    if (paths.empty()) {
        return {};
    }
    // Copied before pop_front destroys the element.
    std::filesystem::path path = paths.front();
    paths.pop_front();
    return path;
}

std::vector<std::string> RecordingPrompter::texts() const {
    std::vector<std::string> all;
    all.reserve(messages.size());
    for (const Shown& shown : messages) {
        all.push_back(shown.text);
    }
    return all;
}

}  // namespace quillmap::testing
