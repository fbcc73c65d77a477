#include "ui/dialogs/dialog_units.h"

#include <QFontMetrics>

namespace quillmap {

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The average width over the alphabet, as the platform that defined dialog units measures it.
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    baseWidth_ = std::max(1, (metrics.horizontalAdvance(alphabet) / 26 + 1) / 2);
    baseHeight_ = std::max(1, metrics.height());
}

QRect DialogUnits::rect(int x, int y, int width, int height) const {
    return {x * baseWidth_ / 4, y * baseHeight_ / 8, width * baseWidth_ / 4,
            height * baseHeight_ / 8};
}

QSize DialogUnits::size(int width, int height) const {
    return {width * baseWidth_ / 4, height * baseHeight_ / 8};
}

}  // namespace quillmap
