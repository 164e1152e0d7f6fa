// The forge's illustrator: the typeface sets every word the show writes
// without holes, the ray-marcher sees, lights and shadows what it is given,
// and ordered dithering keeps a tone's level.
#include "tools/forge/illustrate/layers.h"
#include "tools/forge/illustrate/march.h"
#include "tools/forge/illustrate/type.h"
#include "tools/forge/texts.h"

#include <gtest/gtest.h>

#include <numeric>
#include <sstream>

namespace {

using namespace forge;
using namespace forge::ill;

std::vector<std::string> showLines() {
    std::vector<std::string> all = kIntroStory;
    all.insert(all.end(), kEndScroll.begin(), kEndScroll.end());
    all.insert(all.end(), kGreetings.begin(), kGreetings.end());
    for (const Credit& c : kCredits) all.insert(all.end(), {c.role, c.name, c.line});
    // The titles and phrases set in the pictures.
    all.insert(all.end(), {"WE ARE THE ECHO", "OF A MACHINE", "THAT DREAMS", "CYBORG", "PELLUCID", "VORN", "STILL WATER",
                           "second movement", "THE PYX ENGINE", "presents", "a group of four", "a machine dream", "DREAMS", "PYX"});
    return all;
}

TEST(Typeface, DrawsEveryCharacterTheShowWrites) {
    for (const std::string& line : showLines())
        for (char ch : line)
            if (ch != ' ') {
                EXPECT_TRUE(hasGlyph(ch)) << "'" << ch << "' in \"" << line << "\"";
            }
}

// Inside a word no run of empty columns may be as wide as the space between
// two words: a letter whose ink leaves part of its cell empty reads as a
// break ("CY BORG").
TEST(Typeface, WordsHaveNoGapAsWideAsASpace) {
    TypeStyle st;
    st.size = 20;
    st.align = 0;
    const float space = measure("A A", st) - 2 * measure("A", st);
    ASSERT_GT(space, 4.0f);
    for (const std::string& line : showLines()) {
        std::istringstream words(line);
        std::string w;
        while (words >> w) {
            Mask m(int(measure(w, st)) + 20, 40);
            strokeText(m, w, 5, 8, st);
            std::vector<bool> ink(size_t(m.w), false);
            for (int x = 0; x < m.w; ++x)
                for (int y = 0; y < m.h; ++y) ink[size_t(x)] = ink[size_t(x)] || m.at(x, y) > 0.25f;
            int first = 0, last = m.w - 1;
            while (first < m.w && !ink[size_t(first)]) ++first;
            while (last > 0 && !ink[size_t(last)]) --last;
            ASSERT_LT(first, last) << w << " has no ink";
            int run = 0, widest = 0;
            for (int x = first; x <= last; ++x) {
                run = ink[size_t(x)] ? 0 : run + 1;
                widest = std::max(widest, run);
            }
            EXPECT_LT(float(widest), space * 0.8f) << "\"" << w << "\" from \"" << line << "\"";
        }
    }
}

TEST(Typeface, GlowAndShadowStayAroundTheLetters) {
    Canvas c(200, 60);
    TypeStyle st;
    st.size = 20;
    st.glow = {0.2f, 0.2f, 0.2f};
    st.glowRadius = 4;
    st.shadow = {0, 0, 0};
    st.shadowAlpha = 1;
    const float w = setText(c, "VORN", 100, 20, st);
    EXPECT_GT(w, 40.0f);
    // Ink at the middle of the word's first letter's height, nothing in the far corners.
    float inked = 0;
    for (int x = 0; x < 200; ++x) inked += c.at(x, 30).r;
    EXPECT_GT(inked, 5.0f);
    EXPECT_EQ(c.at(0, 0).r, 0.0f);
    EXPECT_EQ(c.at(199, 59).r, 0.0f);
}

float lum(Rgb c) { return c.r + c.g + c.b; }

// A ball over a floor, the sun above and to the camera's side.
struct BallOnFloor {
    View v;
    SceneFn scene;
    BallOnFloor() {
        v.eye = {0, 1.2f, -5};
        v.target = {0, 0.6f, 0};
        v.fov = 40;
        v.sunDir = normalize(V3{0.0f, 1.0f, -0.2f});
        v.sun = {1, 1, 1};
        v.ambient = {0.05f, 0.05f, 0.05f};
        v.sky = [](V3) { return Rgb{0, 0, 0.5f}; };
        v.materials = {{{0.8f, 0.8f, 0.8f}, {}, {}, 0, 1, 0}, {{0.8f, 0.2f, 0.2f}, {}, {}, 0, 1, 0}};
        scene = [](V3 p) {
            Sample s{p.y, 0};
            const float b = sdSphere(p - V3{0, 1.0f, 0}, 0.6f);
            if (b < s.d) s = {b, 1};
            return s;
        };
    }
};

TEST(Marcher, SeesLightsAndShadowsTheScene) {
    BallOnFloor b;
    Canvas c(160, 120);
    march(c, b.scene, b.v);
    // The sky where nothing is hit, the red ball in the middle.
    EXPECT_FLOAT_EQ(c.at(2, 2).b, 0.5f);
    EXPECT_EQ(c.at(2, 2).r, 0.0f);
    const Rgb ball = c.at(80, 52);
    EXPECT_GT(ball.r, 2 * ball.g) << "the ball's own colour";
    // Its top faces the sun, its underside does not.
    int top = 0, bottom = 0;
    for (int y = 0; y < 120; ++y) {
        if (c.at(80, y).r > 2 * c.at(80, y).g + 0.01f) {
            if (!top) top = y;
            bottom = y;
        }
    }
    ASSERT_LT(top + 6, bottom);
    EXPECT_GT(lum(c.at(80, top + 2)), lum(c.at(80, bottom - 2)) * 1.5f);
    // The floor under the ball lies in its shadow; the floor beside it does not.
    const Rgb under = c.at(80, bottom + 3), beside = c.at(20, bottom + 3);
    EXPECT_LT(lum(under), lum(beside) * 0.6f);
}

TEST(Marcher, RendersTheSameBytesEveryTimeAndOnlyInsideItsRectangle) {
    BallOnFloor b;
    Canvas one(80, 60), two(80, 60, Rgb{9, 9, 9});
    march(one, b.scene, b.v);
    march(two, b.scene, b.v, 0, 0, 40, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            if (x < 40) {
                EXPECT_EQ(one.at(x, y).r, two.at(x, y).r);
                EXPECT_EQ(one.at(x, y).b, two.at(x, y).b);
            } else {
                EXPECT_EQ(two.at(x, y).r, 9.0f);
            }
        }
}

TEST(Dither, KeepsTheLevelOfATone) {
    for (float v : {0.0f, 0.1f, 0.333f, 0.5f, 0.77f, 1.0f}) {
        const std::vector<uint8_t> px = ditherRamp(64, 64, [v](int, int) { return v; });
        const double mean = std::accumulate(px.begin(), px.end(), 0.0) / double(px.size());
        EXPECT_NEAR(mean, v * 255.0, 0.55) << v;
        const auto [lo, hi] = std::minmax_element(px.begin(), px.end());
        EXPECT_LE(*hi - *lo, 1) << "only the two nearest levels are mixed, at " << v;
    }
}

TEST(Layers, LimitMeanDarkensOnlyWhatIsTooBright) {
    Canvas bright(32, 32, Rgb{0.6f, 0.6f, 0.6f}), dark(32, 32, Rgb{0.02f, 0.02f, 0.02f});
    limitMean(bright, 0.1f);
    limitMean(dark, 0.1f);
    EXPECT_NEAR(meanLuminance(bright), 0.1f, 0.002f);
    EXPECT_FLOAT_EQ(dark.at(5, 5).r, 0.02f);
}

}  // namespace
