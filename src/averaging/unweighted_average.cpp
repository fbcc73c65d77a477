/*
 * Builds an averaged network from a folder of network files by counting, for each edge, the files
 * that contain it and dividing by their number. The results collect in local variables while files
 * are read and are handed to the document only at the end. Until then the reference to compare
 * with is the document's own or, without one, the first network read.
 */
#include "averaging/unweighted_average.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "averaging/averaged_network.h"
#include "averaging/file_choosers.h"
#include "averaging/node_definition.h"
#include "common/user_error.h"
#include "model/network_file.h"
#include "model/stored_network.h"

namespace quillmap {

bool canAverageWithoutWeighting(const AveragedDocument& document) {
    return !document.averaged().hasMatrix();
}

bool averageWithoutWeighting(AveragedDocument& document, const std::filesystem::path& folder) {
    if (!document.store().empty()) {
        return false;
    }
    const std::vector<std::filesystem::path> files = listFiles(folder, "", ".bn");
    if (files.empty()) {
        document.prompter().message(Severity::Error,
                                    "The directory does not have any network files(.bn)");
        return false;
    }
    // The document changes only once every file has been taken, so Cancel leaves it as it was.
    std::unique_ptr<CanvasNet> newReference;
    std::vector<std::unique_ptr<StoredNetwork>> entries;
    ConfidenceMatrix counts;
    std::size_t i = 0;
    while (i < files.size()) {
        const std::string name = files[i].filename().string();
        std::unique_ptr<CanvasNet> net;
        std::string problem;
        try {
            net = readNetworkFile(files[i]);
        } catch (const UserError&) {
            problem = "Can't open file " + name;
        }
        const CanvasNet* reference =
            document.reference() != nullptr ? document.reference() : newReference.get();
        // coversNodes looks from the reference's side only; the equal count rules out extra nodes
        // in net.
        if (net && reference != nullptr &&
            (reference->nodeCount() != net->nodeCount() || !coversNodes(*reference, *net))) {
            problem =
                "The network in " + name + " is different nodes comparing to the imported networks";
            net.reset();
        }
        if (!problem.empty()) {
            // Retry leaves i unchanged, so the same file is read again.
            if (document.prompter().ask(QuestionKind::RetryCancel, problem) == Answer::Retry) {
                continue;
            }
            return false;
        }
        entries.push_back(std::make_unique<StoredNetwork>(StoredNetwork::fromNetwork(*net)));
        // Node ids index the matrix directly: a last id of 36 needs a size of 37. Later networks
        // have passed the check against the same nodes, so their ids fit.
        if (entries.size() == 1) {
            counts = ConfidenceMatrix(std::size_t{net->lastNodeId()} + 1);
        }
        for (const auto& [from, to] : entries.back()->edges()) {
            counts.set(from, to, counts.at(from, to) + 1.0);
        }
        if (reference == nullptr) {
            newReference = std::move(net);
        }
        ++i;
    }

    const auto total = static_cast<double>(entries.size());
    // An edge found in 3 of 4 files ends at 0.75; total is at least 1 because an empty file list
    // returned early.
    for (double& cell : counts.cells()) {
        cell /= total;
    }
    if (newReference) {
        document.setReference(std::move(newReference));
    }
    // Needs the reference settled just above, whose nodes it takes.
    document.setAveraged(
        AveragedNetwork(averagedNodesOf(*document.reference()), std::move(counts)));
    for (std::unique_ptr<StoredNetwork>& entry : entries) {
        document.store().push(std::move(entry));
    }
    document.setBestScore(document.storeBestScore());
    document.updateAllViews();
    document.setModified(true);
    return true;
}

}  // namespace quillmap
