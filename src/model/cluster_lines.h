#pragma once

#include <ostream>

#include "model/bayes_net.h"

namespace quillmap {

// The gene-cluster part of the data view: per cluster its name, then one profile value per
// experiment separated by tabs (an empty cell where no gene of the cluster had a value), and a
// line feed. Values use the stream's current number format. Nothing without clusters.
void writeClusterLines(std::ostream& out, const BayesNet& net);

}  // namespace quillmap
