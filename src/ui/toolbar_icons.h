#pragma once

#include <QIcon>

namespace quillmap {

// The toolbar pictures, drawn rather than loaded.
enum class ToolIcon {
    New, Open, Save, Cut, Copy, Paste, Print, About,
    SelectArea, CreateNode, CreateEdge, Delete, RunEm, Randomize, Learn, Blank,
};

QIcon toolIcon(ToolIcon kind);

}  // namespace quillmap
