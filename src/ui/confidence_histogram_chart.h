#pragma once

#include <QWidget>
#include <cstddef>
#include <vector>

namespace quillmap {

// A small bar chart of how many averaged edges fall in each confidence bin, drawn beside the
// threshold slider with the same scale: confidence 1.0 at the top, 0.0 at the bottom. A line
// marks the threshold; bars at or above it are dark, the others light.
class ConfidenceHistogramChart : public QWidget {
    Q_OBJECT

  public:
    explicit ConfidenceHistogramChart(QWidget* parent = nullptr);

    // counts[i]: the edges of confidence in [i / n, (i + 1) / n).
    void setCounts(std::vector<std::size_t> counts);
    void setThreshold(double threshold);
    const std::vector<std::size_t>& counts() const { return counts_; }

    QSize sizeHint() const override { return {90, 200}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::size_t> counts_;
    double threshold_ = 0.6;
};

}  // namespace quillmap
