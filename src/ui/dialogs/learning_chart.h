#pragma once

#include <filesystem>
#include <map>
#include <string>

#include <QChartView>
#include <QList>
#include <QPointF>
#include <QWidget>

#include "model/score_cache.h"

class QChart;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace quillmap {

// The live view of a learning run: per prior setting the best score so far as a step line over
// the elapsed seconds, and the final score of every finished greedy job as a point. The axes
// follow the data; the chart saves itself as PNG or SVG.
class LearningChart : public QChartView {
  public:
    explicit LearningChart(QWidget* parent = nullptr);

    // A new best score of prior at seconds since Start; the line steps up to it.
    void addBest(PriorSetting prior, double seconds, double score);
    // A finished greedy job of prior that ended with score; shown at the next extendTo.
    void addFinishedJob(PriorSetting prior, double seconds, double score);
    // Carries every best line on to seconds, so that the lines reach the present, and shows
    // the jobs finished since the last call.
    void extendTo(double seconds);

    // Most job points shown per prior setting: beyond, every second one is left out (and
    // from then on every second job), so that a run of short jobs on many threads neither
    // slows the window nor fills its memory.
    static constexpr int kMostJobPoints = 2000;

    int bestPointCount(PriorSetting prior) const;
    // Finished jobs reported, shown or thinned out; the points the chart shows of them.
    int finishedJobCount(PriorSetting prior) const;
    int shownJobPointCount(PriorSetting prior) const;

    // By the file's extension: ".png" (twice the widget's size) or ".svg". False, with a
    // reason, when the extension is neither or the file cannot be written.
    bool save(const std::filesystem::path& path, std::string& reason);

  private:
    struct PriorSeries {
        QLineSeries* best = nullptr;
        QScatterSeries* finished = nullptr;
        QList<QPointF> jobPoints;  // what finished shows once the pending ones are in
        bool jobsPending = false;
        int finishedJobs = 0;
        int jobStride = 1;  // every how many finished jobs one is shown
        double lastBest = 0.0;
        bool hasBest = false;
    };
    PriorSeries& seriesOf(PriorSetting prior);
    // Widens the axes' bounds to the point; include also sets the axes to them.
    void note(double seconds, double score);
    void include(double seconds, double score);

    QChart* chart_;
    QValueAxis* timeAxis_;
    QValueAxis* scoreAxis_;
    std::map<PriorSetting, PriorSeries> series_;
    bool hasScore_ = false;
    double lowScore_ = 0.0;
    double highScore_ = 0.0;
    double lastSeconds_ = 0.0;
};

}  // namespace quillmap
