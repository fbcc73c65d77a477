/*
 * Writes messages and questions to the stream given at construction and settles a question in a
 * fixed order: the assume-yes flag first, then a check that standard input is a terminal, and only
 * then a line read from it. Both automatic answers are written after the question, so a log shows
 * what was decided. The file choosers return an empty path at once.
 */
#include "cli/cli_prompter.h"

#include <unistd.h>

#include <iostream>
#include <string>

namespace quillmap {

namespace {

// Messages written for message boxes often end in line feeds; one is enough on a terminal.
std::string withoutTrailingNewlines(std::string text) {
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

const char* nameOf(Answer answer) {
    switch (answer) {
        case Answer::Yes:
            return "yes";
        case Answer::No:
            return "no";
        case Answer::Abort:
            return "abort";
        case Answer::Retry:
            return "retry";
        case Answer::Ignore:
            return "ignore";
        case Answer::Cancel:
            return "cancel";
    }
    return "";
}

}  // namespace

CliPrompter::CliPrompter(std::ostream& err) : err_(err) {}

void CliPrompter::message(Severity /*severity*/, const std::string& text) {
    err_ << withoutTrailingNewlines(text) << '\n';
}

Answer CliPrompter::ask(QuestionKind kind, const std::string& text) {
    // --yes goes ahead; a retry would only meet the same condition again.
    const Answer yes = kind == QuestionKind::YesNo              ? Answer::Yes
                       : kind == QuestionKind::AbortRetryIgnore ? Answer::Ignore
                                                                : Answer::Cancel;
    // For a retry-or-cancel question this equals the --yes answer, so there the flag changes only
    // the note that is printed.
    const Answer safe = kind == QuestionKind::YesNo              ? Answer::No
                        : kind == QuestionKind::AbortRetryIgnore ? Answer::Abort
                                                                 : Answer::Cancel;
    const std::string question = withoutTrailingNewlines(text);
    if (assumeYes_) {
        err_ << question << " -> " << nameOf(yes) << " (--yes)\n";
        return yes;
    }
    // Without a terminal standard input is not read, so a piped or scheduled run cannot block on a
    // question.
    if (::isatty(STDIN_FILENO) == 0) {
        err_ << question << " -> " << nameOf(safe) << " (pass --yes to go ahead)\n";
        return safe;
    }
    const char* choices = kind == QuestionKind::YesNo              ? "[y]es/[n]o"
                          : kind == QuestionKind::AbortRetryIgnore ? "[a]bort/[r]etry/[i]gnore"
                                                                   : "[r]etry/[c]ancel";
    for (;;) {
        err_ << question << ' ' << choices << "? " << std::flush;
        std::string line;
        // End of input must leave the loop: the stream stays failed, and asking again would repeat
        // forever.
        if (!std::getline(std::cin, line)) {
            return safe;
        }
        // Setting bit 0x20 turns an ASCII capital into its small letter: 'Y' (0x59) becomes 'y'
        // (0x79). Only the first character counts, so "Yes" and "y" are the same answer. An empty
        // line gives '\0', which fits no choice, and the question is asked again.
        const char c = line.empty() ? '\0' : static_cast<char>(line.front() | 0x20);
        if (kind == QuestionKind::YesNo && (c == 'y' || c == 'n')) {
            return c == 'y' ? Answer::Yes : Answer::No;
        }
        if (kind == QuestionKind::AbortRetryIgnore && (c == 'a' || c == 'r' || c == 'i')) {
            return c == 'a' ? Answer::Abort : c == 'r' ? Answer::Retry : Answer::Ignore;
        }
        if (kind == QuestionKind::RetryCancel && (c == 'r' || c == 'c')) {
            return c == 'r' ? Answer::Retry : Answer::Cancel;
        }
    }
}

std::filesystem::path CliPrompter::chooseExistingFile(const std::string& /*title*/,
                                                      const std::vector<FileFilter>& /*filters*/) {
    return {};
}

std::filesystem::path CliPrompter::chooseSaveFile(const std::string& /*title*/,
                                                  const std::vector<FileFilter>& /*filters*/,
                                                  const std::string& /*suggestedName*/) {
    return {};
}

std::filesystem::path CliPrompter::chooseFolder(const std::string& /*title*/) {
    return {};
}

}  // namespace quillmap
