#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string_view>

#include "model/bayes_net.h"

namespace quillmap {

class TokenReader;

// The ".bn" network text file: layout flag, node blocks, parent blocks with each node's expert
// CPD, and the score state. Data, gene clusters and the partial order are not stored.

// The most cells the tables of a network file may hold, all nodes together: 2^24 (128 MiB of
// doubles, about 235 MB of text at the default precision), so one file is read within a few
// hundred megabytes. The reader refuses a file that asks for more before it builds the table
// that would pass it; the writer refuses to write such a network, so every file it writes can
// be read back.
inline constexpr std::uint64_t kMaxNetworkCells = std::uint64_t{1} << 24;
// The most bytes a network file may have; the writer stops (and fails) at this size too.
inline constexpr std::uint64_t kMaxNetworkFileBytes = std::uint64_t{256} << 20;

// Compacts the node ids (so that the file numbers the nodes 1..n) and writes the network. Reals
// use the stream's precision (6 on a fresh stream) up to the score section, which switches the
// stream to 30 digits and leaves it so. Throws UserError("fail on save") when the ids cannot be
// compacted, and a UserError saying why, before anything is written, when the tables hold more
// than kMaxNetworkCells cells; one when the text passes kMaxNetworkFileBytes (the stream then
// holds a part: write through writeFileAtomically).
void writeNetwork(std::ostream& out, CanvasNet& net);

// Fills an empty network from the text. Throws UserError("Error occurs during contructing
// nodes.") when a node is refused, a UserError naming the node when the tables would pass
// kMaxNetworkCells, and UserError("Error in the network file") for anything else malformed; the network is then half built and must be discarded. Edges that the network
// refuses (cycles, repeats, root or leaf flags) are dropped without a message. The reader stops
// after the score section, so a network embedded in a longer text can be read from a reader
// positioned at its start.
void readNetwork(std::string_view text, CanvasNet& net);
void readNetwork(TokenReader& in, CanvasNet& net);

// Reads a network file (at most kMaxNetworkFileBytes). Throws UserError("fail on open") when the file cannot
// be read, and the messages of readNetwork.
std::unique_ptr<CanvasNet> readNetworkFile(const std::filesystem::path& path);

// Writes the network to pathWithoutExtension + ".bn" through a temporary file, so a failed
// save leaves any previous file intact. False when the file cannot be written; the failures of
// writeNetwork propagate.
bool saveNetwork(CanvasNet& net, const std::filesystem::path& pathWithoutExtension);

}  // namespace quillmap
