#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string_view>

#include "model/bayes_net.h"

namespace quillmap {

class TokenReader;

// The ".bn" network text file: layout flag, node blocks, parent blocks with each node's expert
// CPD, and the score state. Data, gene clusters, the partial order and the junction tree are
// not stored.

// Compacts the node ids (so that the file numbers the nodes 1..n) and writes the network. Reals
// use the stream's precision (6 on a fresh stream) up to the score section, which switches the
// stream to 30 digits and leaves it so. Throws UserError("fail on save") when the ids cannot be
// compacted.
void writeNetwork(std::ostream& out, CanvasNet& net);

// Fills an empty network from the text. Throws UserError("Error occurs during contructing
// nodes.") when a node is refused and UserError("Error in the network file") for anything
// malformed; the network is then half built and must be discarded. Edges that the network
// refuses (cycles, repeats, root or leaf flags) are dropped without a message. The reader stops
// after the score section, so a network embedded in a longer text can be read from a reader
// positioned at its start.
void readNetwork(std::string_view text, CanvasNet& net);
void readNetwork(TokenReader& in, CanvasNet& net);

// Reads a network file (at most 256 MiB). Throws UserError("fail on open") when the file cannot
// be read, and the messages of readNetwork.
std::unique_ptr<CanvasNet> readNetworkFile(const std::filesystem::path& path);

// Writes the network to pathWithoutExtension + ".bn" through a temporary file, so a failed
// save leaves any previous file intact. False when the file cannot be written; the failures of
// writeNetwork propagate.
bool saveNetwork(CanvasNet& net, const std::filesystem::path& pathWithoutExtension);

}  // namespace quillmap
