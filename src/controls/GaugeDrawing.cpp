#include "controls/GaugeDrawing.h"

#include <algorithm>
#include <cmath>

namespace {

using P = tGaugePrimitive;

// Nearest integer, halves to even (the default rounding mode).
double RoundEven(double v) { return std::nearbyint(v); }

float BarLength(const tGaugeGeometry &g, float f) {
    return g.orientation == 2 || g.orientation == 3 ? f * g.height : f * g.width;
}

P Prim(P::Kind kind, QPointF a, QPointF b, P::Colour colour) {
    P p;
    p.kind = kind;
    p.a = a;
    p.b = b;
    p.colour = colour;
    return p;
}

P ClearPrim() { return P(); }

// The value rectangle of the solid style: false for an unknown orientation.
bool ValueRect(const tGaugeGeometry &g, float len, QPointF &a, QPointF &b) {
    const float w = g.width, h = g.height;
    switch (g.orientation) {
    case 0:
        a = {0, 0}, b = {len, h};
        return true;
    case 1:
        a = {w, 0}, b = {w - len, h};
        return true;
    case 2:
        a = {0, h}, b = {w, h - len};
        return true;
    case 3:
        a = {0, 0}, b = {w, len};
        return true;
    default:
        return false;
    }
}

// Min + f * (Max - Min), rounded half to even and clamped; Min for a fraction that is not a number.
qint32 ValueOfFraction(const tGaugeGeometry &g, float f) {
    if (std::isnan(f))
        return g.min;
    const double v = RoundEven(double(g.min) + double(f) * (double(g.max) - double(g.min)));
    if (v < g.min)
        return g.min;
    if (v > g.max)
        return g.max;
    return qint32(v);
}

void AddTile(tGaugePrimitives &out, QPointF source, QPointF size, QPointF at) {
    P p;
    p.kind = P::PictureTile;
    p.source = source;
    p.size = size;
    p.a = at;
    out.append(p);
}

// The tiles along the top edge (horizontal) or the left edge, starting at the near edge.
void TilesFromNearEdge(tGaugePrimitives &out, float len, int pw, int ph, bool horizontal) {
    const float step = horizontal ? pw : ph;
    float pos = 0, part = step;
    while (pos < len) {
        if (pos + part > len) {
            part = float(RoundEven(len - pos));
            if (part < 1)
                break;
        }
        if (horizontal)
            AddTile(out, {0, 0}, {part, double(ph)}, {pos, 0});
        else
            AddTile(out, {0, 0}, {double(pw), part}, {0, pos});
        pos += part;
    }
}

// The tiles from the far edge (right or bottom) back towards the near one.
void TilesFromFarEdge(tGaugePrimitives &out, const tGaugeGeometry &g, float len, int pw, int ph, bool horizontal) {
    const float step = horizontal ? pw : ph;
    const float extent = horizontal ? g.width : g.height;
    float far = step;
    while (far - step < len) {
        if (far > len) {
            const float o = float(RoundEven(far - len));
            const float part = step - o;
            if (part <= 0)
                return;
            const float at = extent - float(RoundEven(len));
            if (horizontal)
                AddTile(out, {o, 0}, {part, double(ph)}, {at, 0});
            else
                AddTile(out, {0, o}, {double(pw), part}, {0, at});
            return;
        }
        if (horizontal)
            AddTile(out, {0, 0}, {double(pw), double(ph)}, {extent - far, 0});
        else
            AddTile(out, {0, 0}, {double(pw), double(ph)}, {0, extent - far});
        far += step;
    }
}

} // namespace

float GaugeFraction(const tGaugeGeometry &g) {
    if (g.min >= g.max)
        return 0;
    return float((double(g.value) - double(g.min)) / (double(g.max) - double(g.min)));
}

tGaugePrimitives DrawSolidGauge(const tGaugeGeometry &g) {
    tGaugePrimitives out{ClearPrim()};
    QPointF a, b;
    if (ValueRect(g, BarLength(g, GaugeFraction(g)), a, b))
        out.append(Prim(P::FillRect, a, b, P::FillColour));
    return out;
}

tGaugePrimitives DrawNarrowGauge(const tGaugeGeometry &g) {
    tGaugePrimitives out{ClearPrim()};
    const bool across = g.orientation == 0 || g.orientation == 1;
    const bool along = g.orientation == 2 || g.orientation == 3;
    if (across || along) {
        const float thickness = across ? g.height : g.width;
        const double d = RoundEven(double(g.narrowPercent) * thickness / 200.0);
        const double e = RoundEven(thickness - d - 1);
        if (across)
            out.append(Prim(P::FillRect, {0, d}, {g.width, e}, P::NarrowColour));
        else
            out.append(Prim(P::FillRect, {d, 0}, {e, g.height}, P::NarrowColour));
    }
    QPointF a, b;
    if (ValueRect(g, BarLength(g, GaugeFraction(g)), a, b))
        out.append(Prim(P::OutlineRect, a, b, P::Black));
    return out;
}

tGaugePrimitives DrawTicGauge(const tGaugeGeometry &g) {
    tGaugePrimitives out{ClearPrim()};
    const float len = BarLength(g, GaugeFraction(g));
    const float t = g.ticWidth;
    if (t < 0 || g.orientation < 0 || g.orientation > 3)
        return out;
    const float w = g.width, h = g.height;
    for (float i = 0; i < len;) {
        const float i2 = std::min(i + t, len);
        switch (g.orientation) {
        case 0:
            out.append(Prim(P::OutlineRect, {i, 0}, {i2, h}, P::Black));
            break;
        case 1:
            out.append(Prim(P::OutlineRect, {w - i, 0}, {w - i2, h}, P::Black));
            break;
        case 2:
            out.append(Prim(P::OutlineRect, {0, h - i}, {w, h - i2}, P::Black));
            break;
        default:
            out.append(Prim(P::OutlineRect, {0, i}, {w, i2}, P::Black));
            break;
        }
        i = i2 + t + 2;
    }
    return out;
}

tGaugePrimitives DrawDialGauge(const tGaugeGeometry &g) {
    tGaugePrimitives out{ClearPrim()};
    if (g.min >= g.max)
        return out;
    const float bigR = std::min(g.height - 2, g.width / 2 - 1);
    const float smallR = 0.9f * bigR;
    const QPointF pivot(g.width / 2, g.height - 1);
    P disc = Prim(P::HalfDisc, pivot, pivot, P::ForeColour);
    disc.radius = bigR;
    out.append(disc);
    auto ray = [&](double angle, float radius) {
        return QPointF(pivot.x() + radius * std::cos(angle), pivot.y() - radius * std::sin(angle));
    };
    if (g.ticSpacing > 0) {
        const float step = float(g.ticSpacing * kGaugePi / (double(g.max) - double(g.min)));
        const float pi = float(kGaugePi);
        for (float a = step; a <= pi;) {
            const double drawn = g.orientation == 0 ? double(pi - a) : double(a);
            out.append(Prim(P::Line, ray(drawn, bigR), ray(drawn, smallR), P::Black));
            const float next = a + step;
            if (next == a)
                break;
            a = next;
        }
    }
    const double f = (double(g.value) - double(g.min)) / (double(g.max) - double(g.min));
    const double angle = g.orientation == 0 ? (1 - f) * kGaugePi : f * kGaugePi;
    out.append(Prim(P::Line, pivot, ray(angle, bigR), P::Black));
    return out;
}

tGaugePrimitives DrawPictureGauge(const tGaugeGeometry &g) {
    if (!g.hasPicture)
        return DrawSolidGauge(g);
    tGaugePrimitives out{ClearPrim()};
    const float len = BarLength(g, GaugeFraction(g));
    const int pw = g.pictureWidth, ph = g.pictureHeight;
    const bool horizontal = g.orientation == 0 || g.orientation == 1;
    if ((horizontal ? pw : ph) < 1)
        return out;
    switch (g.orientation) {
    case 0:
    case 3:
        TilesFromNearEdge(out, len, pw, ph, horizontal);
        break;
    case 1:
    case 2:
        TilesFromFarEdge(out, g, len, pw, ph, horizontal);
        break;
    default:
        break;
    }
    return out;
}

tGaugePrimitives DrawGauge(const tGaugeGeometry &g) {
    switch (g.style) {
    case Solid_gauge_Style:
        return DrawSolidGauge(g);
    case Dial_gauge_Style:
        return DrawDialGauge(g);
    case Picture_gauge_Style:
        return DrawPictureGauge(g);
    case Tic_gauge_Style:
        return DrawTicGauge(g);
    case Narrow_gauge_Style:
        return DrawNarrowGauge(g);
    default:
        return {};
    }
}

float ArcTan2(float x, float y) {
    if (x == 0)
        return y > 0 ? float(kGaugePi / 2) : float(-kGaugePi / 2);
    float a = std::atan(y / x);
    if (x < 0)
        a = float(double(a) + kGaugePi);
    return a;
}

qint32 LinearValueFromPoint(const tGaugeGeometry &g, float x, float y) {
    if (g.min >= g.max)
        return g.min;
    const float w = g.width, h = g.height;
    float f = 0;
    switch (g.orientation) {
    case 0:
        f = x / w;
        break;
    case 1:
        f = (w - x) / w;
        break;
    case 2:
        f = (h - y) / h;
        break;
    case 3:
        f = y / h;
        break;
    default:
        return g.min;
    }
    if ((g.orientation <= 1 && w <= 0) || (g.orientation >= 2 && h <= 0))
        return g.min;
    return ValueOfFraction(g, f);
}

qint32 DialValueFromPoint(const tGaugeGeometry &g, float x, float y) {
    if (g.min >= g.max || g.orientation < 0 || g.orientation > 1)
        return g.min;
    const float dx = x - g.width / 2;
    const float dy = (g.height - 1) - y;
    const float a = ArcTan2(dx, dy);
    const float pi = float(kGaugePi);
    const float f = g.orientation == 0 ? (pi - a) / pi : a / pi;
    return ValueOfFraction(g, f);
}

qint32 ValueFromPoint(const tGaugeGeometry &g, float x, float y) {
    return g.style == Dial_gauge_Style ? DialValueFromPoint(g, x, y) : LinearValueFromPoint(g, x, y);
}
