// video_web.cpp: the machine's display in a browser: the page's canvas, its
// key events, and the wait for the next animation frame, where the whole
// program yields to the browser (the one suspension point of the build).
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/video.h"
#include "platform/web/web.h"

// The page (web/pyx-page.js) owns the canvas, its scaling and the key queue.
EM_JS(int, web_canvasOpen, (int width, int height), {
    return Module.pyxPage && Module.pyxPage.openCanvas(width, height) ? 1 : 0;
});
EM_JS(void, web_canvasShow, (const void* rgba, int width, int height, int saveShot), {
    Module.pyxPage.show(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, saveShot);
});
EM_JS(void, web_canvasClose, (), { Module.pyxPage && Module.pyxPage.closeCanvas(); });
// Next key event as code | (down << 8), or -1.
EM_JS(int, web_nextKey, (), { return Module.pyxPage ? Module.pyxPage.nextKey() : -1; });
EM_JS(int, web_takePart, (), { return Module.pyxPage && Module.pyxPage.takePart ? Module.pyxPage.takePart() : 0; });
EM_JS(void, web_showingPart, (int part), { Module.pyxPage && Module.pyxPage.partBegins && Module.pyxPage.partBegins(part); });
EM_ASYNC_JS(void, web_waitFrame, (), {
    await new Promise(resolve => requestAnimationFrame(resolve));
    Module.pyxPage && Module.pyxPage.frameBegins();
});

namespace {
constexpr int kF12 = 0x58;
std::vector<std::uint32_t> table;  // 16-bit pixel -> RGBA bytes
std::vector<std::uint32_t> rgba;
volatile std::uint8_t* lastKeys = nullptr;

std::uint32_t expand5(unsigned v) { return v << 3 | v >> 2; }

bool openCanvas(int width, int height, int depth, bool)
{
    if (!web_canvasOpen(width, height))
        return false;
    // Every 16-bit value once: red, green and blue widened to 8 bits the way
    // the recorder does, alpha opaque.
    table.resize(65536);
    for (unsigned p = 0; p < 65536; ++p) {
        std::uint32_t r, g, b;
        if (depth == 16) {
            const unsigned g6 = (p >> 5) & 63;
            r = expand5((p >> 11) & 31);
            g = g6 << 2 | g6 >> 4;
            b = expand5(p & 31);
        } else {
            r = expand5((p >> 10) & 31);
            g = expand5((p >> 5) & 31);
            b = expand5(p & 31);
        }
        table[p] = r | g << 8 | b << 16 | 0xFF000000u;
    }
    return true;
}

void presentCanvas(const std::uint16_t* pixels, int width, int height)
{
    const std::size_t n = static_cast<std::size_t>(width) * height;
    rgba.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        rgba[i] = table[pixels[i]];
    // F12 held: the page offers the frame as a PNG download.
    const int shot = lastKeys && lastKeys[kF12] ? 1 : 0;
    web_canvasShow(rgba.data(), width, height, shot);
    web_waitFrame();
    plat_webAudioPump();
}

void closeCanvas() { web_canvasClose(); }

void pumpCanvas(volatile std::uint8_t* keys)
{
    lastKeys = keys;
    for (int e = web_nextKey(); e >= 0; e = web_nextKey()) {
        const int code = e & 0x7F;
        if (keys && code > 0)
            keys[code] = (e >> 8) ? 1 : 0;
    }
    plat_webAudioPump();
}
}  // namespace

const PlatDisplay plat_machineDisplay = {openCanvas, presentCanvas, closeCanvas, pumpCanvas};

int plat_takePartRequest() { return web_takePart(); }
void plat_showingPart(int part) { web_showingPart(part); }

std::int64_t plat_microseconds() { return static_cast<std::int64_t>(emscripten_get_now() * 1000.0); }

// The browser paces the frames: the present waits for the next animation
// frame, so there is nothing to sleep for (and a sleep would only spin).
void plat_sleepMicroseconds(std::int64_t) {}
