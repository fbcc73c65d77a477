#pragma once

#include <QImage>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/application_state.h"
#include "editing/update_hint.h"
#include "model/canvas_edge.h"
#include "model/canvas_node.h"
#include "ui/canvas_painter.h"
#include "ui/canvas_shapes.h"
#include "ui/dialog_services.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPrinter;
class QRadioButton;
class QScrollArea;

namespace quillmap {

class CVukoDoc;
class CVukoView;

// The drawing surface of the canvas: paints the network and hands mouse and key events, in
// canvas coordinates, to its CVukoView.
class CanvasArea : public QWidget {
    Q_OBJECT

  public:
    explicit CanvasArea(CVukoView& view);

    // Widget position <-> canvas coordinates at the current zoom.
    CanvasPoint toCanvas(const QPoint& widgetPoint) const;
    QPoint toWidget(CanvasPoint point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    CVukoView& view_;
};

// The canvas of a network document: the drawing with its modes, selection, dragging, context
// menus and keys, and the panel of score, data file and prior controls along its left edge.
class CVukoView : public QWidget {
    Q_OBJECT

  public:
    enum Mode : std::int16_t { kCreateNode = 101, kCreateEdge = 102, kSelect = 103 };

    CVukoView(CVukoDoc& document, ApplicationState& state, DialogServices services,
              QWidget* parent = nullptr);
    ~CVukoView() override;

    CVukoDoc& document() { return document_; }
    const CanvasShapes& shapes() const { return shapes_; }
    const EdgeRoutes& routes() const { return routes_; }
    Mode mode() const { return mode_; }
    CanvasArea* canvas() { return canvas_; }
    QScrollArea* scrollArea() { return scroll_; }
    QLabel* scoreLabel() { return scoreLabel_; }
    QLabel* dataFileLabel() { return dataFileLabel_; }
    QRadioButton* sizeRadio() { return sizeRadio_; }
    QRadioButton* uniformRadio() { return uniformRadio_; }
    QLineEdit* priorEdit() { return priorEdit_; }
    DialogServices& services() { return services_; }
    const std::optional<CanvasRect>& rubberRect() const { return rubberRect_; }
    bool hasRubberEdge() const { return rubberEdge_ != nullptr; }

    // Runs a context menu and returns the chosen action; the default pops it up at the
    // pointer. Tests replace it to look at the menu.
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;
    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
    // Moves the mouse cursor to a screen position; tests replace it.
    using CursorMover = std::function<void(const QPoint& globalPos)>;
    void setCursorMover(CursorMover mover) { cursorMover_ = std::move(mover); }

    // Canvas commands.
    void selectArea();
    void createNodeMode();
    void createEdgeMode();
    void allEdges();
    void deleteSelection();
    void viewProperties();
    void runEm();
    void startLearning(RunMode mode);
    bool canRunEm() const;
    bool canStartLearning() const;
    void editExpertCpd();
    void viewDataCpd();
    void nodeFamilyScore();
    void copyDataCpdToExpert();
    void copyAllDataCpdsToExpert();

    // Zoom: canvas units are multiplied by the zoom on the screen.
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    // Zooms so that the canvas point under a position of the scroll area's viewport stays
    // under it (Ctrl+wheel zooms around the pointer, the commands around the middle).
    void zoomAround(double zoom, QPoint viewportPosition);
    void zoomIn();
    void zoomOut();
    void fitToWindow();

    // Lays a network out in layers with the node sizes of this canvas, for the shape of its
    // window, off this thread with a progress window; false when the layout fails.
    bool arrangeForWindow(CanvasNet& net);

    // Printing draws the canvas scaled by the printer's resolution over the screen's.
    void printTo(QPrinter& printer);
    void print();
    void printPreview();
    // Writes the drawing as a PNG or SVG picture; false (after telling the user) on failure.
    bool exportPicture(const QString& path);

    // Event handlers in canvas coordinates (the drawing surface calls them).
    void leftButtonDown(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                        CanvasPoint point);
    void mouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, CanvasPoint point);
    void leftButtonUp(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                      CanvasPoint point);
    void leftDoubleClick(Qt::MouseButtons buttons, CanvasPoint point);
    void rightButtonDown(Qt::KeyboardModifiers modifiers, CanvasPoint point);
    void rightButtonUp(CanvasPoint point, const QPoint& globalPos);
    bool arrowKey(int key);
    void focusLost();

    // The whole painting routine, used on the screen and by printing.
    void paintCanvas(QPainter& painter, const QRect& area);
    // Refreshes the score text, the data-file text and the prior radios from the network.
    void refreshPanel();
    // The radios and the prior box for a setting (kPriorUnset: neither radio).
    void showPrior(PriorSetting prior);
    void refreshScoreText();
    void refreshDataFileText();

    // The menus of the right button, built for the current selection (for tests).
    std::unique_ptr<QMenu> contextMenuAt(CanvasPoint point);

  Q_SIGNALS:
    // "Node Family Score" from the node menu: the shell puts it into the output view.
    void nodeFamilyScoreRequested();
    // The mode changed (the shell checks the matching command).
    void modeChanged();
    // "Open Averaged Network" in a learning run's summary: the networks of folder are to be
    // averaged in a new averaged document.
    void averagedNetworkRequested(const std::filesystem::path& folder);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onDocumentUpdated(UpdateHint hint);
    void onBusyChanged(bool busy);
    void setMode(Mode mode);
    void resetTracking();
    void updateCanvasSize();
    // Runs the document's prior switch for a radio, then shows the panel again.
    void switchPrior(PriorSetting prior);
    void onUniformPrior();
    void onSizePrior();
    void onPriorEntered();
    void applyNodeProperties(BnNode& node, bool fromDoubleClick);
    void setSizeAllCursor();
    void setArrowCursor();
    friend class CanvasArea;

    CVukoDoc& document_;
    ApplicationState& state_;
    DialogServices services_;
    FontTextMeasure measure_;
    CanvasShapes shapes_;
    // The edge routes of the last Arrange Nodes.
    EdgeRoutes routes_;
    CanvasPainter painter_;
    Mode mode_ = kSelect;
    std::optional<CanvasRect> rubberRect_;  // first corner in left/top, second in right/bottom
    std::unique_ptr<CanvasNode> rubberEnd_;
    std::unique_ptr<CanvasEdge> rubberEdge_;
    CanvasNode* rubberSource_ = nullptr;
    CanvasPoint pressPoint_ = kNoPoint;
    CanvasPoint lastPoint_ = kNoPoint;
    // The picture before a drag began, shown under the dashed outlines while the drag runs.
    QImage frozen_;
    QPoint frozenOrigin_;
    bool moveEditOpen_ = false;
    // The last edit was an arrow-key nudge and nothing else happened since.
    bool nudgeRun_ = false;
    // What the canvas showed when long work began; shown until it ends.
    QImage busyPicture_;
    QPoint busyOrigin_;
    int screenDpiX_ = 0;
    int screenDpiY_ = 0;
    double zoom_ = 1.0;
    MenuRunner menuRunner_;
    CursorMover cursorMover_;

    CanvasArea* canvas_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QLabel* scoreLabel_ = nullptr;
    QLabel* dataFileLabel_ = nullptr;
    QRadioButton* sizeRadio_ = nullptr;
    QRadioButton* uniformRadio_ = nullptr;
    QLineEdit* priorEdit_ = nullptr;
};

}  // namespace quillmap
