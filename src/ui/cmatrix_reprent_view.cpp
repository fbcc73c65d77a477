/*
 * Lays out the graph, the threshold slider with its histogram, and the prior controls, and keeps
 * them in step with the document. The slider position is the one source of the threshold: a move
 * passes it to the canvas and the histogram and recounts the edges for the readout. The prior
 * controls start a re-scoring through the document, whose changed signal leads back to refresh.
 * This view's own reads of the averaged network are skipped while the document is busy, since a
 * worker may be changing it.
 */
#include "ui/cmatrix_reprent_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "ui/averaged_graph_canvas.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/confidence_histogram_chart.h"

namespace quillmap {

namespace {

constexpr int kHistogramBins = 10;
// Stands in the edit while no divided prior applies, and is used when the divided button is
// clicked or an entry is refused.
constexpr PriorSetting kDefaultDividedPrior = 5;

}  // namespace

CMatrixReprentView::CMatrixReprentView(CMatrixReprentDoc& document, QWidget* parent)
    : QWidget(parent),
      document_(document),
      canvas_(new AveragedGraphCanvas(document)),
      scroll_(new QScrollArea),
      slider_(new QSlider(Qt::Vertical)),
      histogram_(new ConfidenceHistogramChart),
      dividedPrior_(new QRadioButton(QStringLiteral("uniform prior= "))),
      priorEdit_(new QLineEdit),
      uniformPrior_(new QRadioButton(QStringLiteral("uniform prior =1"))),
      readout_(new QLabel) {
    setWindowTitle(QStringLiteral("Averaged Graph"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    scroll_->setWidget(canvas_);
    scroll_->setWidgetResizable(true);
    scroll_->setBackgroundRole(QPalette::Base);
    canvas_->setScrollArea(scroll_);

    // Position 0 stands at the top, by the "1.0" label: the handle, the scale and the threshold
    // agree, and dragging up (or the Up key) raises the threshold.
    slider_->setInvertedAppearance(true);
    slider_->setInvertedControls(true);
    slider_->setRange(0, 100);
    slider_->setTickInterval(10);
    slider_->setTickPosition(QSlider::TicksLeft);
    slider_->setValue(40);
    slider_->setObjectName(QStringLiteral("threshold"));
    auto* scale = new QVBoxLayout;
    const char* labels[] = {"1.0", "0.75", "0.5", "0.25", "0.0"};
    // A stretch before each label but the first puts "1.0" at the top end, "0.0" at the bottom and
    // "0.5" halfway.
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            scale->addStretch();
        }
        scale->addWidget(new QLabel(QString::fromUtf8(labels[i])));
    }
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addLayout(scale);
    sliderRow->addWidget(slider_);
    sliderRow->addWidget(histogram_);
    readout_->setObjectName(QStringLiteral("thresholdReadout"));

    // The radio buttons show the prior setting; the view sets them, so they are not exclusive
    // by themselves (both are unchecked while no setting applies).
    dividedPrior_->setAutoExclusive(false);
    uniformPrior_->setAutoExclusive(false);
    priorEdit_->setMaximumWidth(60);
    priorEdit_->setObjectName(QStringLiteral("prior"));
    auto* priors = new QGridLayout;
    priors->addWidget(dividedPrior_, 0, 0);
    priors->addWidget(priorEdit_, 0, 1);
    priors->addWidget(new QLabel(QStringLiteral("divided by cpd size")), 0, 2);
    priors->addWidget(uniformPrior_, 1, 0, 1, 3);

    auto* side = new QVBoxLayout;
    side->addLayout(sliderRow, 1);
    side->addWidget(readout_);
    side->addLayout(priors);
    // This layout belongs to the view, so adding the nested layouts makes the view the parent of
    // widgets created without one. The scroll area already owns the canvas.
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(scroll_, 1);
    layout->addLayout(side);

    connect(slider_, &QSlider::valueChanged, this, [this] {
        canvas_->setThreshold(threshold());
        histogram_->setThreshold(threshold());
        refreshReadout();
    });
    // Setting a button with setChecked does not emit clicked, so refreshPriorControls can update
    // both buttons without starting a re-scoring.
    connect(uniformPrior_, &QRadioButton::clicked, this, [this] { uniformPriorClicked(); });
    connect(dividedPrior_, &QRadioButton::clicked, this, [this] { dividedPriorClicked(); });
    connect(priorEdit_, &QLineEdit::returnPressed, this, [this] { priorEntered(); });
    connect(&document_, &CMatrixReprentDoc::changed, this, [this] { refresh(); });
    // The slider got its value before its signal was connected, so the starting threshold is
    // passed on by hand.
    canvas_->setThreshold(threshold());
    histogram_->setThreshold(threshold());
    refresh();
    resize(720, 480);
}

QSize CMatrixReprentView::drawingRoom() const {
    return scroll_->viewport()->size();
}

void CMatrixReprentView::refreshReadout() {
    if (document_.busy()) {
        return;
    }
    const std::size_t shown = shownEdgeCount(document_.core().averaged(), threshold());
    readout_->setText(QStringLiteral("threshold %1\n%2 %3 shown")
                          .arg(threshold(), 0, 'f', 2)
                          .arg(shown)
                          .arg(shown == 1 ? QStringLiteral("edge") : QStringLiteral("edges")));
}

double CMatrixReprentView::threshold() const {
    return thresholdAtPosition(slider_->value());
}

void CMatrixReprentView::refresh() {
    if (!document_.busy()) {
        histogram_->setCounts(confidenceHistogram(document_.core().averaged(), kHistogramBins));
    }
    canvas_->fitToDrawing();
    refreshPriorControls();
    refreshReadout();
    update();
}

// The shared prior setting is a plain field that sends no signal, so it is read again at each
// paint.
void CMatrixReprentView::paintEvent(QPaintEvent* event) {
    refreshPriorControls();
    QWidget::paintEvent(event);
}

// Child widgets pass Tab up to their parent. Returning true reports the key as handled although
// the focus has not moved.
bool CMatrixReprentView::focusNextPrevChild(bool) {
    return true;
}

void CMatrixReprentView::refreshPriorControls() {
    if (document_.busy()) {
        return;
    }
    ApplicationState& state = document_.core().state();
    const CanvasNet* reference = document_.core().reference();
    if (reference == nullptr) {
        state.selectedPrior = -1;
    }
    // A shared setting of -1 defers to the reference network's own prior: if that is 7, the
    // divided button is checked and the edit shows 7; if it is 0, the uniform button is checked.
    // With no reference the value stays -1, so both buttons are unchecked and the disabled edit
    // shows 5.
    PriorSetting shown = state.selectedPrior;
    if (shown == -1) {
        shown = reference == nullptr ? -1 : reference->priorSetting;
    }
    const bool divided = shown > 0;
    dividedPrior_->setChecked(divided);
    uniformPrior_->setChecked(shown == 0);
    priorEdit_->setEnabled(divided);
    const QString text = divided ? QString::number(shown) : QString::number(kDefaultDividedPrior);
    // Leave what the user is typing alone unless the setting says otherwise.
    if (!priorEdit_->hasFocus() || !divided) {
        priorEdit_->setText(text);
    }
}

void CMatrixReprentView::uniformPriorClicked() {
    canvas_->setFocus();
    if (document_.core().reference() != nullptr && document_.switchPrior(this, 0)) {
        document_.core().state().selectedPrior = 0;
    }
    // The click has already toggled the button, so this puts both buttons back to the setting in
    // force when the switch was cancelled, failed or had no reference to work on.
    refreshPriorControls();
    canvas_->update();
}

void CMatrixReprentView::dividedPriorClicked() {
    canvas_->setFocus();
    if (document_.core().reference() != nullptr &&
        document_.switchPrior(this, kDefaultDividedPrior)) {
        document_.core().state().selectedPrior = kDefaultDividedPrior;
        priorEdit_->setText(QString::number(kDefaultDividedPrior));
    }
    refreshPriorControls();
    canvas_->update();
}

void CMatrixReprentView::priorEntered() {
    if (document_.core().state().selectedPrior != -1) {
        return;
    }
    // The leading number of the text; one beyond the integers counts as no prior at all.
    const QByteArray text = priorEdit_->text().toLatin1();
    // strtol sets errno on overflow but does not clear it, so an old ERANGE would pass for an
    // overflow here. "12abc" gives 12, and "abc" gives 0, which is refused below.
    errno = 0;
    const long number = std::strtol(text.constData(), nullptr, 10);
    PriorSetting prior = errno == ERANGE || number > std::numeric_limits<PriorSetting>::max()
                             ? 0
                             : static_cast<PriorSetting>(number);
    if (prior <= 0) {
        document_.core().prompter().message(Severity::Warning, "prior must > 0");
        priorEdit_->setText(QString::number(kDefaultDividedPrior));
        prior = kDefaultDividedPrior;
    }
    if (document_.core().reference() != nullptr) {
        document_.switchPrior(this, prior);
    }
    // The focus leaves the edit before the refresh, which would otherwise keep the typed text
    // instead of showing the setting in force.
    canvas_->setFocus();
    refreshPriorControls();
}

}  // namespace quillmap
