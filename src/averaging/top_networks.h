#pragma once

#include <cstddef>
#include <filesystem>

#include "averaging/averaged_document.h"

namespace quillmap {

// The commands that write stored structures back out. Each structure is written through the
// reference network (installed on it, then saved), which is left holding the last one written;
// the store itself is never changed. Numbering follows ascending score, so the highest number
// is the best network.

// The stored networks can be written: the store is not empty and there is a reference network
// to write them with.
bool canWriteStoredNetworks(const AveragedDocument& document);

// "&Save the top scored networks on disk": every stored network scoring within range of the
// best score (every one while the prior settings are mixed, whatever range says) as
// folder/"~best" + k + ".bn", k = 1 for the lowest, with the summary "~sortbest.txt". The
// reference then returns to the selected prior setting. False when a network file cannot be
// written ("Fail to Save: can not open file " + its path; the command stops there).
bool saveTopNetworks(AveragedDocument& document, const std::filesystem::path& folder, double range);

// "Save top scored networks as an averaged network": the networks within range (all of them
// when none is) averaged and written with the reference as a complete ".matrix" file. The
// document itself is not changed. False, with nothing written, when the averaging fails
// ("Unexpected failure") or the file cannot be written ("Fail to Save: can not open file ").
bool saveTopNetworksAsAveraged(AveragedDocument& document, const std::filesystem::path& path,
                               double range);

// "Sample Networks": count stored networks drawn uniformly without replacement, written as
// folder/"sample" + v + ".bn", v = 0, 1, ... Nothing for a count of 0; "Exceed maximum size"
// when the store holds fewer.
bool sampleNetworks(AveragedDocument& document, std::size_t count,
                    const std::filesystem::path& folder);

// Installs entry on the reference and saves it as pathWithoutExtension + ".bn"; on failure shows
// "Fail to Save: can not open file " + the file's path.
bool writeStoredNetwork(CanvasNet& reference, const StoredNetwork& entry,
                        const std::filesystem::path& pathWithoutExtension, Prompter& prompter);

}  // namespace quillmap
