#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "averaging/averaged_document.h"
#include "common/prompter.h"
#include "model/bayes_net.h"
#include "model/stored_network.h"

namespace quillmap {

// "Both parameters": the structures a learning run kept under prior setting 0 (set A, folder
// "~prior=0") and under prior setting 5 (set B, folder "~prior=5"), and those of them that score
// well under both.
struct BothPriorSets {
    // The first network read; its data (when needed) scores the structures for the trace.
    std::unique_ptr<CanvasNet> reference;
    // bestXp: the highest score under prior p within set X.
    double bestA0 = kUnsetScore;
    double bestB5 = kUnsetScore;
    double bestA5 = kUnsetScore;
    double bestB0 = kUnsetScore;
    std::vector<std::string> namesA;
    std::vector<std::string> namesB;
    // In reading order; null where the region test dropped the structure.
    std::vector<std::unique_ptr<StoredNetwork>> a;
    std::vector<std::unique_ptr<StoredNetwork>> b;
};

// Whether the point (e, f) lies in the region of the corner (a, b): no higher than the corner in
// either score, within the circle whose squared radius is g, and inside the two wedges that rise
// from the capped values c and d (at 40 score units per pi radians).
bool bothGoodRegion(double a, double b, double c, double d, double e, double f, double g);

// Reads the "~change*.bn" then "~tested*.bn" files of learnFolder/"~prior=0" into set A and of
// learnFolder/"~prior=5" into set B, writing "~trace.txt" into traceFolder; a structure met
// before is traced with " found" and not kept. Scores missing from a structure's list are
// computed on data for the trace and the best values only: dataFile is tried first, then the
// user is asked ("RE-locate database file" after a file that does not load; an empty answer
// gives up). Then drops every structure outside the region of its set. False when a folder has
// no network files, when the user aborts, or when no data could be had.
bool collectBothPriors(const std::filesystem::path& learnFolder,
                       const std::filesystem::path& traceFolder, Prompter& prompter,
                       BothPriorSets& sets, const std::filesystem::path& dataFile = {});

// "Both parameters" is for a document without a reference while the prior settings are mixed.
bool canRunBothParameters(const AveragedDocument& document);

// "Both parameters": collects the two sets from learnFolder (trace in learnFolder) and writes
// outFolder/"~bothgood.txt" with a line per structure and outFolder/"~bothgood_" + k + ".bn"
// for every kept one. The document's store and averaged network are not touched, and it has
// no reference afterwards. False when nothing was written.
bool bothParameters(AveragedDocument& document, const std::filesystem::path& learnFolder,
                    const std::filesystem::path& outFolder,
                    const std::filesystem::path& dataFile = {});

}  // namespace quillmap
