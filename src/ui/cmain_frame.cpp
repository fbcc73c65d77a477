/*
 * Runs the main window: it registers its commands as shared actions, builds the menus and toolbars
 * from them, and holds at most one network document and one averaged document with their frames.
 * Handlers look up documents and views when triggered, since both can be replaced while the
 * actions live on. Closing a document settles unsaved changes first, then deletes the views, then
 * the document. updateCommandStates derives enabled and checked states afresh after window
 * activations, document signals and before most menus open.
 */
#include "ui/cmain_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>
#include <initializer_list>
#include <optional>
#include <utility>

#include "layout/layered_layout.h"
#include "model/data_binding.h"
#include "ui/averaged_graph_canvas.h"
#include "ui/averaged_graph_painter.h"
#include "ui/averaged_network_commands.h"
#include "ui/canvas_painter.h"
#include "ui/cmatrix_reprent_doc.h"
#include "ui/cmatrix_reprent_view.h"
#include "ui/coutput_view.h"
#include "ui/cvuko_doc.h"
#include "ui/cvuko_view.h"
#include "ui/gene_cluster_commands.h"
#include "ui/structure_clustering_commands.h"
#include "ui/toolbar_icons.h"

namespace quillmap {

namespace {

// Bounds both the reading and the writing loop over the keys File1 to File4. Lowering it to 3
// would leave a stored File4 in the settings, neither shown nor removed.
constexpr int kRecentFileCount = 4;
// How long a report of a finished command stays in the status bar.
constexpr int kStatusMessageMs = 10000;
// The two names pick the QSettings store that holds the recent file list. Changing either makes
// the program look in another place, so a list saved before would no longer be found.
const QString kSettingsOrganisation = QStringLiteral("Local AppWizard-Generated Applications");
const QString kSettingsApplication = QStringLiteral("Quillmap");

// Removes the mnemonic mark, cuts the key text from the tab on and trims the rest: "&New\tCtrl+N"
// gives "New", "Save &As..." gives "Save As...". The result becomes the object name of the action,
// so rewording a menu entry also changes the name by which the action can be found.
QString commandName(QString text) {
    text.remove(QLatin1Char('&'));
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0) {
        text.truncate(tab);
    }
    return text.trimmed();
}

// A menu or toolbar entry: a command, or a separator.
using CommandEntry = std::optional<FrameCommand>;
constexpr CommandEntry kSeparator = std::nullopt;

// Adds the entries in order to a menu or a toolbar.
template <typename Bar>
void addEntries(const CMainFrame& frame, Bar& bar, std::initializer_list<CommandEntry> entries) {
    // command() gives null for an id that is not registered, so commands must be added before a
    // bar is filled from them. Menu and toolbar receive the same QAction, so one change of its
    // state shows in both.
    for (const CommandEntry& entry : entries) {
        if (entry) {
            bar.addAction(frame.command(*entry));
        } else {
            bar.addSeparator();
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CChildFrame::CChildFrame(CloseGuard guard, QWidget* parent)
    : QMdiSubWindow(parent), guard_(std::move(guard)) {
    // An accepted close frees the frame by itself, so stored pointers to it must be let go while
    // the close is handled; closeGuard does this for the canvas and averaged frames.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Asks the guard before closing. A refusal ignores the event, which keeps the window open and
// makes close() return false; closeNetworkDocument and closeAveragedDocument rely on that result.
// A guard that agrees may already have deleted the widget inside this frame, so code after it must
// not use the view. A frame without a guard closes unasked.
void CChildFrame::closeEvent(QCloseEvent* event) {
    if (guard_ && !guard_(*this)) {
        event->ignore();
        return;
    }
    destroyed_ = true;
    QMdiSubWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------

CMainFrame::CMainFrame(Prompter& prompter, ApplicationState& state, DialogServices services,
                       QWidget* parent)
    : QMainWindow(parent), prompter_(prompter), state_(state), services_(std::move(services)) {
    setWindowTitle(QStringLiteral("Quillmap v1.0"));
    mdi_ = new QMdiArea(this);
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(mdi_);
    // The order matters: menus and toolbars are filled from registered commands, and
    // updateCommandStates needs the averaged commands object that createMenus makes. The
    // activation signal is connected after these steps for the same reason.
    createActions();
    createClusterCommands();
    createMenus();
    createToolbars();
    statusBar()->showMessage(QStringLiteral("Ready"));
    connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { updateCommandStates(); });
    resize(1000, 700);
    updateCommandStates();
}

CMainFrame::~CMainFrame() {
    // Views refer to the documents: close the frames first, without reacting to their going.
    mdi_->disconnect(this);
    // subWindowList returns a copy, so deleting frames does not disturb the loop. Deleting skips
    // closeEvent and with it the guard, so no question is asked here. It has to happen in this
    // body: the document members are destroyed right after it, while child widgets would go only
    // later with the base class.
    for (QMdiSubWindow* frame : mdi_->subWindowList()) {
        delete frame;
    }
}

// Makes an action owned by the window and files it under its id. The status text is split at its
// first newline: "Create a new document\nNew" gives the status tip "Create a new document" and the
// tool tip "New"; without a newline the whole text is the status tip. An empty handler leaves the
// action unconnected, and an empty shortcut leaves it without a key, whatever its text shows after
// the tab.
QAction* CMainFrame::addCommand(FrameCommand id, const QString& text, const QString& status,
                                std::function<void()> handler, const QKeySequence& shortcut) {
    auto* action = new QAction(text, this);
    action->setObjectName(commandName(text));
    if (!status.isEmpty()) {
        const qsizetype newline = status.indexOf(QLatin1Char('\n'));
        action->setStatusTip(newline >= 0 ? status.left(newline) : status);
        if (newline >= 0) {
            action->setToolTip(status.mid(newline + 1));
        }
    }
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
    }
    if (handler) {
        connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    }
    commands_[id] = action;
    return action;
}

// Returns null for an unregistered id. The state updates use the result unchecked, so each id they
// name has to be registered during construction.
QAction* CMainFrame::command(FrameCommand id) const {
    const auto found = commands_.find(id);
    return found == commands_.end() ? nullptr : found->second;
}

void CMainFrame::createActions() {
    // Turns a canvas member function into a handler. The view is looked up when the action fires,
    // because the actions are made before a canvas exists; without one the handler does nothing.
    // The member pointer is captured by value, since the helper's argument is gone by then.
    const auto onCanvas = [this](void (CVukoView::*member)()) {
        return [this, member] {
            if (CVukoView* view = canvasView()) {
                (view->*member)();
            }
        };
    };
    // The same for the network document. The raw pointer is taken because std::unique_ptr has no
    // ->* operator.
    const auto onNetwork = [this](void (CVukoDoc::*member)()) {
        return [this, member] {
            if (network_) {
                (network_.get()->*member)();
            }
        };
    };
    addCommand(
        FrameCommand::New, QStringLiteral("&New\tCtrl+N"),
        QStringLiteral("Create a new document\nNew"), [this] { newWithChoice(); },
        QKeySequence::New)
        ->setIcon(toolIcon(ToolIcon::New));
    addCommand(
        FrameCommand::Open, QStringLiteral("&Open...\tCtrl+O"),
        QStringLiteral("Open an existing document\nOpen"), [this] { openWithDialog(); },
        QKeySequence::Open)
        ->setIcon(toolIcon(ToolIcon::Open));
    addCommand(FrameCommand::NewNetworkFromDataFile,
               QStringLiteral("New Network from &Data File..."),
               QStringLiteral("Make a network with one node per row of a data file, load the "
                              "data and estimate\nNew Network from Data File"),
               [this] { newNetworkFromDataFile(); });
    // Closing goes through the frame's closeEvent and so through closeGuard: with the output frame
    // only the window goes, with the canvas or averaged frame its document goes too.
    addCommand(FrameCommand::Close, QStringLiteral("&Close"),
               QStringLiteral("Close the active document\nClose"), [this] {
                   if (QMdiSubWindow* frame = mdi_->activeSubWindow()) {
                       frame->close();
                   }
               });
    addCommand(
        FrameCommand::Save, QStringLiteral("&Save\tCtrl+S"),
        QStringLiteral("Save the active document\nSave"), [this] { save(false); },
        QKeySequence::Save)
        ->setIcon(toolIcon(ToolIcon::Save));
    addCommand(FrameCommand::SaveAs, QStringLiteral("Save &As..."),
               QStringLiteral("Save the active document with a new name\nSave As"),
               [this] { save(true); });
    addCommand(FrameCommand::ExportPicture, QStringLiteral("E&xport Picture..."),
               QStringLiteral("Save the canvas as a PNG or SVG picture\nExport Picture"),
               [this] { exportPicture(); });
    addCommand(FrameCommand::Print, QStringLiteral("&Print...\tCtrl+P"),
               QStringLiteral("Print the active document\nPrint"), onCanvas(&CVukoView::print),
               QKeySequence::Print)
        ->setIcon(toolIcon(ToolIcon::Print));
    addCommand(FrameCommand::PrintPreview, QStringLiteral("Print Pre&view"),
               QStringLiteral("Display full pages\nPrint Preview"),
               onCanvas(&CVukoView::printPreview));
    addCommand(FrameCommand::PrintSetup, QStringLiteral("P&rint Setup..."),
               QStringLiteral("Change the printer and printing options\nPrint Setup"), [this] {
                   QPrinter printer;
                   QPageSetupDialog(&printer, this).exec();
               });
    // close() leads to closeEvent of this window, so leaving by the menu and by the window's close
    // button ask the same questions.
    addCommand(FrameCommand::Exit, QStringLiteral("E&xit"),
               QStringLiteral("Quit the application; prompts to save documents\nExit"),
               [this] { close(); });
    // The clipboard commands stand in the menu and on the toolbar, grayed: nothing is copied.
    const struct {
        FrameCommand id;
        QString text;
        ToolIcon icon;
    } clipboard[] = {{FrameCommand::Cut, QStringLiteral("Cu&t\tCtrl+X"), ToolIcon::Cut},
                     {FrameCommand::Copy, QStringLiteral("&Copy\tCtrl+C"), ToolIcon::Copy},
                     {FrameCommand::Paste, QStringLiteral("&Paste\tCtrl+V"), ToolIcon::Paste}};
    for (const auto& [id, text, icon] : clipboard) {
        // Neither handler nor shortcut is given, so the key after the tab is only a label.
        // updateCommandStates does not touch these three, so they stay as set here.
        QAction* action = addCommand(id, text, {}, {});
        action->setEnabled(false);
        action->setIcon(toolIcon(icon));
    }
    addCommand(FrameCommand::Undo, QStringLiteral("&Undo\tCtrl+Z"),
               QStringLiteral("Undo the last action\nUndo"), onNetwork(&CVukoDoc::undo),
               QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key_Z)));
    addCommand(FrameCommand::Redo, QStringLiteral("&Redo\tCtrl+Y"),
               QStringLiteral("Redo the previously undone action\nRedo"),
               onNetwork(&CVukoDoc::redo), QKeySequence(QKeyCombination(Qt::CTRL, Qt::Key_Y)));
    addCommand(FrameCommand::Delete, QStringLiteral("&Delete\t     Del"),
               QStringLiteral("Delete selected elements\nDelete"),
               onCanvas(&CVukoView::deleteSelection), QKeySequence(Qt::Key_Delete))
        ->setIcon(toolIcon(ToolIcon::Delete));
    addCommand(FrameCommand::ArrangeNodes, QStringLiteral("Arrange &Nodes"),
               QStringLiteral("Lay the nodes out in layers along the edges\nArrange Nodes"),
               [this] { arrangeNodes(); });
    // Triggering a checkable action flips its check mark. showOutput and showCanvas end in
    // updateCommandStates, which sets the mark again from the window in front, so choosing the
    // window that is already in front does not clear it.
    addCommand(FrameCommand::Output, QStringLiteral("Output"),
               QStringLiteral("Show the output window\nOutput"), [this] { showOutput(); })
        ->setCheckable(true);
    addCommand(FrameCommand::Canvas, QStringLiteral("Canvas"),
               QStringLiteral("Show the canvas\nCanvas"), [this] { showCanvas(); })
        ->setCheckable(true);
    // The zoom commands act on the averaged view when it is in front, else on the canvas.
    const auto onDrawing = [this](void (CVukoView::*onCanvasView)(),
                                  void (AveragedGraphCanvas::*onAveraged)()) {
        // Both member pointers travel with the handler and the choice is made at each trigger, so
        // one action and one shortcut serve both kinds of drawing.
        return [this, onCanvasView, onAveraged] {
            if (CMatrixReprentView* averagedView = activeAveragedView()) {
                (averagedView->canvas().*onAveraged)();
            } else if (CVukoView* view = canvasView()) {
                (view->*onCanvasView)();
            }
        };
    };
    addCommand(FrameCommand::ZoomIn, QStringLiteral("Zoom &In\tCtrl++"),
               QStringLiteral("Enlarge the drawing\nZoom In"),
               onDrawing(&CVukoView::zoomIn, &AveragedGraphCanvas::zoomIn), QKeySequence::ZoomIn);
    addCommand(FrameCommand::ZoomOut, QStringLiteral("Zoom &Out\tCtrl+-"),
               QStringLiteral("Reduce the drawing\nZoom Out"),
               onDrawing(&CVukoView::zoomOut, &AveragedGraphCanvas::zoomOut),
               QKeySequence::ZoomOut);
    addCommand(FrameCommand::FitToWindow, QStringLiteral("Fit to window"),
               QStringLiteral("Show the whole drawing in the window\nFit to window"),
               onDrawing(&CVukoView::fitToWindow, &AveragedGraphCanvas::fitToWindow));
    // The canvas modes: checked while the canvas is in that mode.
    const struct {
        FrameCommand id;
        QString text;
        QString status;
        void (CVukoView::*enter)();
        ToolIcon icon;
    } modes[] = {
        {FrameCommand::SelectArea, QStringLiteral("&Area"),
         QStringLiteral("Selection\nSelect Objects"), &CVukoView::selectArea, ToolIcon::SelectArea},
        {FrameCommand::CreateNode, QStringLiteral("Create &Node"),
         QStringLiteral("Create a new node\nCreate Node"), &CVukoView::createNodeMode,
         ToolIcon::CreateNode},
        {FrameCommand::CreateEdge, QStringLiteral("Create &Edge"),
         QStringLiteral("Create a new edge\nCreate Edge"), &CVukoView::createEdgeMode,
         ToolIcon::CreateEdge}};
    // No action group keeps these check marks exclusive: updateCommandStates derives all three
    // from the mode that the view reports.
    for (const auto& [id, text, status, enter, icon] : modes) {
        QAction* action = addCommand(id, text, status, onCanvas(enter));
        action->setIcon(toolIcon(icon));
        action->setCheckable(true);
    }
    addCommand(FrameCommand::AllEdges, QStringLiteral("All Edges"), {},
               onCanvas(&CVukoView::allEdges));
    addCommand(FrameCommand::LoadTabDelimitedData, QStringLiteral("&TAB delimitated text file"),
               QStringLiteral("Load data cases from a tab-delimited text file"), [this] {
                   if (network_) {
                       network_->loadDataCases();
                   }
               });
    addCommand(FrameCommand::ViewDataCases, QStringLiteral("&View data cases"), {},
               onNetwork(&CVukoDoc::viewDataCases));
    addCommand(FrameCommand::PurgeDataCases, QStringLiteral("&Purge data cases"), {},
               onNetwork(&CVukoDoc::purgeDataCases));
    addCommand(FrameCommand::EvaluateAllNodes,
               QStringLiteral("&Evaluate all nodes using data cases"),
               QStringLiteral("Evaluate all nodes probabilities using external datacases"),
               onNetwork(&CVukoDoc::evaluateAllNodes));
    addCommand(FrameCommand::AddPartialOrder, QStringLiteral("Add Partial Order from text file"),
               {}, onNetwork(&CVukoDoc::addPartialOrder));
    addCommand(FrameCommand::NodeFamilyScore, QStringLiteral("Node Family Score"),
               QStringLiteral("the network probability score contributed by this node"),
               [this] { nodeFamilyScore(); });
    addCommand(FrameCommand::Evaluate, QStringLiteral("Evaluate"),
               QStringLiteral("Estimate the tables from the data cases by EM\nEM"),
               onCanvas(&CVukoView::runEm))
        ->setIcon(toolIcon(ToolIcon::RunEm));
    // Binds the run mode into the handler, so Randomize and Learn share one path into
    // startLearning and differ only in this value.
    const auto learning = [this](RunMode mode) {
        return [this, mode] {
            if (CVukoView* view = canvasView()) {
                view->startLearning(mode);
            }
        };
    };
    addCommand(FrameCommand::Randomize, QStringLiteral("Randomize"),
               QStringLiteral("Start a randomization run\nRandomization"),
               learning(RunMode::Randomization))
        ->setIcon(toolIcon(ToolIcon::Randomize));
    addCommand(FrameCommand::Learn, QStringLiteral("Learn"),
               QStringLiteral("Start greedy structure learning\nLearn"),
               learning(RunMode::GreedyLearning))
        ->setIcon(toolIcon(ToolIcon::Learn));
    const std::pair<FrameCommand, QString> unused[] = {
        {FrameCommand::BlankButton32805, QStringLiteral("Command 32805")},
        {FrameCommand::BlankButton32810, QStringLiteral("Command 32810")}};
    for (const auto& [id, text] : unused) {
        QAction* action = addCommand(id, text, {}, {});
        action->setIcon(toolIcon(ToolIcon::Blank));
        action->setEnabled(false);
    }
    addCommand(FrameCommand::Cascade, QStringLiteral("&Cascade"), {},
               [this] { mdi_->cascadeSubWindows(); });
    addCommand(FrameCommand::Tile, QStringLiteral("&Tile"), {}, [this] { mdi_->tileSubWindows(); });
    addCommand(FrameCommand::About, QStringLiteral("&About Quillmap..."),
               QStringLiteral("Display program information, version number and copyright\nAbout"),
               [this] { about(); })
        ->setIcon(toolIcon(ToolIcon::About));
}

void CMainFrame::createMenus() {
    using enum FrameCommand;
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    addEntries(*this, *file,
               {New, NewNetworkFromDataFile, Open, Close, Save, SaveAs, kSeparator, ExportPicture,
                kSeparator, Print, PrintPreview, PrintSetup, kSeparator});
    // The pointer is kept because refreshRecentMenu refills this submenu after each change of the
    // list; it must be set before the first call below.
    recentMenu_ = file->addMenu(QStringLiteral("Recent &Files"));
    file->addSeparator();
    file->addAction(command(Exit));
    refreshRecentMenu();

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    addEntries(*this, *edit,
               {Undo, Redo, kSeparator, Cut, Copy, Paste, Delete, kSeparator, ArrangeNodes});
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    addEntries(*this, *view, {Output, Canvas, kSeparator, ZoomIn, ZoomOut, FitToWindow});
    QMenu* select = menuBar()->addMenu(QStringLiteral("&Select"));
    addEntries(*this, *select, {SelectArea, CreateNode, CreateEdge, AllEdges});
    QMenu* dataMenu = menuBar()->addMenu(QStringLiteral("&Data"));
    addEntries(*this, *dataMenu->addMenu(QStringLiteral("&Load new data cases")),
               {LoadTabDelimitedData});
    addEntries(*this, *dataMenu,
               {ViewDataCases, PurgeDataCases, EvaluateAllNodes, kSeparator, AddPartialOrder,
                NodeFamilyScore});
    // The averaged commands get functions instead of pointers: the averaged document and its view
    // are replaced or dropped while this object lives on, and each call hands out the current one
    // or null.
    averagedCommands_ = new AveragedNetworkCommands(
        this, prompter_, [this] { return averaged_.get(); }, [this] { return averagedView(); });
    averagedCommands_->addMenusTo(*menuBar());
    connect(averagedCommands_, &AveragedNetworkCommands::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, kStatusMessageMs); });
    addClusterMenus();
    addEntries(*this, *menuBar()->addMenu(QStringLiteral("&Window")), {Cascade, Tile});
    addEntries(*this, *menuBar()->addMenu(QStringLiteral("&Help")), {About});
    // States are computed again just before a menu opens, so a change that no signal announced
    // still shows. Window and Help are left out because updateCommandStates sets none of their
    // entries.
    for (QMenu* menu : {file, edit, view, select, dataMenu}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
    }
}

void CMainFrame::createToolbars() {
    using enum FrameCommand;
    QToolBar* standard = addToolBar(QStringLiteral("Standard"));
    standard->setObjectName(QStringLiteral("toolbar128"));
    standard->setIconSize(QSize(16, 15));
    addEntries(*this, *standard,
               {New, Open, Save, kSeparator, Cut, Copy, Paste, kSeparator, Print, About});
    // Made by hand and placed with an explicit area, since addToolBar with just a title would put
    // it at the top.
    QToolBar* canvas = new QToolBar(QStringLiteral("Canvas"), this);
    canvas->setObjectName(QStringLiteral("toolbar131"));
    canvas->setIconSize(QSize(26, 20));
    addToolBar(Qt::BottomToolBarArea, canvas);
    addEntries(*this, *canvas,
               {SelectArea, kSeparator, CreateNode, CreateEdge, Delete, kSeparator, Evaluate,
                Randomize, Learn, BlankButton32805, BlankButton32810});
}

// Derives the states from the current documents and windows and remembers nothing of earlier ones,
// so after construction it can follow whatever change has happened, and calling it twice does no
// more than calling it once.
void CMainFrame::updateCommandStates() {
    using enum FrameCommand;
    // While long work owns the network nothing here may read it, and its commands wait.
    const bool busy = network_ && network_->busy();
    // During long work both pointers are null, and the checks on them below then turn the
    // dependent commands off without a busy test of their own.
    CVukoView* view = busy ? nullptr : canvasView();
    CVukoDoc* doc = busy ? nullptr : network_.get();
    // True when a canvas exists and the network is idle, not when the canvas is the window in
    // front. Printing and the edit modes are therefore offered while the output window is active.
    const bool canvasActive = view != nullptr;
    const auto set = [this](FrameCommand id, bool enabled) { command(id)->setEnabled(enabled); };
    set(Save, doc != nullptr || averaged_ != nullptr);
    set(SaveAs, doc != nullptr || averaged_ != nullptr);
    set(Close, mdi_->activeSubWindow() != nullptr);
    // Unlike the flag above, this asks which window is in front. With both documents open and the
    // averaged window active, ZoomIn is on and acts there, while Delete is off although a canvas
    // exists.
    const bool averagedActive = activeAveragedView() != nullptr;
    for (const FrameCommand id :
         {Print, PrintPreview, SelectArea, CreateNode, CreateEdge, AllEdges}) {
        set(id, canvasActive);
    }
    // The averaged view deletes nothing; the drawing commands serve whichever view is in front.
    set(Delete, canvasActive && !averagedActive);
    for (const FrameCommand id : {ZoomIn, ZoomOut, FitToWindow}) {
        set(id, canvasActive || averagedActive);
    }
    set(ExportPicture, canvasActive || averagedActive);
    set(ArrangeNodes, canvasActive || averagedActive);
    averagedCommands_->updateStates();
    set(Undo, doc != nullptr && doc->canUndo());
    set(Redo, doc != nullptr && doc->canRedo());
    // The menu says what undo and redo would do ("Undo Add Edge").
    const QString undoAction = doc != nullptr ? doc->undoAction() : QString();
    const QString redoAction = doc != nullptr ? doc->redoAction() : QString();
    // Only the shown text changes; the object name given at registration stays "Undo". An empty
    // action name, or no usable document, gives the plain entry.
    command(Undo)->setText(undoAction.isEmpty()
                               ? QStringLiteral("&Undo\tCtrl+Z")
                               : QStringLiteral("&Undo %1\tCtrl+Z").arg(undoAction));
    command(Redo)->setText(redoAction.isEmpty()
                               ? QStringLiteral("&Redo\tCtrl+Y")
                               : QStringLiteral("&Redo %1\tCtrl+Y").arg(redoAction));
    set(Output, doc != nullptr);
    set(Canvas, doc != nullptr);
    set(LoadTabDelimitedData, doc != nullptr && doc->canLoadData());
    set(ViewDataCases, doc != nullptr && doc->hasData());
    set(PurgeDataCases, doc != nullptr && doc->hasData());
    set(EvaluateAllNodes, doc != nullptr && doc->hasData());
    set(AddPartialOrder, doc != nullptr && doc->canAddPartialOrder());
    set(NodeFamilyScore, doc != nullptr);
    set(Evaluate, view != nullptr && view->canRunEm());
    set(Randomize, view != nullptr && view->canStartLearning());
    set(Learn, view != nullptr && view->canStartLearning());
    const int mode = view != nullptr ? view->mode() : 0;
    command(SelectArea)->setChecked(mode == CVukoView::kSelect);
    command(CreateNode)->setChecked(mode == CVukoView::kCreateNode);
    command(CreateEdge)->setChecked(mode == CVukoView::kCreateEdge);
    QMdiSubWindow* active = mdi_->activeSubWindow();
    // The null test matters when no window is active and no canvas is open: two null pointers
    // would compare equal and check the entry.
    command(Canvas)->setChecked(active != nullptr && active == canvasFrame_);
    command(Output)->setChecked(active != nullptr && active == outputFrame_);
    updateClusterCommandStates();
}

// Each handler tests again for the document it needs, so it does not rely on its entry having been
// disabled in time. The averaged commands object does not exist yet when these are registered; the
// handler that uses it reaches it only when triggered.
void CMainFrame::createClusterCommands() {
    addCommand(FrameCommand::IdentifyGeneClusters,
               QStringLiteral("&Identify clusters based on gene expressions"), {}, [this] {
                   if (network_ && canvasView() != nullptr) {
                       identifyGeneClusters(canvasView(), *network_, services_);
                   }
               });
    addCommand(FrameCommand::ViewGeneClusters, QStringLiteral("&View gene clusters"), {}, [this] {
        if (network_ && canvasView() != nullptr) {
            viewGeneClusters(canvasView(), *network_, services_);
        }
    });
    addCommand(FrameCommand::DeleteGeneClusters, QStringLiteral("Delete current gene clusters"), {},
               [this] {
                   if (network_) {
                       deleteCurrentGeneClusters(*network_);
                   }
               });
    addCommand(
        FrameCommand::GenerateClusterDatafile, QStringLiteral("Generate datafile for Cluster&3.0"),
        {}, [this] {
            if (!averaged_) {
                return;
            }
            // The averaged window's own "&Save the top scored networks on disk", with
            // its range and folder questions, so that the table's rows can be traced
            // back to network files.
            const auto saveTopNetworks = [this] {
                // trigger() does nothing on a disabled action, so the states are brought up to
                // date first; a stale one could otherwise drop the request without a word.
                averagedCommands_->updateStates();
                averagedCommands_->command(AveragedCommand::SaveTopNetworksOnDisk)->trigger();
            };
            generateClusterDatafile(this, *averaged_, saveTopNetworks, services_);
        });
    addCommand(FrameCommand::LoadStructureClusters, QStringLiteral("&Load clusters"), {}, [this] {
        if (averaged_ && loadClustersOfStructures(*averaged_)) {
            statusBar()->showMessage(
                QStringLiteral("Clusters loaded: a folder and summary.txt per cluster written "
                               "beside the .gci file"),
                kStatusMessageMs);
        }
    });
}

void CMainFrame::addClusterMenus() {
    using enum FrameCommand;
    QMenu* cluster = menuBar()->addMenu(QStringLiteral("&Cluster"));
    cluster->setObjectName(QStringLiteral("clusterMenu"));
    addEntries(*this, *cluster, {IdentifyGeneClusters, ViewGeneClusters, DeleteGeneClusters});
    QMenu* structures = menuBar()->addMenu(QStringLiteral("&Structure Clustering"));
    structures->setObjectName(QStringLiteral("structureClusteringMenu"));
    addEntries(*this, *structures, {GenerateClusterDatafile, LoadStructureClusters});
    // These two menus are built apart from the ones in createMenus, so they need their own refresh
    // before opening.
    for (QMenu* menu : {cluster, structures}) {
        connect(menu, &QMenu::aboutToShow, this, [this] { updateCommandStates(); });
    }
}

void CMainFrame::updateClusterCommandStates() {
    using enum FrameCommand;
    // The canvas test stands first in each condition, so the network functions are asked only
    // while a canvas exists.
    const bool canvas = canvasView() != nullptr;
    command(IdentifyGeneClusters)->setEnabled(canvas && canIdentifyGeneClusters(network_.get()));
    command(ViewGeneClusters)->setEnabled(canvas && hasGeneClusters(network_.get()));
    command(DeleteGeneClusters)->setEnabled(canvas && hasGeneClusters(network_.get()));
    // The pointer is null when no averaged document is open, so canClusterStructures has to answer
    // for that case too.
    const bool structures = canClusterStructures(averaged_.get());
    command(GenerateClusterDatafile)->setEnabled(structures);
    command(LoadStructureClusters)->setEnabled(structures);
}

// ---- documents --------------------------------------------------------------------------------

CVukoView* CMainFrame::canvasView() {
    // Gives null when no frame is open or the frame holds no widget of this type. Callers test the
    // result, not the frame.
    return canvasFrame_ ? qobject_cast<CVukoView*>(canvasFrame_->widget()) : nullptr;
}

COutPutView* CMainFrame::outputView() {
    return outputFrame_ ? qobject_cast<COutPutView*>(outputFrame_->widget()) : nullptr;
}

CMatrixReprentView* CMainFrame::averagedView() {
    return averagedFrame_ ? qobject_cast<CMatrixReprentView*>(averagedFrame_->widget()) : nullptr;
}

CMatrixReprentView* CMainFrame::activeAveragedView() {
    // Gives the averaged view only while its window is in front, whereas averagedView() gives it
    // whenever it is open. Commands shared by both kinds of drawing use this one to choose their
    // target.
    QMdiSubWindow* active = mdi_->activeSubWindow();
    return active != nullptr && active == averagedFrame_ ? averagedView() : nullptr;
}

// The connection belongs to one document object and ends with it, so this has to be called again
// each time averaged_ receives a new document.
void CMainFrame::watchAveragedDocument() {
    connect(averaged_.get(), &CMatrixReprentDoc::changed, this, [this] {
        refreshTitles();
        updateCommandStates();
    });
}

// Wraps a view in a frame whose close requests end in closeGuard; the area takes ownership of the
// frame. closeGuard recognises a frame by comparing it with the stored pointers, so the caller
// must store the result in the matching member. A frame not stored there would close without its
// document being settled.
CChildFrame* CMainFrame::addFrame(QWidget* view) {
    auto* frame = new CChildFrame([this](CChildFrame& closing) { return closeGuard(closing); });
    frame->setWidget(view);
    mdi_->addSubWindow(frame);
    return frame;
}

// Brings a frame to the front. It is maximized when it is not yet visible or when another,
// maximized window is active; otherwise it gets its normal size. Example: with the canvas
// maximized and active, choosing the output window maximizes that one too, so the switch keeps the
// full work area.
void CMainFrame::activateFrame(CChildFrame* frame) {
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (!frame->isVisible() || (active != nullptr && active != frame && active->isMaximized())) {
        // A new window fills the work area (and follows it) instead of opening at the size of
        // its controls.
        frame->showMaximized();
    } else {
        frame->showNormal();
    }
    mdi_->setActiveSubWindow(frame);
    updateCommandStates();
}

// Builds the canvas frame on the first call for a network and only activates it later. The view is
// tied to the document it was made with, so an old frame must not outlive a change of document;
// closeGuard clears canvasFrame_ for that reason.
void CMainFrame::showCanvas() {
    if (!network_) {
        return;
    }
    if (!canvasFrame_) {
        auto* view = new CVukoView(*network_, state_, services_);
        connect(view, &CVukoView::nodeFamilyScoreRequested, this, [this] { nodeFamilyScore(); });
        connect(view, &CVukoView::modeChanged, this, [this] { updateCommandStates(); });
        connect(view, &CVukoView::averagedNetworkRequested, this,
                [this](const std::filesystem::path& folder) { openAveragedNetworkOf(folder); });
        canvasFrame_ = addFrame(view);
        // Titles are written through canvasFrame_, so this has to wait until the pointer is set.
        refreshTitles();
    }
    activateFrame(canvasFrame_);
}

// Keeps one output frame per network. Closing it leaves the network open, whereas closing the
// canvas takes the output frame along.
void CMainFrame::showOutput() {
    if (!network_) {
        return;
    }
    if (!outputFrame_) {
        outputFrame_ = addFrame(new COutPutView(*network_));
        refreshTitles();
    }
    activateFrame(outputFrame_);
}

// Needs an open output window and a single selected node that has data tables; when one of these
// is missing it returns without a message. The menu entry is enabled for a network that is not
// busy, whatever the selection, so the decision falls here.
void CMainFrame::nodeFamilyScore() {
    COutPutView* output = outputView();
    if (!network_ || output == nullptr) {
        return;
    }
    BnNode* node = network_->singleSelectedNode();
    if (node == nullptr || !node->hasDataTables()) {
        return;
    }
    output->setDisplayMode(2);
    network_->core().nodeFamilyScore();
}

void CMainFrame::arrangeNodes() {
    if (CMatrixReprentView* averagedView = activeAveragedView()) {
        if (!averagedView->canvas().arrangeNodes(averagedView->drawingRoom())) {
            prompter_.message(Severity::Error, "The nodes could not be arranged.");
        }
        return;
    }
    CVukoView* view = canvasView();
    // A canvas view exists only together with its network document, so network_ needs no test of
    // its own; the test is for the network inside the document.
    if (view == nullptr || network_->network() == nullptr) {
        return;
    }
    // endEdit is reached whether or not the layout succeeds, so the edit is closed before the
    // error can be reported. The modified mark is set only on success, and the views are told
    // after the edit has ended.
    network_->beginEdit(QStringLiteral("Arrange Nodes"));
    const bool arranged = view->arrangeForWindow(*network_->network());
    if (arranged) {
        network_->setModified(true);
    }
    network_->endEdit();
    if (!arranged) {
        prompter_.message(Severity::Error, "The nodes could not be arranged.");
        return;
    }
    network_->updateAllViews(UpdateHint::NewDocument);
    view->fitToWindow();
}

// Decides whether a frame may close and, for the canvas and averaged frames, ends the document
// with it. False keeps the window and its document open. A frame that matches neither pointer,
// such as the output frame, closes freely.
bool CMainFrame::closeGuard(CChildFrame& frame) {
    if (&frame == canvasFrame_.data()) {
        if (network_ && network_->busy()) {
            // Long work owns the network; it ends (or is cancelled) first.
            return false;
        }
        // The last canvas closes the document and with it the output windows.
        if (!network_ || !network_->saveModified()) {
            // One return serves two cases: with no network left it is true and the frame simply
            // closes; with a network whose saveModified answered false it is false and the canvas
            // stays.
            return !network_;
        }
        if (outputFrame_) {
            delete outputFrame_.data();
        }
        // The view goes before its document: nothing may paint a closed document.
        delete frame.widget();
        // The frame is still inside its closeEvent and is freed later. Clearing the pointer now
        // makes canvasView() return null and lets the next showCanvas build a new frame.
        canvasFrame_ = nullptr;
        network_.reset();
        refreshTitles();
        // Queued, because the closing frame may still count as the active window until its
        // closeEvent has returned; the states are computed after that.
        QMetaObject::invokeMethod(this, [this] { updateCommandStates(); }, Qt::QueuedConnection);
        return true;
    }
    if (&frame == averagedFrame_.data()) {
        if (averaged_ && averaged_->isModified()) {
            // Cancel keeps the window and the changes, No goes on and drops the changes, and Yes
            // goes on only if the save succeeded.
            const int answer = QMessageBox::question(
                this, QStringLiteral("Quillmap v1.0"),
                QStringLiteral("Save changes to %1?").arg(averaged_->title()),
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            if (answer == QMessageBox::Cancel) {
                return false;
            }
            if (answer == QMessageBox::Yes && !averaged_->saveDocument(averaged_->pathName())) {
                return false;
            }
        }
        delete frame.widget();
        averagedFrame_ = nullptr;
        averaged_.reset();
        return true;
    }
    return true;
}

// Returns true when no network is left. With a canvas, closing its frame does the work through
// closeGuard, including the save question and the reset of network_; without one the same steps
// are done here. After false the old network is still in place, so a caller must not install
// another.
bool CMainFrame::closeNetworkDocument() {
    if (!network_) {
        return true;
    }
    if (network_->busy()) {
        return false;
    }
    if (canvasFrame_) {
        if (!canvasFrame_->close()) {
            return false;
        }
        // close() only tells that the window went; testing network_ confirms that the guard
        // dropped the document too.
        return !network_;
    }
    if (!network_->saveModified()) {
        return false;
    }
    if (outputFrame_) {
        delete outputFrame_.data();
    }
    network_.reset();
    updateCommandStates();
    return true;
}

bool CMainFrame::closeAveragedDocument() {
    if (!averaged_) {
        return true;
    }
    if (averagedFrame_) {
        // closeGuard asks about changes and resets averaged_ during close(). Both results must
        // agree before a caller may put a new document in place.
        return averagedFrame_->close() && !averaged_;
    }
    averaged_.reset();
    updateCommandStates();
    return true;
}

bool CMainFrame::newNetworkDocument() {
    if (!closeNetworkDocument()) {
        return false;
    }
    auto document = std::make_unique<CVukoDoc>(prompter_);
    document->newDocument();
    installNetworkDocument(std::move(document));
    return true;
}

// Both questions come before the open network is closed, so cancelling either leaves it as it was.
// Without a chooseRowNodeValues service the command ends after the file question.
bool CMainFrame::newNetworkFromDataFile() {
    const std::filesystem::path path = askDataFile(prompter_);
    if (path.empty() || !services_.chooseRowNodeValues) {
        return false;
    }
    const std::optional<NodeProperties> values = services_.chooseRowNodeValues(this);
    if (!values || !newNetworkDocument()) {
        return false;
    }
    // newNetworkDocument has just opened a canvas for the new document, so the view exists here
    // and can be handed to the layout callback.
    CVukoView* view = canvasView();
    // Without edges every gene stands in one layer: the layout folds it for the window.
    const bool built = network_->buildFromDataFile(
        path, *values, [view](CanvasNet& net) { view->arrangeForWindow(net); });
    if (built) {
        view->fitToWindow();
    }
    updateCommandStates();
    return built;
}

// Opens a fresh averaged document first, since the import is given its view. If the import then
// fails the result is false, but the averaged document that was open before is already closed.
bool CMainFrame::openAveragedNetworkOf(const std::filesystem::path& folder) {
    if (!newAveragedDocument()) {
        return false;
    }
    if (!averaged_->importNetworksFrom(averagedView(), folder)) {
        return false;
    }
    CMatrixReprentView* view = averagedView();
    view->canvas().arrangeNodes(view->drawingRoom());
    statusBar()->showMessage(
        QStringLiteral("Averaged %1 networks of %2")
            .arg(averaged_->core().store().size())
            .arg(QString::fromStdString(folder.string())),
        kStatusMessageMs);
    return true;
}

// The steps depend on each other: the earlier document must be gone before averaged_ is assigned,
// the frame is built on the new document, and the title needs the frame. The signal is connected
// after newDocument, so setting up the blank document does not reach the window.
bool CMainFrame::newAveragedDocument() {
    if (!closeAveragedDocument()) {
        return false;
    }
    averaged_ = std::make_unique<CMatrixReprentDoc>(prompter_, state_);
    averaged_->newDocument();
    watchAveragedDocument();
    averagedFrame_ = addFrame(new CMatrixReprentView(*averaged_));
    refreshTitles();
    activateFrame(averagedFrame_);
    return true;
}

bool CMainFrame::openDocumentFile(const QString& path) {
    // The file is read into a document of its own first: a file that cannot be opened leaves the
    // open documents alone, and only a file that opened replaces the document of its kind.
    const bool averagedFile = path.endsWith(QStringLiteral(".matrix"), Qt::CaseInsensitive);
    // The suffix alone chooses the kind, whatever filter the dialog used: "a.MATRIX" is read as an
    // averaged document, "a.bn" and other names as a network.
    bool opened = false;
    if (averagedFile) {
        auto document = std::make_unique<CMatrixReprentDoc>(prompter_, state_);
        // The order of the operands matters: closing, with its save question, is reached only
        // after the file has been read. If the user keeps the old document, the new one is
        // discarded at the end of this block.
        opened = document->openDocument(path) && closeAveragedDocument();
        if (opened) {
            averaged_ = std::move(document);
            watchAveragedDocument();
            averagedFrame_ = addFrame(new CMatrixReprentView(*averaged_));
            activateFrame(averagedFrame_);
        }
    } else {
        auto document = std::make_unique<CVukoDoc>(prompter_);
        // The wait cursor covers only the reading. It is restored before closeNetworkDocument,
        // which may have to ask about unsaved changes.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool read = document->openDocument(path);
        QApplication::restoreOverrideCursor();
        opened = read && closeNetworkDocument();
        if (opened) {
            installNetworkDocument(std::move(document));
            // A large network shows whole once its window has its size.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Looked up again, because the canvas may have been closed or replaced before
                    // the queued call runs.
                    if (CVukoView* view = canvasView()) {
                        view->fitToWindow();
                    }
                },
                Qt::QueuedConnection);
        }
    }
    if (opened) {
        // Stored as an absolute path, so the entry does not depend on the folder the program is
        // started from.
        addRecentFile(QFileInfo(path).absoluteFilePath());
    }
    refreshTitles();
    updateCommandStates();
    return opened;
}

// Takes over a document and shows it. The earlier network and its canvas must be gone by now, or
// showCanvas would reuse a frame whose view belongs to the old document. The connections end with
// their document, so they are made anew for each one.
void CMainFrame::installNetworkDocument(std::unique_ptr<CVukoDoc> document) {
    network_ = std::move(document);
    connect(network_.get(), &CVukoDoc::modifiedChanged, this, [this] { refreshTitles(); });
    connect(network_.get(), &CVukoDoc::undoStateChanged, this, [this] { updateCommandStates(); });
    connect(network_.get(), &CVukoDoc::updated, this, [this] { updateCommandStates(); });
    connect(network_.get(), &CVukoDoc::busyChanged, this, [this] { updateCommandStates(); });
    connect(network_.get(), &CVukoDoc::statusMessage, this,
            [this](const QString& text) { statusBar()->showMessage(text, kStatusMessageMs); });
    showCanvas();
}

// Marks a modified document with a star: the title "net" gives "net*:Canvas" and "net*:Output /
// Result". Frames that are not open are skipped, so callers need not check which exist.
void CMainFrame::refreshTitles() {
    if (network_) {
        const QString title = network_->title() + (network_->isModified() ? QStringLiteral("*") : QString());
        if (canvasFrame_) {
            canvasFrame_->setWindowTitle(title + QStringLiteral(":Canvas"));
        }
        if (outputFrame_) {
            outputFrame_->setWindowTitle(title + QStringLiteral(":Output / Result"));
        }
    }
    if (averaged_ && averagedFrame_) {
        averagedFrame_->setWindowTitle(averaged_->title() +
                                       (averaged_->isModified() ? QStringLiteral("*") : QString()) +
                                       QStringLiteral(":Canvas"));
    }
}

// ---- file commands ----------------------------------------------------------------------------

void CMainFrame::newWithChoice() {
    // The kinds in the order offered: a network first, then an averaged network.
    const QStringList kinds = {QStringLiteral("Bayesian network"),
                               QStringLiteral("Bayesian average netowrk")};
    bool ok = false;
    // The list is not editable, so the returned text is one of the two kinds and comparing it with
    // the first is enough to tell them apart.
    const QString kind = QInputDialog::getItem(this, QStringLiteral("New"), QStringLiteral("New"),
                                               kinds, 0, false, &ok);
    if (!ok) {
        return;
    }
    if (kind == kinds.front()) {
        newNetworkDocument();
    } else {
        newAveragedDocument();
    }
}

void CMainFrame::openWithDialog() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), QString(),
        QStringLiteral("BN Files(*.bn);;BN Files(*.matrix);;All Files (*.*)"));
    if (!path.isEmpty()) {
        openDocumentFile(path);
    }
}

// Saves the averaged document when its window is in front and otherwise the network, for example
// with the output window active. askPath forces the question for a name; an averaged document
// without a path asks in any case.
void CMainFrame::save(bool askPath) {
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (averaged_ && active != nullptr && active == averagedFrame_) {
        QString path = averaged_->pathName();
        if (askPath || path.isEmpty()) {
            path = QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), path,
                                                QStringLiteral("BN Files(*.matrix)"));
        }
        // A cancelled dialog leaves the path empty and skips the save. Only a save that succeeded
        // enters the recent list.
        if (!path.isEmpty() && averaged_->saveDocument(path)) {
            addRecentFile(averaged_->pathName());
        }
    } else if (network_) {
        if (askPath ? network_->saveAs() : network_->save()) {
            addRecentFile(network_->pathName());
        }
    }
    refreshTitles();
}

// An averaged view in front takes precedence, otherwise the canvas is exported. Past the first
// test at least one of the two exists, so the last step can use view without testing it again.
void CMainFrame::exportPicture() {
    CVukoView* view = canvasView();
    CMatrixReprentView* averagedView = activeAveragedView();
    if (view == nullptr && averagedView == nullptr) {
        return;
    }
    std::filesystem::path chosen = prompter_.chooseSaveFile(
        "Export Picture", {{"PNG picture (*.png)", "*.png"}, {"SVG picture (*.svg)", "*.svg"}},
        averagedView != nullptr ? "averaged.png" : "network.png");
    if (chosen.empty()) {
        return;
    }
    // The += joins without a separator, so "net" becomes "net.png" and not a file inside a folder
    // "net". A name that has an extension is left alone.
    if (!chosen.has_extension()) {
        chosen += ".png";
    }
    const QString path = QString::fromStdString(chosen.string());
    if (averagedView != nullptr) {
        const AveragedDocument& core = averaged_->core();
        PriorSetting prior = state_.selectedPrior;
        // A negative selected prior gives way to the setting of the reference network, if there is
        // one; without a reference the negative value goes on to priorSettingText.
        if (prior < 0 && core.reference() != nullptr) {
            prior = core.reference()->priorSetting;
        }
        // Passed on by address, so the legend has to live until the picture is written.
        const AveragedLegend legend{averagedView->threshold(), priorSettingText(prior),
                                    core.store().size()};
        std::string reason;
        // Three picture units per canvas unit, as for a network: about 300 dots per inch.
        if (!writeAveragedPicture(core.averaged(), averagedView->threshold(),
                                  averaged_->selection(), path.toStdString(), 3, reason,
                                  &legend, &averagedView->canvas().routes())) {
            prompter_.message(Severity::Error, reason);
        }
        return;
    }
    view->exportPicture(path);
}

void CMainFrame::about() {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("About Quillmap"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Quillmap Version 1.0")));
    layout->addWidget(new QLabel(QStringLiteral("09/01/04")));
    dialog.exec();
}

// ---- recent files -----------------------------------------------------------------------------

QStringList CMainFrame::recentFiles() const {
    // Reads the keys in order, newest first, and skips empty ones: with only File1 and File3
    // stored the list has two entries, so positions can differ from key numbers.
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    QStringList files;
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString file =
            settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty()) {
            files << file;
        }
    }
    return files;
}

void CMainFrame::addRecentFile(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    // Moves the path to the front without duplicates. With A, B, C, D stored, adding C gives C, A,
    // B, D; adding E gives E, A, B, C, and D is dropped because the loop ends at kRecentFileCount.
    QStringList files = recentFiles();
    files.removeAll(path);
    files.prepend(path);
    QSettings settings(kSettingsOrganisation, kSettingsApplication);
    for (int i = 1; i <= kRecentFileCount; ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i);
        // Keys count from 1 and the list from 0. Keys beyond a short list are removed, so no old
        // entry comes back.
        if (i <= files.size()) {
            settings.setValue(key, files[i - 1]);
        } else {
            settings.remove(key);
        }
    }
    refreshRecentMenu();
}

void CMainFrame::refreshRecentMenu() {
    recentMenu_->clear();
    const QStringList files = recentFiles();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // Each arg call fills the lowest marker left, so the path goes in last and a percent sign
        // in it is not taken for a marker. The ampersand makes the number the access key of the
        // entry.
        QAction* action = recentMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(path));
        connect(action, &QAction::triggered, this, [this, path] { openDocumentFile(path); });
    }
    recentMenu_->setEnabled(!files.isEmpty());
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The window closes only after both documents have closed. The network is asked first; if it
    // stays open, because it is busy or its closing was refused, the averaged document is not
    // touched.
    if (!closeNetworkDocument() || !closeAveragedDocument()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace quillmap
