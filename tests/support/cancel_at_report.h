#pragma once

#include <cstddef>

#include "common/progress.h"

namespace quillmap::testing {

// Cancels long work from its sink at a chosen report (counted from 0), the way a dialog's
// Cancel arrives while the work reports. The work takes sink() and token().
class CancelAtReport {
  public:
    explicit CancelAtReport(std::size_t at) : at_(at) {}
    CancelAtReport(const CancelAtReport&) = delete;
    CancelAtReport& operator=(const CancelAtReport&) = delete;

    // Passes each report on to heard, then raises the token at the chosen one.
    ProgressSink sink(ProgressSink heard = {}) {
        return [this, heard = std::move(heard)](const ProgressStep& step) {
            if (heard) {
                heard(step);
            }
            if (reports_++ >= at_) {
                token_.request();
            }
        };
    }
    const Cancellation& token() const { return token_; }
    std::size_t reports() const { return reports_; }

  private:
    std::size_t at_;
    std::size_t reports_ = 0;
    Cancellation token_;
};

}  // namespace quillmap::testing
