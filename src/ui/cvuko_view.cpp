/*
 * Shows the network on a zoomable, scrollable canvas beside a panel with score, data file and
 * prior settings. The canvas widget turns Qt events into canvas coordinates and hands them to the
 * view, which interprets press, move and release according to the current mode and keeps the drag
 * state in between. Edits go to the document inside beginEdit and endEdit, and the document's
 * update hints come back to refresh the panel, the canvas size and the picture. While the document
 * is busy the canvas shows a stored picture, because the network must not be read then.
 */
#include "ui/cvuko_view.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScrollArea>
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "editing/edge_rule.h"
#include "editing/editing_transactions.h"
#include "layout/layered_layout.h"
#include "ui/canvas_zoom.h"
#include "ui/cvuko_doc.h"
#include "ui/dialogs/node_property_dialog.h"
#include "ui/picture_export.h"

namespace quillmap {

namespace {

// The panel is laid out in dialog units of the original form (8-point sans serif).
QRect dialogUnits(int x, int y, int width, int height) {
    // Integer arithmetic rounds down: dialogUnits(7, 3, 59, 8) gives x 10, y 4, width 88 and
    // height 13.
    return QRect(x * 3 / 2, y * 13 / 8, width * 3 / 2, height * 13 / 8);
}

constexpr int kPanelWidth = 160;
// Room past the drawing so that nodes can be placed further right and down.
constexpr int kCanvasSlack = 200;

bool isNodeShape(const GraphElement* shape) {
    return dynamic_cast<const CanvasNode*>(shape) != nullptr;
}

// Only nodes have a position to change. Edges in the selection are passed over, as they are drawn
// from the nodes at their ends.
void moveShapeBy(GraphElement* shape, std::int32_t dx, std::int32_t dy) {
    if (auto* node = dynamic_cast<CanvasNode*>(shape)) {
        node->x += dx;
        node->y += dy;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CanvasArea::CanvasArea(CVukoView& view) : QWidget(nullptr), view_(view) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking Qt reports moves only while a button is held, and the cursor change over a
    // shape at the end of mouseMove would not happen while hovering.
    setMouseTracking(true);
    // Tells Qt not to erase the area before paintEvent, which must then cover it with its own
    // painting; the busy branch fills with white for this.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

// Rounds down rather than towards zero, so that points left of or above the origin do not share a
// cell with it: at zoom 2, widget x -1 maps to -1, where a plain cast would give 0.
CanvasPoint CanvasArea::toCanvas(const QPoint& widgetPoint) const {
    const double zoom = view_.zoom();
    return {static_cast<std::int32_t>(std::floor(widgetPoint.x() / zoom)),
            static_cast<std::int32_t>(std::floor(widgetPoint.y() / zoom))};
}

QPoint CanvasArea::toWidget(CanvasPoint point) const {
    const double zoom = view_.zoom();
    return QPoint(static_cast<int>(std::lround(point.x * zoom)),
                  static_cast<int>(std::lround(point.y * zoom)));
}

void CanvasArea::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (view_.document().busy()) {
        // Long work owns the network: show the picture it started from.
        painter.fillRect(event->rect(), Qt::white);
        painter.drawImage(view_.busyOrigin_, view_.busyPicture_);
        return;
    }
    // Remembered for printTo, which needs the screen's resolution to work out the size on paper.
    view_.screenDpiX_ = logicalDpiX();
    view_.screenDpiY_ = logicalDpiY();
    const double zoom = view_.zoom();
    if (!view_.frozen_.isNull()) {
        // The frozen picture was grabbed at the current zoom, so it is drawn in widget pixels,
        // before any scaling of the painter.
        painter.drawImage(view_.frozenOrigin_, view_.frozen_);
    } else {
        painter.save();
        painter.scale(zoom, zoom);
        const QRect area = canvasAreaOf(event->rect(), zoom);
        view_.paintCanvas(painter, area);
        painter.restore();
    }
    // Drag feedback: dashed outlines over the picture.
    painter.scale(zoom, zoom);
    CanvasPainter::selectFeedbackPen(painter);
    if (view_.rubberRect_) {
        // The rectangle runs from the press point to the pointer, so left may exceed right when
        // dragging leftwards or upwards.
        const CanvasRect r = normalised(*view_.rubberRect_);
        painter.drawRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
    }
    if (view_.rubberEdge_) {
        view_.painter_.drawEdge(painter, *view_.rubberEdge_, DrawMode::Outline);
    }
    // Only during a move: the selected shapes already have their new positions, and their outlines
    // are drawn over the picture of the old ones.
    if (!view_.frozen_.isNull()) {
        for (GraphElement* shape : view_.document().selection()) {
            if (const auto* node = dynamic_cast<const CanvasNode*>(shape)) {
                view_.painter_.drawNode(painter, *node, DrawMode::Outline);
            } else {
                view_.painter_.drawEdge(painter, static_cast<const GraphEdge&>(*shape),
                                        DrawMode::Outline);
            }
        }
    }
}

void CanvasArea::mousePressEvent(QMouseEvent* event) {
    // Taking the focus first makes the prior box finish its editing, so a number typed there is
    // applied before the press is acted on.
    setFocus(Qt::MouseFocusReason);
    const CanvasPoint point = toCanvas(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        view_.leftButtonDown(event->buttons(), event->modifiers(), point);
    } else if (event->button() == Qt::RightButton) {
        view_.rightButtonDown(event->modifiers(), point);
    }
}

void CanvasArea::mouseMoveEvent(QMouseEvent* event) {
    view_.mouseMove(event->buttons(), event->modifiers(), toCanvas(event->position().toPoint()));
}

void CanvasArea::mouseReleaseEvent(QMouseEvent* event) {
    const CanvasPoint point = toCanvas(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        // On a release Qt's buttons() no longer contains the released button. The NoButton test in
        // leftButtonUp therefore means that no other button is still held.
        view_.leftButtonUp(event->buttons(), event->modifiers(), point);
    } else if (event->button() == Qt::RightButton) {
        view_.rightButtonUp(point, event->globalPosition().toPoint());
    }
}

void CanvasArea::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        view_.leftDoubleClick(event->buttons(), toCanvas(event->position().toPoint()));
    }
}

void CanvasArea::keyPressEvent(QKeyEvent* event) {
    if (view_.arrowKey(event->key())) {
        return;
    }
    // Reached for any key that was not handled as an arrow: it ends the nudge run, so the next
    // arrow key starts a new undo step.
    view_.nudgeRun_ = false;
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        view_.deleteSelection();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasArea::focusOutEvent(QFocusEvent* event) {
    view_.focusLost();
    QWidget::focusOutEvent(event);
}

void CanvasArea::wheelEvent(QWheelEvent* event) {
    if (event->modifiers() & Qt::ControlModifier) {
        // The point under the pointer stays under it.
        const QPoint at = mapTo(view_.scrollArea()->viewport(), event->position().toPoint());
        if (event->angleDelta().y() > 0) {
            view_.zoomAround(view_.zoom() * kZoomStep, at);
        } else if (event->angleDelta().y() < 0) {
            view_.zoomAround(view_.zoom() / kZoomStep, at);
        }
        event->accept();
        return;
    }
    // Left unaccepted, the event goes on to the scroll area, which scrolls as usual.
    event->ignore();
}

// ---------------------------------------------------------------------------------------------

CVukoView::CVukoView(CVukoDoc& document, ApplicationState& state, DialogServices services,
                     QWidget* parent)
    : QWidget(parent),
      document_(document),
      state_(state),
      services_(std::move(services)),
      measure_(canvasFont()),
      shapes_(measure_),
      painter_(shapes_, &routes_) {
    setWindowTitle(QStringLiteral("Canvas "));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    auto* panel = new QWidget(this);
    auto* scoreTitle = new QLabel(QStringLiteral("Network Score"), panel);
    scoreTitle->setGeometry(dialogUnits(7, 3, 59, 8));
    scoreLabel_ = new QLabel(panel);
    scoreLabel_->setGeometry(dialogUnits(7, 14, 59, 11));
    auto* dataTitle = new QLabel(QStringLiteral("External Data File"), panel);
    dataTitle->setGeometry(dialogUnits(7, 31, 59, 10));
    dataFileLabel_ = new QLabel(panel);
    dataFileLabel_->setGeometry(dialogUnits(7, 44, 60, 110));
    dataFileLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette red = dataFileLabel_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    scoreLabel_->setPalette(red);
    dataFileLabel_->setPalette(red);
    sizeRadio_ = new QRadioButton(panel);
    sizeRadio_->setGeometry(dialogUnits(7, 169, 10, 8));
    sizeRadio_->setAccessibleName(QStringLiteral("divided by cpd size"));
    uniformRadio_ = new QRadioButton(panel);
    uniformRadio_->setGeometry(dialogUnits(7, 183, 12, 8));
    uniformRadio_->setAccessibleName(QStringLiteral("uniform prior =1"));
    // With auto-exclusion Qt would not let the checked radio be unchecked, and showPrior must be
    // able to clear both when the network has no prior.
    sizeRadio_->setAutoExclusive(false);
    uniformRadio_->setAutoExclusive(false);
    priorEdit_ = new QLineEdit(QStringLiteral("5"), panel);
    priorEdit_->setGeometry(dialogUnits(20, 167, 16, 12));
    auto* sizeText = new QLabel(QStringLiteral("divided by cpd size"), panel);
    sizeText->setGeometry(dialogUnits(38, 169, 63, 8));
    auto* uniformText = new QLabel(QStringLiteral("uniform prior =1"), panel);
    uniformText->setGeometry(dialogUnits(21, 183, 63, 8));
    // The form's sizes were made for a smaller font: a label grows to its text, never cut,
    // and the panel to its widest control.
    int panelWidth = kPanelWidth;
    for (QLabel* label : {scoreTitle, dataTitle, sizeText, uniformText}) {
        label->resize(label->size().expandedTo(label->sizeHint()));
        panelWidth = std::max(panelWidth, label->geometry().right() + 8);
    }
    panel->setFixedWidth(panelWidth);
    // findChildren sees only what exists already, so this has to follow the creation of the
    // panel's last control.
    for (QWidget* control : panel->findChildren<QWidget*>()) {
        control->installEventFilter(this);
    }

    canvas_ = new CanvasArea(*this);
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(canvas_);
    // The canvas fills the viewport but is not made smaller than its minimum size.
    // updateCanvasSize sets that minimum, and this is what brings up the scroll bars.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel);
    layout->addWidget(scroll_, 1);

    // clicked is sent for the user's clicks and not for setChecked, so showing the network's prior
    // does not start a switch.
    connect(uniformRadio_, &QRadioButton::clicked, this, [this] { onUniformPrior(); });
    connect(sizeRadio_, &QRadioButton::clicked, this, [this] { onSizePrior(); });
    connect(priorEdit_, &QLineEdit::returnPressed, this, [this] { onPriorEntered(); });
    // A number typed without Enter counts once the box loses the focus.
    connect(priorEdit_, &QLineEdit::editingFinished, this, [this] {
        if (priorEdit_->isModified()) {
            onPriorEntered();
        }
    });
    connect(&document_, &CVukoDoc::updated, this,
            [this](UpdateHint hint) { onDocumentUpdated(hint); });
    connect(&document_, &CVukoDoc::busyChanged, this, [this](bool busy) { onBusyChanged(busy); });

    menuRunner_ = [](QMenu& menu, const QPoint& globalPos) { return menu.exec(globalPos); };
    cursorMover_ = [](const QPoint& globalPos) { QCursor::setPos(globalPos); };
    resize(720, 480);
    updateCanvasSize();
    refreshPanel();
}

CVukoView::~CVukoView() {
    // The drawing surface calls back into the view (focus loss while it is hidden), so it goes
    // while the view is still whole.
    delete scroll_;
}

// Score and data hints touch only the panel and an output result nothing at all. The remaining
// hints may have moved, added or removed shapes, so the canvas is measured and painted again.
void CVukoView::onDocumentUpdated(UpdateHint hint) {
    switch (hint) {
    case UpdateHint::ScoreOrData:
    case UpdateHint::DataFile:
        // Loading data sets the prior too: the radios show it at once.
        refreshPanel();
        return;
    case UpdateHint::OutputResult:
        return;
    default:
        if (hint == UpdateHint::NewDocument) {
            // The drag state may point to a node of the network that was just replaced, so it is
            // dropped before anything is painted from it.
            resetTracking();
        }
        updateCanvasSize();
        refreshPanel();
        canvas_->update();
    }
}

// Relies on the document sending busyChanged(true) before it counts as busy: grab calls paintEvent
// at once, and that must still take the branch which reads the network.
void CVukoView::onBusyChanged(bool busy) {
    if (busy) {
        // Taken while the network may still be read; only the visible part is kept.
        const QRect visible = canvas_->visibleRegion().boundingRect();
        busyOrigin_ = visible.topLeft();
        busyPicture_ = visible.isEmpty() ? QImage() : canvas_->grab(visible).toImage();
    } else {
        busyPicture_ = QImage();
        canvas_->update();
    }
}

// Ends whatever drag is in progress and forgets its state; calling it with nothing in progress is
// harmless. The rubber edge is reset before the end node it points to, so it does not outlive that
// node.
void CVukoView::resetTracking() {
    nudgeRun_ = false;
    rubberRect_.reset();
    rubberEdge_.reset();
    rubberEnd_.reset();
    rubberSource_ = nullptr;
    pressPoint_ = kNoPoint;
    lastPoint_ = kNoPoint;
    if (!frozen_.isNull()) {
        frozen_ = QImage();
        canvas_->update();
    }
    // The flag is cleared before endEdit, whose signal can reach other code, so a call that comes
    // back here finds no edit left to close.
    if (moveEditOpen_) {
        moveEditOpen_ = false;
        document_.endEdit();
    }
}

// The slack is added in canvas units and scaled with the drawing: a right bound of 500 at zoom 2
// gives (500 + 200) * 2 = 1400 pixels. Taking at least 0 keeps the full slack when the drawing
// lies wholly left of or above the origin.
void CVukoView::updateCanvasSize() {
    const CanvasNet* net = document_.network();
    CanvasRect bounds;
    if (net != nullptr) {
        bounds = shapes_.drawingBounds(*net);
    }
    canvas_->setMinimumSize(static_cast<int>((std::max(bounds.right, 0) + kCanvasSlack) * zoom_),
                            static_cast<int>((std::max(bounds.bottom, 0) + kCanvasSlack) * zoom_));
}

void CVukoView::setSizeAllCursor() {
    canvas_->setCursor(Qt::SizeAllCursor);
}

void CVukoView::setArrowCursor() {
    canvas_->setCursor(Qt::ArrowCursor);
}

// ---- painting and the panel -------------------------------------------------------------------

void CVukoView::paintCanvas(QPainter& painter, const QRect& area) {
    const CanvasNet* net = document_.network();
    if (net == nullptr) {
        painter.fillRect(area, Qt::white);
        return;
    }
    painter_.paintNetwork(painter, *net, document_.selection(), area);
    // An empty selection with no drag in progress means the move cursor no longer applies, so each
    // repaint in that state puts the arrow back.
    if (document_.selection().empty() && !rubberRect_ && !rubberEdge_) {
        setArrowCursor();
    }
}

void CVukoView::refreshScoreText() {
    const CanvasNet* net = document_.network();
    if (net != nullptr && net->dataState == DataState::Loaded && net->nodeCount() > 0) {
        scoreLabel_->setText(QString::asprintf("%g", net->currentScore));
    } else {
        scoreLabel_->clear();
    }
}

void CVukoView::refreshDataFileText() {
    const CanvasNet* net = document_.network();
    if (net == nullptr || net->dataState != DataState::Loaded || !net->dataSet) {
        dataFileLabel_->clear();
        return;
    }
    const std::string name = dataFileName(net->dataSet->sourcePath().string());
    const QFontMetrics metrics(dataFileLabel_->font());
    // The name's width in the label's own font goes to breakDataFileName along with the width
    // available, because a file name has no spaces at which the label could wrap by itself.
    const int cx = metrics.horizontalAdvance(QString::fromStdString(name));
    dataFileLabel_->setText(QString::fromStdString(
        breakDataFileName(name, cx, dataFileLabel_->contentsRect().width())));
}

void CVukoView::refreshPanel() {
    refreshScoreText();
    refreshDataFileText();
    const CanvasNet* net = document_.network();
    PriorSetting prior = net != nullptr ? net->priorSetting : kPriorUnset;
    // An empty network without a prior shows the application's last choice instead. Once there are
    // nodes, an unset prior is shown as unset, with neither radio checked.
    if (prior == kPriorUnset && (net == nullptr || net->nodeCount() == 0)) {
        prior = state_.selectedPrior;
    }
    showPrior(prior);
}

// Only displays a setting and changes nothing in the network. Zero checks the uniform radio, a
// positive value checks the size radio and opens the box with that number, and a negative one
// clears both radios. The blockers keep the radios' signals from reaching any listener meanwhile.
void CVukoView::showPrior(PriorSetting prior) {
    const QSignalBlocker blockSize(sizeRadio_);
    const QSignalBlocker blockUniform(uniformRadio_);
    if (prior == 0) {
        uniformRadio_->setChecked(true);
        sizeRadio_->setChecked(false);
        priorEdit_->setText(QStringLiteral("5"));
        priorEdit_->setEnabled(false);
    } else if (prior > 0) {
        sizeRadio_->setChecked(true);
        uniformRadio_->setChecked(false);
        priorEdit_->setText(QString::number(prior));
        priorEdit_->setEnabled(true);
    } else {
        sizeRadio_->setChecked(false);
        uniformRadio_->setChecked(false);
        priorEdit_->setText(QStringLiteral("5"));
        priorEdit_->setEnabled(false);
    }
}

void CVukoView::switchPrior(PriorSetting prior) {
    document_.switchPrior(prior, NetworkDocument::PriorControl::Radio);
    // Reads the setting back from the network, so the radios are right even when the switch did
    // not go through, for example after the user cancelled the choice of a data file.
    refreshPanel();
    canvas_->update();
}

// The radios are not exclusive by themselves (they show the network's setting, which may be
// none): the one clicked is shown alone while the switch estimates, which can take minutes.
void CVukoView::onUniformPrior() {
    canvas_->setFocus();
    state_.selectedPrior = 0;
    showPrior(0);
    switchPrior(0);
}

void CVukoView::onSizePrior() {
    canvas_->setFocus();
    // Choosing this radio starts from 5 each time; showPrior then enables the box, where another
    // value can be typed.
    state_.selectedPrior = 5;
    showPrior(5);
    switchPrior(5);
}

void CVukoView::onPriorEntered() {
    // Enter sends returnPressed and then editingFinished, and the message box below takes the
    // focus, which finishes editing as well. Clearing the flag first stops the editingFinished
    // handler from running this a second time.
    priorEdit_->setModified(false);
    // atoi reads leading digits and gives 0 when there are none: "12x" counts as 12, while "abc",
    // an empty box and "0" all lead to the message and back to 5.
    const int typed = std::atoi(priorEdit_->text().toStdString().c_str());
    if (typed > 0) {
        state_.selectedPrior = typed;
    } else {
        document_.prompter().message(Severity::Plain, "prior must > 0");
        state_.selectedPrior = 5;
        priorEdit_->setText(QStringLiteral("5"));
    }
    if (document_.switchPrior(state_.selectedPrior, NetworkDocument::PriorControl::TypedValue)) {
        refreshScoreText();
    }
}

// Watches the panel's controls. Tab and Backtab are swallowed, so they do not move the focus
// between controls. Arrow keys nudge the selection but are not consumed: the control that had the
// focus receives them too.
bool CVukoView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            return true;
        }
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            arrowKey(key->key());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- commands ---------------------------------------------------------------------------------

void CVukoView::setMode(Mode mode) {
    if (mode != mode_) {
        mode_ = mode;
        Q_EMIT modeChanged();
    }
}

void CVukoView::selectArea() {
    setMode(kSelect);
}

void CVukoView::createNodeMode() {
    setMode(kCreateNode);
    document_.clearSelection();
    // The NewDocument hint makes onDocumentUpdated call resetTracking, so a drag still in progress
    // does not carry over into the new mode.
    document_.updateAllViews(UpdateHint::NewDocument);
}

void CVukoView::createEdgeMode() {
    setMode(kCreateEdge);
    document_.clearSelection();
    document_.updateAllViews(UpdateHint::StructureOrSelection);
}

void CVukoView::allEdges() {
    setMode(kSelect);
    document_.clearSelection();
    if (const CanvasNet* net = document_.network()) {
        for (CanvasEdge* edge : net->canvasEdges()) {
            document_.addToSelection(edge);
        }
    }
    document_.updateAllViews(UpdateHint::StructureOrSelection);
}

void CVukoView::deleteSelection() {
    if (document_.network() == nullptr) {
        return;
    }
    document_.beginEdit(QStringLiteral("Delete"));
    // The qualification is needed: inside this class the plain name finds the member function,
    // which would call itself without end.
    quillmap::deleteSelection(document_.core());
    document_.endEdit();
    // The deleted shapes may include the node a rubber edge was started from, so the pointer to it
    // must not be kept.
    resetTracking();
}

void CVukoView::applyNodeProperties(BnNode& node, bool fromDoubleClick) {
    CanvasNet* net = document_.network();
    if (net == nullptr || !services_.editNodeProperties) {
        return;
    }
    const NodeProperties current = currentNodeProperties(node);
    // The dialog runs before the edit is opened, so cancelling it leaves the history untouched.
    const std::optional<NodeProperties> values = services_.editNodeProperties(this, &current);
    if (!values) {
        return;
    }
    document_.beginEdit(QStringLiteral("Change Properties"));
    quillmap::applyNodeProperties(document_.core(), node, *values,
                                  fromDoubleClick ? PropertiesOrigin::DoubleClick
                                                  : PropertiesOrigin::ViewPropertiesCommand);
    document_.endEdit();
}

void CVukoView::viewProperties() {
    if (BnNode* node = document_.singleSelectedNode()) {
        applyNodeProperties(*node, false);
    }
}

bool CVukoView::canRunEm() const {
    const CanvasNet* net = document_.network();
    return net != nullptr && net->dataState == DataState::Loaded;
}

// Stricter than canRunEm, as it also asks for at least one node. The net pointer may be used after
// canRunEm because that has already ruled out null.
bool CVukoView::canStartLearning() const {
    const CanvasNet* net = document_.network();
    return canRunEm() && net->nodeCount() > 0;
}

void CVukoView::runEm() {
    if (canRunEm()) {
        document_.runEmFromCanvas();
        refreshScoreText();
    }
}

void CVukoView::startLearning(RunMode mode) {
    if (canStartLearning() && services_.runLearning) {
        // An empty result means there is no folder to show, and then no averaged network is
        // requested.
        if (const auto folder = services_.runLearning(this, document_, mode)) {
            Q_EMIT averagedNetworkRequested(*folder);
        }
    }
}

void CVukoView::editExpertCpd() {
    BnNode* node = document_.singleSelectedNode();
    if (node == nullptr || !node->hasExpertCpd() || !services_.editCpd) {
        return;
    }
    // Opened before the dialog, because the dialog is handed the node itself to change. If it
    // leaves the network as it was, endEdit finds no difference and records no step.
    document_.beginEdit(QStringLiteral("Edit Expert CPD"));
    if (services_.editCpd(this, *document_.network(), *node, true)) {
        document_.setModified(true);
    }
    document_.endEdit();
}

void CVukoView::viewDataCpd() {
    BnNode* node = document_.singleSelectedNode();
    if (node != nullptr && node->hasDataTables() && services_.editCpd) {
        services_.editCpd(this, *document_.network(), *node, false);
    }
}

void CVukoView::nodeFamilyScore() {
    Q_EMIT nodeFamilyScoreRequested();
}

void CVukoView::copyDataCpdToExpert() {
    document_.copyDataCpdToExpert();
}

void CVukoView::copyAllDataCpdsToExpert() {
    document_.copyAllDataCpdsToExpert();
}

// ---- zoom, printing, pictures -----------------------------------------------------------------

void CVukoView::setZoom(double zoom) {
    zoom_ = clampZoom(zoom);
    updateCanvasSize();
    canvas_->update();
}

void CVukoView::zoomAround(double zoom, QPoint viewportPosition) {
    // Taken with the old zoom, before setZoom changes it. The scrolling afterwards uses zoom_ and
    // not the argument, since setZoom may have clamped the value.
    const QPointF anchor = canvasPointUnder(*scroll_, viewportPosition, zoom_);
    setZoom(zoom);
    // The scroll area would adapt the canvas only at its next layout. Growing it now extends the
    // scroll range, without which the scrolling below could stop short of its target.
    scroll_->widget()->resize(scroll_->widget()->size().expandedTo(canvas_->minimumSize()));
    scrollToKeep(*scroll_, anchor, viewportPosition, zoom_);
}

void CVukoView::zoomIn() {
    zoomAround(zoom_ * kZoomStep, scroll_->viewport()->rect().center());
}

void CVukoView::zoomOut() {
    zoomAround(zoom_ / kZoomStep, scroll_->viewport()->rect().center());
}

void CVukoView::fitToWindow() {
    const CanvasNet* net = document_.network();
    if (net == nullptr || net->nodeCount() == 0) {
        // With no nodes there are no bounds to fit, so the view returns to its natural size.
        setZoom(1.0);
        return;
    }
    setZoom(fitZoom(shapes_.drawingBounds(*net), scroll_->viewport()->size()));
}

// Measures every node, runs the layout off this thread while the document is busy, and takes over
// the edge routes only if the layout succeeded; after a failure the earlier routes stay in use.
// The lambda may use the local variables by reference because runWithoutInterruption returns only
// when the work is over.
bool CVukoView::arrangeForWindow(CanvasNet& net) {
    // Measured here: the layout runs on another thread, and fonts belong to this one.
    std::unordered_map<const BnNode*, LayoutSize> sizes;
    // Each node needs an entry, because the layout looks sizes up with at, which throws for a
    // missing key.
    for (const BnNode* node : net.bnNodes()) {
        const CanvasRect r = shapes_.boundingRect(static_cast<const CanvasNode&>(*node));
        sizes.emplace(node, LayoutSize{r.right - r.left, r.bottom - r.top});
    }
    const double shape = windowShape(scroll_->viewport()->size());
    std::vector<EdgeRoute> routes;
    const bool arranged =
        document_.runWithoutInterruption(QStringLiteral("Arranging nodes..."), [&] {
            return arrangeLayered(
                net, [&sizes](const BnNode& node) { return sizes.at(&node); }, shape, &routes);
        });
    if (arranged) {
        // Edges follow the routes Graphviz drew round the nodes in their way.
        routes_.take(std::move(routes), [&net](ElementId id) {
            return static_cast<const CanvasNode*>(static_cast<const BnNode*>(net.findNode(id)));
        });
    }
    return arranged;
}

void CVukoView::printTo(QPrinter& printer) {
    const CanvasNet* net = document_.network();
    QPainter painter;
    if (net == nullptr || !painter.begin(&printer)) {
        return;
    }
    const PrintScale scale =
        printScale(printer.logicalDpiX(), printer.logicalDpiY(), screenDpiX_, screenDpiY_);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect drawing = pictureAreaAround(routes_.around(
        shapes_.drawingBounds(*net), [net](ElementId id) {
            return static_cast<const CanvasNode*>(static_cast<const BnNode*>(net->findNode(id)));
        }));
    // The screen's size on paper, unless the drawing would run off the page: then the whole
    // drawing shrinks onto it, keeping its shape.
    const double fit = std::min(page.width() / static_cast<double>(drawing.width()),
                                page.height() / static_cast<double>(drawing.height()));
    const double scaleX = std::min<double>(std::max(scale.x, 1), fit);
    const double scaleY = std::min<double>(std::max(scale.y, 1), fit);
    painter.scale(scaleX, scaleY);
    // Called after scale, so the offset counts in canvas units and the drawing's top left corner
    // lands on the page's origin.
    painter.translate(-drawing.left(), -drawing.top());
    // Paper shows the network, not what happens to be picked on the screen.
    painter_.paintNetwork(painter, *net, {}, drawing);
    painter.end();
}

void CVukoView::print() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        printTo(printer);
    }
}

void CVukoView::printPreview() {
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    // The preview asks for its pages again whenever its settings change, so printTo can run many
    // times on one printer and must begin and end its own painter each time.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* target) { printTo(*target); });
    preview.exec();
}

bool CVukoView::exportPicture(const QString& path) {
    const CanvasNet* net = document_.network();
    if (net == nullptr) {
        return false;
    }
    std::string reason;
    // Three device units per canvas unit: about 300 dots per inch from a 96 dots-per-inch screen.
    if (!writePicture(*net, {}, path.toStdString(), 3, reason, &routes_)) {
        document_.prompter().message(Severity::Error, reason);
        return false;
    }
    return true;
}

// ---- mouse and keys ---------------------------------------------------------------------------

void CVukoView::leftButtonDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               CanvasPoint point) {
    // Starts each press from a clean state; should an earlier move still be open because its
    // release never arrived, its edit is closed here.
    resetTracking();
    if (!(buttons & Qt::LeftButton)) {
        return;
    }
    CanvasNet* net = document_.network();
    if (net == nullptr) {
        return;
    }
    pressPoint_ = point;
    lastPoint_ = point;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (mode_ == kCreateEdge) {
        CanvasNode* source = shapes_.nodeAt(*net, point);
        if (source != nullptr && mayStartEdge(*source)) {
            rubberSource_ = source;
            // The rubber edge needs a node at both ends, so one that belongs to the view and not
            // to the network stands under the pointer. The view owns both objects until the
            // release or a reset.
            rubberEnd_ = std::make_unique<CanvasNode>(point.x, point.y);
            rubberEdge_ = std::make_unique<CanvasEdge>(0.0f, 0.1, false);
            rubberEdge_->setFrom(rubberSource_);
            rubberEdge_->setTo(rubberEnd_.get());
        }
    } else if (mode_ == kSelect) {
        // Pressing on a shape that is already selected leaves the selection alone, so that several
        // shapes can be dragged together.
        if (shapes_.selectedAt(document_.selection(), point) != nullptr) {
            setSizeAllCursor();
        } else if (GraphElement* shape = shapes_.objectAt(*net, point)) {
            if (!shift) {
                document_.clearSelection();
            }
            document_.addToSelection(shape);
            setSizeAllCursor();
            document_.updateAllViews(UpdateHint::StructureOrSelection);
        } else {
            if (!shift) {
                document_.clearSelection();
            }
            // Starts empty at the press point. Its presence also tells mouseMove that this drag
            // selects an area and does not move shapes.
            rubberRect_ = CanvasRect{point.x, point.y, point.x, point.y};
            document_.updateAllViews(UpdateHint::StructureOrSelection);
        }
    }
}

void CVukoView::mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                          CanvasPoint point) {
    CanvasNet* net = document_.network();
    if (net == nullptr) {
        return;
    }
    // An exact comparison: with a second button or any modifier key held, the drag pauses, and it
    // catches up with the pointer at the next plain move because lastPoint_ has not changed.
    if (buttons == Qt::LeftButton && modifiers == Qt::NoModifier) {
        if (mode_ == kCreateEdge && rubberEdge_) {
            rubberEnd_->x += point.x - lastPoint_.x;
            rubberEnd_->y += point.y - lastPoint_.y;
            lastPoint_ = point;
            canvas_->update();
        } else if (mode_ == kSelect && rubberRect_) {
            rubberRect_->right = point.x;
            rubberRect_->bottom = point.y;
            canvas_->update();
        } else if (mode_ == kSelect && !(lastPoint_ == kNoPoint)) {
            // Has to be grabbed before the shapes below are moved, or the picture would already
            // show them displaced. It happens once per drag, since resetTracking alone empties it.
            if (frozen_.isNull()) {
                // The visible picture under the outlines stays as it was when the drag began.
                const QRect visible = canvas_->visibleRegion().boundingRect();
                frozenOrigin_ = visible.topLeft();
                frozen_ = canvas_->grab(visible).toImage();
            }
            if (!moveEditOpen_) {
                // One edit spans the whole drag and is closed by resetTracking, so that many small
                // moves become one undo step.
                document_.beginEdit(QStringLiteral("Move"));
                moveEditOpen_ = true;
            }
            for (GraphElement* shape : document_.selection()) {
                moveShapeBy(shape, point.x - lastPoint_.x, point.y - lastPoint_.y);
            }
            lastPoint_ = point;
            document_.setModified(true);
            canvas_->update();
        }
    }
    if (mode_ == kSelect && !rubberRect_ && shapes_.objectAt(*net, point) != nullptr) {
        setSizeAllCursor();
    }
}

void CVukoView::leftButtonUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                             CanvasPoint point) {
    CanvasNet* net = document_.network();
    if (net != nullptr && mode_ == kCreateNode && buttons == Qt::NoButton &&
        modifiers == Qt::NoModifier && services_.editNodeProperties) {
        // The offsets are canvas units and grow with the zoom: at zoom 2 the pointer lands 200
        // pixels left of and 100 above the click.
        cursorMover_(canvas_->mapToGlobal(canvas_->toWidget({point.x - 100, point.y - 50})));
        // A null pointer says that there is no node yet whose values could be shown. While the
        // dialog is open the canvas can lose the focus, which sets the mode back to select; that
        // does no harm here because the mode is not tested again in this branch.
        const std::optional<NodeProperties> values = services_.editNodeProperties(this, nullptr);
        if (values && !values->name.empty()) {
            document_.beginEdit(QStringLiteral("Add Node"));
            const bool created = createNodeAt(document_.core(), point.x, point.y, *values);
            document_.endEdit();
            if (created) {
                // The new node is looked for at the front of the selection. With an empty
                // selection the cast is given null and yields null, and the pointer stays where it
                // is.
                if (const auto* node = dynamic_cast<const CanvasNode*>(
                        document_.selection().empty() ? nullptr : document_.selection().front())) {
                    const CanvasRect r = shapes_.boundingRect(*node);
                    cursorMover_(canvas_->mapToGlobal(canvas_->toWidget({r.right, r.bottom})));
                }
                updateCanvasSize();
            }
        }
    } else if (net != nullptr && mode_ == kCreateEdge && rubberEdge_) {
        CanvasNode* target = shapes_.nodeAt(*net, point);
        // Copied out before the rubber state is cleared, as the source is still needed for the
        // real edge and for the message.
        CanvasNode* source = rubberSource_;
        rubberEdge_.reset();
        rubberEnd_.reset();
        rubberSource_ = nullptr;
        const EdgeRefusal refusal =
            target != nullptr ? edgeRefusal(*source, *target) : EdgeRefusal::SameNode;
        if (target != nullptr && refusal == EdgeRefusal::None) {
            document_.beginEdit(QStringLiteral("Add Edge"));
            createEdgeBetween(document_.core(), *source, *target);
            document_.endEdit();
        } else if (target != nullptr && refusal == EdgeRefusal::ClosesCycle) {
            // The other refusals are plain from the picture; a cycle may run out of sight.
            document_.report(QStringLiteral("No edge from %1 to %2: it would close a cycle")
                                 .arg(QString::fromStdString(source->name),
                                      QString::fromStdString(target->name)));
        }
        document_.updateAllViews(UpdateHint::StructureOrSelection);
    } else if (net != nullptr && mode_ == kSelect) {
        if (rubberRect_) {
            // Built from the press point and the release point, not from the last move: press at
            // (100, 80) and release at (40, 20) give left 40, top 20, right 100, bottom 80.
            const CanvasRect area =
                normalised({pressPoint_.x, pressPoint_.y, point.x, point.y});
            for (BnNode* node : net->bnNodes()) {
                if (shapes_.liesWithin(*node, area)) {
                    document_.addToSelection(node);
                }
            }
            for (CanvasEdge* edge : net->canvasEdges()) {
                if (shapes_.liesWithin(*edge, area)) {
                    document_.addToSelection(edge);
                }
            }
        }
        // Closes a move's edit and drops the frozen picture first, so that the update below
        // repaints from the network and measures the canvas for the new positions.
        resetTracking();
        document_.updateAllViews(UpdateHint::StructureOrSelection);
    }
    resetTracking();
    // Every release leads back to select mode, so choosing a create mode is good for one node or
    // one edge.
    setMode(kSelect);
}

void CVukoView::leftDoubleClick(Qt::MouseButtons buttons, CanvasPoint point) {
    resetTracking();
    CanvasNet* net = document_.network();
    if (net == nullptr || !(buttons & Qt::LeftButton)) {
        return;
    }
    if (CanvasNode* node = shapes_.nodeAt(*net, point)) {
        applyNodeProperties(*node, true);
    }
}

void CVukoView::rightButtonDown(Qt::KeyboardModifiers modifiers, CanvasPoint point) {
    CanvasNet* net = document_.network();
    // Right-clicking a selected shape keeps the selection, so the menu applies to all of it.
    // Another shape replaces it, or joins it with Shift, and empty canvas leaves it alone.
    if (net != nullptr && shapes_.selectedAt(document_.selection(), point) == nullptr) {
        if (GraphElement* shape = shapes_.objectAt(*net, point)) {
            if (!(modifiers & Qt::ShiftModifier)) {
                document_.clearSelection();
            }
            document_.addToSelection(shape);
        }
    }
    canvas_->update();
}

// Picks the menu by what lies under the pointer: one selected node, any other selection, or a spot
// with no selected shape while data is loaded. It depends on rightButtonDown having selected the
// shape beforehand. Null means that no menu is to be shown.
std::unique_ptr<QMenu> CVukoView::contextMenuAt(CanvasPoint point) {
    CanvasNet* net = document_.network();
    if (net == nullptr) {
        return nullptr;
    }
    auto menu = std::make_unique<QMenu>();
    const auto add = [&](const char* text, auto handler) {
        QAction* action = menu->addAction(QString::fromUtf8(text));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    if (shapes_.selectedAt(document_.selection(), point) != nullptr) {
        const auto& selection = document_.selection();
        if (selection.size() == 1 && isNodeShape(selection.front())) {
            const auto& node = static_cast<const BnNode&>(*selection.front());
            // Cluster nodes count even when no data file is loaded, so their data commands stay
            // available.
            const bool dataOffered =
                net->dataState == DataState::Loaded || net->isClusterNode(node);
            menu->setObjectName(QStringLiteral("node"));
            add("Delete", [this] { deleteSelection(); });
            add("View Properties", [this] { viewProperties(); });
            add("Edit Expert CPD", [this] { editExpertCpd(); })->setEnabled(node.hasExpertCpd());
            add("View Data CPD", [this] { viewDataCpd(); })->setEnabled(dataOffered);
            add("Copy Data CPD to Expert CPD", [this] { copyDataCpdToExpert(); })
                ->setEnabled(dataOffered);
            add("Node Family Score", [this] { nodeFamilyScore(); })->setEnabled(dataOffered);
        } else {
            menu->setObjectName(QStringLiteral("nodeedge"));
            add("Delete", [this] { deleteSelection(); });
        }
        return menu;
    }
    if (net->nodeCount() > 0 && net->dataState == DataState::Loaded) {
        menu->setObjectName(QStringLiteral("none"));
        add("Copy data CPD to expert CPD", [this] { copyAllDataCpdsToExpert(); });
        return menu;
    }
    return nullptr;
}

void CVukoView::rightButtonUp(CanvasPoint point, const QPoint& globalPos) {
    if (std::unique_ptr<QMenu> menu = contextMenuAt(point)) {
        // The menu is destroyed when this block ends, so the runner has to finish with it before
        // returning, as QMenu::exec does.
        menuRunner_(*menu, globalPos);
    }
}

// Moves the selected nodes by one canvas unit and returns true when the key was used. In the
// create modes, and for other keys, it returns false and the caller may handle the key.
bool CVukoView::arrowKey(int key) {
    if (mode_ != kSelect) {
        return false;
    }
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    switch (key) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    default:
        return false;
    }
    // A run of nudges is one undo step; anything else the user does ends the run.
    document_.beginEdit(QStringLiteral("Move"), nudgeRun_);
    for (GraphElement* shape : document_.selection()) {
        moveShapeBy(shape, dx, dy);
    }
    document_.endEdit();
    // Set only after the edit, so the first nudge opens its own step and the following ones join
    // it: three presses of Right pass false, true, true, and a single undo takes back all three
    // units.
    nudgeRun_ = true;
    canvas_->update();
    return true;
}

// Leaving the canvas ends the nudge run and also gives up a create mode whose click has not come
// yet.
void CVukoView::focusLost() {
    nudgeRun_ = false;
    setMode(kSelect);
}

}  // namespace quillmap
