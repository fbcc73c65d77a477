#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "averaging/averaged_network.h"

namespace quillmap {

// The formats the averaged edges are listed in for other tools: tab-separated (FROM, TO,
// confidence), Graphviz DOT, GraphML (with node positions) and Cytoscape's SIF.
enum class EdgeFormat { Tsv, Dot, GraphMl, Sif };

// The format named "tsv", "dot", "graphml" or "sif"; nothing for any other name.
std::optional<EdgeFormat> edgeFormatNamed(std::string_view name);

// The averaged edges whose confidence reaches threshold, strongest first, in format.
std::string edgeListing(const AveragedNetwork& averaged, double threshold, EdgeFormat format);

}  // namespace quillmap
