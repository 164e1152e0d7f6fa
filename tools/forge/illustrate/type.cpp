// type.cpp: the stroked face and its setting. Glyphs are drawn on a grid
// whose capitals are 10 units high (y down, 0 at the top of the capitals,
// 10 on the baseline); round letters are built from arcs.
#include "tools/forge/illustrate/type.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace forge::ill {
namespace {

// A point in glyph units: capitals run from y 0 at the top to 10 on the baseline.
struct P {
    float x, y;
};
using Stroke = std::vector<P>;
struct Glyph {
    // The glyph's own width in units. layout adds tracking and a stroke width between glyphs on
    // top of this.
    float advance = 6;
    std::vector<Stroke> strokes;
};

// Points of an arc, angles in degrees counted anticlockwise on screen from
// the right (y down, so the sine is subtracted).
Stroke arc(float cx, float cy, float rx, float ry, float a0, float a1) {
    Stroke s;
    // One segment per 12 degrees with a minimum of 4, so a full circle has 30 segments and 31
    // points. When a1 is below a0 the arc runs clockwise on screen.
    const int n = std::max(4, int(std::fabs(a1 - a0) / 12));
    for (int i = 0; i <= n; ++i) {
        const float a = (a0 + (a1 - a0) * float(i) / float(n)) * 3.14159265f / 180.0f;
        s.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
    }
    return s;
}
Stroke join(Stroke a, const Stroke& b) {
    // Makes one polyline, and the joint draws a segment from a's last point to b's first.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::map<int, Glyph>& glyphs() {
    // Built once, on the first call, and keyed by the upper-case character code; lower case is
    // found through toupper in layout and hasGlyph.
    static const std::map<int, Glyph> g = [] {
        std::map<int, Glyph> m;
        m['A'] = {7.4f, {{{0, 10}, {3.7f, 0}, {7.4f, 10}}, {{1.35f, 6.4f}, {6.05f, 6.4f}}}};
        m['B'] = {6.2f, {join(join({{0, 5}, {0, 0}, {3.2f, 0}}, arc(3.2f, 2.5f, 2.5f, 2.5f, 90, -90)),
                              join({{0, 5}, {3.6f, 5}}, join(arc(3.6f, 7.5f, 2.6f, 2.5f, 90, -90), {{0, 10}, {0, 5}})))}};
        m['C'] = {8.8f, {arc(5.0f, 5, 5.0f, 5, 42, 318)}};
        m['D'] = {7.2f, {join(join({{2.2f, 10}, {0, 10}, {0, 0}, {2.2f, 0}}, arc(2.2f, 5, 5.0f, 5, 90, -90)), {})}};
        m['E'] = {6.0f, {{{6, 0}, {0, 0}, {0, 10}, {6, 10}}, {{0, 5}, {4.6f, 5}}}};
        m['F'] = {5.8f, {{{6, 0}, {0, 0}, {0, 10}}, {{0, 5}, {4.6f, 5}}}};
        m['G'] = {8.6f, {arc(5, 5, 5, 5, 45, 315), {{8.6f, 8.6f}, {8.6f, 5.6f}, {5.6f, 5.6f}}}};
        m['H'] = {6.6f, {{{0, 0}, {0, 10}}, {{6.6f, 0}, {6.6f, 10}}, {{0, 5}, {6.6f, 5}}}};
        // The narrow advance is only the stem; the stroke width and tracking added in layout give
        // the letter its space.
        m['I'] = {0.3f, {{{0, 0}, {0, 10}}}};
        m['J'] = {5.0f, {join({{5, 0}, {5, 7.5f}}, arc(2.5f, 7.5f, 2.5f, 2.5f, 0, -180))}};
        m['K'] = {6.4f, {{{0, 0}, {0, 10}}, {{6.2f, 0}, {0, 6.4f}}, {{2.2f, 4.2f}, {6.4f, 10}}}};
        m['L'] = {5.6f, {{{0, 0}, {0, 10}, {5.6f, 10}}}};
        m['M'] = {8.4f, {{{0, 10}, {0, 0}, {4.2f, 7.2f}, {8.4f, 0}, {8.4f, 10}}}};
        m['N'] = {6.8f, {{{0, 10}, {0, 0}, {6.8f, 10}, {6.8f, 0}}}};
        m['O'] = {10.0f, {arc(5, 5, 5, 5, 0, 360)}};
        m['P'] = {6.2f, {join(join({{0, 10}, {0, 0}, {3.3f, 0}}, arc(3.3f, 2.75f, 2.75f, 2.75f, 90, -90)), {{0, 5.5f}})}};
        m['Q'] = {10.0f, {arc(5, 5, 5, 5, 0, 360), {{6.2f, 6.8f}, {9.8f, 10.4f}}}};
        m['R'] = {6.6f, {join(join({{0, 10}, {0, 0}, {3.3f, 0}}, arc(3.3f, 2.75f, 2.75f, 2.75f, 90, -90)), {{0, 5.5f}}),
                         {{3.2f, 5.5f}, {6.6f, 10}}}};
        m['S'] = {6.2f, {join(arc(3.1f, 2.6f, 3.0f, 2.6f, 35, 270), arc(3.1f, 7.6f, 3.1f, 2.4f, 90, -145))}};
        m['T'] = {7.0f, {{{0, 0}, {7, 0}}, {{3.5f, 0}, {3.5f, 10}}}};
        m['U'] = {6.8f, {join(join({{0, 0}, {0, 6.6f}}, arc(3.4f, 6.6f, 3.4f, 3.4f, 180, 360)), {{6.8f, 0}})}};
        m['V'] = {7.4f, {{{0, 0}, {3.7f, 10}, {7.4f, 0}}}};
        m['W'] = {10.6f, {{{0, 0}, {2.6f, 10}, {5.3f, 1.6f}, {8.0f, 10}, {10.6f, 0}}}};
        m['X'] = {7.0f, {{{0, 0}, {7, 10}}, {{7, 0}, {0, 10}}}};
        m['Y'] = {7.2f, {{{0, 0}, {3.6f, 5.2f}, {7.2f, 0}}, {{3.6f, 5.2f}, {3.6f, 10}}}};
        m['Z'] = {6.6f, {{{0.2f, 0}, {6.6f, 0}, {0, 10}, {6.6f, 10}}}};
        m['0'] = {6.4f, {arc(3.2f, 5, 3.2f, 5, 0, 360)}};
        m['1'] = {3.6f, {{{0.4f, 2.2f}, {3.0f, 0}, {3.0f, 10}}}};
        m['2'] = {6.2f, {join(arc(3.1f, 3.0f, 3.0f, 3.0f, 160, -40), {{0, 10}, {6.2f, 10}})}};
        m['3'] = {6.0f, {join(arc(2.9f, 2.6f, 2.9f, 2.6f, 150, -90), arc(2.9f, 7.5f, 3.1f, 2.5f, 90, -150))}};
        m['4'] = {6.6f, {{{5.0f, 10}, {5.0f, 0}, {0, 7}, {6.6f, 7}}}};
        m['5'] = {6.2f, {join({{5.8f, 0}, {0.6f, 0}, {0.2f, 4.6f}}, arc(3.0f, 6.9f, 3.2f, 3.1f, 130, -150))}};
        m['6'] = {6.4f, {join(arc(6.4f, 6.8f, 6.2f, 6.8f, 110, 180), arc(3.2f, 6.8f, 3.2f, 3.2f, 180, -180))}};
        m['7'] = {6.2f, {{{0, 0}, {6.2f, 0}, {2.2f, 10}}}};
        m['8'] = {6.2f, {arc(3.1f, 2.5f, 2.7f, 2.5f, -90, 270), arc(3.1f, 7.5f, 3.1f, 2.5f, 90, 450)}};
        m['9'] = {6.4f, {join(arc(3.2f, 3.2f, 3.2f, 3.2f, 0, 360), arc(0.0f, 3.2f, 6.2f, 6.8f, 0, -70))}};
        m['.'] = {0.4f, {{{0.2f, 9.6f}, {0.2f, 9.8f}}}};
        // The comma's tail drops below the baseline to 11.6, which setText's box height leaves
        // room for.
        m[','] = {0.8f, {{{0.6f, 9.2f}, {0.6f, 10}, {0, 11.6f}}}};
        m['-'] = {4.0f, {{{0, 5.6f}, {4, 5.6f}}}};
        m['\''] = {0.4f, {{{0.2f, 0}, {0.2f, 2.6f}}}};
        m['!'] = {0.4f, {{{0.2f, 0}, {0.2f, 6.8f}}, {{0.2f, 9.6f}, {0.2f, 9.8f}}}};
        m['?'] = {5.4f, {join(arc(2.7f, 2.7f, 2.7f, 2.7f, 160, -60), {{2.7f, 5.8f}, {2.7f, 6.8f}}), {{2.7f, 9.6f}, {2.7f, 9.8f}}}};
        m[':'] = {0.4f, {{{0.2f, 3.6f}, {0.2f, 3.8f}}, {{0.2f, 9.6f}, {0.2f, 9.8f}}}};
        m['/'] = {5.0f, {{{0, 10.4f}, {5, -0.4f}}}};
        m['&'] = {7.4f, {join(join({{7.2f, 10}, {1.4f, 3.6f}}, arc(3.0f, 2.3f, 2.0f, 2.3f, 200, -40)),
                              join({{4.2f, 4.4f}, {1.2f, 6.2f}}, join(arc(3.2f, 7.7f, 3.0f, 2.3f, 150, 300), {{7.4f, 6.2f}})))}};
        m['('] = {2.6f, {arc(5.2f, 5, 5.0f, 6.6f, 130, 230)}};
        m[')'] = {2.6f, {arc(-2.6f, 5, 5.0f, 6.6f, 50, -50)}};
        m['*'] = {4.6f, {{{2.3f, 0}, {2.3f, 4.6f}}, {{0, 1.2f}, {4.6f, 3.4f}}, {{0, 3.4f}, {4.6f, 1.2f}}}};
        m['+'] = {5.4f, {{{2.7f, 2.9f}, {2.7f, 8.3f}}, {{0, 5.6f}, {5.4f, 5.6f}}}};
        m['@'] = {9.0f, {join(arc(4.5f, 5.6f, 1.9f, 2.0f, 0, 360), join({{6.4f, 3.2f}, {6.4f, 6.8f}}, arc(4.5f, 5.6f, 4.5f, 4.8f, -20, 330)))}};
        m['"'] = {1.6f, {{{0.2f, 0}, {0.2f, 2.6f}}, {{1.4f, 0}, {1.4f, 2.6f}}}};
        m['#'] = {6.4f, {{{2.1f, 0.6f}, {1.4f, 9.4f}}, {{5.0f, 0.6f}, {4.3f, 9.4f}}, {{0, 3.4f}, {6.4f, 3.4f}}, {{0, 6.6f}, {6.4f, 6.6f}}}};
        return m;
    }();
    return g;
}

// Space between words, in units.
constexpr float kSpace = 4.4f;
// Lower case is set as small capitals of this size.
constexpr float kSmallCaps = 0.74f;

struct Placed {
    const Glyph* g;
    float x;       // left, in pixels
    float scale;   // pixels per unit
    float top;     // top of this glyph's capitals relative to the line's top
};

std::vector<Placed> layout(const std::string& s, const TypeStyle& st, float& width) {
    std::vector<Placed> out;
    // unit is pixels per glyph unit, so size 20 gives 2. stroke is the line width in pixels.
    const float unit = st.size / 10.0f;
    const float stroke = st.weight * st.size;
    float x = 0;
    bool first = true;
    for (unsigned char ch : s) {
        // Spaces and characters without a glyph both advance kSpace units at full size. No
        // tracking is added, and `first` is left unchanged.
        if (ch == ' ') { x += kSpace * unit; continue; }
        const bool lower = std::islower(ch) != 0;
        const int key = std::toupper(ch);
        const auto it = glyphs().find(key);
        if (it == glyphs().end()) { x += kSpace * unit; continue; }
        // Lower case uses the capital at 0.74 of the size, pushed down so its baseline matches. At
        // size 20, unit 2 gives sc 1.48 and top 5.2 px, and 5.2 + 14.8 puts the baseline at 20 px,
        // as for a capital.
        const float sc = unit * (lower ? kSmallCaps : 1.0f);
        // The gap before every glyph but the first is tracking, in proportion to size, plus one
        // stroke width. That stroke width covers the half stroke each neighbour overhangs its
        // centreline.
        if (!first) x += st.tracking * st.size + stroke;
        out.push_back({&it->second, x, sc, lower ? 10.0f * (unit - sc) : 0.0f});
        x += it->second.advance * sc;
        first = false;
    }
    // One extra stroke width accounts for the half stroke overhanging each end, which textSegments
    // and strokeText add back through `half`.
    width = x + stroke;
    return out;
}

float segDist(float px, float py, P a, P b) {
    const float bx = b.x - a.x, by = b.y - a.y, ax = px - a.x, ay = py - a.y;
    const float l2 = bx * bx + by * by;
    // Projects the point onto the segment and clamps to its ends. A zero-length segment measures
    // to a.
    const float h = l2 > 0 ? std::clamp((ax * bx + ay * by) / l2, 0.0f, 1.0f) : 0.0f;
    const float dx = ax - bx * h, dy = ay - by * h;
    return std::sqrt(dx * dx + dy * dy);
}

void boxBlur(std::vector<float>& a, int w, int h, int r, bool horizontal) {
    // A radius of 0 or less leaves the mask unchanged. The scratch line is sized to the longer
    // side so that it serves both directions.
    if (r <= 0) return;
    std::vector<float> line(static_cast<size_t>(std::max(w, h)));
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
        auto idx = [&](int i) { return horizontal ? size_t(l) * size_t(w) + size_t(i) : size_t(i) * size_t(w) + size_t(l); };
        float sum = 0;
        for (int i = -r; i <= r; ++i) sum += a[idx(std::clamp(i, 0, n - 1))];
        for (int i = 0; i < n; ++i) {
            line[size_t(i)] = sum / float(2 * r + 1);
            sum += a[idx(std::min(i + r + 1, n - 1))] - a[idx(std::max(i - r, 0))];
        }
        for (int i = 0; i < n; ++i) a[idx(i)] = line[size_t(i)];
    }
}

}  // namespace

std::vector<Segment> textSegments(const std::string& s, float x, float y, const TypeStyle& st) {
    float width = 0;
    const std::vector<Placed> placed = layout(s, st, width);
    // align 1 centres the text on x and align 2 right-aligns it; any other value keeps x as the
    // left edge.
    if (st.align == 1) x -= width / 2;
    if (st.align == 2) x -= width;
    const float half = st.weight * st.size * 0.5f;
    std::vector<Segment> out;
    for (const Placed& pl : placed)
        for (const Stroke& sk : pl.g->strokes)
            for (size_t i = 0; i < sk.size(); ++i) {
                // A one-point stroke becomes one zero-length segment, a dot. Otherwise each pair
                // of consecutive points makes a segment, so 3 points give 2.
                const size_t j = sk.size() == 1 ? i : i + 1;
                if (j >= sk.size()) break;
                // Coordinates are shifted by half a stroke so the left overhang starts at x; y is
                // the top of the capitals.
                out.push_back({x + half + pl.x + sk[i].x * pl.scale, y + pl.top + sk[i].y * pl.scale,
                               x + half + pl.x + sk[j].x * pl.scale, y + pl.top + sk[j].y * pl.scale});
            }
    return out;
}

float segmentsDistance(const std::vector<Segment>& segs, float px, float py) {
    float best = 1e9f;
    // An empty list gives 1e9.
    for (const Segment& g : segs) best = std::fmin(best, segDist(px, py, P{g.x0, g.y0}, P{g.x1, g.y1}));
    return best;
}

// Lower case counts, because the key is upper-cased; a space is not in the table.
bool hasGlyph(char ch) { return glyphs().count(std::toupper(static_cast<unsigned char>(ch))) > 0; }

float measure(const std::string& s, const TypeStyle& st) {
    float w = 0;
    layout(s, st, w);
    return w;
}

void strokeText(Mask& m, const std::string& s, float x, float y, const TypeStyle& st) {
    float width = 0;
    const std::vector<Placed> placed = layout(s, st, width);
    if (st.align == 1) x -= width / 2;
    if (st.align == 2) x -= width;
    const float half = st.weight * st.size * 0.5f;
    for (const Placed& pl : placed)
        for (const Stroke& sk : pl.g->strokes)
            for (size_t i = 0; i + 1 < sk.size() || (sk.size() == 1 && i == 0); ++i) {
                const P a{x + half + pl.x + sk[i].x * pl.scale, y + pl.top + sk[i].y * pl.scale};
                const P b = sk.size() == 1 ? a : P{x + half + pl.x + sk[i + 1].x * pl.scale, y + pl.top + sk[i + 1].y * pl.scale};
                // The segment's bounding box, grown by half a stroke and a 2 px margin, then
                // clipped to the mask.
                const int x0 = std::max(0, int(std::floor(std::min(a.x, b.x) - half - 2)));
                const int x1 = std::min(m.w - 1, int(std::ceil(std::max(a.x, b.x) + half + 2)));
                const int y0 = std::max(0, int(std::floor(std::min(a.y, b.y) - half - 2)));
                const int y1 = std::min(m.h - 1, int(std::ceil(std::max(a.y, b.y) + half + 2)));
                for (int py = y0; py <= y1; ++py)
                    for (int px = x0; px <= x1; ++px) {
                        const float d = segDist(float(px) + 0.5f, float(py) + 0.5f, a, b);
                        // Full coverage within half - 0.5 of the centreline, falling to 0 at half
                        // + 0.5, gives a one-pixel soft edge. With half 1.5, d = 1.8 gives 0.2.
                        const float cov = std::clamp(half - d + 0.5f, 0.0f, 1.0f);
                        // Takes the maximum instead of summing, so that overlapping segments at
                        // joints do not build up.
                        if (cov > m.ref(px, py)) m.ref(px, py) = cov;
                    }
            }
}

void blurMask(Mask& m, float radius) {
    // Uses the same radius-to-box mapping as blur in layers.cpp: three box passes of radius/1.7,
    // at least 1.
    const int r = std::max(1, int(radius / 1.7f));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(m.a, m.w, m.h, r, true);
        boxBlur(m.a, m.w, m.h, r, false);
    }
}

float setText(Canvas& c, const std::string& s, float x, float y, const TypeStyle& st) {
    const float width = measure(s, st);
    float left = x - (st.align == 1 ? width / 2 : st.align == 2 ? width : 0);
    // The padding keeps the blurred and offset shadow and the spread of the glow inside the
    // working box, with 4 pixels more.
    const int pad = int(std::ceil(std::max(st.glowRadius * 2.5f, st.shadowBlur * 3 + std::fabs(st.shadowDx) + std::fabs(st.shadowDy)))) + 4;
    // y is the top of the capitals. The box starts 0.3 size above it and spans 1.6 size, which
    // leaves room for the comma's tail below the baseline.
    const int bx = int(std::floor(left)) - pad, by = int(std::floor(y - st.size * 0.3f)) - pad;
    const int bw = int(width + st.size * 0.2f) + 2 * pad + 2, bh = int(st.size * 1.6f) + 2 * pad + 2;
    // The alignment is already in `left`, so the copy with align 0 stops strokeText from shifting
    // a second time; coordinates are relative to the box.
    TypeStyle local = st;
    local.align = 0;
    Mask ink(bw, bh);
    strokeText(ink, s, left - float(bx), y - float(by), local);
    if (st.shadowAlpha > 0) {
        Mask sh = ink;
        blurMask(sh, st.shadowBlur);
        for (int py = 0; py < bh; ++py)
            for (int px = 0; px < bw; ++px) {
                // The shadow is the blurred ink read back at an offset truncated to whole pixels.
                // It is laid down first, so glow and ink go on top.
                const float a = sh.at(px - int(st.shadowDx), py - int(st.shadowDy)) * st.shadowAlpha;
                if (a > 0) c.blend(bx + px, by + py, st.shadow, std::min(1.0f, a));
            }
    }
    if (st.glowRadius > 0) {
        Mask g = ink;
        blurMask(g, st.glowRadius);
        Mask g2 = ink;
        blurMask(g2, st.glowRadius * 0.35f);
        for (int py = 0; py < bh; ++py)
            for (int px = 0; px < bw; ++px) {
                // A wide blur and a tight one are weighted 1.6 and 0.8, then added to the canvas
                // instead of blended.
                const float k = 1.6f * g.at(px, py) + 0.8f * g2.at(px, py);
                if (k > 0) c.add(bx + px, by + py, st.glow * k);
            }
    }
    for (int py = 0; py < bh; ++py)
        for (int px = 0; px < bw; ++px) {
            const float a = ink.at(px, py);
            if (a <= 0) continue;
            // Runs from `top` at the top of the capitals to `bottom` at the baseline. At size 20,
            // a row 5 pixels below y gets t = 0.25; rows outside that range clamp.
            const float t = std::clamp((float(by + py) - y) / st.size, 0.0f, 1.0f);
            c.blend(bx + px, by + py, mix(st.top, st.bottom, t), a);
        }
    // Returns the width as measured before alignment.
    return width;
}

}  // namespace forge::ill
