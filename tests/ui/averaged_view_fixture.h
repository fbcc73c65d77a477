#pragma once

// An averaged-network document over three genes with edges of chosen confidences, for the
// averaged-view suites.
#include <memory>

#include "averaging/averaged_network.h"
#include "averaging/learned_networks.h"
#include "support/recording_prompter.h"
#include "ui/cmatrix_reprent_doc.h"

namespace quillmap::testing {

// A (id 1) at (60, 60), B (id 2) at (260, 60), C (id 3) at (160, 220).
// Confidences: A->B 0.7, B->A 0.9, A->C 1.0, C->B 0.1, B->C 0.6.
struct AveragedFixture {
    RecordingPrompter prompter;
    ApplicationState state;
    CMatrixReprentDoc document{prompter, state};

    AveragedFixture() {
        auto reference = geneNetwork(std::vector<std::string>{"A", "B", "C"}, {}, 0, {{0, -10.0}});
        place(*reference, 1, 60, 60);
        place(*reference, 2, 260, 60);
        place(*reference, 3, 160, 220);
        ConfidenceMatrix matrix(4);
        matrix.set(1, 2, 0.7);
        matrix.set(2, 1, 0.9);
        matrix.set(1, 3, 1.0);
        matrix.set(3, 2, 0.1);
        matrix.set(2, 3, 0.6);
        AveragedDocument& core = document.core();
        core.setAveraged(AveragedNetwork(averagedNodesOf(*reference), std::move(matrix)));
        core.setReference(std::move(reference));
        core.store().push(storedNetwork({{1, 2}, {1, 3}}, -10.0));
        core.setBestScore(-10.0);
    }

    static void place(CanvasNet& net, ElementId id, int x, int y) {
        auto* node = static_cast<CanvasNode*>(net.findBnNode(id));
        node->x = x;
        node->y = y;
    }
};

}  // namespace quillmap::testing
