/*
 * Draws a histogram with one horizontal bar per bin. The setters only store their value and ask
 * for a repaint; paintEvent then derives the whole picture from the counts, the threshold and the
 * current widget size, so there is no cached layout to keep in step.
 */
#include "ui/confidence_histogram_chart.h"

#include <QPainter>
#include <algorithm>

namespace quillmap {

ConfidenceHistogramChart::ConfidenceHistogramChart(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(60);
    setToolTip(QStringLiteral("Number of averaged edges per confidence bin"));
}

void ConfidenceHistogramChart::setCounts(std::vector<std::size_t> counts) {
    counts_ = std::move(counts);
    update();
}

void ConfidenceHistogramChart::setThreshold(double threshold) {
    threshold_ = threshold;
    update();
}

void ConfidenceHistogramChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const int bins = static_cast<int>(counts_.size());
    // Returns before max_element, whose end iterator must not be dereferenced, and before the
    // division by bins.
    if (bins == 0) {
        return;
    }
    const std::size_t most = *std::max_element(counts_.begin(), counts_.end());
    const QFontMetrics metrics(font());
    const int labelWidth = metrics.horizontalAdvance(QString::number(most)) + 4;
    const int barSpace = std::max(1, width() - labelWidth - 2);
    const double binHeight = static_cast<double>(height()) / bins;
    for (int i = 0; i < bins; ++i) {
        // Bin i covers [i / bins, (i + 1) / bins): the highest bin is drawn at the top.
        const int top = static_cast<int>((bins - 1 - i) * binHeight);
        const int bottom = static_cast<int>((bins - i) * binHeight);
        const std::size_t count = counts_[static_cast<std::size_t>(i)];
        // Multiplies before dividing, since count / most alone is 0 for a bar shorter than the
        // longest: 60 pixels, count 5 and most 20 give 15. With all counts zero the division is
        // skipped.
        const int length = most == 0 ? 0 : static_cast<int>(barSpace * count / most);
        // Compares the bin's upper edge: with 10 bins and threshold 0.6, bin 5 (ending at 0.6) is
        // light and bin 6 is dark.
        const bool shown = static_cast<double>(i + 1) / bins > threshold_;
        painter.fillRect(QRect(1, top + 1, length, std::max(1, bottom - top - 2)),
                         shown ? QColor(60, 60, 60) : QColor(190, 190, 190));
        if (count > 0) {
            painter.setPen(Qt::black);
            painter.drawText(QRect(length + 3, top, labelWidth, bottom - top),
                             Qt::AlignVCenter | Qt::AlignLeft, QString::number(count));
        }
    }
    painter.setPen(QPen(Qt::red, 1, Qt::DashLine));
    const int y = static_cast<int>((1.0 - threshold_) * (height() - 1));
    painter.drawLine(0, y, width(), y);
}

}  // namespace quillmap
