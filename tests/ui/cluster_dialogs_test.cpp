// The gene-cluster dialogs and commands without a person: the tree review, the identify dialog
// (loading a Cluster 3.0 pair and clustering the loaded data here), the "&Cluster" menu's
// enable rules, renaming through the node property dialog, and the structure clustering menu.
#include <QAction>
#include <QStatusBar>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "averaging/learned_networks.h"
#include "clusters/cluster_output.h"
#include "clusters/read_clusters.h"
#include "editing/editing_transactions.h"
#include "model/canvas_node.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui/averaged_network_commands.h"
#include "ui/cluster_tree_dialog.h"
#include "ui/clustering_method_box.h"
#include "ui/cmain_frame.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"
#include "ui/gene_cluster_commands.h"
#include "ui/identify_clusters_dialog.h"

using namespace quillmap;
using quillmap::testing::readFile;
using quillmap::testing::RecordingPrompter;
using quillmap::testing::TempDir;

namespace {

// Four genes whose tree joins genes 0 and 1 at 0.95, genes 2 and 3 at 0.92 and the two pairs
// at 0.8: a cutoff of 0.9 gives the clusters {2, 3} and {0, 1}, in that order.
constexpr const char* kFourGenesCdt =
    "GID\tUNIQID\tNAME\tGWEIGHT\tE1\tE2\n"
    "EWEIGHT\t\t\t\t1.000000\t1.000000\n"
    "GENE0X\tG0\tGA\t1.000000\t1\t-1\n"
    "GENE1X\tG1\tGB\t1.000000\t2\t-2\n"
    "GENE2X\tG2\tGC\t1.000000\t\t\n"
    "GENE3X\tG3\tGD\t1.000000\t0.5\t\n";
// GENE0X to GENE3X must match the first column of the cdt text, and NODE3X names the two nodes
// defined by the lines above it. Changing an id in one of the two texts without the other breaks
// the pair.
constexpr const char* kFourGenesGtr =
    "NODE1X\tGENE0X\tGENE1X\t0.95\n"
    "NODE2X\tGENE2X\tGENE3X\t0.92\n"
    "NODE3X\tNODE1X\tNODE2X\t0.8\n";

const std::filesystem::path kExamples = QUILLMAP_EXAMPLES_DIR;

// Both files get the stem "genes" because callers pass on the cdt path alone, and the gtr has to
// be found beside it. The stem also shows in the output names the tests look for: "genes" with
// cutoff text "0.9" gives "genes_0.9.gci".
std::filesystem::path writeFourGenes(const TempDir& dir) {
    dir.write("genes.gtr", kFourGenesGtr);
    return dir.write("genes.cdt", kFourGenesCdt);
}

// The same clusters as the file pair gives at 0.9, built by hand so that the tree dialog can be
// tested without files or a network. Cluster names are keyed by position in the list and gene
// names by gene index, so cluster 0 holds genes 2 and 3, which are GC and GD.
GeneClusterData fourGeneClusters() {
    GeneClusterData data;
    data.clusters = {{2, 3}, {0, 1}};
    data.clusterNames = {{0, "CLUSTER0"}, {1, "CLUSTER1"}};
    data.geneNames = {{0, "GA"}, {1, "GB"}, {2, "GC"}, {3, "GD"}};
    return data;
}

// A reviewer that renames cluster 0 and confirms or cancels.
ClusterReviewer renamingReviewer(const std::string& name, bool confirm, int* shown = nullptr) {
    // The name and the answer are copied into the function, but the counter is held by pointer, so
    // it has to outlive the reviewer and any dialog that keeps it.
    return [name, confirm, shown](ClusterTreeReview& review) {
        if (shown != nullptr) {
            ++*shown;
        }
        // The edit is made before the answer is given, also when that answer is no. A cancelled
        // review therefore carries a changed name, and the tests can tell whether it leaks into
        // the network.
        review.endEdit(0, name);
        return confirm;
    };
}

}  // namespace

class ClusterDialogsTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void treeShowsClustersWithTheirGenesAndEditsOnlyClusterNames() {
        const GeneClusterData data = fourGeneClusters();
        // The review is given a pointer to the data, so the data is declared first and outlives
        // it.
        ClusterTreeReview review(&data);
        ClusterTreeDialog dialog(review);
        QCOMPARE(dialog.windowTitle(), QStringLiteral(","));
        QCOMPARE(dialog.doneButton()->text(), QStringLiteral("DONE"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("CANCEL"));
        QVERIFY(!dialog.findChildren<QLabel*>().isEmpty());
        QCOMPARE(dialog.findChildren<QLabel*>().front()->text(),
                 QString::fromUtf8(ClusterTreeDialog::kExplanation));
        QTreeWidget* tree = dialog.tree();
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("CLUSTER0"));
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
        // Children follow the order of the gene list: cluster 0 is {2, 3}, so its first child is
        // gene 2, GC. Cluster 1 is {0, 1}, so its second child is gene 1, GB.
        QCOMPARE(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("GC"));
        QCOMPARE(tree->topLevelItem(1)->child(1)->text(0), QStringLiteral("GB"));
        QVERIFY(tree->topLevelItem(1)->flags() & Qt::ItemIsEditable);
        QVERIFY(!(tree->topLevelItem(1)->child(0)->flags() & Qt::ItemIsEditable));

        // An edit ends on the second cluster: kept under its position, shown as typed.
        tree->topLevelItem(1)->setText(0, QStringLiteral("stress"));
        QVERIFY(review.modified());
        // The new name is kept in the review under position 1. The cluster data itself is const
        // here, so an edit stays apart from it until somebody takes over the edited names.
        QCOMPARE(review.editedNames().at(1), std::string("stress"));
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("stress"));
        // A name with a blank is refused and the tree shows the name kept before.
        tree->topLevelItem(1)->setText(0, QStringLiteral("heat shock"));
        // The text goes back to the last accepted name, not to the CLUSTER1 the tree started with.
        QCOMPARE(tree->topLevelItem(1)->text(0), QStringLiteral("stress"));
        QCOMPARE(review.editedNames().at(1), std::string("stress"));
        // The editor's limit: a longer text is cut at 127 characters.
        tree->topLevelItem(0)->setText(0, QString(200, QLatin1Char('a')));
        QCOMPARE(tree->topLevelItem(0)->text(0).size(), 127);
    }

    void doneConfirmsAndCancelDropsTheReview() {
        const GeneClusterData data = fourGeneClusters();
        ClusterTreeReview review(&data);
        ClusterTreeDialog done(review);
        // The dialog is shown rather than executed, so the call returns at once and the test can
        // click the button and then read the result.
        done.show();
        QTest::mouseClick(done.doneButton(), Qt::LeftButton);
        QCOMPARE(done.result(), int(QDialog::Accepted));
        ClusterTreeDialog cancel(review);
        cancel.show();
        QTest::mouseClick(cancel.cancelButton(), Qt::LeftButton);
        QCOMPARE(cancel.result(), int(QDialog::Rejected));
    }

    void identifyDialogEnablesItsControlsOnChoosingAWay() {
        RecordingPrompter prompter;
        BayesNet net;
        IdentifyClustersDialog dialog(net, prompter, renamingReviewer("x", false));
        // The texts are compared character by character, so the double blank in this title and the
        // two trailing blanks of the cutoff label count as well.
        QCOMPARE(dialog.windowTitle(),
                 QStringLiteral("Identify gene clusters based on  gene expressions"));
        QCOMPARE(dialog.loadRadio()->text(), QStringLiteral("load cluster program cdt/gtr files"));
        QCOMPARE(dialog.cutoffLabel()->text(),
                 QStringLiteral("the corelation cutoff that defines clusters  "));
        QVERIFY(!dialog.loadButton()->isEnabled());
        QVERIFY(!dialog.cutoffLabel()->isEnabled());
        QVERIFY(!dialog.cutoffEdit()->isEnabled());
        // Without loaded data the genes cannot be clustered here.
        QVERIFY(!dialog.clusterRadio()->isEnabled());
        // Choosing a way enables the cutoff and that way's own button. The other way's button
        // stays disabled, which the last check of this test covers.
        dialog.loadRadio()->click();
        QVERIFY(dialog.loadButton()->isEnabled());
        QVERIFY(dialog.cutoffLabel()->isEnabled());
        QCOMPARE(dialog.cutoffEdit()->text(), QStringLiteral("0.9"));
        QVERIFY(!dialog.clusterButton()->isEnabled());
    }

    void loadRefusesBadCutoffsAndStays() {
        // Both ends of the range are excluded, so "0" and "1" are refused along with a text that
        // is no number and a negative value.
        for (const char* cutoff : {"0", "1", "abc", "-0.5"}) {
            // A fresh prompter for each cutoff keeps the messages apart; with a shared one the
            // second round would find two texts instead of one.
            RecordingPrompter prompter;
            BayesNet net;
            IdentifyClustersDialog dialog(net, prompter, renamingReviewer("x", true));
            dialog.loadRadio()->click();
            dialog.cutoffEdit()->setText(QString::fromLatin1(cutoff));
            dialog.load();
            QCOMPARE(prompter.texts(),
                     std::vector<std::string>{"The cutoff needs to be a number of value between 0 and 1"});
            // No file was asked for, which shows that the cutoff is checked before the file dialog
            // opens.
            QVERIFY(prompter.chooserTitles.empty());
            QCOMPARE(dialog.result(), 0);
        }
    }

    void loadCancelledInTheFileDialogCancelsTheDialog() {
        RecordingPrompter prompter;
        BayesNet net;
        IdentifyClustersDialog dialog(net, prompter, renamingReviewer("x", true));
        dialog.show();
        dialog.loadRadio()->click();
        // No path was queued in the prompter, so the file dialog comes back without a file. Unlike
        // a bad cutoff, this closes the whole dialog.
        dialog.load();
        QCOMPARE(prompter.chooserTitles, std::vector<std::string>{"Use cdt/gtr files"});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void aCancelledReviewLeavesTheNetworkAndTheDialogAsTheyWere() {
        TempDir dir;
        RecordingPrompter prompter;
        // The queued path answers the file dialog that load() opens.
        prompter.paths.push_back(writeFourGenes(dir));
        BayesNet net;
        int shown = 0;
        IdentifyClustersDialog dialog(net, prompter, renamingReviewer("first", false, &shown));
        dialog.show();
        dialog.loadRadio()->click();
        dialog.load();
        // The review did take place, so the unchanged network below is due to its answer and not
        // to a load that stopped earlier.
        QCOMPARE(shown, 1);
        QVERIFY(!net.geneClusters);
        QCOMPARE(net.nodeCount(), std::size_t{0});
        // The .gci file is written only after the review is confirmed; a cancelled one leaves
        // nothing on disk.
        QVERIFY(!std::filesystem::exists(dir.path() / "genes_0.9.gci"));
        // Visibility is what tells an open dialog from a rejected one here, since
        // QDialog::Rejected is 0, the same value as the result of a dialog that has not finished.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
    }

    void aConfirmedReviewGivesTheNetworkItsClustersInUpperCase() {
        TempDir dir;
        RecordingPrompter prompter;
        prompter.paths.push_back(writeFourGenes(dir));
        BayesNet net;
        IdentifyClustersDialog dialog(net, prompter, renamingReviewer("first", true));
        dialog.show();
        dialog.loadRadio()->click();
        dialog.load();
        QVERIFY(net.geneClusters);
        // The reviewer typed "first". The upper-case form is used alike for the cluster, for its
        // node and in the file, so a lookup by the typed text would not match.
        QCOMPARE(net.geneClusters->clusterNames.at(0), std::string("FIRST"));
        // One node for each of the two clusters, in a network that was empty before.
        QCOMPARE(net.nodeCount(), std::size_t{2});
        QVERIFY(net.findByName("FIRST") != nullptr);
        QVERIFY(readFile(dir.path() / "genes_0.9.gci").find("0\tFIRST") != std::string::npos);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // Clustering the loaded data in the dialog cuts the same clusters from the same files as
    // "quillmap cluster-genes" followed by loading its output.
    void clusteringTheLoadedDataMatchesClusterGenesAndLoad() {
        TempDir dir;
        const std::filesystem::path data = dir.path() / "expression.txt";
        // The output files are named after the data file and land in its folder, so a copy in the
        // temporary folder keeps the examples folder unchanged.
        std::filesystem::copy_file(kExamples / "expression_sample.txt", data);
        RecordingPrompter prompter;
        NetworkDocument document(prompter);
        NodeProperties values;
        values.name = "ONE";
        QVERIFY(createNodeAt(document, 100, 100, values));
        QCOMPARE(document.loadDataCasesFrom(data), NetworkDocument::LoadResult::Loaded);
        // A reference to the document's own network: the dialog works on the cases loaded just
        // above, which is what makes the clustering choice available.
        BayesNet& net = *document.network();

        IdentifyClustersDialog dialog(net, prompter, renamingReviewer("TIGHT", true));
        dialog.show();
        QVERIFY(dialog.clusterRadio()->isEnabled());
        dialog.clusterRadio()->click();
        QVERIFY(dialog.clusterButton()->isEnabled());
        QVERIFY(!dialog.loadButton()->isEnabled());
        QCOMPARE(dialog.cutoffEdit()->text(), QStringLiteral("0.9"));
        dialog.cutoffEdit()->setText(QStringLiteral("0.6"));
        // Only the linkage is changed. The distance stays as the box presents it, and the file
        // name checked below shows that this is Pearson.
        dialog.methodBox()->linkageBox()->setCurrentText(QStringLiteral("complete"));
        dialog.clusterLoadedData();
        // The conditional keeps texts()[0] from being read when there are no messages. If the
        // check fails, the first message is printed as the reason.
        QVERIFY2(prompter.messages.empty(), prompter.texts().empty() ? "" : prompter.texts()[0].c_str());
        QVERIFY(net.geneClusters);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The name is put together from the data file's stem, the distance and the linkage; the
        // cutoff is added only for the cluster files. With 0.6 that gives
        // "expression_pearson_complete.cdt" for the tree and "expression_pearson_complete_0.6" as
        // the base of the cluster files.
        const std::string base = (dir.path() / "expression_pearson_complete").string();
        QCOMPARE(net.geneClusters->clusterFileBase, base + "_0.6");

        const std::string cliBase = (dir.path() / "cli").string();
        // The second route uses the same data, distance and linkage but another base name, so its
        // files do not overwrite those of the dialog and the two sets can be compared in full.
        QVERIFY(clusterDataFile(data, cliBase, Distance::Pearson, Linkage::Complete, prompter));
        QCOMPARE(readFile(base + ".cdt"), readFile(cliBase + ".cdt"));
        QCOMPARE(readFile(base + ".gtr"), readFile(cliBase + ".gtr"));
        // The cutoff goes in twice, as text and as a number. The two have to be kept in step, and
        // both must equal the 0.6 typed into the dialog.
        const auto loaded = loadGeneClusters(cliBase + ".cdt", "cdt", "0.6", 0.6);
        QVERIFY(loaded != nullptr);
        // Without this check two empty cluster lists would compare as equal and the test would
        // pass with nothing clustered.
        QVERIFY(!loaded->clusters.empty());
        QCOMPARE(net.geneClusters->clusters, loaded->clusters);
        QCOMPARE(net.geneClusters->profiles, loaded->profiles);
    }

    void clusterMenuFollowsTheNetworksClusters() {
        TempDir dir;
        const std::filesystem::path cdt = writeFourGenes(dir);
        RecordingPrompter prompter;
        ApplicationState state;
        DialogServices services;
        int identifyShown = 0;
        // Replaces the dialog but still runs the real readClusters with the reviewer that the
        // command hands over. The lambda captures the path and the counter by reference, so both
        // are declared before the frame and outlive it.
        services.identifyClusters = [&](QWidget*, BayesNet& net, Prompter& speaker,
                                        const ClusterReviewer& review) {
            ++identifyShown;
            readClusters(net, cdt, "cdt", "0.9", 0.9, review, speaker);
        };
        services.reviewClusters = [](QWidget*, ClusterTreeReview&) { return true; };
        CMainFrame frame(prompter, state, services);
        frame.show();
        const auto action = [&frame](FrameCommand id) { return frame.command(id); };
        const FrameCommand identify = FrameCommand::IdentifyGeneClusters;
        const FrameCommand view = FrameCommand::ViewGeneClusters;
        const FrameCommand remove = FrameCommand::DeleteGeneClusters;
        // The states are refreshed by hand before they are checked, so the result does not depend
        // on when the frame would do it by itself.
        frame.updateCommandStates();
        QVERIFY(!action(identify)->isEnabled());

        QVERIFY(frame.newNetworkDocument());
        frame.updateCommandStates();
        QVERIFY(action(identify)->isEnabled());
        QVERIFY(!action(view)->isEnabled());
        QVERIFY(!action(remove)->isEnabled());

        // Triggering a disabled QAction does nothing, so this relies on the refresh above having
        // enabled the command.
        action(identify)->trigger();
        QCOMPARE(identifyShown, 1);
        CVukoDoc& document = *frame.networkDocument();
        QVERIFY(document.network()->geneClusters);
        QVERIFY(document.isModified());
        frame.updateCommandStates();
        // A network holds one set of clusters at a time: identifying again becomes possible only
        // after the present set is deleted.
        QVERIFY(!action(identify)->isEnabled());
        QVERIFY(action(view)->isEnabled());
        QVERIFY(action(remove)->isEnabled());

        // Delete with a cluster node selected: the selection goes with the nodes.
        document.addToSelection(*document.network()->bnNodes().begin());
        action(remove)->trigger();
        QVERIFY(!document.network()->geneClusters);
        QCOMPARE(document.network()->nodeCount(), std::size_t{0});
        // The deleted node was selected. If it stayed in the selection, later commands would work
        // on a node that no longer exists.
        QVERIFY(document.selection().empty());
        frame.updateCommandStates();
        QVERIFY(action(identify)->isEnabled());
        QVERIFY(!action(view)->isEnabled());
        // The files stay on disk.
        QVERIFY(std::filesystem::exists(dir.path() / "genes_0.9.gci"));
    }

    // Undo and redo bring back the cluster nodes with their clusters, even when the node ids
    // are not compact at the step (the text numbers them afresh).
    void undoAndRedoKeepTheGeneClusters() {
        TempDir dir;
        const std::filesystem::path cdt = writeFourGenes(dir);
        RecordingPrompter prompter;
        ApplicationState state;
        DialogServices services;
        services.identifyClusters = [&](QWidget*, BayesNet& net, Prompter& speaker,
                                        const ClusterReviewer& review) {
            readClusters(net, cdt, "cdt", "0.9", 0.9, review, speaker);
        };
        services.reviewClusters = [](QWidget*, ClusterTreeReview&) { return true; };
        CMainFrame frame(prompter, state, services);
        frame.show();
        QVERIFY(frame.newNetworkDocument());
        frame.command(FrameCommand::IdentifyGeneClusters)->trigger();
        CVukoDoc& document = *frame.networkDocument();
        // A copy, because the network's own cluster data changes in the steps below and this is
        // the state they are compared with.
        const GeneClusterData clusters = *document.network()->geneClusters;
        // The cases each cluster node holds, by name.
        const auto clusterCases = [&document](const char* name) {
            // The network and the node are looked up afresh on each call, so no pointer is kept
            // across an undo or redo that may replace them.
            const CanvasNet& net = *document.network();
            const BnNode* node = net.findByName(name);
            std::vector<StateCode> codes;
            // A missing node, a node that is no cluster node and a network without cases all give
            // an empty list. The size checks below rule that out for the two reference lists.
            if (node == nullptr || !net.isClusterNode(*node) || !net.caseTable) {
                return codes;
            }
            for (std::size_t i = 0; i < net.caseTable->caseCount(); ++i) {
                // The column is picked by the node's present id. If a step renumbered the nodes
                // without moving their cases along, this would read the wrong column and the
                // comparison would fail.
                codes.push_back(net.caseTable->value(i, node->id()));
            }
            return codes;
        };
        const std::vector<StateCode> cases0 = clusterCases("CLUSTER0");
        const std::vector<StateCode> cases1 = clusterCases("CLUSTER1");
        // One case for each of the two experiments, E1 and E2, in the cdt file.
        QCOMPARE(cases0.size(), std::size_t{2});
        QCOMPARE(cases1.size(), std::size_t{2});
        // The two clusters must differ in their cases, or a mix-up of their columns would go
        // unnoticed.
        QVERIFY(cases0 != cases1);
        // Checks the state after a step, with the number of cluster nodes expected in the network.
        // A failing check inside the lambda leaves only the lambda; the test is marked as failed
        // but runs on.
        const auto expectClusters = [&](std::size_t nodes) {
            const CanvasNet& net = *document.network();
            QVERIFY(net.geneClusters);
            QCOMPARE(net.geneClusters->clusters, clusters.clusters);
            QCOMPARE(net.geneClusters->profiles, clusters.profiles);
            QCOMPARE(net.geneClusters->clusterFileBase, clusters.clusterFileBase);
            QCOMPARE(net.nodeCount(), nodes);
            // The registry follows the nodes, while the list of clusters stays whole. After
            // CLUSTER0 is deleted the registry has one entry, yet both clusters are still compared
            // above.
            QCOMPARE(net.geneClusters->clusterRegistry->size(), nodes);
            QCOMPARE(clusterCases("CLUSTER1"), cases1);
            if (nodes == 2) {
                QCOMPARE(clusterCases("CLUSTER0"), cases0);
            }
            frame.updateCommandStates();
            QVERIFY(frame.command(FrameCommand::ViewGeneClusters)->isEnabled());
        };

        // Two edits: CLUSTER0 goes, which leaves the ids gapped; then CLUSTER1 moves.
        document.clearSelection();
        document.addToSelection(document.network()->findByName("CLUSTER0"));
        // Goes through the view, as a user's delete would, so the removal becomes an undo step of
        // its own.
        frame.canvasView()->deleteSelection();
        auto* moved = static_cast<CanvasNode*>(document.network()->findByName("CLUSTER1"));
        QVERIFY(moved != nullptr);
        // The position is saved as a value because the pointer to the node should not be used
        // after the undo below.
        const auto x = moved->x;
        document.beginEdit(QStringLiteral("Move"));
        // A change made between beginEdit and endEdit becomes one step in the undo list.
        moved->x += 40;
        document.endEdit();
        const auto xOfCluster1 = [&document] {
            return static_cast<const CanvasNode*>(document.network()->findByName("CLUSTER1"))->x;
        };

        // The first undo takes back the move, so CLUSTER1 is at x again and CLUSTER0 is still
        // gone. The second brings CLUSTER0 back, which makes two nodes. The redos run the same way
        // forward: one node, then x + 40.
        document.undo();
        expectClusters(1);
        QCOMPARE(xOfCluster1(), x);
        document.undo();
        expectClusters(2);
        // Two undos use up the list, so the delete and the move are the only steps in it;
        // identifying the clusters cannot be undone.
        QVERIFY(!document.canUndo());
        document.redo();
        expectClusters(1);
        document.redo();
        expectClusters(1);
        QCOMPARE(xOfCluster1(), x + 40);
        QVERIFY(!document.canRedo());

        // A rename undone and redone reaches the cluster files as well.
        NodeProperties values;
        // The whole set of properties is handed over, as the property dialog does, so states and
        // limits are given along with the new name.
        values.name = "ribosome";
        values.statesText = "down,constant,up";
        values.limitsText = "-1,1";
        document.beginEdit(QStringLiteral("Change Properties"));
        QCOMPARE(changeNodeProperties(document.core(),
                                      *document.network()->findByName("CLUSTER1"), values),
                 1);
        document.endEdit();
        const std::filesystem::path gci = dir.path() / "genes_0.9.gci";
        QVERIFY(readFile(gci).find("1\tRIBOSOME") != std::string::npos);
        document.undo();
        expectClusters(1);
        // Undo does more than restore the network: it writes the old name back to the file, which
        // would otherwise disagree with the node.
        QVERIFY(readFile(gci).find("1\tCLUSTER1") != std::string::npos);
        document.redo();
        // The common check cannot be used here, since it looks for a node named CLUSTER1 and the
        // redo has renamed that node.
        QCOMPARE(document.network()->geneClusters->clusterNames.at(1), std::string("RIBOSOME"));
        QVERIFY(readFile(gci).find("1\tRIBOSOME") != std::string::npos);
        QVERIFY(prompter.messages.empty());
        // Clears the modified mark so that the frame goes away without unsaved changes to ask
        // about.
        document.setModified(false);
    }

    void viewingRenamesConfirmedClustersOnly() {
        TempDir dir;
        const std::filesystem::path cdt = writeFourGenes(dir);
        RecordingPrompter prompter;
        CVukoDoc document(prompter);
        document.newDocument();
        BayesNet& net = *document.network();
        // The reviewer renames cluster 0 only. Cluster 1 keeps the name CLUSTER1, which the
        // viewing below tries to change.
        QVERIFY(readClusters(net, cdt, "cdt", "0.9", 0.9, renamingReviewer("x", true), prompter));
        DialogServices services;
        // Captured by reference, so the same callback first cancels and later confirms. It makes
        // the edit both times, and only the answer differs.
        bool confirm = false;
        services.reviewClusters = [&](QWidget*, ClusterTreeReview& review) {
            review.endEdit(1, "late");
            return confirm;
        };
        viewGeneClusters(nullptr, document, services);
        QCOMPARE(net.geneClusters->clusterNames.at(1), std::string("CLUSTER1"));
        // The clusters were read straight into the network, which did not mark the document as
        // modified. The mark therefore shows what viewing did: nothing when cancelled, a change
        // when confirmed.
        QVERIFY(!document.isModified());
        confirm = true;
        viewGeneClusters(nullptr, document, services);
        QCOMPARE(net.geneClusters->clusterNames.at(1), std::string("LATE"));
        QVERIFY(net.findByName("LATE") != nullptr);
        QVERIFY(readFile(dir.path() / "genes_0.9.gci").find("1\tLATE") != std::string::npos);
        QVERIFY(document.isModified());
    }

    // Renaming a cluster node in its property dialog renames its cluster in the files; when
    // they cannot be written the node and the cluster keep their names.
    void renamingAClusterNodeRewritesTheClusterFiles() {
        TempDir dir;
        const std::filesystem::path cdt = writeFourGenes(dir);
        RecordingPrompter prompter;
        CVukoDoc document(prompter);
        document.newDocument();
        CanvasNet& net = *document.network();
        QVERIFY(readClusters(net, cdt, "cdt", "0.9", 0.9, renamingReviewer("x", true), prompter));
        BnNode* node = net.findByName("CLUSTER1");
        QVERIFY(node != nullptr);
        NodeProperties values;
        values.name = "ribosome";
        values.statesText = "down,constant,up";
        values.limitsText = "-1,1";
        // The return value is 1 when the change is made and 0 when it is refused, as the second
        // call below shows.
        QCOMPARE(changeNodeProperties(document.core(), *node, values), 1);
        QCOMPARE(node->name, std::string("RIBOSOME"));
        QCOMPARE(net.geneClusters->clusterNames.at(1), std::string("RIBOSOME"));
        QVERIFY(readFile(dir.path() / "genes_0.9.gci").find("1\tRIBOSOME") != std::string::npos);
        // The cluster name is also a field in the second file, so a rename has to rewrite both
        // files to keep them in agreement.
        QVERIFY(readFile(dir.path() / "genes_0.9_cluster.cdt").find("\tRIBOSOME\t") !=
                std::string::npos);
        QVERIFY(prompter.messages.empty());

        // The files' folder is gone: nothing can be written.
        net.geneClusters->clusterFileBase = (dir.path() / "gone" / "genes_0.9").string();
        values.name = "other";
        // The files are tried before the names are touched: as they cannot be opened, node and
        // cluster both stay RIBOSOME instead of drifting apart from what is on disk.
        QCOMPARE(changeNodeProperties(document.core(), *node, values), 0);
        QCOMPARE(prompter.texts(),
                 std::vector<std::string>{
                     "Changes will not take effect. Fail to open .gci/_cluster.cdt files to write"});
        QCOMPARE(node->name, std::string("RIBOSOME"));
        QCOMPARE(net.geneClusters->clusterNames.at(1), std::string("RIBOSOME"));
        // The files at the former base are still there and have not taken up the refused name.
        QVERIFY(readFile(dir.path() / "genes_0.9.gci").find("OTHER") == std::string::npos);
    }

    // The "&Structure Clustering" commands over three imported networks: the table of their
    // structures, first saving the networks through the averaged window's own save command
    // (whatever becomes of it), then the clusters of a ".gci" that matches the table.
    void structureClusteringOverImportedNetworks() {
        TempDir dir;
        const std::filesystem::path run = dir.path() / "run";
        std::filesystem::create_directories(run);
        using quillmap::testing::geneNetwork;
        // The scores are -10, -12 and -11 for a, b and c, so the order of the files differs from
        // the order by score, which is b, c, a.
        QVERIFY(quillmap::testing::writeNetworkFile(run, "a",
                                                    *geneNetwork(3, {{1, 2}}, 0, {{0, -10.0}})));
        QVERIFY(
            quillmap::testing::writeNetworkFile(run, "b", *geneNetwork(3, {}, 0, {{0, -12.0}})));
        QVERIFY(quillmap::testing::writeNetworkFile(run, "c",
                                                    *geneNetwork(3, {{2, 3}}, 0, {{0, -11.0}})));

        RecordingPrompter prompter;
        ApplicationState state;
        DialogServices services;
        std::vector<std::filesystem::path> offered;
        // Takes the place of the clustering dialog and notes each table it is offered, so the test
        // can check that generating a table leads on to clustering it.
        services.clusterStructures = [&](QWidget*, AveragedDocument&,
                                         const std::filesystem::path& table) {
            offered.push_back(table);
        };
        CMainFrame frame(prompter, state, services);
        frame.show();
        QAction* generate = frame.command(FrameCommand::GenerateClusterDatafile);
        QAction* load = frame.command(FrameCommand::LoadStructureClusters);
        QVERIFY(frame.newAveragedDocument());
        frame.updateCommandStates();
        // An averaged document alone is not enough; the commands wait for imported networks.
        QVERIFY(!generate->isEnabled());
        QVERIFY(!load->isEnabled());
        QVERIFY(frame.averagedDocument()->importNetworksFrom(&frame, run));
        frame.updateCommandStates();
        QVERIFY(generate->isEnabled());
        QVERIFY(load->isEnabled());

        std::vector<ScoreRangeMode> rangesAsked;
        std::optional<double> range;
        // Replaces the score range dialog. The answer is read through a reference, so each case
        // below can set its own; an empty one means that the dialog was cancelled.
        frame.averagedCommands().setAskScoreRange([&](QWidget*, ScoreRangeMode mode) {
            rangesAsked.push_back(mode);
            return range;
        });
        // One run of the command: the answer to saving first, the score range, and the number of
        // .bn files expected afterwards.
        struct Case {
            const char* name;
            Answer saveFirst;
            std::optional<double> range;  // the score range dialog's answer
            std::size_t networksSaved;
        };
        const Case cases[] = {{"not saved", Answer::No, std::nullopt, 0},
                              {"range cancelled", Answer::Yes, std::nullopt, 0},
                              {"saved", Answer::Yes, 100.0, 3}};
        // Saving the top networks says where they went, in the status bar.
        QStringList reports;
        QObject::connect(&frame.averagedCommands(), &AveragedNetworkCommands::statusMessage,
                         [&reports](const QString& text) { reports << text; });
        for (const Case& c : cases) {
            const std::filesystem::path networks = dir.path() / c.name;
            // The folder is created for the cases that save nothing too, because the directory
            // iterator below throws on a missing one.
            std::filesystem::create_directories(networks);
            const std::filesystem::path table = dir.path() / (std::string(c.name) + ".txt");
            rangesAsked.clear();
            range = c.range;
            // The queues must follow the order of the questions: first whether to save, then the
            // confirmation of the folder. The paths go the same way, with the folder for the
            // networks before the table, and the folder is asked for only when a range was given.
            prompter.answers = {c.saveFirst};
            prompter.paths.clear();
            if (c.range) {
                prompter.paths.push_back(networks);
                prompter.answers.push_back(Answer::Yes);  // the folder is confirmed
            }
            prompter.paths.push_back(table);
            generate->trigger();

            // Anything left in a queue is a question that was expected but never asked. The case
            // name tells which run failed.
            QVERIFY2(prompter.answers.empty() && prompter.paths.empty(), c.name);
            // Declining to save skips the range dialog; agreeing asks for the range once, even if
            // it is then cancelled.
            QCOMPARE(rangesAsked.size(),
                     c.saveFirst == Answer::Yes ? std::size_t{1} : std::size_t{0});
            std::size_t saved = 0;
            for (const auto& entry : std::filesystem::directory_iterator(networks)) {
                saved += entry.path().extension() == ".bn" ? 1 : 0;
            }
            QCOMPARE(saved, c.networksSaved);
            std::istringstream lines(readFile(table));
            std::string line;
            std::getline(lines, line);
            // A column for each ordered pair of different genes: three genes give 3 * 2 = 6
            // columns after GID and NAME.
            QCOMPARE(line,
                     std::string("GID\tNAME\tG1->G2\tG1->G3\tG2->G1\tG2->G3\tG3->G1\tG3->G2"));
            std::size_t rows = 0;
            while (std::getline(lines, line)) {
                ++rows;
            }
            // The table has a row for each of the three networks in all three cases, so it is
            // written in full even when saving was declined or broken off.
            QCOMPARE(rows, std::size_t{3});
            QCOMPARE(offered.back(), table);
        }
        QCOMPARE(offered.size(), std::size_t{3});
        // Only the case that saved the networks reports; the other two runs add nothing.
        QCOMPARE(reports.size(), 1);
        QVERIFY(reports.front().startsWith(QStringLiteral("Top scored networks saved in ")));

        // Networks 1 and 3 (scores -12 and -10) in one cluster, network 2 in the other.
        prompter.paths = {dir.write("structures.gci",
                                    "2\n0\t2\n1\n2\n0\tCLUSTER0\n1\tCLUSTER1\n"
                                    "3\n0\t~best1 -12\n1\t~best2 -11\n2\t~best3 -10\n")};
        // The file counts networks from 0, so its line "0\t2" puts the first and third network
        // into cluster 0 and the line "1" puts the second into cluster 1. The names and scores at
        // its end have to agree with the table.
        load->trigger();
        QVERIFY(prompter.paths.empty());
        // Each cluster gets a folder beside the .gci file, with its networks listed by score from
        // the lowest up: -12 comes before -10.
        QCOMPARE(readFile(dir.path() / "cluster0" / "~sorted.txt"),
                 std::string("-12\t~best1\n-10\t~best3\n"));
        QCOMPARE(readFile(dir.path() / "cluster1" / "~sorted.txt"), std::string("-11\t~best2\n"));
        QVERIFY(std::filesystem::exists(dir.path() / "summary.txt"));
        QVERIFY(frame.statusBar()->currentMessage().startsWith(QStringLiteral("Clusters loaded")));
        frame.averagedDocument()->setModified(false);
    }

    void structureClusteringNeedsStoredNetworks() {
        RecordingPrompter prompter;
        ApplicationState state;
        // Empty services are enough, because the test only looks at the states and triggers no
        // command.
        CMainFrame frame(prompter, state, DialogServices{});
        frame.updateCommandStates();
        QVERIFY(!frame.command(FrameCommand::GenerateClusterDatafile)->isEnabled());
        QVERIFY(!frame.command(FrameCommand::LoadStructureClusters)->isEnabled());
        // The same answer is expected without a document and with an averaged document that holds
        // no networks yet.
        QVERIFY(frame.newAveragedDocument());
        frame.updateCommandStates();
        QVERIFY(!frame.command(FrameCommand::GenerateClusterDatafile)->isEnabled());
        QVERIFY(!frame.command(FrameCommand::LoadStructureClusters)->isEnabled());
    }
};

// Supplies main() with an application object, which the widgets need. The moc output is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(ClusterDialogsTest)
#include "cluster_dialogs_test.moc"
