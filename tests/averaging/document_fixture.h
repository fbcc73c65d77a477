#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "averaging/averaged_document.h"
#include "learned_networks.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"

namespace quillmap::testing {

// A RecordingPrompter that can act (rewrite a file, say) when it is asked something.
class HookedPrompter : public RecordingPrompter {
  public:
    Answer ask(QuestionKind kind, const std::string& text) override {
        if (onAsk) {
            onAsk(text);
        }
        return RecordingPrompter::ask(kind, text);
    }
    std::function<void(const std::string&)> onAsk;
};

// An averaged document in a temporary folder, with a scripted prompter and helpers that write
// the network files of learning runs.
class DocumentTest : public ::testing::Test {
  protected:
    std::filesystem::path folder(const std::string& name) const {
        const std::filesystem::path path = dir.path() / name;
        std::filesystem::create_directories(path);
        return path;
    }

    // folder/name.bn over genes G1..G3 (or the given ones).
    void writeNet(const std::filesystem::path& where, const std::string& name,
                  const EdgeList& edges, PriorSetting prior, const ScoreList& scores,
                  const std::vector<std::string>& genes = numberedGenes(3)) const {
        auto net = geneNetwork(genes, edges, prior, scores);
        ASSERT_TRUE(writeNetworkFile(where, name, *net));
    }

    std::vector<double> storeScores() const {
        std::vector<double> scores;
        for (const StoredNetwork* entry : document.store().ascending()) {
            scores.push_back(entry->score());
        }
        return scores;
    }

    // Reference exactly when the averaged network has nodes.
    void expectConsistent() const {
        EXPECT_EQ(document.reference() != nullptr, !document.averaged().nodes().empty());
    }

    static std::filesystem::path tinyData() {
        return std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt";
    }

    TempDir dir;
    HookedPrompter prompter;
    ApplicationState state;
    AveragedDocument document{prompter, state};
};

}  // namespace quillmap::testing
