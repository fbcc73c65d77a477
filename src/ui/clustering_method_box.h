#pragma once

#include <QWidget>

#include "clusters/hierarchical_clustering.h"

class QComboBox;

namespace quillmap {

// The linkage and distance choosers of the own hierarchical clustering, shared by the dialogs
// that offer it. Average linkage with 1 - Pearson correlation is chosen first.
class ClusteringMethodBox : public QWidget {
    Q_OBJECT

  public:
    explicit ClusteringMethodBox(QWidget* parent = nullptr);

    Linkage linkage() const;
    Distance distance() const;
    QComboBox* linkageBox() const { return linkage_; }
    QComboBox* distanceBox() const { return distance_; }

  private:
    QComboBox* linkage_ = nullptr;
    QComboBox* distance_ = nullptr;
};

}  // namespace quillmap
