#pragma once

#include "editing/text_viewer.h"

namespace quillmap {

// Shows a text file read-only in a window of its own; the text is read before show returns.
class TextFileViewer : public TextViewer {
  public:
    bool show(const std::filesystem::path& file, std::string& reason) override;
};

}  // namespace quillmap
