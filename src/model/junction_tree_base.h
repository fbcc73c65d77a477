#pragma once

namespace quillmap {

// The compiled inference structure a network owns. The junction tree itself lives in the
// inference layer; the network only holds and discards it.
class JunctionTreeBase {
  public:
    virtual ~JunctionTreeBase() = default;
};

}  // namespace quillmap
