#pragma once

#include <filesystem>
#include <string_view>

#include "common/prompter.h"
#include "data/data_set.h"
#include "model/bayes_net.h"

namespace quillmap {

// Loading, purging and dumping a network's data cases. All refuse (false) on a working copy.

// Reads a data file into a new DataSet and binds it: every node is entered into the cases and
// the tables of the nodes other than gene-cluster nodes are rebuilt and counted; the score is
// left unset. Requires dataState NoData. False, with nothing bound, when the file cannot be read
// (the reader has told the user why) or the cases cannot be built; a value that does not
// discretize is thrown as UserError. False with the data bound when a table cannot be rebuilt.
// Reading and binding report to progress ("reading data" in bytes, "binding data" in nodes);
// when cancelled, the result is false and the network is left as it was before the call.
bool loadData(BayesNet& net, const std::filesystem::path& path, std::string_view extension,
              Prompter& prompter, const ProgressSink& progress = {},
              const Cancellation& cancel = neverCancelled());

// Unbinds the data: the DataSet goes, the cases keep only gene-cluster entries, nodes other than
// gene-cluster nodes keep only their expert CPD, and the current score is unset (the score cache
// is kept).
void purgeData(BayesNet& net);

// Writes the data cases as text for viewing; the extension must be "txt". False when the file
// cannot be written.
bool dumpData(const BayesNet& net, const std::filesystem::path& path, std::string_view extension);

// Asks the user for a data file: empty when the user cancels or picks a file that is not
// ".txt" / ".TXT".
std::filesystem::path askDataFile(Prompter& prompter);

// Asks the user for a data file and loads it, telling the user when that fails. False when the
// user cancels or picks a file that is not ".txt" / ".TXT".
bool askAndLoadData(BayesNet& net, Prompter& prompter);

}  // namespace quillmap
