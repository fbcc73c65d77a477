/*
 * Draws a learning run's scores as two series per prior setting, a line and a set of points, and
 * writes the drawing to a file. Each reported point first widens score and time bounds shared by
 * all priors; these bounds never shrink, so the axes don't jump back. A new best goes into its
 * line at once, while job points gather in a buffer that reaches the chart only through extendTo,
 * so the caller has to keep calling that during the run. The series of a prior are created when it
 * is first reported.
 */
#include "ui/dialogs/learning_chart.h"

#include <QChart>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>
#include <algorithm>

#include "ui/dialogs/qt_prompter.h"

namespace quillmap {

namespace {

// One colour per prior setting, the line and its job points alike.
QColor colourOf(PriorSetting prior) {
    // Every setting other than 0 shares the second colour.
    return prior == 0 ? QColor(0x1f, 0x77, 0xb4) : QColor(0xd6, 0x27, 0x28);
}

QString priorName(PriorSetting prior) {
    return QStringLiteral("prior %1").arg(prior);
}

}  // namespace

LearningChart::LearningChart(QWidget* parent)
    : QChartView(parent), chart_(new QChart), timeAxis_(new QValueAxis), scoreAxis_(new QValueAxis) {
    chart_->setTitle(QStringLiteral("Network scores"));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_->setTitleText(QStringLiteral("seconds since Start"));
    timeAxis_->setLabelFormat(QStringLiteral("%.0f"));
    timeAxis_->setRange(0.0, 10.0);
    scoreAxis_->setTitleText(QStringLiteral("log score"));
    scoreAxis_->setLabelFormat(QStringLiteral("%.1f"));
    // The axes join the chart here, before any series exists, because a series can only be
    // attached to an axis its chart already has.
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    chart_->addAxis(scoreAxis_, Qt::AlignLeft);
    // QChartView owns the chart it shows.
    setChart(chart_);
    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(480, 300);
}

// Creates the entry and both its series on first use, so an entry found in the map has non-null
// series. The reference stays valid when other priors are added, since a std::map doesn't move its
// elements.
LearningChart::PriorSeries& LearningChart::seriesOf(PriorSetting prior) {
    PriorSeries& entry = series_[prior];
    if (entry.best == nullptr) {
        entry.best = new QLineSeries;
        entry.best->setName(QStringLiteral("best, ") + priorName(prior));
        entry.best->setPen(QPen(colourOf(prior), 2.0));
        entry.finished = new QScatterSeries;
        entry.finished->setName(QStringLiteral("greedy jobs, ") + priorName(prior));
        entry.finished->setMarkerSize(6.0);
        entry.finished->setColor(colourOf(prior).lighter(140));
        entry.finished->setBorderColor(colourOf(prior));
        for (QAbstractSeries* series : {static_cast<QAbstractSeries*>(entry.best),
                                        static_cast<QAbstractSeries*>(entry.finished)}) {
            // The series has to be in the chart before its axes are attached.
            chart_->addSeries(series);
            series->attachAxis(timeAxis_);
            series->attachAxis(scoreAxis_);
        }
    }
    return entry;
}

void LearningChart::note(double seconds, double score) {
    lastSeconds_ = std::max(lastSeconds_, seconds);
    if (!hasScore_) {
        // The first score replaces both initial zeros; otherwise a run scoring around -5200 would
        // get an axis reaching up to 0.
        lowScore_ = highScore_ = score;
        hasScore_ = true;
    }
    lowScore_ = std::min(lowScore_, score);
    highScore_ = std::max(highScore_, score);
}

void LearningChart::include(double seconds, double score) {
    note(seconds, score);
    // The minimum of 1.0 keeps the range from collapsing while there is one score: -5200 alone
    // gives -5201 to -5199. With -5200 and -5100 the margin is 5.
    const double margin = std::max(1.0, (highScore_ - lowScore_) * 0.05);
    scoreAxis_->setRange(lowScore_ - margin, highScore_ + margin);
    timeAxis_->setRange(0.0, std::max(10.0, lastSeconds_ * 1.05));
}

void LearningChart::addBest(PriorSetting prior, double seconds, double score) {
    PriorSeries& entry = seriesOf(prior);
    if (entry.hasBest) {
        // A step: the old best holds until the moment the new one arrives.
        entry.best->append(seconds, entry.lastBest);
    }
    // With a best of -50 at 2 s and -40 at 5 s, the line gets (2, -50), (5, -50) and (5, -40).
    entry.best->append(seconds, score);
    entry.lastBest = score;
    entry.hasBest = true;
    include(seconds, score);
}

void LearningChart::addFinishedJob(PriorSetting prior, double seconds, double score) {
    // A series redraws every marker for each point appended: the points go in together.
    PriorSeries& entry = seriesOf(prior);
    // Jobs that are not shown widen the bounds too; the axes take them over at the next include.
    note(seconds, score);
    // Every jobStride-th job is shown; each thinning halves the points and doubles the stride,
    // so the shown jobs stay spread evenly over the whole run.
    if (entry.finishedJobs++ % entry.jobStride != 0) {
        // The job has been counted by now, so finishedJobCount covers skipped jobs as well.
        return;
    }
    entry.jobPoints.append(QPointF(seconds, score));
    // The 2001st point triggers the first thinning: jobs 0 to 2000 shrink to the 1001 even ones
    // and the stride becomes 2. Job 2000 is kept, so the next one shown, 2002, continues the
    // spacing.
    if (entry.jobPoints.size() > kMostJobPoints) {
        QList<QPointF> thinned;
        thinned.reserve(entry.jobPoints.size() / 2 + 1);
        for (qsizetype i = 0; i < entry.jobPoints.size(); i += 2) {
            thinned.append(entry.jobPoints[i]);
        }
        entry.jobPoints = std::move(thinned);
        entry.jobStride *= 2;
    }
    entry.jobsPending = true;
}

void LearningChart::extendTo(double seconds) {
    for (auto& [prior, entry] : series_) {
        if (entry.jobsPending) {
            entry.finished->replace(entry.jobPoints);
            entry.jobsPending = false;
        }
        if (!entry.hasBest) {
            continue;
        }
        // The last point of a line that only carries its best on moves instead of piling up.
        const int count = entry.best->count();
        // Two equal points at the end form a flat stretch whose end can move. After a step the
        // last two differ, so one point is appended first and later calls move that one.
        if (count >= 2 && entry.best->at(count - 1).y() == entry.lastBest &&
            entry.best->at(count - 2).y() == entry.lastBest) {
            entry.best->replace(count - 1, seconds, entry.lastBest);
        } else {
            entry.best->append(seconds, entry.lastBest);
        }
    }
    if (hasScore_) {
        // lowScore_ already lies within the bounds, so this changes only the time, and applies
        // what addFinishedJob noted.
        include(seconds, lowScore_);
    } else {
        lastSeconds_ = std::max(lastSeconds_, seconds);
        timeAxis_->setRange(0.0, std::max(10.0, lastSeconds_ * 1.05));
    }
}

int LearningChart::bestPointCount(PriorSetting prior) const {
    // A lookup with find, unlike seriesOf, adds no empty series for an unreported prior.
    const auto found = series_.find(prior);
    return found == series_.end() ? 0 : static_cast<int>(found->second.best->count());
}

int LearningChart::finishedJobCount(PriorSetting prior) const {
    const auto found = series_.find(prior);
    return found == series_.end() ? 0 : found->second.finishedJobs;
}

int LearningChart::shownJobPointCount(PriorSetting prior) const {
    const auto found = series_.find(prior);
    // Lags behind the buffered points until extendTo hands them over.
    return found == series_.end() ? 0 : static_cast<int>(found->second.finished->count());
}

bool LearningChart::save(const std::filesystem::path& path, std::string& reason) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const QString file = toQString(path.string());
    const QSize size = this->size().expandedTo(QSize(480, 300));
    if (extension == ".png") {
        QImage image(size * 2, QImage::Format_ARGB32);
        // A new QImage holds uninitialised pixels, so the background is filled first.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        render(&painter, QRectF(image.rect()), QRect(QPoint(0, 0), this->size()));
        // Painting has to end before the image is saved.
        painter.end();
        if (!image.save(file, "PNG")) {
            reason = "cannot write " + path.string();
            return false;
        }
        return true;
    }
    if (extension == ".svg") {
        QSvgGenerator generator;
        generator.setFileName(file);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QStringLiteral("Network scores"));
        QPainter painter;
        if (!painter.begin(&generator)) {
            reason = "cannot write " + path.string();
            return false;
        }
        render(&painter, QRectF(QPoint(0, 0), size), QRect(QPoint(0, 0), this->size()));
        painter.end();
        return true;
    }
    reason = "a chart is saved as .png or .svg, not as " + path.filename().string();
    return false;
}

}  // namespace quillmap
