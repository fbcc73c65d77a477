#pragma once

#include <filesystem>
#include <string>

namespace quillmap {

// Shows a text file read-only (the data dump). It must have read the file when it returns: the
// caller removes the file afterwards. Returns false, with a reason, when it cannot show it.
class TextViewer {
  public:
    virtual ~TextViewer() = default;
    virtual bool show(const std::filesystem::path& file, std::string& reason) = 0;
};

}  // namespace quillmap
