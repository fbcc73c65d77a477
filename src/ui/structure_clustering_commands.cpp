/*
 * Runs the two structure clustering commands on the averaged-network document. Both first test
 * that networks are stored; generating hands the written table's path on to the clustering
 * service.
 */
#include "ui/structure_clustering_commands.h"

#include "clusters/structure_clusters.h"
#include "clusters/structure_table.h"
#include "ui/cmatrix_reprent_doc.h"

namespace quillmap {

bool canClusterStructures(CMatrixReprentDoc* document) {
    return document != nullptr && !document->core().store().empty();
}

void generateClusterDatafile(QWidget* parent, CMatrixReprentDoc& document,
                             const std::function<void()>& saveTopNetworks,
                             const DialogServices& services) {
    if (!canClusterStructures(&document)) {
        return;
    }
    std::filesystem::path table;
    // Calling an empty std::function would throw, so an unset saveTopNetworks is passed over.
    const auto saveFirst = [&saveTopNetworks] {
        if (saveTopNetworks) {
            saveTopNetworks();
        }
    };
    // Without a written table, or without a clustering service, the command ends here.
    if (generateStructureTable(document.core(), saveFirst, &table) && services.clusterStructures) {
        services.clusterStructures(parent, document.core(), table);
    }
}

bool loadClustersOfStructures(CMatrixReprentDoc& document) {
    return canClusterStructures(&document) && chooseAndLoadStructureClusters(document.core());
}

}  // namespace quillmap
