#pragma once

#include <QDialog>
#include <filesystem>

#include "averaging/averaged_document.h"

class QLineEdit;
class QPushButton;

namespace quillmap {

class ClusteringMethodBox;

// Clusters the table of stored structures just written, without an external program: the rows
// (networks) are clustered by their edges with the chosen linkage and distance into ".cdt" and
// ".gtr" files beside the table, the tree is cut at the cutoff into a ".gci" file, and that file
// is loaded as "&Load clusters" loads one: a folder of networks per cluster and "summary.txt".
class StructureClusteringDialog : public QDialog {
    Q_OBJECT

  public:
    StructureClusteringDialog(AveragedDocument& document, std::filesystem::path table,
                              QWidget* parent = nullptr);

    ClusteringMethodBox* methodBox() const { return method_; }
    QLineEdit* cutoffEdit() const { return cutoffEdit_; }
    QPushButton* clusterButton() const { return cluster_; }
    QPushButton* closeButton() const { return close_; }

    // "Cluster": closes the dialog when every cluster was written; stays on a refusal.
    void cluster();

    static void run(QWidget* parent, AveragedDocument& document,
                    const std::filesystem::path& table);

  private:
    AveragedDocument& document_;
    std::filesystem::path table_;
    ClusteringMethodBox* method_ = nullptr;
    QLineEdit* cutoffEdit_ = nullptr;
    QPushButton* cluster_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace quillmap
