/*
 * Renders the edges of an averaged network that reach a threshold as one string in one of four
 * text formats. edgeFormatNamed turns a word into a format value, and edgeListing picks the branch
 * for that value and builds the text in a string stream. The edges are fetched once before
 * branching, so the formats share the same edges in the same order. The DOT and GraphML branches
 * also list the nodes and pass names through the quoting helper for their syntax.
 */
#include "averaging/edge_listing.h"

#include <sstream>
#include <vector>

#include "common/number_format.h"

namespace quillmap {

namespace {

// Escapes one source character at a time, so the ampersand that begins an inserted entity is not
// escaped again. Apostrophes pass through unchanged, which is enough here because the attributes
// are delimited by double quotes.
std::string xmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Backslashes are escaped as well as quotes: a name ending in a backslash would otherwise escape
// the closing quote and run on into the next text.
std::string dotQuoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

// The match is exact and case-sensitive, so "TSV" gives nothing.
std::optional<EdgeFormat> edgeFormatNamed(std::string_view name) {
    if (name == "tsv") {
        return EdgeFormat::Tsv;
    }
    if (name == "dot") {
        return EdgeFormat::Dot;
    }
    if (name == "graphml") {
        return EdgeFormat::GraphMl;
    }
    if (name == "sif") {
        return EdgeFormat::Sif;
    }
    return std::nullopt;
}

std::string edgeListing(const AveragedNetwork& averaged, double threshold, EdgeFormat format) {
    const std::vector<AveragedEdge> edges = averaged.edgesAtLeast(threshold);
    // The lookup result is dereferenced at once, so both ends of a listed edge must be nodes of
    // averaged.
    const auto name = [&averaged](ElementId id) { return averaged.findNode(id)->name; };
    std::ostringstream out;
    if (format == EdgeFormat::Tsv) {
        for (const AveragedEdge& edge : edges) {
            out << name(edge.from) << '\t' << name(edge.to) << '\t'
                << formatGeneral(edge.confidence) << '\n';
        }
    } else if (format == EdgeFormat::Sif) {
        // The interaction column carries the confidence, which Cytoscape keeps with the edge.
        for (const AveragedEdge& edge : edges) {
            out << name(edge.from) << '\t' << formatGeneral(edge.confidence) << '\t'
                << name(edge.to) << '\n';
        }
    } else if (format == EdgeFormat::Dot) {
        out << "digraph averaged {\n";
        // Nodes are declared ahead of the edges so that a node without a listed edge still appears
        // in the graph.
        for (const auto& [id, node] : averaged.nodes()) {
            out << "  " << dotQuoted(node->name) << ";\n";
        }
        for (const AveragedEdge& edge : edges) {
            // Formatted once because the same text serves as the confidence attribute and as the
            // visible label.
            const std::string confidence = formatGeneral(edge.confidence);
            out << "  " << dotQuoted(name(edge.from)) << " -> " << dotQuoted(name(edge.to))
                << " [confidence=" << confidence << ", label=\"" << confidence << "\"];\n";
        }
        out << "}\n";
    } else {  // graphml
        // The key ids declared here are the ones the data elements below refer to, so the two must
        // change together.
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<graphml xmlns=\"http://graphml.graphdrawing.org/xmlns\">\n"
               "  <key id=\"x\" for=\"node\" attr.name=\"x\" attr.type=\"int\"/>\n"
               "  <key id=\"y\" for=\"node\" attr.name=\"y\" attr.type=\"int\"/>\n"
               "  <key id=\"confidence\" for=\"edge\" attr.name=\"confidence\" "
               "attr.type=\"double\"/>\n"
               "  <graph id=\"averaged\" edgedefault=\"directed\">\n";
        for (const auto& [id, node] : averaged.nodes()) {
            // The name doubles as the node id, so the edges below must escape it the same way for
            // source and target to match.
            out << "    <node id=\"" << xmlEscaped(node->name) << "\"><data key=\"x\">" << node->x
                << "</data><data key=\"y\">" << node->y << "</data></node>\n";
        }
        for (const AveragedEdge& edge : edges) {
            out << "    <edge source=\"" << xmlEscaped(name(edge.from)) << "\" target=\""
                << xmlEscaped(name(edge.to)) << "\"><data key=\"confidence\">"
                << formatGeneral(edge.confidence) << "</data></edge>\n";
        }
        out << "  </graph>\n</graphml>\n";
    }
    return out.str();
}

}  // namespace quillmap
