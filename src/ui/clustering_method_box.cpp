/*
 * Fills two combo boxes with the linkage and distance choices and turns the current entry of each
 * back into its enum value. The enum travels as an int in the item data, so the accessors depend
 * neither on the shown names nor on the row order.
 */
#include "ui/clustering_method_box.h"

#include <QComboBox>
#include <QFormLayout>

namespace quillmap {

ClusteringMethodBox::ClusteringMethodBox(QWidget* parent) : QWidget(parent) {
    linkage_ = new QComboBox(this);
    linkage_->setObjectName(QStringLiteral("linkage"));
    // The first entry added becomes the current one, so the order of this list decides the
    // default.
    for (const Linkage linkage :
         {Linkage::Average, Linkage::Complete, Linkage::Single, Linkage::Centroid}) {
        linkage_->addItem(QString::fromLatin1(linkageName(linkage)), static_cast<int>(linkage));
    }
    distance_ = new QComboBox(this);
    distance_->setObjectName(QStringLiteral("distance"));
    for (const Distance distance :
         {Distance::Pearson, Distance::Uncentered, Distance::Absolute, Distance::Euclidean}) {
        distance_->addItem(QString::fromLatin1(distanceName(distance)), static_cast<int>(distance));
    }
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addRow(QStringLiteral("linkage"), linkage_);
    layout->addRow(QStringLiteral("distance"), distance_);
}

Linkage ClusteringMethodBox::linkage() const {
    return static_cast<Linkage>(linkage_->currentData().toInt());
}

Distance ClusteringMethodBox::distance() const {
    return static_cast<Distance>(distance_->currentData().toInt());
}

}  // namespace quillmap
