/*
 * Draws each toolbar picture with QPainter on a transparent 32 by 32 pixmap and returns it as an
 * icon. One dark pen is set up before the choice of picture, and a case changes pen or brush where
 * it needs to. Shapes are painted in order, so a later filled shape covers what lies beneath it.
 * QPixmap needs a QGuiApplication to exist before an icon is made.
 */
#include "ui/toolbar_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace quillmap {

namespace {

// The outline cuts the corner between (20, 3) and (25, 8), and the two lines add the fold there.
// The brush stays white on return.
void drawPage(QPainter& p) {
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{7, 3}, {20, 3}, {25, 8}, {25, 29}, {7, 29}}));
    p.drawLine(20, 3, 20, 8);
    p.drawLine(20, 8, 25, 8);
}

// Leaves the brush white, so a caller that wants another fill must set it again.
void drawNodeGlyph(QPainter& p, QRect r) {
    p.setBrush(Qt::white);
    p.drawEllipse(r);
}

}  // namespace

QIcon toolIcon(ToolIcon kind) {
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 30), 2));
    // Without a default label the compiler can warn about a kind that has no case.
    switch (kind) {
    case ToolIcon::New:
        drawPage(p);
        break;
    case ToolIcon::Open:
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygon({{3, 9}, {12, 9}, {15, 12}, {28, 12}, {28, 27}, {3, 27}}));
        break;
    case ToolIcon::Save:
        p.setBrush(QColor(80, 110, 180));
        p.drawRect(4, 4, 24, 24);
        p.setBrush(Qt::white);
        p.drawRect(9, 4, 14, 9);
        p.drawRect(8, 18, 16, 10);
        break;
    case ToolIcon::Cut:
        // No brush has been set here, so the circles stay hollow.
        p.drawEllipse(QRect(5, 20, 8, 8));
        p.drawEllipse(QRect(19, 20, 8, 8));
        p.drawLine(11, 20, 22, 4);
        p.drawLine(21, 20, 10, 4);
        break;
    case ToolIcon::Copy:
        p.setBrush(Qt::white);
        p.drawRect(4, 4, 16, 19);
        p.drawRect(12, 10, 16, 19);
        break;
    case ToolIcon::Paste:
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(5, 6, 20, 23);
        p.setBrush(Qt::white);
        p.drawRect(11, 3, 8, 6);
        p.drawRect(13, 13, 15, 16);
        break;
    case ToolIcon::Print:
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 10);
        p.setBrush(QColor(160, 160, 160));
        // Covers the lower edge of the upper sheet, which ends at y 3 + 10 = 13; the lower sheet
        // is drawn last, over this body.
        p.drawRect(3, 12, 26, 11);
        p.setBrush(Qt::white);
        p.drawRect(9, 19, 14, 10);
        break;
    case ToolIcon::About:
        p.setBrush(QColor(70, 120, 200));
        p.drawEllipse(QRect(3, 3, 26, 26));
        p.setPen(QPen(Qt::white, 3));
        p.drawLine(16, 14, 16, 24);
        p.drawPoint(16, 9);
        break;
    case ToolIcon::SelectArea:
        p.setPen(QPen(QColor(30, 30, 30), 2, Qt::DashLine));
        p.drawRect(4, 4, 18, 18);
        // Back to a solid pen, or the arrow would get a dashed outline.
        p.setPen(QPen(QColor(30, 30, 30), 2));
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({{16, 14}, {28, 22}, {22, 23}, {25, 29}, {22, 30}, {19, 24}, {16, 28}}));
        break;
    case ToolIcon::CreateNode:
        drawNodeGlyph(p, QRect(3, 8, 26, 16));
        p.drawLine(16, 12, 16, 20);
        p.drawLine(12, 16, 20, 16);
        break;
    case ToolIcon::CreateEdge: {
        drawNodeGlyph(p, QRect(2, 2, 12, 9));
        drawNodeGlyph(p, QRect(18, 21, 12, 9));
        // Runs from y 11, the bottom of the first node's box (2 + 9), to y 21, the top of the
        // second's.
        p.drawLine(10, 11, 21, 21);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({{22, 22}, {15, 20}, {20, 15}}));
        break;
    }
    case ToolIcon::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 4));
        p.drawLine(7, 7, 25, 25);
        p.drawLine(25, 7, 7, 25);
        break;
    case ToolIcon::RunEm:
        p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("EM"));
        break;
    case ToolIcon::Randomize:
        p.setBrush(Qt::white);
        p.drawRoundedRect(5, 5, 22, 22, 4, 4);
        p.setBrush(Qt::black);
        p.drawEllipse(QRect(9, 9, 4, 4));
        p.drawEllipse(QRect(19, 19, 4, 4));
        p.drawEllipse(QRect(14, 14, 4, 4));
        break;
    case ToolIcon::Learn:
        drawNodeGlyph(p, QRect(11, 2, 10, 8));
        drawNodeGlyph(p, QRect(2, 22, 10, 8));
        drawNodeGlyph(p, QRect(20, 22, 10, 8));
        p.drawLine(14, 10, 8, 22);
        p.drawLine(18, 10, 24, 22);
        break;
    case ToolIcon::Blank:
        p.setPen(QPen(QColor(170, 170, 170), 2));
        p.drawRect(6, 6, 20, 20);
        break;
    }
    return QIcon(pixmap);
}

}  // namespace quillmap
