#pragma once

#include <QRect>
#include <QSize>

namespace quillmap {

// Where the CPD grid sits in the dialog's client area: at (10, 60), as large as it wants
// (its full view plus its frame) while that fits with 30 pixels to spare across and 70 down;
// otherwise cut to fit, with room for the scroll bar the cut brings.
QRect cpdGridGeometry(QSize client, QSize wanted, int scrollBarExtent);

}  // namespace quillmap
