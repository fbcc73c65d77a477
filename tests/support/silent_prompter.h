#pragma once

#include "common/unattended_prompter.h"

namespace quillmap::testing {

// A Prompter for benchmarks and fuzzing: drops every message, answers every question the same
// way and chooses nothing.
class SilentPrompter : public UnattendedPrompter {
  public:
    explicit SilentPrompter(Answer answer = Answer::Cancel) : UnattendedPrompter(answer) {}
};

}  // namespace quillmap::testing
