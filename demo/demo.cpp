// demo.cpp: the demo sequence. The steps run in a fixed order with no
// branches; a held Escape ends each run's loop at once, so the loads, frees
// and module changes still all happen. A show started at a later part
// (--part) takes every step before it too, its runs drawing nothing, so that
// the part starts on the same clock step, with the music where it is then
// and every counter, flag and fade as a straight run leaves them.
#include "demo/demo.h"

#include <cstring>

#include "demo/parts.h"
#include "effects/credits.h"
#include "effects/image_fx.h"
#include "effects/parts.h"
#include "effects/ventilo.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/player.h"
#include "engine/random.h"
#include "engine/state.h"
#include "engine/stats.h"
#include "engine/viewer.h"
#include "glide/glide.h"

namespace {
using K = DemoStep;

const DemoStep steps[] = {
    // Module 1: intro pictures, particle rings, logos, credits, fan.
    {K::Init, "initIntro", initIntro},
    {K::Init, "initCredits", initCredits},
    {K::Init, "initVentilo", initVentilo},
    {K::Init, "initParticles", initParticles},
    {K::Init, "initLogos", initLogos},
    {K::Module, "vorn-1.xm", nullptr},
    {K::Run, "runIntro", runIntro},  // frees the intro's pictures itself
    {K::Run, "runParticles", runParticles},
    {K::Run, "runLogos", runLogos},
    {K::Run, "runCredits", runCredits},
    {K::Run, "runVentilo", runVentilo},
    {K::Free, "freeCredits", freeCredits},
    {K::Free, "freeVentilo", freeVentilo},
    {K::Free, "freeParticles", freeParticles},
    {K::Stop, "pyx_stopModule", nullptr},

    // Module 2: rippled plane, heads, incubator, eye, serial, then the
    // second loads while the serial picture stays on screen.
    {K::Init, "initLapin", initLapin},
    {K::Init, "initIncub", initIncub},
    {K::Init, "initOeil", initOeil},
    {K::Init, "initTete", initTete},
    {K::Init, "initSerial", initSerial},
    {K::Module, "vorn-2.xm", nullptr},
    {K::Run, "runLapin", runLapin},
    {K::Run, "runTete", runTete},
    {K::Run, "runIncub", runIncub},
    {K::Run, "runOeil", runOeil},
    {K::Run, "runSerialFadeIn", runSerialFadeIn},
    {K::Free, "freeIncub", freeIncub},
    {K::Free, "freeOeil", freeOeil},
    {K::Init, "initSphere", initSphere},
    {K::Init, "initTunnel", initTunnel},
    {K::Init, "initAcces", initAcces},
    {K::Init, "initMixi", initMixi},
    {K::Run, "runSerial", runSerial},  // frees the serial picture itself
    {K::Run, "runSphere", runSphere},
    {K::Run, "runTunnel", runTunnel},
    {K::Run, "runAcces", runAcces},
    {K::Run, "runMixi", runMixi},
    {K::Free, "freeAcces", freeAcces},
    {K::Free, "freeMixi", freeMixi},
    {K::Stop, "pyx_stopModule", nullptr},

    // Module 3: the final scene.
    {K::Init, "initFinal", initFinal},
    {K::Module, "vorn-3.xm", nullptr},
    {K::Run, "runFinal", runFinal},
    {K::Stop, "pyx_stopModule", nullptr},

    // Module 4: intro part 4, new scene, and the end scroller until Escape.
    {K::Free, "freeFinal", freeFinal},
    {K::Init, "initIntroPart4", initIntroPart4},
    {K::Init, "initNouvo", initNouvo},
    {K::Init, "initEndScroll", initEndScroll},
    {K::Module, "vorn-4.xm", nullptr},
    {K::Run, "runIntroPart4", runIntroPart4},
    {K::Run, "runNouvo", runNouvo},
    {K::Run, "runEndScroll", runEndScroll},
    {K::Stop, "pyx_stopModule", nullptr},
    {K::Free, "freeNouvo", freeNouvo},
    {K::Free, "freeEndScroll", freeEndScroll},
    {K::Free, "freeIntroPart4", freeIntroPart4},
};

void (*stepTaker)(const DemoStep&) = pyx_takeDemoStep;
int startPart = 1;

// The part each run shows, numbered in the order of the show (for --stats;
// the serial picture's two runs are one part).
struct RunPart {
    const char* run;
    int number;
    const char* label;
};
const RunPart runParts[] = {
    {"runIntro", 1, "intro pictures"},    {"runParticles", 2, "particle rings"},
    {"runLogos", 3, "logo cross-fade"},   {"runCredits", 4, "credits"},
    {"runVentilo", 5, "fan scene"},       {"runLapin", 6, "rippled plane"},
    {"runTete", 7, "displacement heads"}, {"runIncub", 8, "incubator"},
    {"runOeil", 9, "eye"},                {"runSerialFadeIn", 10, "serial picture"},
    {"runSerial", 10, "serial picture"},  {"runSphere", 11, "sphere"},
    {"runTunnel", 12, "tunnel"},          {"runAcces", 13, "access"},
    {"runMixi", 14, "mixed picture"},     {"runFinal", 15, "final"},
    {"runIntroPart4", 16, "intro part 4"}, {"runNouvo", 17, "new scene"},
    {"runEndScroll", 18, "end scroller"},
};

const RunPart* partOf(const DemoStep& step)
{
    if (step.kind != DemoStep::Run)
        return nullptr;
    for (const RunPart& p : runParts)
        if (std::strcmp(p.run, step.name) == 0)
            return &p;
    return nullptr;
}

void beginPartStats(const DemoStep& step)
{
    if (const RunPart* p = partOf(step))
        pyx_statsBeginPart(p->number, p->label);
    else
        pyx_statsBeginPart(99, step.name);
}

// Whether the start part runs to the module loaded at step i (before the
// next module is loaded): that module is heard, the ones before only count.
bool startPartPlaysTo(int i, int count)
{
    for (int k = i + 1; k < count && steps[k].kind != DemoStep::Module; ++k)
        if (const RunPart* p = partOf(steps[k]); p && p->number == startPart)
            return true;
    return false;
}

long showEnd = -1;
void (*startPastEnd)(long end) = nullptr;
// The part of the run under way and whether its frames are being counted.
const RunPart* runningPart = nullptr;
bool partCounted = false;

// The start step (--start) is reached inside a run: the music that plays
// there is brought to where a straight run has it, then heard, and the run
// is counted from this frame on.
void startStepReached()
{
    pyx_unmuteModule();
    pyx_endSkip();
    if (runningPart) {
        pyx_setCurrentPart(runningPart->number);
        if (pyx_statsOn) {
            pyx_statsBeginPart(runningPart->number, runningPart->label);
            partCounted = true;
        }
    }
}
}

void pyx_setStartPart(int part) { startPart = part < 1 ? 1 : (part > kDemoParts ? kDemoParts : part); }
int pyx_startPart() { return startPart; }

long pyx_showEnd() { return showEnd; }

void pyx_setStartPastEndHandler(void (*handler)(long end)) { startPastEnd = handler; }

const DemoStep* pyx_demoSteps(int* count)
{
    *count = static_cast<int>(sizeof steps / sizeof steps[0]);
    return steps;
}

void pyx_takeDemoStep(const DemoStep& step)
{
    switch (step.kind) {
    case DemoStep::Module:
        pyx_loadModule(step.name);
        pyx_playModule();
        break;
    case DemoStep::Stop:
        pyx_stopModule();
        break;
    default:
        step.operation();
        break;
    }
}

void pyx_setDemoStepTaker(void (*taker)(const DemoStep& step))
{
    stepTaker = taker ? taker : pyx_takeDemoStep;
}

void pyx_runDemo()
{
    // The parts draw into a back buffer; on the 3dfx device they get one,
    // shown through the card, which draws their scenes. The image effects
    // were sized from the card's screen: they are made again for the back
    // buffer (the twirl's tables hold one entry per pixel).
    if (E.renderDevice == 1) {
        pyxfx_useBackBuffer();
        pyx_releaseImageEffects();
        InitializeImageEffects();
    }

    const int count = static_cast<int>(sizeof steps / sizeof steps[0]);
    // A start step (--start) ends the skip on the clock, inside a run; a
    // start part ends it here, as the part's run begins.
    const bool toStep = pyx_startStep() > 0;
    bool started = toStep;
    pyx_setStartStepHandler(startStepReached);
    if (startPart > 1 || toStep)
        pyx_beginSkip();
    for (int i = 0; i < count; ++i) {
        const DemoStep& step = steps[i];
        // Each step draws its own random numbers: what a step draws does not
        // hang on what the steps before it drew, or did not draw because
        // they were passed over.
        pyx_srand(static_cast<std::uint64_t>(i) + 1);
        const RunPart* p = partOf(step);
        if (p) {
            if (!started && p->number >= startPart) {
                started = true;
                pyx_endSkip();
            }
            pyx_setCurrentPart(p->number);
        }
        // The show's length: one pass of the end scroller's text. A start
        // step past it is never reached.
        if (step.kind == DemoStep::Run && std::strcmp(step.name, "runEndScroll") == 0) {
            showEnd = pyx_ticksSinceStart() + kEndScrollPeriod;
            if (pyx_skipping() && pyx_startStep() > showEnd && startPastEnd)
                startPastEnd(showEnd);
        }
        runningPart = step.kind == DemoStep::Run ? p : nullptr;
        partCounted = pyx_statsOn && step.kind == DemoStep::Run && !pyx_skipping();
        if (partCounted)
            beginPartStats(step);
        stepTaker(step);
        if (partCounted)
            pyx_statsEndPart();
        runningPart = nullptr;
        partCounted = false;
        // Modules passed over play muted; when the start is a step, the one
        // heard there is brought back to sound as it reaches it.
        if (step.kind == DemoStep::Module && pyx_skipping() && (toStep || !startPartPlaysTo(i, count)))
            pyx_muteModule();
        if (step.kind == DemoStep::Run) {
            E.tickHook = pyx_emptyHook;
            pyx_runEnded();
        }
    }
    pyx_setStartStepHandler(nullptr);
}
