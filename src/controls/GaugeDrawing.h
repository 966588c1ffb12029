#pragma once
// The geometry of the Gauge control: what each of its five styles draws, as a list of drawing
// primitives, and which value a point of the control stands for. Pure functions without
// widgets, so the control's paint step and its mouse handlers only carry these results out.
//
// Coordinates are pixels of the control's inner area (origin top left, y downward); the inner
// width and height are single-precision numbers. Min, Max and Value are 32-bit; every range
// computation is done in 64-bit or double precision, so no range overflows.

#include <QPointF>
#include <QVector>

#include <cstdint>

// How the control displays its value (GaugeStyle).
enum GaugeStyleValue : int {
    Solid_gauge_Style = 0,
    Dial_gauge_Style = 1,
    Picture_gauge_Style = 2,
    Tic_gauge_Style = 3,
    Narrow_gauge_Style = 4
};

// The angle constant of the control (single precision where the drawing needs it).
inline constexpr double kGaugePi = 3.14159265;

// What the drawing procedures read of the control.
struct tGaugeGeometry {
    float width = 0;  // inner width W
    float height = 0; // inner height H
    qint32 min = 0;
    qint32 max = 100;
    qint32 value = 75;
    qint32 orientation = 0; // 0 from the left, 1 from the right, 2 from the bottom, 3 from the top
    qint32 style = Solid_gauge_Style;
    qint16 ticWidth = 3;
    qint16 ticSpacing = 10;
    qint16 narrowPercent = 50;
    bool hasPicture = false; // FillPicture is set (it may still be empty)
    int pictureWidth = 0;    // FillPicture's size in pixels
    int pictureHeight = 0;
};

// One drawing operation. Rectangles are given by two opposite corners (a, b) in either order.
struct tGaugePrimitive {
    enum Kind {
        Clear,       // fill the inner area with BackColor
        FillRect,    // rectangle a-b filled with `colour`
        OutlineRect, // rectangle a-b outlined in `colour`, inside unchanged
        Line,        // line from a to b in `colour`
        HalfDisc,    // arc of `radius` around a from angle 0 to pi, closed by both radii (ForeColor)
        PictureTile  // the picture's rectangle at `source` of size `size` painted at a
    };
    enum Colour { BackColour, FillColour, NarrowColour, ForeColour, Black };
    Kind kind = Clear;
    QPointF a, b;
    Colour colour = Black;
    float radius = 0;
    QPointF source; // PictureTile: top left of the picture part
    QPointF size;   // PictureTile: width and height of the part
    bool operator==(const tGaugePrimitive &o) const = default;
};

using tGaugePrimitives = QVector<tGaugePrimitive>;

// (Value - Min) / (Max - Min) in single precision, not clamped; 0 when Min >= Max.
float GaugeFraction(const tGaugeGeometry &g);

// Everything the paint step draws for the geometry's style (an unknown style draws nothing, not
// even the clear).
tGaugePrimitives DrawGauge(const tGaugeGeometry &g);
tGaugePrimitives DrawSolidGauge(const tGaugeGeometry &g);
tGaugePrimitives DrawNarrowGauge(const tGaugeGeometry &g);
tGaugePrimitives DrawTicGauge(const tGaugeGeometry &g);
tGaugePrimitives DrawDialGauge(const tGaugeGeometry &g);
tGaugePrimitives DrawPictureGauge(const tGaugeGeometry &g);

// The angle of the point (x, y), between -pi/2 and 3pi/2; pi/2 straight up, -pi/2 for (0, 0).
float ArcTan2(float x, float y);

// The value a point of the control stands for: the dial's angle for the dial style, else the
// position along the bar; rounded half to even and clamped to Min..Max. Min when Min >= Max, for
// an unknown orientation, or when the inner extent the style divides by is zero.
qint32 ValueFromPoint(const tGaugeGeometry &g, float x, float y);
qint32 LinearValueFromPoint(const tGaugeGeometry &g, float x, float y);
qint32 DialValueFromPoint(const tGaugeGeometry &g, float x, float y);
