/*
 * Moves a network between having no data and having bound data, with dataState marking the stage.
 * loadData goes from NoData through Loading to Loaded: it reads into a separate DataSet, hands
 * that to the network, has buildCases fill the case table, then rebuilds and counts the node
 * tables. purgeData leads back to NoData.
 */
#include "model/data_binding.h"

#include <fstream>
#include <memory>

#include "common/user_error.h"
#include "model/case_binding.h"
#include "model/cluster_lines.h"

namespace quillmap {

namespace {

constexpr const char* kOpenFailed = "Failed on opening database.\n";

}  // namespace

bool loadData(BayesNet& net, const std::filesystem::path& path, std::string_view extension,
              Prompter& prompter, const ProgressSink& progress, const Cancellation& cancel) {
    if (!net.isOwner || net.dataState != DataState::NoData) {
        return false;
    }
    // On cancellation a case table that existed before the call must stay, and one that appeared
    // during it must go.
    const bool hadCaseTable = net.caseTable != nullptr;
    net.dataState = DataState::Loading;
    net.dataSet.reset();
    auto dataSet = std::make_shared<DataSet>();
    bool read = false;
    try {
        read = dataSet->loadFile(path, extension, prompter, progress, cancel);
    } catch (...) {
        net.dataState = DataState::NoData;
        throw;
    }
    if (!read) {
        net.dataState = DataState::NoData;
        return false;
    }
    net.dataSet = std::move(dataSet);
    // buildCases requires the Loaded state, so it is set before the cases exist.
    net.dataState = DataState::Loaded;

    bool built = false;
    try {
        built = buildCases(net, prompter, progress, cancel);
    } catch (const UserError&) {
        throw;  // the cases have already been unbound
    } catch (...) {
        purgeData(net);
        throw;
    }
    // A purge would also drop node tables and unset the score, which a cancelled load must leave
    // alone.
    if (!built && cancel.requested()) {
        // Nothing but the cases has changed yet: put the network back as it was.
        net.dataSet.reset();
        if (!hadCaseTable) {
            net.caseTable.reset();
        }
        net.dataState = DataState::NoData;
        return false;
    }
    if (!built) {
        purgeData(net);
        return false;
    }
    for (BnNode* node : net.bnNodes()) {
        if (net.isClusterNode(*node)) {
            continue;
        }
        // Rebuilding comes first because countComplete needs tables to count into.
        if (!node->rebuildTables()) {
            return false;
        }
        countComplete(net, *node);
    }
    net.setScore(kUnsetScore);
    return true;
}

void purgeData(BayesNet& net) {
    if (!net.isOwner) {
        return;
    }
    net.dataState = DataState::Loading;
    net.dataSet.reset();
    if (net.caseTable) {
        clearCases(*net.caseTable, net);
    }
    for (BnNode* node : net.bnNodes()) {
        if (!net.isClusterNode(*node)) {
            node->dropDataTables();
        }
    }
    net.currentScore = kUnsetScore;
    net.dataState = DataState::NoData;
}

bool dumpData(const BayesNet& net, const std::filesystem::path& path, std::string_view extension) {
    if (!net.isOwner || extension != "txt") {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        return false;
    }
    if (net.dataState == DataState::Loaded && net.dataSet) {
        net.dataSet->writeTable(out);
    }
    writeClusterLines(out, net);
    // Closing flushes the last buffered bytes, so a write that fails only then still shows in the
    // result.
    out.close();
    return !out.fail();
}

std::filesystem::path askDataFile(Prompter& prompter) {
    std::filesystem::path path = prompter.chooseExistingFile(
        "Open Database File", {{"Text Files(*.txt)", "*.txt"}, {"All Files (*.*)", "*.*"}});
    const std::filesystem::path extension = path.extension();
    // The match is exact, so "data.Txt" is turned down. A cancelled dialog's empty path has no
    // extension and ends here too.
    if (extension != ".txt" && extension != ".TXT") {
        return {};
    }
    return path;
}

bool askAndLoadData(BayesNet& net, Prompter& prompter) {
    // Checked before the dialog, so the user is not asked for a file that loadData would refuse.
    if (!net.isOwner || net.dataState != DataState::NoData) {
        return false;
    }
    const std::filesystem::path path = askDataFile(prompter);
    if (path.empty()) {
        return false;
    }
    try {
        if (!loadData(net, path, "txt", prompter)) {
            prompter.message(Severity::Error, kOpenFailed);
            return false;
        }
    } catch (const UserError& error) {
        prompter.message(Severity::Error, error.what());
        return false;
    }
    return true;
}

}  // namespace quillmap
