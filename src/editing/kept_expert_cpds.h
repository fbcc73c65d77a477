#pragma once

#include <map>
#include <memory>

#include "model/bayes_net.h"

namespace quillmap {

// The expert CPDs of a network, by node id, kept across a rebinding of its data: binding data
// rebuilds every table and would lose the ones a user typed.
class KeptExpertCpds {
  public:
    explicit KeptExpertCpds(const BayesNet& net);
    // Gives each node its kept CPD back where the node still has an expert table of that scope.
    void putBack(BayesNet& net);

  private:
    std::map<ElementId, std::unique_ptr<Cpd>> cpds_;
};

}  // namespace quillmap
