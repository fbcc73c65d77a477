// The canvas driven through its real widgets with mouse and key events; the property dialog
// and the message boxes are answered by scripted ports.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>
#include <QImage>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <deque>
#include <thread>

#include "editing/editing_transactions.h"
#include "model/canvas_node.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"

using namespace quillmap;
using quillmap::testing::RecordingPrompter;

namespace {

// A snapshot of one context menu taken as it was about to open. It holds copied texts, so the
// tests can compare it after the QMenu itself is gone.
struct MenuSeen {
    QString name;
    QStringList enabled;
    QStringList grayed;
};

// The canvas of one document with scripted dialogs.
struct Canvas {
    // The order of these members matters. The document is built from the prompter and the view
    // from the document and the state, and destruction runs backwards, so the view goes first.
    RecordingPrompter prompter;
    ApplicationState state;
    CVukoDoc document{prompter};
    std::deque<NodeProperties> dialogAnswers;  // empty: the dialog is cancelled
    int dialogsShown = 0;
    // An empty optional means that the dialog opened for a new node. A filled one is a copy of the
    // node's properties at that moment, unaffected by later renames.
    std::vector<std::optional<NodeProperties>> dialogCurrents;  // what each dialog opened with
    // Screen positions in the order they were requested, so expected canvas points must go through
    // mapToGlobal before comparing.
    std::vector<QPoint> cursorMoves;
    std::vector<MenuSeen> menus;
    QString menuChoice;  // the entry to choose in the next menu
    // What "Edit Expert CPD" types into the node's table; none: the editor is cancelled.
    std::function<void(BnNode&)> typeIntoCpd;
    QStringList statusMessages;
    // Created in the constructor body, because the scripted services have to be filled in before
    // the view receives them.
    std::unique_ptr<CVukoView> view;

    // Wires the scripted ports in before the view exists, then replaces its pointer moves and
    // menus. The lambdas capture this, so a Canvas has to stay at its address for as long as the
    // view lives.
    Canvas() {
        DialogServices services;
        // Counts and records the call before looking for an answer, so a cancelled dialog also
        // shows up in dialogsShown and dialogCurrents. Answers are used up front first, one for
        // each dialog.
        services.editNodeProperties = [this](QWidget*, const NodeProperties* current)
            -> std::optional<NodeProperties> {
            ++dialogsShown;
            dialogCurrents.push_back(current != nullptr ? std::optional(*current) : std::nullopt);
            if (dialogAnswers.empty()) {
                return std::nullopt;
            }
            NodeProperties values = dialogAnswers.front();
            dialogAnswers.pop_front();
            return values;
        };
        // Returning true stands for an accepted edit. Opening the table just for viewing, or
        // without a scripted typing function, returns false and leaves the node alone.
        services.editCpd = [this](QWidget*, const BayesNet&, BnNode& node, bool editMode) {
            if (!editMode || !typeIntoCpd) {
                return false;
            }
            typeIntoCpd(node);
            return true;
        };
        // Connected before the view is built, so messages sent during its construction are kept as
        // well.
        QObject::connect(&document, &CVukoDoc::statusMessage,
                         [this](const QString& text) { statusMessages << text; });
        view = std::make_unique<CVukoView>(document, state, services);
        view->setCursorMover([this](const QPoint& p) { cursorMoves.push_back(p); });
        // Stands in for QMenu::exec, which would block in its own event loop until somebody picked
        // an entry. Like exec, it returns the triggered action, or null when nothing was chosen.
        view->setMenuRunner([this](QMenu& menu, const QPoint&) -> QAction* {
            MenuSeen seen{menu.objectName(), {}, {}};
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                (action->isEnabled() ? seen.enabled : seen.grayed) << action->text();
                if (action->text() == menuChoice) {
                    chosen = action;
                }
            }
            // The snapshot is stored before the action is triggered, so it shows the entries as
            // they were offered and not as the action left them.
            menus.push_back(seen);
            if (chosen != nullptr) {
                chosen->trigger();
            }
            return chosen;
        });
        view->resize(900, 600);
        view->show();
        view->activateWindow();
        // Showing and activating a window completes asynchronously. Without these waits, the tests
        // that depend on keyboard focus could run before the window is active.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
    }

    QWidget* area() { return view->canvas(); }
    CanvasNet& net() { return *document.network(); }

    // Positions are relative to the canvas widget. sendEvent delivers at once, so the handlers
    // have finished when this returns and a test can check the result without running the event
    // loop. The event may live on the stack because sendEvent does not take ownership.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint at,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), area()->mapToGlobal(QPointF(at)), button, buttons,
                          modifiers);
        QApplication::sendEvent(area(), &event);
    }
    void press(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, at, modifiers);
    }
    // In a move no button changes, hence NoButton, while the held left button appears in the
    // second argument. A handler tells a drag from a plain move by that held state.
    void drag(QPoint to) { mouse(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, to); }
    // Qt reports the buttons still held after the event, so the released left button is the one
    // that changed but is no longer among those held.
    void release(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, at, modifiers);
    }
    // A press and release at the same point with no move between them, so it selects without
    // dragging anything.
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        press(at, modifiers);
        release(at, modifiers);
    }
    void rightClick(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, at, modifiers);
        mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, at, modifiers);
    }

    // Creates the node through the document core, without the dialog and without leaving an undo
    // step, so canUndo() later reflects just the edits under test. Returns null if the creation is
    // refused. Tests that undo or redo look the node up by name again afterwards instead of
    // keeping this pointer.
    CanvasNode* addNode(const std::string& name, int x, int y) {
        NodeProperties values;
        values.name = name;
        if (!createNodeAt(document.core(), x, y, values)) {
            return nullptr;
        }
        // A new node is selected; start the test from an empty selection.
        document.clearSelection();
        return static_cast<CanvasNode*>(net().findByName(name));
    }
    // Like addNode, this bypasses the mouse. Returns null if the edge is refused, otherwise the
    // edge found by its two ends.
    CanvasEdge* addEdge(CanvasNode* from, CanvasNode* to) {
        if (!createEdgeBetween(document.core(), *from, *to)) {
            return nullptr;
        }
        document.clearSelection();
        for (CanvasEdge* edge : net().canvasEdges()) {
            // Direction counts: asking for A to B does not find an edge from B to A.
            if (edge->from() == from && edge->to() == to) {
                return edge;
            }
        }
        return nullptr;
    }
    // A point on the edge between the two nodes, midway between its ends.
    QPoint middleOf(const CanvasEdge& edge) {
        // The ends lie on the borders of the two node rectangles, and those depend on the font's
        // text extents, so the point is computed and not written into the tests. The nodes must
        // not overlap, since an edge between overlapping nodes has no ends to read.
        const auto ends = view->shapes().ends(edge);
        return {(ends->p1.x + ends->p2.x) / 2, (ends->p1.y + ends->p2.y) / 2};
    }
    std::vector<GraphElement*> selection() { return document.selection(); }
};

// Sets just the name; the other properties keep the defaults of NodeProperties.
NodeProperties named(const std::string& name) {
    NodeProperties values;
    values.name = name;
    return values;
}

}  // namespace

// Each test builds its own Canvas, so no document, selection or undo history carries over and the
// order of the tests does not matter. Most gestures go through the same handlers a user would
// reach, and the results are read back from the network, the selection and the recorded prompts.
// Qt Test runs the private slots by name, and a slot ending in _data supplies the rows for its
// namesake.
class CanvasViewTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void createNodeThroughTheDialog() {
        Canvas canvas;
        canvas.dialogAnswers.push_back(named("GENE1"));
        canvas.view->createNodeMode();
        QCOMPARE(canvas.view->mode(), CVukoView::kCreateNode);
        // The answer was queued beforehand because the dialog is opened and answered inside this
        // click.
        canvas.click({150, 120});
        QCOMPARE(canvas.dialogsShown, 1);
        QVERIFY(!canvas.dialogCurrents.front().has_value());  // opened for a new node
        QCOMPARE(canvas.net().nodeCount(), std::size_t{1});
        auto* node = static_cast<CanvasNode*>(canvas.net().findByName("GENE1"));
        QVERIFY(node != nullptr);
        QCOMPARE(node->x, 150);
        QCOMPARE(node->y, 120);
        // Create mode lasts for one node; the view falls back to selecting by itself.
        QCOMPARE(canvas.view->mode(), CVukoView::kSelect);
        QVERIFY(canvas.document.isModified());
        // The new node is selected and the pointer went to its bottom-right corner.
        QCOMPARE(canvas.selection().size(), std::size_t{1});
        QCOMPARE(canvas.selection().front(), static_cast<GraphElement*>(node));
        // The rectangle comes from the view because it depends on how wide the name is drawn,
        // which differs between fonts and platforms.
        const CanvasRect r = canvas.view->shapes().boundingRect(*node);
        // Two moves are expected in this order: first to (50, 70) on the canvas, then to the
        // corner of the finished node.
        QCOMPARE(canvas.cursorMoves.size(), std::size_t{2});
        QCOMPARE(canvas.cursorMoves.front(), canvas.area()->mapToGlobal(QPoint(50, 70)));
        QCOMPARE(canvas.cursorMoves.back(), canvas.area()->mapToGlobal(QPoint(r.right, r.bottom)));
    }

    void cancelledNodeDialogChangesNothing() {
        Canvas canvas;
        canvas.view->createNodeMode();
        // No answer was queued, so the dialog reports a cancel. The mode must still end, otherwise
        // the next click would open the dialog again.
        canvas.click({150, 120});
        QCOMPARE(canvas.dialogsShown, 1);
        QCOMPARE(canvas.net().nodeCount(), std::size_t{0});
        QCOMPARE(canvas.view->mode(), CVukoView::kSelect);
        QVERIFY(!canvas.document.isModified());
    }

    void createEdgeByDragging() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 200);
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        QVERIFY(canvas.view->hasRubberEdge());
        // The first move stops over empty canvas, halfway to B. Only the point of release decides
        // the target.
        canvas.drag({200, 150});
        canvas.drag({300, 200});
        canvas.release({300, 200});
        QVERIFY(!canvas.view->hasRubberEdge());
        QCOMPARE(canvas.net().edgeCount(), std::size_t{1});
        // Dereferencing begin() relies on the count checked just above, since a failed QCOMPARE
        // leaves the test function.
        const CanvasEdge* edge = *canvas.net().canvasEdges().begin();
        QCOMPARE(edge->from(), static_cast<GraphNode*>(a));
        QCOMPARE(edge->to(), static_cast<GraphNode*>(b));
        QCOMPARE(canvas.view->mode(), CVukoView::kSelect);
    }

    // Runs four refused gestures: onto the source itself, onto empty canvas, from a node that may
    // have no children and onto a node that may have no parents. Create mode is entered again for
    // each. The single count at the end covers all four, because none of them may add an edge.
    void refusedEdgesAreNotOffered() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 200);
        // Released over the source itself or over empty canvas: nothing.
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        canvas.drag({102, 101});
        canvas.release({102, 101});
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        canvas.drag({500, 400});
        canvas.release({500, 400});
        // A leaf node starts no rubber edge; a root node takes no edge.
        a->setNoChildren(true);
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        // Checked between press and release: the refusal has to show at the press, before any
        // target is known.
        QVERIFY(!canvas.view->hasRubberEdge());
        canvas.release({300, 200});
        // Lifts the first restriction, so that the next refusal can come only from B.
        a->setNoChildren(false);
        b->setNoParents(true);
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        canvas.drag({300, 200});
        canvas.release({300, 200});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{0});
    }

    void rubberRectangleSelectsWhatLiesInside() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 250, 100);
        // C at (400, 300) lies outside the rectangle from (40, 40) to (320, 160), so it must be
        // missing from the selection.
        canvas.addNode("C", 400, 300);
        CanvasEdge* ab = canvas.addEdge(a, b);
        canvas.press({40, 40});
        QVERIFY(canvas.view->rubberRect().has_value());
        QVERIFY(canvas.selection().empty());
        // The rectangle at this point ends at x = 200 and leaves B at 250 outside. The next move
        // takes B in, so the result must follow the final corner and not the first one.
        canvas.drag({200, 130});
        canvas.drag({320, 160});
        canvas.release({320, 160});
        // Nodes in node order, each put in front; the edge after them.
        const std::vector<GraphElement*> expected{b, a, ab};
        QCOMPARE(canvas.selection(), expected);
        QVERIFY(!canvas.view->rubberRect().has_value());
    }

    // The order of the selection is part of what is checked. A node added later goes to the front,
    // giving b, a, while an edge goes behind the nodes, giving b, a, ab.
    void plainClickSelectsOneShiftClickAdds() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        CanvasEdge* ab = canvas.addEdge(a, b);
        canvas.click({100, 100});
        QCOMPARE(canvas.selection(), std::vector<GraphElement*>{a});
        canvas.click({300, 100}, Qt::ShiftModifier);
        QCOMPARE(canvas.selection(), (std::vector<GraphElement*>{b, a}));
        canvas.click(canvas.middleOf(*ab), Qt::ShiftModifier);
        QCOMPARE(canvas.selection(), (std::vector<GraphElement*>{b, a, ab}));
        // A click on empty canvas empties the selection.
        canvas.click({600, 500});
        QVERIFY(canvas.selection().empty());
    }

    void draggingMovesTheSelectionAndMarksModified() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        // Clears the flag after the setup, so that only the drag can set it again.
        canvas.document.setModified(false);
        canvas.click({100, 100});
        canvas.click({300, 100}, Qt::ShiftModifier);
        // A plain press on a node that is already selected must keep the whole selection. If it
        // selected B alone, A would stay behind.
        canvas.press({300, 100});
        canvas.drag({310, 105});
        // The two moves add up to (30, 20) from the press point: A goes from (100, 100) to (130,
        // 120) and B from (300, 100) to (330, 120). Applying the full distance at each move would
        // count the first step twice.
        canvas.drag({330, 120});
        canvas.release({330, 120});
        QCOMPARE(a->x, 130);
        QCOMPARE(a->y, 120);
        QCOMPARE(b->x, 330);
        QCOMPARE(b->y, 120);
        QVERIFY(canvas.document.isModified());
        // Marked modified even when the pointer comes back to where it started.
        canvas.document.setModified(false);
        canvas.press({330, 120});
        canvas.drag({340, 120});
        canvas.drag({330, 120});
        canvas.release({330, 120});
        QCOMPARE(b->x, 330);
        QVERIFY(canvas.document.isModified());
    }

    void arrowKeysMoveByOneAndKeepTheModifiedFlag() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        canvas.click({100, 100});
        canvas.document.setModified(false);
        canvas.area()->setFocus();
        QTest::keyClick(canvas.area(), Qt::Key_Right);
        QTest::keyClick(canvas.area(), Qt::Key_Right);
        // The y axis points down, so Up takes y from 100 to 99, and two presses of Right take x
        // from 100 to 102.
        QTest::keyClick(canvas.area(), Qt::Key_Up);
        QCOMPARE(a->x, 102);
        QCOMPARE(a->y, 99);
        // Unlike a drag, a nudge leaves the modified flag as it was.
        QVERIFY(!canvas.document.isModified());
        // From the panel's edit box too: the keys reach the canvas.
        QTest::keyClick(canvas.view->priorEdit(), Qt::Key_Down);
        QCOMPARE(a->y, 100);
    }

    void allEdgesThenDeleteKeepsTheNodes() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        CanvasNode* c = canvas.addNode("C", 200, 250);
        canvas.addEdge(a, b);
        canvas.addEdge(a, c);
        // Selects the two edges and no nodes, so the Delete key that follows has only edges to
        // remove.
        canvas.view->allEdges();
        QCOMPARE(canvas.selection().size(), std::size_t{2});
        canvas.area()->setFocus();
        QTest::keyClick(canvas.area(), Qt::Key_Delete);
        QCOMPARE(canvas.net().edgeCount(), std::size_t{0});
        QCOMPARE(canvas.net().nodeCount(), std::size_t{3});
    }

    void deleteRemovesSelectedNodes() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        canvas.addEdge(a, b);
        canvas.click({100, 100});
        // Only A is selected. Its edge to B has to go too, since an edge cannot outlive one of its
        // ends.
        canvas.view->deleteSelection();
        QCOMPARE(canvas.net().nodeCount(), std::size_t{1});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{0});
        QVERIFY(canvas.net().findByName("B") != nullptr);
    }

    void rightClickSelectsAndGraysTheNodeMenuWithoutData() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        canvas.addNode("B", 300, 100);
        canvas.click({300, 100});
        // B is selected at this point. A right click on an unselected node first replaces the
        // selection, so the menu applies to the node under the pointer.
        canvas.rightClick({100, 100});
        QCOMPARE(canvas.selection(), std::vector<GraphElement*>{a});
        QCOMPARE(canvas.menus.size(), std::size_t{1});
        QCOMPARE(canvas.menus[0].name, QStringLiteral("node"));
        QCOMPARE(canvas.menus[0].enabled,
                 (QStringList{QStringLiteral("Delete"), QStringLiteral("View Properties"),
                              QStringLiteral("Edit Expert CPD")}));
        QCOMPARE(canvas.menus[0].grayed,
                 (QStringList{QStringLiteral("View Data CPD"),
                              QStringLiteral("Copy Data CPD to Expert CPD"),
                              QStringLiteral("Node Family Score")}));
        // Two selected objects: only "Delete".
        canvas.click({300, 100}, Qt::ShiftModifier);
        // B is one of the two selected nodes, so this right click keeps both, and the menu for
        // several objects opens.
        canvas.rightClick({300, 100});
        QCOMPARE(canvas.menus.back().name, QStringLiteral("nodeedge"));
        QCOMPARE(canvas.menus.back().enabled, QStringList{QStringLiteral("Delete")});
        // The empty canvas has no menu without data.
        canvas.rightClick({600, 500});
        // The count is still two, the menus from before, so the right click on empty canvas opened
        // none.
        QCOMPARE(canvas.menus.size(), std::size_t{2});
    }

    // Puts a cluster node beside an ordinary one in the same network without data. The menu must
    // therefore decide by the clicked node and not by the network as a whole.
    void clusterNodeMenuOffersItsDataWithoutDataBound() {
        Canvas canvas;
        CanvasNode* cluster = canvas.addNode("CLUSTER0", 100, 100);
        canvas.addNode("B", 300, 100);
        // A gene-cluster node carries its own data: its data entries stay enabled.
        canvas.net().geneClusters = std::make_unique<GeneClusterData>();
        // The registry is optional and has to be created before the next line can dereference it.
        // The entry is then stored under the node's id.
        canvas.net().geneClusters->clusterRegistry.emplace();
        (*canvas.net().geneClusters->clusterRegistry)[cluster->id()] = 0;
        const QStringList dataEntries{QStringLiteral("View Data CPD"),
                                      QStringLiteral("Copy Data CPD to Expert CPD"),
                                      QStringLiteral("Node Family Score")};
        canvas.rightClick({100, 100});
        QCOMPARE(canvas.menus.back().name, QStringLiteral("node"));
        QCOMPARE(canvas.menus.back().enabled,
                 QStringList({QStringLiteral("Delete"), QStringLiteral("View Properties"),
                              QStringLiteral("Edit Expert CPD")}) +
                     dataEntries);
        QCOMPARE(canvas.menus.back().grayed, QStringList{});
        // Without an expert CPD its editor is grayed.
        cluster->tables.expertCpd.reset();
        canvas.rightClick({100, 100});
        QCOMPARE(canvas.menus.back().grayed, QStringList{QStringLiteral("Edit Expert CPD")});
        // The ordinary node beside it keeps the rule of a network without data.
        canvas.click({600, 500});
        canvas.rightClick({300, 100});
        QCOMPARE(canvas.menus.back().grayed, dataEntries);
        // With two nodes selected, a cluster node among them, only "Delete".
        canvas.click({100, 100}, Qt::ShiftModifier);
        // The right click before this left B selected and the Shift click added the cluster node,
        // so the pointer is now on one of two selected nodes.
        canvas.rightClick({100, 100});
        QCOMPARE(canvas.menus.back().name, QStringLiteral("nodeedge"));
        QCOMPARE(canvas.menus.back().enabled, QStringList{QStringLiteral("Delete")});
        // The empty canvas still has no menu: no data are bound.
        const std::size_t shown = canvas.menus.size();
        canvas.click({600, 500});
        canvas.rightClick({600, 500});
        QCOMPARE(canvas.menus.size(), shown);
    }

    // The counterpart of the menu tests without data: once a data file is loaded, no entry of the
    // node menu is grayed and the empty canvas gets a menu of its own.
    void menusWithDataBound() {
        Canvas canvas;
        canvas.addNode("TP53", 100, 100);
        canvas.addNode("MDM2", 300, 100);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        canvas.click({600, 500});
        canvas.rightClick({100, 100});
        QCOMPARE(canvas.menus.back().name, QStringLiteral("node"));
        QCOMPARE(canvas.menus.back().grayed, QStringList{});
        canvas.click({600, 500});
        canvas.rightClick({600, 500});
        QCOMPARE(canvas.menus.back().name, QStringLiteral("none"));
        // The panel shows the score and the data file in red.
        QVERIFY(!canvas.view->scoreLabel()->text().isEmpty());
        // The label may break a long file name over several lines, so the line breaks are removed
        // before comparing. Where they fall is left to the geometry tests.
        QCOMPARE(canvas.view->dataFileLabel()->text().remove(QLatin1Char('\n')),
                 QStringLiteral("tiny.txt"));
        QCOMPARE(canvas.view->dataFileLabel()->palette().color(QPalette::WindowText),
                 QColor(255, 0, 0));
    }

    void doubleClickChangesProperties() {
        Canvas canvas;
        canvas.addNode("A", 100, 100);
        canvas.document.setModified(false);
        canvas.dialogAnswers.push_back(named("RENAMED"));
        QTest::mouseDClick(canvas.area(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        // For an existing node the dialog opens with its current values, so this optional is
        // filled, while a new node leaves it empty.
        QCOMPARE(canvas.dialogCurrents.back()->name, std::string("A"));
        QVERIFY(canvas.net().findByName("RENAMED") != nullptr);
        QVERIFY(canvas.document.isModified());
    }

    void priorEditRejectsNonPositiveNumbers_data() {
        QTest::addColumn<QString>("typed");
        // Zero is the boundary case, since the prior has to be greater than 0.
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("text") << QStringLiteral("abc");
        QTest::newRow("negative") << QStringLiteral("-3");
    }
    // Each row must produce exactly one message, put the last valid number back into the box and
    // leave the selected prior at 5.
    void priorEditRejectsNonPositiveNumbers() {
        QFETCH(QString, typed);
        Canvas canvas;
        // The box is disabled while the uniform prior is chosen. This click enables it and sets
        // the prior to 5, the value a rejected entry returns to.
        canvas.view->sizeRadio()->click();
        QLineEdit* edit = canvas.view->priorEdit();
        edit->setText(typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(canvas.prompter.texts(), std::vector<std::string>{"prior must > 0"});
        QCOMPARE(edit->text(), QStringLiteral("5"));
        QCOMPARE(canvas.state.selectedPrior, 5);
    }

    // A selected prior of 0 stands for the uniform choice, and a positive number is the size shown
    // in the box. While the network has no nodes, a click on either radio reaches both the
    // application state and the network at once.
    void priorRadiosFollowTheNetwork() {
        Canvas canvas;
        // No nodes and no prior: the radios follow the selected prior.
        QVERIFY(canvas.view->uniformRadio()->isChecked());
        QVERIFY(!canvas.view->priorEdit()->isEnabled());
        canvas.view->sizeRadio()->click();
        QCOMPARE(canvas.state.selectedPrior, 5);
        QVERIFY(canvas.view->sizeRadio()->isChecked());
        QVERIFY(!canvas.view->uniformRadio()->isChecked());
        QVERIFY(canvas.view->priorEdit()->isEnabled());
        QCOMPARE(canvas.view->priorEdit()->text(), QStringLiteral("5"));
        QCOMPARE(canvas.net().priorSetting, 5);
        canvas.view->uniformRadio()->click();
        QCOMPARE(canvas.state.selectedPrior, 0);
        QCOMPARE(canvas.net().priorSetting, 0);
        QVERIFY(!canvas.view->sizeRadio()->isChecked());
        // Nodes but no data: the user is asked for a data file; cancelling ends the step.
        canvas.addNode("TP53", 100, 100);
        canvas.document.setModified(false);
        canvas.view->sizeRadio()->click();
        // The chooser was opened once and no file was scripted, so it counts as cancelled. The
        // document must stay unmodified.
        QCOMPARE(canvas.prompter.chooserTitles, std::vector<std::string>{"Open Database File"});
        QVERIFY(!canvas.document.isModified());
        QCOMPARE(canvas.view->priorEdit()->text(), QStringLiteral("5"));
    }

    void priorChangeWithDataRescoresAndMarksModified() {
        Canvas canvas;
        canvas.addNode("TP53", 100, 100);
        canvas.addNode("MDM2", 300, 100);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        canvas.document.setModified(false);
        const QString before = canvas.view->scoreLabel()->text();
        canvas.view->sizeRadio()->click();
        QCOMPARE(canvas.net().priorSetting, 5);
        QVERIFY(canvas.document.isModified());
        // Only a difference is checked, because the size prior has to change the score while its
        // exact value is not the subject here.
        QVERIFY(canvas.view->scoreLabel()->text() != before);
        // Cleared again so that the last check proves the typed 12 marks the document on its own,
        // independently of the radio click.
        canvas.document.setModified(false);
        canvas.view->priorEdit()->setText(QStringLiteral("12"));
        QTest::keyClick(canvas.view->priorEdit(), Qt::Key_Return);
        QCOMPARE(canvas.state.selectedPrior, 12);
        QCOMPARE(canvas.net().priorSetting, 12);
        QVERIFY(canvas.document.isModified());
    }

    void zoomedCanvasMapsThePointer() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        canvas.view->setZoom(2.0);
        // At zoom 2 the widget point (200, 200) maps to canvas point (100, 100), the centre of A.
        canvas.click({200, 200});
        QCOMPARE(canvas.selection(), std::vector<GraphElement*>{a});
        canvas.press({200, 200});
        // A drag of (20, 10) in widget pixels is (10, 5) in canvas units at zoom 2, so A ends at
        // (110, 105).
        canvas.drag({220, 210});
        canvas.release({220, 210});
        QCOMPARE(a->x, 110);
        QCOMPARE(a->y, 105);
        // Ctrl+wheel zooms in and out; the canvas grows with the zoom.
        const int width = canvas.area()->minimumWidth();
        // An angle delta of 120 is one notch of an ordinary mouse wheel. With Ctrl held, that one
        // notch takes the zoom from 2.0 to 2.5.
        QWheelEvent wheel(QPointF(50, 50), canvas.area()->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(canvas.area(), &wheel);
        QCOMPARE(canvas.view->zoom(), 2.5);
        QVERIFY(canvas.area()->minimumWidth() > width);
        canvas.view->fitToWindow();
        QVERIFY(canvas.view->zoom() <= 1.0);
    }

    void exportPicture() {
        Canvas canvas;
        canvas.addNode("A", 100, 100);
        canvas.addNode("B", 300, 200);
        quillmap::testing::TempDir folder;
        const QString png = QString::fromStdString((folder.path() / "net.png").string());
        QVERIFY(canvas.view->exportPicture(png));
        const QImage image(png);
        // Three picture units per canvas unit.
        const CanvasRect b = canvas.view->shapes().boundingRect(
            *static_cast<CanvasNode*>(canvas.net().findByName("B")));
        // B is the node farthest right and farthest down, so it sets the picture's size: its right
        // and bottom edges plus 20 units, times three. With a right edge at 310, the width would
        // be 330 * 3 = 990 pixels.
        QCOMPARE(image.width(), (b.right + 20) * 3);
        QCOMPARE(image.height(), (b.bottom + 20) * 3);
        QVERIFY(canvas.view->exportPicture(
            QString::fromStdString((folder.path() / "net.svg").string())));
        // An unsupported ending is refused by the return value and by a message. It is the only
        // message in the list, so the two successful exports prompted nothing.
        QVERIFY(!canvas.view->exportPicture(
            QString::fromStdString((folder.path() / "net.gif").string())));
        QCOMPARE(canvas.prompter.texts(),
                 std::vector<std::string>{"the picture must be a .png or .svg file"});
    }

    void focusLossEndsACreateMode() {
        Canvas canvas;
        canvas.view->createNodeMode();
        // Sent straight to the canvas, so the test does not need a second widget or window to take
        // the focus.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(canvas.area(), &focusOut);
        QCOMPARE(canvas.view->mode(), CVukoView::kSelect);
    }

    // Makes six edits, in order: node A, node B, the edge, the move, the rename and the deletion.
    // The clicks that only select must not add steps, otherwise six undos would not reach the
    // empty network and six redos would not reach the end.
    void undoAndRedoEveryKindOfEdit() {
        Canvas canvas;
        // Node creation through the canvas.
        canvas.dialogAnswers.push_back(named("A"));
        canvas.view->createNodeMode();
        canvas.click({100, 100});
        canvas.dialogAnswers.push_back(named("B"));
        canvas.view->createNodeMode();
        canvas.click({300, 100});
        // An edge by dragging.
        canvas.view->createEdgeMode();
        canvas.press({100, 100});
        canvas.drag({300, 100});
        canvas.release({300, 100});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{1});
        // A move.
        canvas.click({300, 100});
        canvas.press({300, 100});
        canvas.drag({320, 150});
        canvas.release({320, 150});
        // A property change.
        canvas.dialogAnswers.push_back(named("C"));
        QTest::mouseDClick(canvas.area(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 150));
        QVERIFY(canvas.net().findByName("C") != nullptr);
        // A deletion.
        canvas.click({100, 100});
        canvas.view->deleteSelection();
        QCOMPARE(canvas.net().nodeCount(), std::size_t{1});

        // Looks the node up afresh on each call, so no pointer obtained before an undo or redo is
        // used after it.
        const auto nodeAt = [&](const char* name) {
            return static_cast<CanvasNode*>(canvas.net().findByName(name));
        };
        canvas.document.undo();  // the deletion
        QCOMPARE(canvas.net().nodeCount(), std::size_t{2});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{1});
        canvas.document.undo();  // the property change
        QVERIFY(nodeAt("C") == nullptr);
        QVERIFY(nodeAt("B") != nullptr);
        // Undoing the rename must give back the name alone. The earlier move is still in force, so
        // x stays 320 until the next undo.
        QCOMPARE(nodeAt("B")->x, 320);
        canvas.document.undo();  // the move
        QCOMPARE(nodeAt("B")->x, 300);
        QCOMPARE(nodeAt("B")->y, 100);
        canvas.document.undo();  // the edge
        QCOMPARE(canvas.net().edgeCount(), std::size_t{0});
        canvas.document.undo();  // node B
        canvas.document.undo();  // node A
        QCOMPARE(canvas.net().nodeCount(), std::size_t{0});
        QVERIFY(!canvas.document.canUndo());
        for (int step = 0; step < 6; ++step) {
            canvas.document.redo();
        }
        QVERIFY(!canvas.document.canRedo());
        // A was deleted by the last step, so only the renamed node is left, at its moved position.
        QCOMPARE(canvas.net().nodeCount(), std::size_t{1});
        QVERIFY(nodeAt("C") != nullptr);
        QCOMPARE(nodeAt("C")->x, 320);
    }

    void undoAfterSaveMarksModifiedAndKeepsData() {
        Canvas canvas;
        canvas.addNode("TP53", 100, 100);
        CanvasNode* mdm2 = canvas.addNode("MDM2", 300, 100);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        canvas.click({300, 100});
        canvas.area()->setFocus();
        QTest::keyClick(canvas.area(), Qt::Key_Left);
        QCOMPARE(mdm2->x, 299);
        quillmap::testing::TempDir folder;
        // Saving clears the modified flag with x at 299. The undo then takes x back to 300, which
        // no longer matches the saved file, so the flag must be set again.
        QVERIFY(canvas.document.saveDocument(
            QString::fromStdString((folder.path() / "net.bn").string())));
        QVERIFY(!canvas.document.isModified());
        canvas.document.undo();
        QVERIFY(canvas.document.isModified());
        QCOMPARE(static_cast<CanvasNode*>(canvas.net().findByName("MDM2"))->x, 300);
        // The data are bound again after the restore.
        QVERIFY(canvas.document.hasData());
    }

    // A table typed into the editor survives an unrelated edit's undo, and undo and redo of the
    // typing itself: binding the data again after a restore rebuilds every table.
    void typedExpertCpdSurvivesUndoAndRedo() {
        Canvas canvas;
        CanvasNode* tp53 = canvas.addNode("TP53", 100, 100);
        CanvasNode* mdm2 = canvas.addNode("MDM2", 300, 100);
        CanvasNode* cdkn1a = canvas.addNode("CDKN1A", 500, 100);
        QVERIFY(tp53 != nullptr && mdm2 != nullptr && cdkn1a != nullptr);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        // TP53 has no parents, and its table has to hold exactly these three cells, because whole
        // vectors are compared later.
        const std::vector<double> typed{0.7, 0.2, 0.1};
        canvas.typeIntoCpd = [&typed](BnNode& node) {
            // Writes over the existing cells without resizing, so the table must have room for the
            // three values.
            std::copy(typed.begin(), typed.end(), node.tables.expertCpd->values().begin());
        };
        // Tables go through the network text, which keeps six digits.
        const auto tableOf = [&canvas](const char* name) {
            const std::span<const double> cells =
                std::as_const(*canvas.net().findByName(name)).tables.expertCpd->values();
            std::vector<double> rounded;
            for (const double cell : cells) {
                // Rounds to five decimals, so that a cell kept with six digits still compares
                // equal: 0.333333 and 0.33333333 both become 0.33333. The typed 0.7 becomes 70000
                // / 1e5, which is the same double as the literal 0.7.
                rounded.push_back(std::round(cell * 1e5) / 1e5);
            }
            return rounded;
        };
        const std::vector<double> before = tableOf("TP53");
        canvas.click({100, 100});
        canvas.view->editExpertCpd();
        QCOMPARE(tableOf("TP53"), typed);
        QCOMPARE(canvas.document.undoAction(), QStringLiteral("Edit Expert CPD"));

        canvas.view->createEdgeMode();
        // The new edge runs between MDM2 and CDKN1A and leaves TP53 out, so any change in TP53's
        // table afterwards could only come from the undo.
        canvas.press({300, 100});
        canvas.drag({500, 100});
        canvas.release({500, 100});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{1});
        QCOMPARE(canvas.document.undoAction(), QStringLiteral("Add Edge"));

        canvas.document.undo();  // the edge
        QCOMPARE(canvas.net().edgeCount(), std::size_t{0});
        QVERIFY(canvas.document.hasData());
        // The data were bound again by the undo, which rebuilds the tables, so the typed values
        // have to be put back after that step.
        QCOMPARE(tableOf("TP53"), typed);
        QCOMPARE(canvas.document.redoAction(), QStringLiteral("Add Edge"));
        canvas.document.undo();  // the typing
        QCOMPARE(tableOf("TP53"), before);
        canvas.document.redo();
        QCOMPARE(tableOf("TP53"), typed);
        canvas.document.redo();
        QCOMPARE(canvas.net().edgeCount(), std::size_t{1});
        QCOMPARE(tableOf("TP53"), typed);
    }

    // After Arrange Nodes the edges follow the routes of the layout; an edge whose node is moved
    // afterwards is drawn straight again.
    void arrangedEdgesFollowTheirRoutesUntilANodeMoves() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        CanvasNode* c = canvas.addNode("C", 500, 100);
        canvas.addEdge(a, b);
        canvas.addEdge(b, c);
        // The edge from A to C skips over B in the chain A, B, C, which makes it the one most in
        // need of a route of its own.
        canvas.addEdge(a, c);
        QVERIFY(canvas.view->arrangeForWindow(canvas.net()));
        const EdgeRoutes& routes = canvas.view->routes();
        // The lookup takes the nodes as well as their ids, because a route holds only while both
        // ends stand where the layout put them.
        QVERIFY(routes.find(a->id(), *a, c->id(), *c) != nullptr);
        QVERIFY(routes.find(a->id(), *a, b->id(), *b) != nullptr);
        // A drawn route passes where the layout said: a point of it is dark in the picture.
        const EdgeRoute& route = *routes.find(a->id(), *a, c->id(), *c);
        const LayoutPoint middle = route.points[route.points.size() / 2];
        QImage picture(800, 600, QImage::Format_RGB32);
        {
            // The inner block ends the painter before the pixels are read from the image.
            QPainter painter(&picture);
            canvas.view->paintCanvas(painter, QRect(0, 0, 800, 600));
        }
        bool dark = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                // Looks at the 3 by 3 pixels around the point, since the cast drops the fraction
                // and the drawn line may land one pixel away. A gray value below 128 counts as
                // dark.
                dark = dark || qGray(picture.pixel(static_cast<int>(middle.x) + dx,
                                                   static_cast<int>(middle.y) + dy)) < 128;
            }
        }
        QVERIFY(dark);
        // The field is changed directly and nobody is notified, so the route can only drop out
        // because the lookup compares positions. The route from A to B stays valid, as neither of
        // its ends moved.
        c->x += 10;
        QVERIFY(routes.find(a->id(), *a, c->id(), *c) == nullptr);
        QVERIFY(routes.find(a->id(), *a, b->id(), *b) != nullptr);
    }

    // Arrow-key nudges in a row are one step; a click in between starts another.
    void aRunOfNudgesIsOneUndoStep() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        canvas.click({100, 100});
        canvas.area()->setFocus();
        for (int press = 0; press < 5; ++press) {
            QTest::keyClick(canvas.area(), Qt::Key_Right);
        }
        // The click lands on A's new centre, so A stays selected. Its only effect is to end the
        // run, and the two Down presses form a second step.
        canvas.click({105, 100});
        QTest::keyClick(canvas.area(), Qt::Key_Down);
        QTest::keyClick(canvas.area(), Qt::Key_Down);
        QCOMPARE(a->x, 105);
        QCOMPARE(a->y, 102);
        QCOMPARE(canvas.document.undoAction(), QStringLiteral("Move"));
        canvas.document.undo();
        const auto nodeA = [&canvas] {
            return static_cast<CanvasNode*>(canvas.net().findByName("A"));
        };
        // The first undo takes back both Down presses together, 102 to 100, and leaves x at 105.
        // The second takes back all five Right presses.
        QCOMPARE(nodeA()->x, 105);
        QCOMPARE(nodeA()->y, 100);
        canvas.document.undo();
        QCOMPARE(nodeA()->x, 100);
        QVERIFY(!canvas.document.canUndo());
        QVERIFY(canvas.document.undoAction().isEmpty());
    }

    // Refusals that used to be silent say why.
    void refusedEdgesAndNamesSayWhy() {
        Canvas canvas;
        CanvasNode* a = canvas.addNode("A", 100, 100);
        CanvasNode* b = canvas.addNode("B", 300, 100);
        CanvasNode* c = canvas.addNode("C", 300, 300);
        QVERIFY(canvas.addEdge(a, b) != nullptr);
        QVERIFY(canvas.addEdge(b, c) != nullptr);
        canvas.view->createEdgeMode();
        // With A to B and B to C in place, an edge from C to A would lead back to its start.
        canvas.press({300, 300});
        canvas.drag({100, 100});
        canvas.release({100, 100});
        QCOMPARE(canvas.net().edgeCount(), std::size_t{2});
        QCOMPARE(canvas.statusMessages,
                 QStringList{QStringLiteral("No edge from C to A: it would close a cycle")});

        // A second node of a name, typed in any case, and a rename onto a taken name.
        canvas.dialogAnswers.push_back(named("b"));
        canvas.view->createNodeMode();
        // The typed "b" clashes with B although the case differs, and the message shows the name
        // as the existing node spells it.
        canvas.click({500, 100});
        QCOMPARE(canvas.net().nodeCount(), std::size_t{3});
        canvas.dialogAnswers.push_back(named("A"));
        QTest::mouseDClick(canvas.area(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 300));
        QVERIFY(canvas.net().findByName("C") != nullptr);
        // Name clashes go to the message boxes, while the refused edge went to the status line.
        // The list is in the order of the attempts.
        QCOMPARE(canvas.prompter.texts(),
                 (std::vector<std::string>{"Another node already has the name B",
                                           "Another node already has the name A"}));
    }

    // A number typed into the prior box counts when the box loses the focus, without Enter.
    void priorTypedWithoutEnterCountsOnFocusLoss() {
        Canvas canvas;
        canvas.addNode("TP53", 100, 100);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        // The radios show the prior the load set.
        QVERIFY(canvas.view->uniformRadio()->isChecked());
        canvas.view->sizeRadio()->click();
        canvas.view->priorEdit()->setFocus();
        // The radio click left "5" in the box, so the typed digit makes it 51.
        QTest::keyClicks(canvas.view->priorEdit(), QStringLiteral("1"));  // "51"
        canvas.area()->setFocus();
        // Keeps the event loop running until the value arrives or the time runs out, because the
        // focus change may not be handled at once.
        QTRY_COMPARE(canvas.net().priorSetting, 51);
        QCOMPARE(canvas.state.selectedPrior, 51);
    }

    // A prior switch hands EM to another thread: the window's thread goes on with its events
    // while EM runs, the document is busy meanwhile, and the progress window says
    // "Estimating..." without a Cancel button.
    void priorSwitchEstimatesOffTheWindowThread() {
        Canvas canvas;
        canvas.addNode("TP53", 100, 100);
        canvas.addNode("MDM2", 300, 100);
        QCOMPARE(canvas.document.core().loadDataCasesFrom(QUILLMAP_EXAMPLES_DIR "/tiny.txt"),
                 NetworkDocument::LoadResult::Loaded);
        // Atomic because the window's thread sets it while the worker thread polls it.
        std::atomic<bool> ticked{false};
        bool emOffTheWindowThread = false;
        bool busyWhileWorking = false;
        QString shownLabel;
        // Starts as true, so the test fails if no progress window was ever examined.
        bool cancelOffered = true;
        bool onlyTheClickedRadioShown = false;
        QVERIFY(canvas.view->uniformRadio()->isChecked());
        QTimer ticker;
        // The timer fires only if the window's thread keeps handling events during the estimation,
        // so a tick that sees the progress window is itself the proof.
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            busyWhileWorking = busyWhileWorking || canvas.document.busy();
            if (auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())) {
                shownLabel = dialog->labelText();
                cancelOffered = dialog->findChild<QPushButton*>() != nullptr;
                onlyTheClickedRadioShown = canvas.view->sizeRadio()->isChecked() &&
                                           !canvas.view->uniformRadio()->isChecked();
                // Set last, after the other observations are stored, because it releases the
                // worker to do the real work.
                ticked = true;
            }
        });
        ticker.start(5);
        // Wraps the work passed to the real progress window, so the test can look at the worker
        // thread without replacing the estimation.
        canvas.document.setUninterruptedPort(
            [&](const QString& label, const ProgressRunner::Work& work) {
                return runWithProgressWindow(
                    label,
                    [&](const ProgressSink& progress, const Cancellation& stop) {
                        emOffTheWindowThread = QThread::currentThread() != qApp->thread();
                        // Holds the work back until the progress window has been seen, since a
                        // quick estimation could finish before the first tick. The limit of 5000
                        // waits of 1 ms, about five seconds at least, lets a failing test end
                        // instead of hanging.
                        for (int wait = 0; wait < 5000 && !ticked.load(); ++wait) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        }
                        return work(progress, stop);
                    },
                    std::chrono::milliseconds(0));
            });
        // The click returns only after the estimation is done, so the results can be checked
        // directly below.
        canvas.view->sizeRadio()->click();
        QVERIFY(ticked.load());
        QVERIFY(emOffTheWindowThread);
        QVERIFY(busyWhileWorking);
        QCOMPARE(shownLabel, QStringLiteral("Estimating..."));
        QVERIFY(!cancelOffered);
        QVERIFY(onlyTheClickedRadioShown);
        QCOMPARE(canvas.net().priorSetting, 5);
        QVERIFY(!canvas.document.busy());
    }
};

// Unlike the geometry test, this one needs a running application object, because it shows real
// widgets.
QTEST_MAIN(CanvasViewTest)
#include "canvas_view_test.moc"
