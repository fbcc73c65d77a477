#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "averaging/averaged_network.h"
#include "common/token_reader.h"
#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// The ".matrix" file of an averaged network: the averaged block (node count, node entries laid
// out as in the network file, the matrix dimensions and rows), the reference network when the
// node count is positive, the stored networks lowest score first, and one score line per stored
// network (which readers skip).

// Writes the whole file. The reference is written exactly when the averaged network has nodes;
// throws UserError when it has nodes but there is no reference, and passes on the failures of
// writeNetwork (which compacts the reference's ids).
void writeMatrix(std::ostream& out, const AveragedNetwork& averaged, CanvasNet* reference,
                 std::span<const StoredNetwork* const> ascending);

// Writes the file through a temporary file renamed over path. False when it cannot be written;
// thrown failures propagate.
bool saveMatrixFile(const std::filesystem::path& path, const AveragedNetwork& averaged,
                    CanvasNet* reference, std::span<const StoredNetwork* const> ascending);

// The whole text of a matrix file. Throws UserError("Fail to Open: can not open file " + path)
// when it cannot be read, and the malformed-file error when it is implausibly large.
std::string readMatrixText(const std::filesystem::path& path);

// Reads a matrix file block by block, treating it as untrusted: every count is checked against
// the text that remains before anything is built, and anything malformed throws UserError
// ("Error in the averaged network file: " and what is wrong, or the network reader's message
// for the reference block). The text must outlive the reader.
class MatrixReader {
  public:
    explicit MatrixReader(std::string_view text) : in_(text) {}

    // Block 1. The matrix is checked against the reference in readReference.
    AveragedNetwork readAveraged();
    // Block 2, present exactly when the averaged network has nodes (null otherwise). Every
    // averaged node must be a node of it, the dimension must be its highest id + 1, and every
    // nonzero cell must join two averaged nodes.
    std::unique_ptr<CanvasNet> readReference(const AveragedNetwork& averaged);
    // The stored networks, in file order.
    std::vector<std::unique_ptr<StoredNetwork>> readRecords();

  private:
    TokenReader in_;
};

}  // namespace quillmap
