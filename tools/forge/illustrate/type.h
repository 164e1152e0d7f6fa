// type.h: typesetting for the illustrations: a stroked, proportional face
// (capitals, small capitals for lower case, digits and punctuation) drawn
// anti-aliased at any size, with tracking, a drop shadow, a glow and a
// vertical gradient fill.
#pragma once
#include "tools/forge/paint.h"

#include <string>
#include <vector>

namespace forge::ill {

// Coverage 0..1 per pixel.
struct Mask {
    int w = 0, h = 0;
    std::vector<float> a;
    Mask(int w_, int h_) : w(w_), h(h_), a(size_t(w_) * size_t(h_), 0.0f) {}
    float at(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0.0f : a[size_t(y) * size_t(w) + size_t(x)]; }
    float& ref(int x, int y) { return a[size_t(y) * size_t(w) + size_t(x)]; }
};

struct TypeStyle {
    float size = 16;              // cap height in pixels
    float weight = 0.12f;         // stroke width as a share of the cap height
    float tracking = 0.18f;       // extra space between letters, share of the cap height
    Rgb top{1, 1, 1}, bottom{1, 1, 1};   // fill, top of the caps to the baseline
    Rgb glow{};                   // halo colour (added); none when black
    float glowRadius = 0;         // pixels
    Rgb shadow{};                 // drop shadow colour (blended); none when shadowAlpha 0
    float shadowAlpha = 0;
    float shadowDx = 2, shadowDy = 2, shadowBlur = 1.5f;
    int align = 1;                // 0 left at x, 1 centred on x, 2 right at x
};

// True when the face draws the character (lower case as small capitals).
bool hasGlyph(char ch);
// Width in pixels of a line set in the style.
float measure(const std::string& s, const TypeStyle& st);
// Strokes of the line into the mask (max coverage); y is the top of the capitals.
void strokeText(Mask& m, const std::string& s, float x, float y, const TypeStyle& st);
// Sets the line with shadow, glow and fill. Returns its width.
float setText(Canvas& c, const std::string& s, float x, float y, const TypeStyle& st);

// The centre lines of the set line's strokes, in the same units as x and y,
// for shapes built from letters (a stroke is weight * size wide).
struct Segment {
    float x0, y0, x1, y1;
};
std::vector<Segment> textSegments(const std::string& s, float x, float y, const TypeStyle& st);
// Distance from a point to the nearest segment's centre line.
float segmentsDistance(const std::vector<Segment>& segs, float px, float py);

// Blurs a mask in place (three box passes each way, close to a Gaussian).
void blurMask(Mask& m, float radius);

}  // namespace forge::ill
