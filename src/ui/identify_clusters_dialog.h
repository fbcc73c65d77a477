#pragma once

#include <QDialog>
#include <string>

#include "clusters/cluster_tree_review.h"
#include "common/prompter.h"
#include "model/bayes_net.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quillmap {

class ClusteringMethodBox;

// "Identify gene clusters based on  gene expressions" (dialog 165) over the owning network.
// Two ways to the gene tree: "Load" a ".cdt"/".gtr" pair made by a clustering program, or
// cluster the genes of the loaded data here (linkage and distance chosen in the dialog; the
// ".cdt"/".gtr" files go beside the data file). Either way the tree is cut at the cutoff and the
// clusters are reviewed; the network gets them only when the review is confirmed. The dialog
// closes once the network has clusters and stays open on every refusal.
class IdentifyClustersDialog : public QDialog {
    Q_OBJECT

  public:
    IdentifyClustersDialog(BayesNet& net, Prompter& prompter, ClusterReviewer reviewer,
                           QWidget* parent = nullptr);

    QRadioButton* loadRadio() const { return loadRadio_; }
    QRadioButton* clusterRadio() const { return clusterRadio_; }
    QPushButton* loadButton() const { return loadButton_; }
    QPushButton* clusterButton() const { return clusterButton_; }
    QLabel* cutoffLabel() const { return cutoffLabel_; }
    QLineEdit* cutoffEdit() const { return cutoffEdit_; }
    ClusteringMethodBox* methodBox() const { return method_; }
    QPushButton* cancelButton() const { return cancel_; }

    // "Load": a ".cdt" file chosen by the user.
    void load();
    // Clusters the genes of the loaded data (off the user-interface thread, with a progress
    // dialog that can stop it), then goes on as "Load" does with the files written.
    void clusterLoadedData();

    // Shows the dialog modally over the network.
    static void run(QWidget* parent, BayesNet& net, Prompter& prompter,
                    const ClusterReviewer& reviewer);

  private:
    void choose(bool clusterHere);
    // Closes the dialog once the network holds clusters, or when no file was chosen.
    void settle(bool cancelled);
    std::string cutoffText() const;

    BayesNet& net_;
    Prompter& prompter_;
    ClusterReviewer reviewer_;
    QRadioButton* loadRadio_ = nullptr;
    QRadioButton* clusterRadio_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* clusterButton_ = nullptr;
    QLabel* cutoffLabel_ = nullptr;
    QLineEdit* cutoffEdit_ = nullptr;
    ClusteringMethodBox* method_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace quillmap
