#pragma once

namespace quillmap {

// The commands of the main window's menus and toolbars, by identity. The averaged-network
// menus have their own (`AveragedCommand`).
enum class FrameCommand {
    // File
    New,
    NewNetworkFromDataFile,
    Open,
    Close,
    Save,
    SaveAs,
    ExportPicture,
    Print,
    PrintPreview,
    PrintSetup,
    Exit,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    Delete,
    ArrangeNodes,
    // View
    Output,
    Canvas,
    ZoomIn,
    ZoomOut,
    FitToWindow,
    // Select
    SelectArea,
    CreateNode,
    CreateEdge,
    AllEdges,
    // Data
    LoadTabDelimitedData,
    ViewDataCases,
    PurgeDataCases,
    EvaluateAllNodes,
    AddPartialOrder,
    NodeFamilyScore,
    // Canvas toolbar
    Evaluate,
    Randomize,
    Learn,
    // Kept on the canvas toolbar as they always were, blank and grayed: there are no such
    // commands.
    BlankButton32805,
    BlankButton32810,
    // Cluster
    IdentifyGeneClusters,
    ViewGeneClusters,
    DeleteGeneClusters,
    // Structure Clustering
    GenerateClusterDatafile,
    LoadStructureClusters,
    // Window
    Cascade,
    Tile,
    // Help
    About,
};

}  // namespace quillmap
