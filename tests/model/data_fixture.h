#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/bayes_net.h"
#include "support/recording_prompter.h"

namespace quillmap::testing {

// Gives the network a data set read from text, as a load does before it builds the cases.
inline void giveData(BayesNet& net, const std::string& text) {
    RecordingPrompter prompter;
    auto data = std::make_shared<DataSet>();
    std::istringstream in(text);
    ASSERT_TRUE(data->readTable(in, prompter));
    net.dataSet = std::move(data);
    net.dataState = DataState::Loaded;
}

// Marks an experiment without value in a cluster profile.
inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Makes node a gene-cluster node with the given mean profile.
inline void makeCluster(BayesNet& net, const BnNode& node, std::vector<double> profile) {
    if (!net.geneClusters) {
        net.geneClusters = std::make_unique<GeneClusterData>();
        net.geneClusters->clusterRegistry.emplace();
    }
    GeneClusterData& clusters = *net.geneClusters;
    std::vector<bool> present;
    for (double& value : profile) {
        present.push_back(!std::isnan(value));
        if (std::isnan(value)) {
            value = 0.0;
        }
    }
    (*clusters.clusterRegistry)[node.id()] = static_cast<std::uint32_t>(clusters.profiles.size());
    clusters.profiles.push_back(std::move(profile));
    clusters.profilePresent.push_back(std::move(present));
}

// The node's codes, case by case.
inline std::vector<StateCode> codesOf(const BayesNet& net, const BnNode& node) {
    std::vector<StateCode> codes;
    for (std::size_t c = 0; c < net.caseTable->caseCount(); ++c) {
        codes.push_back(net.caseTable->value(c, node.id()));
    }
    return codes;
}

}  // namespace quillmap::testing
