// display.cpp: video mode, viewport, frame clear, present and screenshots.
#include "display/display.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/overlay.h"

#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "engine/stats.h"
#include "platform/video.h"

namespace {
// The software frame: E.frameBuffer points into it, and is set again each time it is reallocated.
std::vector<Pixel15> backBuffer;
// Scratch for the 16-bit conversion, resized per present and reused across frames.
std::vector<Pixel15> convertBuffer;
// The number in the next screenshot's name; it moves on even when no file gets written.
int shotCounter = 0;
// Below zero until the first retrace, which starts the schedule at the current time.
std::int64_t nextRetrace = -1;
// Integer division gives 14285 us, so the pace is a touch over 70 Hz.
constexpr std::int64_t retraceUs = 1000000 / 70;

// A 70 Hz "retrace": sleeps up to the next boundary, never spinning.
void paceRetrace()
{
    const std::int64_t now = plat_microseconds();
    // More than four periods late (over 57140 us) restarts the schedule at now, rather than
    // running several frames unslept to catch up.
    if (nextRetrace < 0 || now - nextRetrace > 4 * retraceUs)
        nextRetrace = now;
    else if (now < nextRetrace)
        plat_sleepMicroseconds(nextRetrace - now);
    // Advanced from the boundary, not from now, so sleep overshoot does not add up from frame to
    // frame.
    nextRetrace += retraceUs;
}

void showPixels(const Pixel15* pixels)
{
    const std::size_t n = static_cast<std::size_t>(E.xres) * E.yres;
    // Only depths 15 and 16 reach the screen; any other depth shows nothing.
    if (E.bpp == 15) {
        plat_videoPresent(pixels, E.xres, E.yres);
    } else if (E.bpp == 16) {
        convertBuffer.resize(n);
        pyx_convert565(pixels, convertBuffer.data(), static_cast<int>(n));
        plat_videoPresent(convertBuffer.data(), E.xres, E.yres);
    }
}

// While paused the frame on screen stays: it is shown again at the retrace
// pace, with the overlay over it while Backspace is held, and F12 saves it
// once a press. Nothing of the show moves: the overlay's tick count since
// it last drew is kept as it was.
void holdWhilePaused()
{
    // Only the software device with a frame buffer keeps the shown picture; on the card, pausing
    // can only take screenshots.
    const bool software = E.renderDevice == 0 && E.frameBuffer;
    std::vector<Pixel15> shown, work;
    if (software)
        shown.assign(E.frameBuffer, E.frameBuffer + static_cast<std::size_t>(E.xres) * E.yres);
    // Read before the loop so that an F12 already held when the pause starts takes no shot: a shot
    // needs a fresh press.
    bool f12 = keyState[KEY_F12] != 0;
    while (pyx_paused()) {
        pyx_pauseStep();
        // The step may end the pause; leaving here shows no extra held frame.
        if (!pyx_paused())
            break;
        const bool shot = keyState[KEY_F12] && !f12;
        f12 = keyState[KEY_F12] != 0;
        if (software) {
            // A fresh copy each pass, so the overlay never builds up on the kept picture.
            work = shown;
            Pixel15* kept = E.frameBuffer;
            // Redirected so that the overlay and the screenshot both work on the copy; restored
            // once this pass is shown.
            E.frameBuffer = work.data();
            if (keyState[KEY_BACKSPACE]) {
                const int vbl = E.vblCount;
                pyx_drawOverlay();
                E.vblCount = vbl;
            }
            showPixels(work.data());
            if (shot)
                pyx_screenshot();
            E.frameBuffer = kept;
        } else if (shot) {
            pyx_screenshot();
        }
        // Headless runs loop without pacing.
        if (!plat_isHeadless())
            paceRetrace();
    }
}
}

// Hooks for the card device; null leaves that step to the software path or skips it.
void (*pyx_fxClearFrame)() = nullptr;
const Pixel15* (*pyx_fxPresent)() = nullptr;
const Pixel15* (*pyx_fxScreenshotPicture)() = nullptr;

void pyx_initDisplay() { pyx_setVideoMode(320, 240, E.use16bpp == 1 ? 16 : 15); }

void pyx_setVideoMode(int width, int height, int depth)
{
    E.viewXMin = E.viewYMin = 0.0f;
    E.viewXMax = static_cast<float>(width);
    E.viewYMax = static_cast<float>(height);
    E.centerX = static_cast<float>(width) * 0.5f;
    E.centerY = static_cast<float>(height) * 0.5f;
    E.xres = width;
    E.yres = height;
    E.bpp = depth;

    bool ok = plat_videoOpen(width, height, depth);
    // A 15-bit mode that fails falls back to 16 bits, recorded in E.bpp so presenting converts.
    if (!ok && depth == 15) {
        ok = plat_videoOpen(width, height, 16);
        if (ok)
            E.bpp = 16;
    }
    if (!ok)
        pyx_dpmiError("VESA Failure - Failed to change resolution\nUNIVBE Required\n", 0);

    E.screenBuffer = nullptr;
    pyx_allocateBackBuffer(width, height);
}

void pyx_allocateBackBuffer(int width, int height)
{
    // The new buffer is zeroed and may move, hence E.frameBuffer is set right after.
    backBuffer.assign(static_cast<std::size_t>(width) * height, 0);
    E.frameBuffer = backBuffer.data();
}

void pyx_updateCenter()
{
    // A viewport of 0 to 320 by 0 to 240 gives a centre of 160, 120.
    E.centerX = E.viewXMin + (E.viewXMax - E.viewXMin) * 0.5f;
    E.centerY = E.viewYMin + (E.viewYMax - E.viewYMin) * 0.5f;
}

void pyx_setBackgroundColor(float red, float green, float blue)
{
    E.clearRed = red;
    E.clearGreen = green;
    E.clearBlue = blue;
    const int r = static_cast<int>(red), g = static_cast<int>(green), b = static_cast<int>(blue);
    // Keeps the top five bits of each channel: (128, 0, 0) packs to 16 << 10 = 0x4000.
    E.clearColor = static_cast<Pixel15>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

void pyx_clearFrame()
{
    // The card clears its own screen, unless the sequence gave the device a
    // back buffer: that is cleared as the software device's.
    if (E.renderDevice == 1 && !E.frameBuffer) {
        if (pyx_fxClearFrame)
            pyx_fxClearFrame();
        return;
    }
    if (!E.frameBuffer)
        return;
    // The float viewport is truncated to whole pixels before clamping.
    int x0 = static_cast<int>(E.viewXMin), x1 = static_cast<int>(E.viewXMax);
    int y0 = static_cast<int>(E.viewYMin), y1 = static_cast<int>(E.viewYMax);
    // The viewport is the caller's; never clear outside the frame.
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 > E.xres) x1 = E.xres;
    if (y1 > E.yres) y1 = E.yres;
    const Pixel15 c = E.clearColor;
    for (int y = y0; y < y1; ++y) {
        Pixel15* row = E.frameBuffer + static_cast<std::size_t>(y) * E.xres;
        for (int x = x0; x < x1; ++x)
            row[x] = c;
    }
}

void pyx_waitRetrace()
{
    if (pyx_statsOn)
        pyx_statsFrameWorkEnd();
    // Parts being passed over run unpaced; the ticks are still serviced so the clock moves on.
    if (!plat_isHeadless() && !pyx_skipping())
        paceRetrace();
    pyx_serviceTicks();
}

void pyx_present()
{
    // Parts passed over show nothing: their frames are only clock steps.
    if (pyx_skipping()) {
        pyx_framePresented(nullptr, E.xres, E.yres);
        return;
    }
    if (pyx_statsOn)
        pyx_statsFrameWorkEnd();
    if (E.renderDevice == 1 && pyx_fxPresent) {
        const Pixel15* shown = pyx_fxPresent();
        // Here F12 takes a shot on every frame presented while it is held down.
        if (keyState[KEY_F12])
            pyx_screenshot();
        pyx_framePresented(shown, E.xres, E.yres);
    } else {
        if (E.renderDevice == 0 && E.frameBuffer) {
            showPixels(E.frameBuffer);
            if (keyState[KEY_F12])
                pyx_screenshot();
        }
        pyx_framePresented(E.frameBuffer, E.xres, E.yres);
    }
    // The pause is held after the frame has been shown, so the held picture is this frame.
    if (pyx_paused())
        holdWhilePaused();
    if (pyx_statsOn)
        pyx_statsFramePresented();
}

void pyx_convert565(const Pixel15* src, Pixel15* dst, int count)
{
    // Red and green move up one bit and blue stays, leaving green's low bit 0: 0x7FFF becomes
    // 0xFFDF.
    for (int i = 0; i < count; ++i)
        dst[i] = static_cast<Pixel15>(((src[i] & 0x7FE0) << 1) | (src[i] & 0x001F));
}

void pyx_screenshot()
{
    char name[32];
    std::snprintf(name, sizeof name, "shot%d.raw", shotCounter);
    ++shotCounter;
    // On the card the shot is the 320 x 240 picture it shows.
    const bool card = E.renderDevice == 1 && pyx_fxScreenshotPicture;
    const Pixel15* picture = card ? pyx_fxScreenshotPicture() : E.frameBuffer;
    if (!picture)
        return;
    FILE* f = pyx_fopen(name, "wb");
    if (!f)
        return;
    // The card's picture is always 320 x 240, whatever E.xres and E.yres say.
    const std::size_t n = card ? 320u * 240u : static_cast<std::size_t>(E.xres) * E.yres;
    std::vector<unsigned char> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const Pixel15 p = picture[i];
        // Each 5-bit channel is shifted up three bits, so full intensity is written as 248, not
        // 255.
        rgb[i * 3 + 0] = static_cast<unsigned char>(((p >> 10) & 31) << 3);
        rgb[i * 3 + 1] = static_cast<unsigned char>(((p >> 5) & 31) << 3);
        rgb[i * 3 + 2] = static_cast<unsigned char>((p & 31) << 3);
    }
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
}

int pyx_screenshotCounter() { return shotCounter; }

void pyx_setScreenshotCounter(int next) { shotCounter = next; }
