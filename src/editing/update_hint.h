#pragma once

namespace quillmap {

// What changed, passed to every view of a document when all views are updated.
enum class UpdateHint {
    NewDocument = 0,   // new or changed document: redraw everything
    ScoreOrData = 1,   // the score or the data binding changed
    DataFile = 2,      // the data file changed
    OutputResult = 3,  // the output result changed
    StructureOrSelection = 4,
};

// A view of a document; the desktop application's windows implement it.
class DocumentObserver {
  public:
    virtual ~DocumentObserver() = default;
    virtual void update(UpdateHint hint) = 0;
};

}  // namespace quillmap
