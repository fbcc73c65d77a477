// The "Averaged Graph" view: threshold, arcs, pen widths, picking and dragging, prior controls,
// edge tips and the histogram.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <cstdlib>
#include <QTest>

#include "averaged_view_fixture.h"
#include "averaging/file_choosers.h"
#include "private_settings.h"
#include "support/temp_dir.h"
#include "ui/averaged_graph_canvas.h"
#include "ui/averaged_network_commands.h"
#include "ui/cmain_frame.h"
#include "ui/averaged_graph_painter.h"
#include "ui/cmatrix_reprent_view.h"
#include "ui/confidence_histogram_chart.h"

using namespace quillmap;
using quillmap::testing::AveragedFixture;
using quillmap::testing::TempDir;

namespace {

// Drives the averaged view and its document through widgets, synthetic mouse events and menu
// commands, then checks the model, the drawn pixels and the saved files. The slider position sets
// the threshold as 1 - position / 100, and the threshold picks the edges that the canvas, readout
// and export show. Most expected values follow from the fixture's five confidences and three node
// positions. A document keeps using the prompter and application state it was built with, so these
// are declared before it, and the document before its view.
std::vector<std::pair<ElementId, ElementId>> shownPairs(const CMatrixReprentView& view,
                                                       const AveragedNetwork& averaged) {
    std::vector<std::pair<ElementId, ElementId>> pairs;
    for (const ShownEdge& shown : shownEdges(averaged, view.threshold())) {
        pairs.emplace_back(shown.edge.from, shown.edge.to);
    }
    return pairs;
}

// Delivers the event synchronously and straight to the widget, so it also works on a view that was
// never shown. The buttons argument is the state after the event: a release passes no button,
// though the event itself still names the left one.
void sendMouse(QWidget& widget, QEvent::Type type, QPoint p, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, QPointF(p), widget.mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      modifiers);
    QApplication::sendEvent(&widget, &event);
}

QImage canvasImage(CMatrixReprentView& view) {
    return view.canvas().grab().toImage();
}

// Splits the grey range at its middle, so faint edge smoothing on a light page does not count as a
// drawn line.
bool isDark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

}  // namespace

class AveragedViewTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the settings object exists before
    // a view or document is built.
    void initTestCase() { settings_ = std::make_unique<quillmap::testing::PrivateSettings>(); }

    void sliderStartsAtFortyWithItsScale() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        QCOMPARE(view.slider().minimum(), 0);
        QCOMPARE(view.slider().maximum(), 100);
        QCOMPARE(view.slider().tickInterval(), 10);
        QCOMPARE(view.slider().value(), 40);
        // Position 40 means 1 - 40 / 100 = 0.6. QCOMPARE compares doubles with a small relative
        // tolerance, so rounding in this sum does not matter here.
        QCOMPARE(view.threshold(), 0.6);
        QStringList labels;
        for (QLabel* label : view.findChildren<QLabel*>()) {
            labels << label->text();
        }
        for (const char* text : {"1.0", "0.75", "0.5", "0.25", "0.0", "divided by cpd size"}) {
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        }
    }

    // The handle, the scale and the threshold agree: a click that sets the handle at the top of
    // the slider (by the "1.0" label) gives a threshold near 1.0, one at the bottom near 0.0;
    // the Up key raises the threshold; the readout says the threshold and the edges shown.
    void sliderHandleScaleAndThresholdAgree() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.resize(800, 600);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSlider& slider = view.slider();
        // The threshold is inclusive: 0.6, 0.7, 0.9 and 1.0 are shown and 0.1 is not.
        QCOMPARE(view.readout().text(), QStringLiteral("threshold 0.60\n4 edges shown"));
        // Gives the height of a label's centre in the view's coordinates, or -1 when no label has
        // that text. The slider's ends are mapped to the same coordinates, so the two can be
        // compared even under different parent widgets.
        const auto labelY = [&view](const char* text) {
            for (QLabel* label : view.findChildren<QLabel*>()) {
                if (label->text() == QString::fromUtf8(text)) {
                    return label->mapTo(&view, label->rect().center()).y();
                }
            }
            return -1;
        };
        const int sliderTop = slider.mapTo(&view, QPoint(0, 0)).y();
        const int sliderBottom = slider.mapTo(&view, QPoint(0, slider.height())).y();
        QVERIFY(labelY("1.0") < labelY("0.5"));
        QVERIFY(labelY("0.5") < labelY("0.0"));
        QVERIFY(std::abs(labelY("1.0") - sliderTop) < std::abs(labelY("1.0") - sliderBottom));

        // The style tells which mouse buttons move the handle straight to the clicked point. Some
        // styles have none, and the click checks are then skipped.
        const int buttons = slider.style()->styleHint(QStyle::SH_Slider_AbsoluteSetButtons);
        if (buttons != 0) {
            // Keeps the lowest set bit, so one button is left when the style allows several. For
            // left and middle, 1 | 4 = 5, and 5 & -5 = 1, the left button.
            const auto button = static_cast<Qt::MouseButton>(buttons & -buttons);
            // The click lands two pixels inside the end of the slider. The limits 0.9 and 0.1
            // leave room for the handle's own length, which can keep it short of the exact end.
            QTest::mouseClick(&slider, button, {}, QPoint(slider.width() / 2, 2));
            QVERIFY2(view.threshold() >= 0.9, qPrintable(QString::number(view.threshold())));
            QTest::mouseClick(&slider, button, {}, QPoint(slider.width() / 2, slider.height() - 2));
            QVERIFY2(view.threshold() <= 0.1, qPrintable(QString::number(view.threshold())));
        }
        // The clicks may have moved the handle, so the key test starts again from a known
        // position.
        slider.setValue(40);
        slider.setFocus();
        // One step up moves the position from 40 to 39, so the threshold becomes 0.61. The key
        // follows the scale drawn beside the slider, where larger thresholds are higher.
        QTest::keyClick(&slider, Qt::Key_Up);
        QCOMPARE(view.threshold(), 0.61);
        QCOMPARE(view.canvas().threshold(), 0.61);
        // With a single edge left, A->C at 1.0, the readout must switch to the singular "edge".
        slider.setValue(0);
        QCOMPARE(view.readout().text(), QStringLiteral("threshold 1.00\n1 edge shown"));
    }

    void thresholdsAtTopStartAndBottom() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        const AveragedNetwork& averaged = fixture.document.core().averaged();
        using Pairs = std::vector<std::pair<ElementId, ElementId>>;
        // Edge-number order: row by row.
        QCOMPARE(shownPairs(view, averaged), (Pairs{{1, 2}, {1, 3}, {2, 1}, {2, 3}}));
        view.slider().setValue(0);
        QCOMPARE(shownPairs(view, averaged), (Pairs{{1, 3}}));
        // A threshold of 0 adds C->B with 0.1 but not C->A, whose confidence was never set. Pairs
        // without confidence therefore stay hidden even at the lowest threshold.
        view.slider().setValue(100);
        QCOMPARE(shownPairs(view, averaged), (Pairs{{1, 2}, {1, 3}, {2, 1}, {2, 3}, {3, 2}}));
        // 1 - 30 * 0.01 lies above 0.7; the slider's 0.7 must still show an edge of 0.7.
        view.slider().setValue(30);
        // This comparison tolerates a tiny rounding excess, so it cannot reveal one by itself. The
        // next check does: A->B, at exactly 0.7, would vanish if the threshold were slightly
        // higher.
        QCOMPARE(view.canvas().threshold(), 0.7);
        QCOMPARE(shownPairs(view, averaged), (Pairs{{1, 2}, {1, 3}, {2, 1}}));
    }

    void weakerOfOppositeEdgesIsAnArcOnItsRight() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.resize(700, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The indexes used below follow edge-number order at 0.6: A->B, A->C, B->A, B->C. Another
        // threshold can shift them, which is why the list is fetched again after the slider moves.
        const auto shown = shownEdges(fixture.document.core().averaged(), view.threshold());
        QCOMPARE(shown[0].edge.from, ElementId{1});  // A->B 0.7, under B->A 0.9
        QVERIFY(shown[0].arc);
        QCOMPARE(shown[0].reverseConfidence, 0.9);
        QCOMPARE(shown[2].edge.from, ElementId{2});  // B->A 0.9
        QVERIFY(!shown[2].arc);
        // A->B runs east from x = 60 to x = 260 at y = 60; its arc is a quarter circle through
        // the ends' boundary points, bowing south (right of east on the screen) by r - r/sqrt2,
        // r = chord / sqrt2: around 30 units below the straight line at x = 160.
        const QImage image = canvasImage(view);
        QVERIFY(isDark(image, 160, 60));  // B->A, straight
        bool arcBelow = false;
        // The bow is about 0.207 of the chord, so offsets of 15 to 39 units cover chords of
        // roughly 72 to 188, shorter than the 200 units between the centres. The edges to C meet x
        // = 160 only near y = 220, so they cannot darken this column.
        for (int y = 75; y < 100 && !arcBelow; ++y) {
            arcBelow = isDark(image, 160, y);
        }
        QVERIFY(arcBelow);
        for (int y = 20; y < 50; ++y) {
            QVERIFY(!isDark(image, 160, y));  // nothing bows north
        }
        // At 0.8 only B->A remains, straight.
        view.slider().setValue(20);
        const auto strong = shownEdges(fixture.document.core().averaged(), view.threshold());
        // The two edges left are A->C with 1.0 and B->A with 0.9. Without its opposite, B->A has
        // nothing to make room for.
        QCOMPARE(strong.size(), std::size_t{2});
        QCOMPARE(strong[1].edge.from, ElementId{2});
        QVERIFY(!strong[1].arc);
        const QImage after = canvasImage(view);
        for (int y = 75; y < 100; ++y) {
            QVERIFY(!isDark(after, 160, y));
        }
    }

    void penWidthsFollowConfidence() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.slider().setValue(100);
        // Passing 0.0 brings in the weakest edge too. The exact comparisons below work because the
        // confidences are the same literals that the fixture stored.
        for (const ShownEdge& shown : shownEdges(fixture.document.core().averaged(), 0.0)) {
            if (shown.edge.confidence == 1.0) {
                QCOMPARE(shown.penWidth, 5);
            }
            if (shown.edge.confidence == 0.1) {
                // Width 0 is still visible, since Qt draws such a pen one pixel wide. The tested
                // values fit five times the confidence rounded down: 1.0 gives 5, 0.7 gives 3 and
                // 0.1 gives 0.
                QCOMPARE(shown.penWidth, 0);
            }
        }
        QCOMPARE(edgePenWidth(0.7), 3);
    }

    void emptyDocumentShowsAWhitePage() {
        quillmap::testing::RecordingPrompter prompter;
        ApplicationState state;
        // Starts at 0, a real setting, so that the change to -1 checked below can be seen.
        state.selectedPrior = 0;
        CMatrixReprentDoc document(prompter, state);
        document.newDocument();
        CMatrixReprentView view(document);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage image = canvasImage(view);
        for (int y = 0; y < image.height(); y += 3) {
            for (int x = 0; x < image.width(); x += 3) {
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
            }
        }
        // With no network there is no prior to show: the setting is -1 and neither button is
        // checked. The edit still offers 5 but is disabled.
        QCOMPARE(state.selectedPrior, -1);
        QVERIFY(!view.dividedPriorButton().isChecked());
        QVERIFY(!view.uniformPriorButton().isChecked());
        QCOMPARE(view.priorEdit().text(), QStringLiteral("5"));
        QVERIFY(!view.priorEdit().isEnabled());
    }

    void priorControlsFollowTheSetting() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        QVERIFY(view.uniformPriorButton().isChecked());
        QVERIFY(!view.dividedPriorButton().isChecked());
        // Writing the shared state does not notify the view, so the controls are refreshed by
        // hand. A positive value selects the divided prior and appears in the edit, while 0
        // selects the uniform one.
        fixture.state.selectedPrior = 7;
        view.refreshPriorControls();
        QVERIFY(view.dividedPriorButton().isChecked());
        QCOMPARE(view.priorEdit().text(), QStringLiteral("7"));
        QVERIFY(view.priorEdit().isEnabled());
        fixture.state.selectedPrior = -1;
        // The reference must be unset as well. When the shared setting is -1 the controls can take
        // the reference's own setting, and one of the buttons would then stay checked.
        fixture.document.core().reference()->setPrior(-1);
        view.refreshPriorControls();
        QVERIFY(!view.dividedPriorButton().isChecked());
        QVERIFY(!view.uniformPriorButton().isChecked());
        QVERIFY(!view.priorEdit().isEnabled());
    }

    void clickOnEmptySpaceThenDragMovesNothing() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.resize(700, 400);
        QWidget& canvas = view.canvas();
        // A node is selected beforehand so that the press on empty space has something to clear.
        fixture.document.selection() = {1};
        sendMouse(canvas, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        QVERIFY(fixture.document.selection().empty());
        // The pointer moves with the button held, as in a real drag. Since the press hit no node,
        // the positions and the modified flag must not change.
        sendMouse(canvas, QEvent::MouseMove, {420, 320}, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, {420, 320}, Qt::NoButton);
        QVERIFY(!fixture.document.isModified());
        QCOMPARE(fixture.document.core().averaged().findNode(1)->x, 60);
    }

    void shiftClickKeepsTheSelection() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.resize(700, 400);
        sendMouse(view.canvas(), QEvent::MouseButtonPress, {60, 60}, Qt::LeftButton);
        sendMouse(view.canvas(), QEvent::MouseButtonRelease, {60, 60}, Qt::NoButton);
        QCOMPARE(fixture.document.selection(), std::vector<ElementId>{1});
        // A press on B with Shift neither adds B nor replaces A, where a plain press would select
        // the node under it.
        sendMouse(view.canvas(), QEvent::MouseButtonPress, {260, 60}, Qt::LeftButton,
                  Qt::ShiftModifier);
        QCOMPARE(fixture.document.selection(), std::vector<ElementId>{1});
    }

    void draggedNodeIsSavedWithTheDocument() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        view.resize(700, 400);
        QWidget& canvas = view.canvas();
        // The press is on C's exact centre, so the node should end where the pointer does.
        sendMouse(canvas, QEvent::MouseButtonPress, {160, 220}, Qt::LeftButton);
        QCOMPARE(fixture.document.selection(), std::vector<ElementId>{3});
        sendMouse(canvas, QEvent::MouseMove, {170, 230}, Qt::LeftButton);
        // Two moves check that steps do not pile up: (10, 10) and then (30, 20) lead to (200,
        // 250). Adding the full distance from the press at the second move would give (210, 260).
        sendMouse(canvas, QEvent::MouseMove, {200, 250}, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, {200, 250}, Qt::NoButton);
        QVERIFY(fixture.document.isModified());
        const CanvasNode* moved = fixture.document.core().averaged().findNode(3);
        QCOMPARE(moved->x, 200);
        QCOMPARE(moved->y, 250);
        TempDir dir;
        const QString path = QString::fromStdString((dir.path() / "moved.matrix").string());
        QVERIFY(fixture.document.saveDocument(path));
        QVERIFY(!fixture.document.isModified());
        // A second document reads the file back, so the positions checked below come from disk and
        // not from the objects that were dragged.
        CMatrixReprentDoc reopened(fixture.prompter, fixture.state);
        QVERIFY(reopened.openDocument(path));
        QCOMPARE(reopened.core().averaged().findNode(3)->x, 200);
        QCOMPARE(reopened.core().averaged().findNode(3)->y, 250);
        QCOMPARE(reopened.core().averaged().findNode(1)->x, 60);
    }

    void edgeTipTellsBothConfidences() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        // The layout is not under test, but the canvas must be large enough to contain the probed
        // points.
        view.resize(700, 400);
        QCOMPARE(view.canvas().edgeTipAt({160, 60}),
                 QStringLiteral("B \u2192 A: 0.9\nA \u2192 B: 0.7"));
        QVERIFY(view.canvas().edgeTipAt({400, 300}).isEmpty());
        // On the arc of A->B, about 30 units below the straight line.
        QString arcTip;
        // Scans the same band below the line as the drawing test, because the exact height of the
        // arc depends on where it leaves the nodes. The tip names the edge under the pointer
        // first, so the order is reversed here.
        for (int y = 75; y < 100 && arcTip.isEmpty(); ++y) {
            arcTip = view.canvas().edgeTipAt({160, y});
        }
        QCOMPARE(arcTip, QStringLiteral("A \u2192 B: 0.7\nB \u2192 A: 0.9"));
    }

    void histogramCountsEdgesPerBin() {
        AveragedFixture fixture;
        CMatrixReprentView view(fixture.document);
        // 0.1, 0.6, 0.7, 0.9, 1.0 in tenths; 1.0 counts in the top bin.
        const std::vector<std::size_t> expected{0, 1, 0, 0, 0, 0, 1, 1, 0, 2};
        // The value 1.0 would fall in an eleventh bin, so it joins 0.9 in the last one, which
        // makes that count 2. Bin 0 stays empty because pairs without confidence are not counted.
        QCOMPARE(view.histogram().counts(), expected);
    }

    void nonPositivePriorIsReplacedByFiveAndRescores() {
        // Zero and text that is not a number must take the same path, so both run through
        // identical checks on fresh objects.
        for (const char* typed : {"0", "abc"}) {
            quillmap::testing::RecordingPrompter prompter;
            ApplicationState state;
            state.selectedPrior = -1;
            CMatrixReprentDoc document(prompter, state);
            auto reference = quillmap::testing::geneNetwork(quillmap::testing::tinyGenes(), {}, -1, {});
            reference->setPrior(-1);
            // Both networks start with no scores and an unset prior, so a score found for prior 5
            // at the end must come from the rescoring.
            document.core().store().push(std::make_unique<StoredNetwork>(
                quillmap::testing::EdgeList{{1, 2}}, quillmap::testing::ScoreList{}, -1));
            document.core().store().push(std::make_unique<StoredNetwork>(
                quillmap::testing::EdgeList{{2, 3}}, quillmap::testing::ScoreList{}, -1));
            document.core().setReference(std::move(reference));
            // The average is built from the stored networks first, so that the view has a complete
            // document to show.
            QVERIFY(document.core().rebuildAverage());
            CMatrixReprentView view(document);
            // Rescoring needs data, and this queued path is the answer to the request for the
            // file. It has to be queued before the key signal starts the work.
            prompter.paths.push_back(std::filesystem::path(QUILLMAP_EXAMPLES_DIR) / "tiny.txt");
            view.priorEdit().setText(QString::fromUtf8(typed));
            // Setting the text does not emit this signal, so it is raised by hand to stand for the
            // Enter key.
            Q_EMIT view.priorEdit().returnPressed();
            QCOMPARE(prompter.texts().front(), std::string("prior must > 0"));
            QCOMPARE(view.priorEdit().text(), QStringLiteral("5"));
            // The shared setting stays at -1 while the reference takes 5. The controls then show
            // the divided prior because they fall back to the reference.
            QCOMPARE(state.selectedPrior, -1);
            QCOMPARE(document.core().reference()->priorSetting, 5);
            for (const StoredNetwork* entry : document.core().store().ascending()) {
                // Both stored networks must have been rescored, not just the best one.
                QVERIFY(entry->scoreFor(5) > kUnsetScore);
            }
            QVERIFY(document.isModified());
            // The controls now show the reference's setting.
            QVERIFY(view.dividedPriorButton().isChecked());
        }
    }

    void importPublishesThePriorSettingWhenItEnds() {
        // The second network's other prior makes the import warn from its worker thread; the
        // shared setting must not have changed yet then.
        struct WatchingPrompter : quillmap::testing::RecordingPrompter {
            // Filled in once the state exists, and needed before the import, since the first
            // message reads through it.
            const ApplicationState* state = nullptr;
            std::vector<PriorSetting> seen;
            void message(Severity severity, const std::string& text) override {
                // Takes the setting at the moment of the warning, before the text is passed on.
                // The list is read again after the import has returned.
                seen.push_back(state->selectedPrior);
                RecordingPrompter::message(severity, text);
            }
        } prompter;
        ApplicationState state;
        // The value 7 differs from the priors of both files, 0 and 5, and from the final -1, so a
        // change made too early would be visible.
        state.selectedPrior = 7;
        prompter.state = &state;
        CMatrixReprentDoc document(prompter, state);
        TempDir dir;
        const auto genes = quillmap::testing::numberedGenes(3);
        QVERIFY(quillmap::testing::writeNetworkFile(
            dir.path(), "a", *quillmap::testing::geneNetwork(genes, {{1, 2}}, 0, {{0, -10.0}})));
        QVERIFY(quillmap::testing::writeNetworkFile(
            dir.path(), "b", *quillmap::testing::geneNetwork(genes, {{2, 3}}, 5, {{5, -11.0}})));

        QVERIFY(document.importNetworksFrom(nullptr, dir.path()));

        QCOMPARE(prompter.texts().size(), std::size_t{1});
        QVERIFY(prompter.texts().front().starts_with("CAUTION"));
        QCOMPARE(prompter.seen, std::vector<PriorSetting>{7});
        // The files disagree about the prior, so neither 0 nor 5 is taken over and the setting
        // ends as unset.
        QCOMPARE(state.selectedPrior, -1);
    }

    void menuEnableRulesAndEdgeExport() {
        quillmap::testing::RecordingPrompter prompter;
        ApplicationState state;
        CMainFrame frame(prompter, state, DialogServices{});
        frame.show();
        AveragedNetworkCommands& commands = frame.averagedCommands();
        using enum AveragedCommand;
        // Reads the action's current flag. After a change to the document, updateCommandStates has
        // to run first, or the answer describes the earlier state.
        const auto enabled = [&commands](AveragedCommand id) {
            return commands.command(id)->isEnabled();
        };
        QVERIFY(!enabled(ImportNetworksFromFolder));  // no averaged document
        QVERIFY(frame.newAveragedDocument());
        // Called directly so that the priors are unset without waiting for a paint. The check on
        // BothParameters below depends on it.
        frame.averagedView()->refreshPriorControls();
        frame.updateCommandStates();
        QVERIFY(enabled(ImportNetworksFromFolder));
        QVERIFY(!enabled(ImportAnotherAverageNetwork));
        QVERIFY(!enabled(SaveTopNetworksOnDisk));
        QVERIFY(!enabled(SampleNetworks));
        QVERIFY(!enabled(ReEvaluateWithData));
        QVERIFY(!enabled(AddPartialOrder));
        QVERIFY(enabled(AverageWithoutWeighting));
        QVERIFY(!enabled(LocalChangeBestNetworks));
        QVERIFY(enabled(BothParameters));  // no reference, priors unset by the paint
        QVERIFY(!enabled(ExportEdges));

        TempDir dir;
        const auto matrix = dir.path() / "three.matrix";
        {
            // The fixture has its own prompter and state and ends with this block, so only the
            // saved file reaches the frame.
            AveragedFixture fixture;
            QVERIFY(fixture.document.saveDocument(QString::fromStdString(matrix.string())));
        }
        QVERIFY(frame.openDocumentFile(QString::fromStdString(matrix.string())));
        frame.updateCommandStates();
        // The loaded document has a reference, a stored network and edges, which turns on the
        // commands that were disabled for the empty one.
        for (const AveragedCommand id :
             {ImportNetworksFromFolder, ImportAnotherAverageNetwork, SaveTopNetworksOnDisk,
              SaveTopNetworksAsAveragedNetwork, SampleNetworks, ReEvaluateWithData, AddPartialOrder,
              ExportEdges}) {
            QVERIFY2(enabled(id), qPrintable(commands.command(id)->objectName()));
        }
        // Two of these were enabled for the empty document and must now switch off.
        // LocalChangeBestNetworks is disabled in both cases.
        for (const AveragedCommand id :
             {AverageWithoutWeighting, LocalChangeBestNetworks, BothParameters}) {
            QVERIFY2(!enabled(id), qPrintable(commands.command(id)->objectName()));
        }
        QVERIFY(frame.command(FrameCommand::ExportPicture)->isEnabled());
        QVERIFY(frame.command(FrameCommand::ArrangeNodes)->isEnabled());

        // The edges shown at the slider's threshold, strongest first, as "quillmap edges".
        const auto tsv = dir.path() / "edges.tsv";
        // The queued path answers the export's question for a file name. Its extension decides the
        // format: tab-separated lines here, a DOT graph for the second export.
        prompter.paths.push_back(tsv);
        commands.exportEdges();
        QCOMPARE(quillmap::testing::readFile(tsv), std::string("A\tC\t1\nB\tA\t0.9\nA\tB\t0.7\nB\tC\t0.6\n"));
        // Position 20 is the threshold 0.8, which leaves A->C and B->A. This shows that the export
        // follows the slider and does not reuse the earlier list.
        frame.averagedView()->slider().setValue(20);
        const auto dot = dir.path() / "edges.dot";
        prompter.paths.push_back(dot);
        commands.exportEdges();
        QCOMPARE(quillmap::testing::readFile(dot),
                 std::string("digraph averaged {\n  \"A\";\n  \"B\";\n  \"C\";\n"
                             "  \"A\" -> \"C\" [confidence=1, label=\"1\"];\n"
                             "  \"B\" -> \"A\" [confidence=0.9, label=\"0.9\"];\n}\n"));
        // Clears the modified flag so that the frame is destroyed with no unsaved change pending.
        frame.averagedDocument()->setModified(false);
    }

  private:
    // A pointer, so that creation can wait for initTestCase. The object then lives as long as the
    // test object.
    std::unique_ptr<quillmap::testing::PrivateSettings> settings_;
};

QTEST_MAIN(AveragedViewTest)
#include "averaged_view_test.moc"
