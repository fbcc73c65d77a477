/*
 * Carries a typed cutoff and a chosen ".cdt" file through a chain of checks before the clusters
 * are read into the network. Each refusal shows a message and ends the chain. A caller that
 * already has a path enters after the cutoff check and has to bring a checked cutoff. The cutoff
 * travels twice: as a number that cuts the tree and as typed text for the file names.
 */
#include "clusters/identify_clusters.h"

#include <cstdlib>
#include <fstream>

#include "clusters/read_clusters.h"
#include "common/user_error.h"

namespace quillmap {

namespace {

constexpr const char* kBadCutoff = "The cutoff needs to be a number of value between 0 and 1";
constexpr const char* kOnlyCdt = "Only .cdt file can be selected";
constexpr const char* kCdtNotOpen = "cdt file can not be open";
constexpr const char* kGtrNotOpen = "gtr file can not be open";
constexpr const char* kReadFailed = "Error: Failure in writing to gci/_cluster.cdt files \n";

bool opens(const std::filesystem::path& path) {
    // Opening a directory as a stream succeeds on some platforms, hence the second test.
    return std::ifstream(path, std::ios::binary).is_open() &&
           !std::filesystem::is_directory(path);
}

}  // namespace

std::optional<double> checkCutoff(const std::string& text, Prompter& prompter) {
    const double cutoff = std::atof(text.c_str());
    // atof gives 0 for text without a leading number, so "abc" is refused here, while "0.5x"
    // passes as 0.5. The negated test also refuses NaN, for which both comparisons are false.
    if (!(cutoff > 0.0 && cutoff < 1.0)) {
        prompter.message(Severity::Warning, kBadCutoff);
        return std::nullopt;
    }
    return cutoff;
}

IdentifyOutcome identifyClusters(BayesNet& net, const std::string& cutoffText,
                                 const ClusterReviewer& review, Prompter& prompter) {
    const std::optional<double> cutoff = checkCutoff(cutoffText, prompter);
    if (!cutoff) {
        return IdentifyOutcome::Stay;
    }
    const std::filesystem::path path =
        prompter.chooseExistingFile("Use cdt/gtr files", {{"Cdt Files(*.cdt)", "*.cdt"}});
    if (path.empty()) {
        return IdentifyOutcome::Cancelled;
    }
    return identifyClustersFrom(net, path, cutoffText, *cutoff, review, prompter);
}

IdentifyOutcome identifyClustersFrom(BayesNet& net, const std::filesystem::path& path,
                                     const std::string& cutoffText, double cutoff,
                                     const ClusterReviewer& review, Prompter& prompter) {
    if (path.extension() != ".cdt") {
        prompter.message(Severity::Warning, kOnlyCdt);
        return IdentifyOutcome::Stay;
    }
    if (!opens(path)) {
        prompter.message(Severity::Warning, kCdtNotOpen);
        return IdentifyOutcome::Stay;
    }
    std::string gtr = path.string();
    // The extension check above guarantees that the last four characters are ".cdt", so "a/x.cdt"
    // becomes "a/x.gtr".
    gtr.replace(gtr.size() - 4, 4, ".gtr");
    if (!opens(gtr)) {
        prompter.message(Severity::Warning, kGtrNotOpen);
        return IdentifyOutcome::Stay;
    }
    bool read = false;
    try {
        read = readClusters(net, path, "cdt", cutoffText, cutoff, review, prompter);
    } catch (const UserError& error) {
        prompter.message(Severity::Error, error.what());
        return IdentifyOutcome::Stay;
    }
    if (!read) {
        prompter.message(Severity::Error, kReadFailed);
        return IdentifyOutcome::Stay;
    }
    // A cancelled review also returns true but leaves geneClusters empty, so the pointer tells the
    // two cases apart.
    return net.geneClusters ? IdentifyOutcome::Closed : IdentifyOutcome::Stay;
}

}  // namespace quillmap
