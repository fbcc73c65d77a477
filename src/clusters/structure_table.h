#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <vector>

#include "averaging/averaged_document.h"

namespace quillmap {

// The Cluster 3.0 input table of the stored structures: one row per stored network, lowest
// score first (row k is network "~best" + k), one 0/1 column per ordered pair of the reference
// network's nodes (ascending ids, the first as the outer index), 1 where the network has the
// edge.
void writeStructureTable(std::ostream& out, const BayesNet& reference,
                         const std::vector<const StoredNetwork*>& ascending);

// "Generate datafile for Cluster&3.0": asks whether to save the stored networks first (Yes
// calls saveTopNetworks, whose outcome does not matter), asks for the file to write, and writes
// the table through a temporary file. False when cancelled or when the file cannot be written
// ("Fail to Save: can not open file" + path + " to save"; "Can't open file to write\n" for a
// failure while writing).
bool generateStructureTable(AveragedDocument& document,
                            const std::function<void()>& saveTopNetworks);

// The same without questions: writes the table to path.
bool writeStructureTableFile(AveragedDocument& document, const std::filesystem::path& path);

}  // namespace quillmap
