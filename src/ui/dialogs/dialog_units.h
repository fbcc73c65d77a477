#pragma once

#include <QFont>
#include <QRect>

namespace quillmap {

// Dialog layouts are given in dialog units: a quarter of the font's average character width
// across, an eighth of its height down.
class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);

    QRect rect(int x, int y, int width, int height) const;
    QSize size(int width, int height) const;

  private:
    int baseWidth_;
    int baseHeight_;
};

}  // namespace quillmap
