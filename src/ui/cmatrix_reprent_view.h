#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QSlider;

namespace quillmap {

class AveragedGraphCanvas;
class CMatrixReprentDoc;
class ConfidenceHistogramChart;

// The "Averaged Graph" view of an averaged-network document: the graph, the confidence
// threshold slider (0 at the top for 1.0, 100 at the bottom for 0.0, starting at 40) with its
// scale and a histogram of the edge confidences, and the prior controls that re-score the
// stored structures under another prior setting.
class CMatrixReprentView : public QWidget {
    Q_OBJECT

  public:
    explicit CMatrixReprentView(CMatrixReprentDoc& document, QWidget* parent = nullptr);

    CMatrixReprentDoc& document() { return document_; }
    AveragedGraphCanvas& canvas() { return *canvas_; }
    QSlider& slider() { return *slider_; }
    QLineEdit& priorEdit() { return *priorEdit_; }
    QRadioButton& dividedPriorButton() { return *dividedPrior_; }
    QRadioButton& uniformPriorButton() { return *uniformPrior_; }
    ConfidenceHistogramChart& histogram() { return *histogram_; }
    // The threshold the slider stands for.
    double threshold() const;
    // The threshold and the number of edges shown, under the slider.
    QLabel& readout() { return *readout_; }
    // The size of the window part the drawing is shown in.
    QSize drawingRoom() const;

    // Sets the prior controls from the shared prior setting (which becomes -1 when the
    // document has no reference network).
    void refreshPriorControls();

  protected:
    void paintEvent(QPaintEvent* event) override;
    // The Tab key does not move the focus between the form's controls.
    bool focusNextPrevChild(bool next) override;

  private:
    void refresh();
    void refreshReadout();
    void uniformPriorClicked();
    void dividedPriorClicked();
    void priorEntered();

    CMatrixReprentDoc& document_;
    AveragedGraphCanvas* canvas_;
    QScrollArea* scroll_;
    QSlider* slider_;
    ConfidenceHistogramChart* histogram_;
    QRadioButton* dividedPrior_;
    QLineEdit* priorEdit_;
    QRadioButton* uniformPrior_;
    QLabel* readout_;
};

}  // namespace quillmap
