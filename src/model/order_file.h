#pragma once

#include <filesystem>

#include "model/bayes_net.h"

namespace quillmap {

class Prompter;

// Loading an order file the way every command does it: read into the network's lists, then
// checked against the network's edges, with the messages the user is shown.

// What a path that names no regular file means. Chosen in a file dialog, such a file is read
// as holding nothing; typed on a command line, it is a mistake.
enum class MissingOrderFile { AddsNothing, Fails };

// Reads the order file into the network's lists (see loadPartialOrder). False, after telling
// the prompter "Failed on opening order file.\n", when it cannot be read.
bool loadOrderFile(BayesNet& net, const std::filesystem::path& path, Prompter& prompter,
                   MissingOrderFile missing);

// False when an edge of the network breaks its order: the prompter is told "The order file does
// not match the current network.  Abort loading.\n" and the lists are emptied again.
bool acceptOrder(BayesNet& net, Prompter& prompter);

// Both: true when the order file was read and the network keeps to it.
bool loadCheckedOrder(BayesNet& net, const std::filesystem::path& path, Prompter& prompter,
                      MissingOrderFile missing);

}  // namespace quillmap
