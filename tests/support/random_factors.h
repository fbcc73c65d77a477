#pragma once

#include <random>
#include <vector>

#include "tables/potential.h"

namespace quillmap::testing {

// Factors over scopes (positions in variables), each cell drawn from [low, high), and the
// product of all of them over every variable, for checks against enumeration.
struct RandomFactors {
    std::vector<Potential> factors;
    std::vector<const Potential*> live;
    Potential joint;

    // False when a table could not be built.
    bool draw(const std::vector<Variable>& variables,
              const std::vector<std::vector<std::size_t>>& scopes, std::mt19937& rng, double low,
              double high) {
        std::uniform_real_distribution<double> value(low, high);
        factors.assign(scopes.size(), Potential{});
        live.clear();
        if (!joint.build(variables)) {
            return false;
        }
        for (std::size_t f = 0; f < scopes.size(); ++f) {
            std::vector<Variable> scope;
            for (std::size_t at : scopes[f]) {
                scope.push_back(variables[at]);
            }
            if (!factors[f].build(scope)) {
                return false;
            }
            for (double& v : factors[f].values()) {
                v = value(rng);
            }
            live.push_back(&factors[f]);
            if (!factors[f].multiplyFreeInto(joint)) {
                return false;
            }
        }
        return true;
    }
};

}  // namespace quillmap::testing
