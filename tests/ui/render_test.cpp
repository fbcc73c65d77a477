// "quillmap-gui --render" draws a network where the canvas geometry says.
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <fstream>
#include <vector>

#include "editing/editing_transactions.h"
#include "model/canvas_node.h"
#include "support/recording_prompter.h"
#include "support/temp_dir.h"
#include "ui/canvas_painter.h"
#include "ui/canvas_shapes.h"

using namespace quillmap;

namespace {

// A network made with the editing transactions, as on the canvas.
struct Drawing {
    quillmap::testing::RecordingPrompter prompter;
    NetworkDocument document{prompter};

    CanvasNode* addNode(const std::string& name, int x, int y) {
        NodeProperties values;
        values.name = name;
        if (!createNodeAt(document, x, y, values)) {
            return nullptr;
        }
        return static_cast<CanvasNode*>(document.network()->findByName(name));
    }
    bool addEdge(CanvasNode* from, CanvasNode* to) {
        return createEdgeBetween(document, *from, *to);
    }
    bool save(const std::filesystem::path& path) { return document.save(path); }
};

bool isDark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// Any dark pixel within one unit of (x, y): lines of the thinnest pen may land one unit aside.
bool darkNear(const QImage& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            if (isDark(image, x + dx, y + dy)) {
                return true;
            }
        }
    }
    return false;
}

int render(const std::filesystem::path& network, const std::filesystem::path& picture,
           int scale = 1) {
    QProcess process;
    process.start(QStringLiteral(QUILLMAP_GUI_PROGRAM),
                  {QStringLiteral("--render"), QString::fromStdString(network.string()),
                   QStringLiteral("-o"), QString::fromStdString(picture.string()),
                   QStringLiteral("--scale"), QString::number(scale)});
    if (!process.waitForFinished(60000)) {
        return -1;
    }
    return process.exitCode();
}

}  // namespace

class RenderTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void pixelsAreWhereTheGeometrySays() {
        quillmap::testing::TempDir folder;
        Drawing drawing;
        CanvasNode* a = drawing.addNode("ALPHA", 100, 100);
        CanvasNode* b = drawing.addNode("BETA", 300, 100);
        CanvasNode* c = drawing.addNode("GAMMA", 100, 260);
        QVERIFY(a != nullptr && b != nullptr && c != nullptr);
        QVERIFY(drawing.addEdge(a, b));
        QVERIFY(drawing.addEdge(a, c));
        QVERIFY(drawing.save(folder.path() / "small.bn"));
        const auto picture = folder.path() / "small.png";
        QCOMPARE(render(folder.path() / "small.bn", picture), 0);
        QImage image(QString::fromStdString(picture.string()));
        QVERIFY(!image.isNull());

        const FontTextMeasure measure(canvasFont());
        const CanvasShapes shapes(measure);
        const CanvasRect ra = shapes.boundingRect(*a);
        const CanvasRect rb = shapes.boundingRect(*b);
        const CanvasRect rc = shapes.boundingRect(*c);
        // The picture reaches 20 units past the lowest and rightmost node.
        QCOMPARE(image.width(), rb.right + 20);
        QCOMPARE(image.height(), rc.bottom + 20);
        // Ellipse outlines at the ends of their axes, white inside next to them.
        QVERIFY(darkNear(image, ra.left, 100));
        QVERIFY(darkNear(image, rb.right - 1, 100));
        QVERIFY(darkNear(image, 300, rb.top));
        QVERIFY(!isDark(image, ra.left + 3, ra.top + 3));
        // The horizontal edge runs from A's right end to B's left end, the arrowhead at B.
        const auto abEnds = edgeEnds(ra, {100, 100}, rb, {300, 100});
        QVERIFY(abEnds.has_value());
        QCOMPARE(abEnds->p1, (CanvasPoint{ra.right, 100}));
        QCOMPARE(abEnds->p2, (CanvasPoint{rb.left, 100}));
        for (int x = abEnds->p1.x + 2; x < abEnds->p2.x - 2; x += 7) {
            QVERIFY2(darkNear(image, x, 100), qPrintable(QString::number(x)));
        }
        const Arrowhead head = arrowhead(abEnds->p1, abEnds->p2, false);
        QVERIFY(isDark(image, abEnds->p2.x - 5, 100));
        QVERIFY(darkNear(image, head.q1.x, head.q1.y));
        QVERIFY(darkNear(image, head.q2.x, head.q2.y));
        // Off the edge, on the white canvas.
        QVERIFY(!isDark(image, 200, 90));
        QVERIFY(!isDark(image, 200, 180));
        // The vertical edge from A down to C.
        const auto acEnds = edgeEnds(ra, {100, 100}, rc, {100, 260});
        QVERIFY(acEnds.has_value());
        QVERIFY(darkNear(image, 100, (acEnds->p1.y + acEnds->p2.y) / 2));
    }

    // At three device units per canvas unit the names grow three times with their ellipses:
    // every dark pixel of a picture without edges lies on or inside an ellipse, and the names
    // are there (dark pixels well inside the outline).
    void namesStayInsideTheirEllipsesAtScaleThree() {
        quillmap::testing::TempDir folder;
        Drawing drawing;
        std::vector<CanvasNode*> nodes = {drawing.addNode("MAPK14", 80, 60),
                                          drawing.addNode("LONGGENENAME_WITH_SUFFIX", 260, 60),
                                          drawing.addNode("W", 80, 160)};
        QVERIFY(std::all_of(nodes.begin(), nodes.end(), [](auto* n) { return n != nullptr; }));
        QVERIFY(drawing.save(folder.path() / "names.bn"));
        const auto picture = folder.path() / "names.png";
        constexpr int kScale = 3;
        QCOMPARE(render(folder.path() / "names.bn", picture, kScale), 0);
        QImage image(QString::fromStdString(picture.string()));
        QVERIFY(!image.isNull());

        const FontTextMeasure measure(canvasFont());
        const CanvasShapes shapes(measure);
        // How far outside its ellipse a pixel may be: the outline's own width, rounded.
        constexpr double kSlack = 1.5 * kScale;
        const auto insideSomeEllipse = [&](int px, int py, double margin) {
            return std::any_of(nodes.begin(), nodes.end(), [&](const CanvasNode* node) {
                const CanvasRect r = shapes.boundingRect(*node);
                const double a = (r.right - r.left) * kScale / 2.0 + margin;
                const double b = (r.bottom - r.top) * kScale / 2.0 + margin;
                const double dx = px + 0.5 - (r.left + r.right) * kScale / 2.0;
                const double dy = py + 0.5 - (r.top + r.bottom) * kScale / 2.0;
                return a > 0 && b > 0 && (dx * dx) / (a * a) + (dy * dy) / (b * b) <= 1.0;
            });
        };
        int namePixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!isDark(image, x, y)) {
                    continue;
                }
                QVERIFY2(insideSomeEllipse(x, y, kSlack),
                         qPrintable(QStringLiteral("dark pixel outside every ellipse at %1,%2")
                                        .arg(x)
                                        .arg(y)));
                namePixels += insideSomeEllipse(x, y, -4.0 * kScale) ? 1 : 0;
            }
        }
        QVERIFY(namePixels > 100);
    }

    void svgPictureAndBadInput() {
        quillmap::testing::TempDir folder;
        Drawing drawing;
        QVERIFY(drawing.addNode("ONE", 60, 60) != nullptr);
        QVERIFY(drawing.save(folder.path() / "one.bn"));
        const auto svg = folder.path() / "one.svg";
        QCOMPARE(render(folder.path() / "one.bn", svg), 0);
        std::ifstream in(svg);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        QVERIFY(text.find("<svg") != std::string::npos);
        // A malformed network file and an unknown picture kind fail with status 1.
        const auto broken = folder.write("broken.bn", "1\n2\nnode");
        QCOMPARE(render(broken, folder.path() / "x.png"), 1);
        QCOMPARE(render(folder.path() / "one.bn", folder.path() / "x.gif"), 1);
        QVERIFY(!std::filesystem::exists(folder.path() / "x.png"));
    }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
