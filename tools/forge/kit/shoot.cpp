// shoot.cpp: pyx-forge --shoot DIR PNGDIR [NAME]: loads each 3D scene of a
// written data set with the engine (software device), draws it at 24 steps
// spread over its animation into one contact sheet per scene, and times a
// render of every step. It tells a scene maker what the scene looks like and
// where its frame time goes, without playing the show.
#include "tools/forge/kit/shoot.h"

#include "display/display.h"
#include "display/post_effects.h"
#include "engine/fatal.h"
#include "engine/state.h"
#include "platform/video.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"
#include "tools/forge/paint.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace kit {

// Switches the working directory to dir so the engine finds the scene files by their relative
// names, and resolves pngDir against the caller's directory instead. Each scene is loaded, stepped
// through every frame, sheeted and timed inside its own try. A scene that throws prints a line and
// sets the result to 1, and the remaining scenes still run.
int shootScenes(const std::string& dir, const std::string& pngDir, const std::string& only) {
    // A bg whose first value is -1 keeps the background and fog the scene loads with. Any other
    // value paints that background and pushes the fog far out.
    struct Case { const char* name; const char* file3ds; const char* tex; int bg[3]; };
    const Case scenes[] = {
        {"credits", "scenes\\intro\\introm27.3ds", "scenes\\intro\\introm27.tex", {-1, 0, 0}},
        {"fan", "scenes\\vent\\ventil2b.3ds", "scenes\\vent\\ventil2b.tex", {-1, 0, 0}},
        {"heads", "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", {40, 30, 50}},
        {"incubator", "scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", {-1, 0, 0}},
        {"eye", "SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", {128, 0, 0}},
        {"tunnel", "scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", {30, 20, 40}},
        {"access", "scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", {0, 0, 0}},
        {"final", "scenes\\final2\\final2cc.3ds", "scenes\\final2\\final2c.tex", {0, 0, 0}},
        {"nouvo", "scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", {0, 0, 0}},
    };
    namespace fs = std::filesystem;
    // Saved before the change of directory: the PNG folder is built from it, and the directory is
    // put back to it before returning.
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    fs::create_directories(fs::absolute(old / pngDir));
    // Engine fatal errors become exceptions here, so one broken scene lands in the per-scene catch
    // instead of ending the run.
    pyx_setFatalThrows(true);
    pyx_resetEngineState();
    plat_setHeadless(true);
    // The 320 x 240 frame matches the cell size of the contact sheet and the stride arithmetic
    // used when copying pixels; 15 is the bit depth the copy unpacks.
    pyx_setVideoMode(320, 240, 15);
    pyx_initPostEffects();
    int status = 0;
    for (const Case& c : scenes) {
        if (!only.empty() && only != c.name) continue;
        try {
            pyx_setSceneFiles(c.file3ds, c.tex);
            // The track name is set to NONE before loading, the name scene.h uses for a scene
            // without a visibility track.
            std::snprintf(E.sectorTrack, sizeof E.sectorTrack, "NONE");
            SceneState scene{};
            pyx_loadScene(scene, c.file3ds);
            if (c.bg[0] >= 0) pyx_setBackgroundColor(float(c.bg[0]), float(c.bg[1]), float(c.bg[2]));
            E.fogDistance = c.bg[0] >= 0 ? 512000.0f : E.fogDistance;
            const int cols = 6, rows = 4;
            forge::Canvas sheet(320 * cols, 240 * rows);
            double worst = 0, sum = 0;
            std::vector<std::pair<double, int>> times;
            std::vector<std::pair<int, int>> busy;   // faces drawn, step
            int worstFrame = 0, mostFaces = 0;
            long faces = 0;
            // Frames between sheet cells, at least 1. For 2912 frames, step is 121, so frames 0,
            // 121, …, 2783 fill cells 0..23; frame 2904 would give cell 24 and is skipped by the
            // check further down.
            const int step = std::max(1, scene.nbrframe / (cols * rows));
            for (int f = 0; f < scene.nbrframe; ++f) {
                E.currentFrame = f;
                // The best of three renders: the machine's other work only ever adds time.
                double ms = 1e9;
                // Each frame is rendered three times and only the fastest is kept.
                for (int k = 0; k < 3; ++k) {
                    pyx_clearFrame();
                    const auto t0 = std::chrono::steady_clock::now();
                    pyx_renderScene();
                    ms = std::min(ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                }
                sum += ms;
                times.push_back({ms, f});
                busy.push_back({scene.nbrrender, f});
                faces += scene.nbrrender;
                mostFaces = std::max(mostFaces, scene.nbrrender);
                if (ms > worst) { worst = ms; worstFrame = f; }
                // Cell k sits at column k % 6 and row k / 6. For example, k = 7 lands at x 320, y
                // 240.
                if (f % step == 0 && f / step < cols * rows) {
                    const int k = f / step, ox = (k % cols) * 320, oy = (k / cols) * 240;
                    for (int y = 0; y < 240; ++y)
                        for (int x = 0; x < 320; ++x) {
                            // The frame buffer is read with E.xres as the row stride. Each 15-bit
                            // pixel holds 5 bits each of red (from bit 10), green (from bit 5) and
                            // blue, and each channel is scaled to 0..1.
                            const Pixel15 p = E.frameBuffer[y * E.xres + x];
                            sheet.at(ox + x, oy + y) = {float((p >> 10) & 31) / 31.0f, float((p >> 5) & 31) / 31.0f, float(p & 31) / 31.0f};
                        }
                }
            }
            // The slowest steps again, many times each: what is left is the scene's own cost.
            // The candidates: the slowest steps and those that draw the most faces.
            std::sort(times.rbegin(), times.rend());
            std::sort(busy.rbegin(), busy.rend());
            std::vector<int> candidates;
            // The 16 slowest frames of the first pass.
            for (size_t k = 0; k < 16 && k < times.size(); ++k) candidates.push_back(times[k].second);
            // Sixteen samples spread over the top quarter of the face-sorted list: with 2912
            // frames, entries 0, 45, 91, … 682. A frame can appear in both lists and is then timed
            // twice.
            for (size_t k = 0; k < 16 && k < busy.size(); k += 1) candidates.push_back(busy[k * busy.size() / 64].second);
            // The reported worst time comes only from the 15-run remeasurement below. The mean
            // still comes from the first pass.
            worst = 0;
            for (int step : candidates) {
                double best = 1e9;
                E.currentFrame = step;
                for (int r = 0; r < 15; ++r) {
                    pyx_clearFrame();
                    const auto t0 = std::chrono::steady_clock::now();
                    pyx_renderScene();
                    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
                }
                if (best > worst) { worst = best; worstFrame = step; }
            }
            std::printf("%-10s %5d faces %2d materials %5d steps  render mean %.2f ms, worst %.2f ms at step %d; faces drawn mean %ld, most %d\n",
                        c.name, scene.nbrface, scene.nbrmaterial, scene.nbrframe, sum / scene.nbrframe, worst, worstFrame,
                        faces / std::max(1, scene.nbrframe), mostFaces);
            // The sheet is named after the case and written into pngDir, resolved against the
            // directory the tool was started from.
            forge::savePng(sheet, (fs::absolute(old / pngDir) / (std::string(c.name) + ".png")).string());
            pyx_freeScene(scene);
        } catch (const std::exception& e) {
            // The failed scene's own cleanup is not reached; the loop goes on to the next scene.
            std::printf("%-10s failed: %s\n", c.name, e.what());
            status = 1;
        }
    }
    // Restores the caller's working directory after all scenes have run.
    fs::current_path(old);
    return status;
}

}  // namespace kit
