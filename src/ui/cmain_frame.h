#pragma once

#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "common/application_state.h"
#include "common/prompter.h"
#include "ui/dialog_services.h"
#include "ui/frame_command.h"

class QMdiArea;
class QMenu;
class QToolBar;

namespace quillmap {

class CVukoDoc;
class CVukoView;
class COutPutView;
class CMatrixReprentDoc;
class CMatrixReprentView;
class AveragedNetworkCommands;

// A child frame of the MDI area. It asks its owner before it closes and remembers that it
// was destroyed.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT

  public:
    using CloseGuard = std::function<bool(CChildFrame&)>;
    explicit CChildFrame(CloseGuard guard, QWidget* parent = nullptr);
    bool frameDestroyed() const { return destroyed_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CloseGuard guard_;
    bool destroyed_ = false;
};

// The main window: an MDI area with one network document and one averaged-network document at
// most, their views, the menus, the two toolbars and the status bar.
class CMainFrame : public QMainWindow {
    Q_OBJECT

  public:
    CMainFrame(Prompter& prompter, ApplicationState& state, DialogServices services,
               QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Opens a ".bn" or ".matrix" file into its document kind, closing the kind's open document
    // first. False when the file could not be opened (nothing stays half open).
    bool openDocumentFile(const QString& path);
    // New empty documents; false when the open document of that kind may not be closed.
    bool newNetworkDocument();
    bool newAveragedDocument();
    // "Open Averaged Network" after a learning run: a new averaged document with the networks
    // of folder imported and arranged for its window.
    bool openAveragedNetworkOf(const std::filesystem::path& folder);
    // "New Network from Data File...": a data file and the values of its nodes are asked for,
    // then a new network document gets one node per data row, laid out, with the data loaded
    // and estimated. False when cancelled or when it failed.
    bool newNetworkFromDataFile();
    bool closeNetworkDocument();
    bool closeAveragedDocument();

    CVukoDoc* networkDocument() { return network_.get(); }
    CMatrixReprentDoc* averagedDocument() { return averaged_.get(); }
    CVukoView* canvasView();
    COutPutView* outputView();
    CMatrixReprentView* averagedView();
    // The commands of the averaged-network menus.
    AveragedNetworkCommands& averagedCommands() { return *averagedCommands_; }

    // The view commands: show (or make) the canvas or the output window of the network.
    void showCanvas();
    void showOutput();
    // "Node Family Score" into the output view.
    void nodeFamilyScore();
    // Lays the network's nodes out in layers.
    void arrangeNodes();
    // "Export Picture...": the drawing of the window in front (the canvas, or the averaged view
    // with its legend) as a PNG or SVG file chosen through the prompter.
    void exportPicture();

    // The most-recently-used files, newest first (at most 4).
    QStringList recentFiles() const;
    QAction* command(FrameCommand id) const;
    void updateCommandStates();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void createActions();
    void createMenus();
    void createToolbars();
    // The canvas's "&Cluster" menu and the averaged window's "&Structure Clustering" popup.
    void createClusterCommands();
    void addClusterMenus();
    void updateClusterCommandStates();
    // A command with its menu text; status holds the status tip, then after a newline the
    // tool tip.
    QAction* addCommand(FrameCommand id, const QString& text, const QString& status,
                        std::function<void()> handler, const QKeySequence& shortcut = {});
    bool closeGuard(CChildFrame& frame);
    // Makes document the network document and shows its canvas.
    void installNetworkDocument(std::unique_ptr<CVukoDoc> document);
    CChildFrame* addFrame(QWidget* view);
    void activateFrame(CChildFrame* frame);
    void addRecentFile(const QString& path);
    void refreshRecentMenu();
    void refreshTitles();
    void openWithDialog();
    void newWithChoice();
    void save(bool askPath);
    void about();
    // The averaged view, when its frame is the active one.
    CMatrixReprentView* activeAveragedView();
    void watchAveragedDocument();

    Prompter& prompter_;
    ApplicationState& state_;
    DialogServices services_;
    QMdiArea* mdi_ = nullptr;
    std::unique_ptr<CVukoDoc> network_;
    std::unique_ptr<CMatrixReprentDoc> averaged_;
    QPointer<CChildFrame> canvasFrame_;
    QPointer<CChildFrame> outputFrame_;
    QPointer<CChildFrame> averagedFrame_;
    std::map<FrameCommand, QAction*> commands_;
    QMenu* recentMenu_ = nullptr;
    AveragedNetworkCommands* averagedCommands_ = nullptr;
};

}  // namespace quillmap
