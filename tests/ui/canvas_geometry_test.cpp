// The canvas geometry against values worked out by hand from its formulas.
#include <QTest>

#include "ui/canvas_geometry.h"

using namespace quillmap;

Q_DECLARE_METATYPE(quillmap::CanvasPoint)
Q_DECLARE_METATYPE(quillmap::CanvasRect)

namespace QTest {
template <>
char* toString(const CanvasPoint& p) {
    return qstrdup(QByteArray::number(p.x) + "," + QByteArray::number(p.y));
}
template <>
char* toString(const CanvasRect& r) {
    return qstrdup(QByteArray::number(r.left) + "," + QByteArray::number(r.top) + "," +
                   QByteArray::number(r.right) + "," + QByteArray::number(r.bottom));
}
}  // namespace QTest

class CanvasGeometryTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void nodeRectangleComesFromTheTextExtent() {
        // cx/2 = 20 and cy/2 = 8 in integer division; 5 units of margin.
        QCOMPARE(nodeRect({100, 100}, {40, 16}), (CanvasRect{75, 87, 125, 113}));
        // Odd extents halve downwards: 41/2 = 20, 17/2 = 8.
        QCOMPARE(nodeRect({100, 100}, {41, 17}), (CanvasRect{75, 87, 125, 113}));
        // An empty name still gets the margin.
        QCOMPARE(nodeRect({10, 20}, {0, 0}), (CanvasRect{5, 15, 15, 25}));
    }

    void boundaryPoint_data() {
        QTest::addColumn<CanvasPoint>("target");
        QTest::addColumn<CanvasPoint>("expected");
        // Node at (100, 100) with the rectangle (75, 87, 125, 113): a = 25, b = 13.
        QTest::newRow("right") << CanvasPoint{200, 100} << CanvasPoint{125, 100};
        QTest::newRow("left") << CanvasPoint{0, 100} << CanvasPoint{75, 100};
        QTest::newRow("below, same x") << CanvasPoint{100, 200} << CanvasPoint{100, 113};
        QTest::newRow("above, same x") << CanvasPoint{100, 0} << CanvasPoint{100, 87};
        // t = atan(25/13): dx = 25 cos t = 11.53, dy = 13 sin t = 11.53, truncated.
        QTest::newRow("diagonal") << CanvasPoint{200, 200} << CanvasPoint{111, 111};
        // slope 0.5: t = atan(12.5/13): dx = 18.02, dy = 9.01, both negated.
        QTest::newRow("up left") << CanvasPoint{0, 50} << CanvasPoint{82, 91};
        QTest::newRow("inside") << CanvasPoint{110, 105} << kNoPoint;
        QTest::newRow("top left corner is inside") << CanvasPoint{75, 87} << kNoPoint;
        // The right edge is not part of the rectangle.
        QTest::newRow("on the right edge") << CanvasPoint{125, 100} << CanvasPoint{125, 100};
    }
    void boundaryPoint() {
        QFETCH(CanvasPoint, target);
        QFETCH(CanvasPoint, expected);
        QCOMPARE(quillmap::boundaryPoint({75, 87, 125, 113}, {100, 100}, target), expected);
    }

    void overlappingNodesHaveNoEdgeEnds() {
        const CanvasRect a{75, 87, 125, 113};
        const CanvasRect b{95, 92, 145, 118};
        QVERIFY(!edgeEnds(a, {100, 100}, b, {120, 105}).has_value());
        const auto ends = edgeEnds(a, {100, 100}, {275, 87, 325, 113}, {300, 100});
        QVERIFY(ends.has_value());
        QCOMPARE(ends->p1, (CanvasPoint{125, 100}));
        QCOMPARE(ends->p2, (CanvasPoint{275, 100}));
    }

    void penWidthFromThickness() {
        QCOMPARE(edgePenWidth(0.1), 0);  // trunc(0.95)
        QCOMPARE(edgePenWidth(0.2), 1);  // trunc(1.45)
        QCOMPARE(edgePenWidth(1.0), 5);  // trunc(5.45)
        QCOMPARE(edgePenWidth(0.0), 0);
    }

    void arrowhead_data() {
        QTest::addColumn<CanvasPoint>("p1");
        QTest::addColumn<CanvasPoint>("p2");
        QTest::addColumn<bool>("arc");
        QTest::addColumn<CanvasPoint>("q1");
        QTest::addColumn<CanvasPoint>("q2");
        // beta = pi: corners at 0.9 pi and 1.1 pi, 10 units back: (90.49, -3.09), (90.49, 3.09).
        QTest::newRow("rightwards") << CanvasPoint{0, 0} << CanvasPoint{100, 0} << false
                                    << CanvasPoint{90, -3} << CanvasPoint{90, 3};
        // beta = pi/2 (y up): corners (3.09, 90.49) and (-3.09, 90.49).
        QTest::newRow("downwards") << CanvasPoint{0, 0} << CanvasPoint{0, 100} << false
                                   << CanvasPoint{3, 90} << CanvasPoint{-3, 90};
        // beta = -atan(0.5): corners (7.13, 7.02) and (9.89, 1.49).
        QTest::newRow("up left") << CanvasPoint{100, 50} << CanvasPoint{0, 0} << false
                                 << CanvasPoint{7, 7} << CanvasPoint{9, 1};
        // Arc mode turns beta by pi/5: corners at 1.1 pi and 1.3 pi.
        QTest::newRow("arc rightwards") << CanvasPoint{0, 0} << CanvasPoint{100, 0} << true
                                        << CanvasPoint{90, 3} << CanvasPoint{94, 8};
    }
    void arrowhead() {
        QFETCH(CanvasPoint, p1);
        QFETCH(CanvasPoint, p2);
        QFETCH(bool, arc);
        QFETCH(CanvasPoint, q1);
        QFETCH(CanvasPoint, q2);
        const Arrowhead head = quillmap::arrowhead(p1, p2, arc);
        QCOMPARE(head.q1, q1);
        QCOMPARE(head.q2, q2);
    }

    void arcIsAQuarterCircleBowingRight() {
        // r = 100 / sqrt 2 = 70.71, centre (50, -50): the box truncated towards zero.
        const ArcGeometry arc = arcGeometry({0, 0}, {100, 0});
        QCOMPARE(arc.box, (CanvasRect{-20, -120, 120, 20}));
        QCOMPARE(qRound(arc.startDegrees), -135);
        QCOMPARE(qRound(arc.sweepDegrees), 90);
        // Going left the arc bows upwards on the screen: the centre lies below.
        const ArcGeometry back = arcGeometry({100, 0}, {0, 0});
        QCOMPARE(back.box, (CanvasRect{-20, -20, 120, 120}));
        QCOMPARE(qRound(back.sweepDegrees), 90);
    }

    void edgeHitTest() {
        QVERIFY(edgeContainsPoint({0, 0}, {10, 0}, {5, 0}));
        QVERIFY(edgeContainsPoint({0, 0}, {10, 0}, {5, 1}));   // 2 sqrt 26 - 10 = 0.198
        QVERIFY(!edgeContainsPoint({0, 0}, {10, 0}, {5, 3}));  // 2 sqrt 34 - 10 = 1.66
        QVERIFY(edgeContainsPoint({0, 0}, {10, 0}, {10, 0}));
        QVERIFY(!edgeContainsPoint({0, 0}, {10, 0}, {11, 1}));
    }

    void liesWithin() {
        const CanvasRect node{75, 87, 125, 113};
        QVERIFY(nodeLiesWithin(node, node));
        QVERIFY(nodeLiesWithin(node, {200, 200, 0, 0}));  // corners in either order
        QVERIFY(!nodeLiesWithin(node, {76, 87, 125, 113}));
        // Edge ends: right and bottom edges excluded.
        QVERIFY(edgeLiesWithin({10, 10}, {20, 20}, {10, 10, 21, 21}));
        QVERIFY(!edgeLiesWithin({10, 10}, {20, 20}, {10, 10, 20, 21}));
    }

    void dataFileName() {
        QCOMPARE(quillmap::dataFileName("C:\\data\\run/expr.txt"), std::string("expr.txt"));
        QCOMPARE(quillmap::dataFileName("/tmp/x\\y.txt"), std::string("y.txt"));
        QCOMPARE(quillmap::dataFileName("plain.txt"), std::string("plain.txt"));
    }

    void dataFileNameLineBreaks() {
        // w = 60 / 10 = 6, L = 30 - 6 = 24: the accumulator reaches 24 after four characters,
        // so the first line holds 4 and each full line after it 5.
        QCOMPARE(breakDataFileName("abcdefghij", 60, 30), std::string("abcd\nefghi\nj"));
        QCOMPARE(breakDataFileName("abc", 18, 300), std::string("abc"));
        QCOMPARE(breakDataFileName("", 0, 30), std::string());
    }

    void printScaling() {
        QCOMPARE(printScale(600, 600, 96, 96).x, 6);
        QCOMPARE(printScale(600, 600, 96, 96).y, 6);
        // An unknown screen resolution counts as 96.
        QCOMPARE(printScale(600, 600, 0, 120).x, 6);
        QCOMPARE(printScale(600, 600, 0, 120).y, 6);
        QCOMPARE(printScale(300, 600, 96, 120).x, 3);
        QCOMPARE(printScale(300, 600, 96, 120).y, 5);
    }
};

QTEST_APPLESS_MAIN(CanvasGeometryTest)
#include "canvas_geometry_test.moc"
