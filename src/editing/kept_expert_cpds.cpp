/*
 * The constructor deep-copies the expert tables, so they survive a rebuild of the network's own,
 * and putBack moves them out again, which makes each object good for one restore.
 */
#include "editing/kept_expert_cpds.h"

namespace quillmap {

KeptExpertCpds::KeptExpertCpds(const BayesNet& net) {
    for (const BnNode* node : net.bnNodes()) {
        if (node->tables.expertCpd) {
            cpds_[node->id()] = std::make_unique<Cpd>(*node->tables.expertCpd);
        }
    }
}

void KeptExpertCpds::putBack(BayesNet& net) {
    for (BnNode* node : net.bnNodes()) {
        const auto found = cpds_.find(node->id());
        // Numbers typed for another scope would not fit.
        if (found != cpds_.end() && node->tables.expertCpd &&
            node->tables.expertCpd->scope() == found->second->scope()) {
            node->tables.expertCpd = std::move(found->second);
        }
    }
}

}  // namespace quillmap
