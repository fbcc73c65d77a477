#pragma once

#include "common/progress.h"
#include "common/prompter.h"
#include "model/bayes_net.h"
#include "model/case_table.h"

namespace quillmap {

// Keeping a network's data cases in step with its nodes. The operations on a network refuse
// (false) on a working copy: the case table is shared with the owning network. Failures that
// carry a message for the user are thrown as UserError; nothing half-bound stays behind.

// Fills the case table from the network's DataSet for every node that is not a gene-cluster
// node. Requires dataState Loaded. A table that already holds gene-cluster cases must have one
// case per data column; otherwise the user is told (plain message) and nothing is bound. When a
// value does not discretize the data are unbound as a purge would, and the UserError reads
// "New Data can not be loaded because " + node name + " : " + reason.
// Progress goes to the sink, phase "binding data", a step per node; when cancelled, the cases
// built so far are cleared and the result is false.
bool buildCases(BayesNet& net, Prompter& prompter, const ProgressSink& progress = {},
                const Cancellation& cancel = neverCancelled());

// Enters one node into every case: from its cluster profile for a gene-cluster node, otherwise
// from its data row. True at once when the network has no case table.
bool bindNodeData(BayesNet& net, BnNode& node);

// Enters a node that is not a gene-cluster node into every case from the data row labelled
// with its name; every case gets missing when there is no such row. True at once unless data
// are loaded. When a value does not discretize the node keeps no entry and the UserError reads
// node name + " : " + reason.
bool bindNode(CaseTable& cases, const BayesNet& net, BnNode& node);

// The gene-cluster branch of bindNodeData: profile values, written with 40 significant digits,
// are discretized; experiments without a value are missing. Nothing for other nodes.
void bindClusterNode(BayesNet& net, BnNode& node);

// Removes the entries of every node but the gene-cluster nodes, keeping the cases, when the
// network has gene clusters; otherwise destroys every case.
void clearCases(CaseTable& cases, const BayesNet& net);

// Recounts the node's completeCounts over the cases in which its whole family is observed and
// the node itself is not intervened on (an intervened parent counts at its set state). False
// when the network has no case table or the node has no tables.
bool countComplete(const BayesNet& net, BnNode& node);

}  // namespace quillmap
