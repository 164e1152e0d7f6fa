// The demo sequence: the order of its steps, the tick hook put back after
// every run, and the back buffer it gives the parts on the 3dfx device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/display.h"
#include "engine/fatal.h"
#include "engine/state.h"
#include "glide/glide.h"
#include "platform/video.h"

namespace {

// Step names in the order the taker received them; module steps carry the prefix "Module " so they
// stand apart from part operations.
std::vector<std::string> taken;
bool hookLeftOver = false;
const DemoStep* previous = nullptr;

// Does nothing; only its address matters, so a run's leftover hook can be told apart from
// pyx_emptyHook.
void markerHook() {}

// Records each step; a run installs a hook of its own, as the parts do, and
// the next step must find it gone.
void recordStep(const DemoStep& step)
{
    // A run's hook is only checked when the next step arrives, so the sequence must restore the
    // empty hook between a run and whatever follows it.
    if (previous && previous->kind == DemoStep::Run && E.tickHook != pyx_emptyHook)
        hookLeftOver = true;
    std::string name = step.name;
    if (step.kind == DemoStep::Module)
        name = "Module " + name;
    taken.push_back(name);
    // Installed after recording, as a part's run would leave its own hook behind.
    if (step.kind == DemoStep::Run)
        E.tickHook = markerHook;
    previous = &step;
}

class Sequence : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture state is namespace-scope and persists across tests, so SetUp resets it
        // before the taker is installed.
        pyx_resetEngineState();
        taken.clear();
        hookLeftOver = false;
        previous = nullptr;
        pyx_setDemoStepTaker(recordStep);
    }
    void TearDown() override
    {
        // Removing the taker and turning off fatal throwing lets later tests run the real steps
        // again.
        pyx_setDemoStepTaker(nullptr);
        pyx_setFatalThrows(false);
        pyx_resetEngineState();
    }
};

TEST_F(Sequence, TakesTheTwentyTwoStepsInOrder)
{
    pyx_runDemo();
    const std::vector<std::string> expected = {
        "initIntro", "initCredits", "initVentilo", "initParticles", "initLogos",
        "Module vorn-1.xm",
        "runIntro", "runParticles", "runLogos", "runCredits", "runVentilo",
        "freeCredits", "freeVentilo", "freeParticles",
        "pyx_stopModule",
        "initLapin", "initIncub", "initOeil", "initTete", "initSerial",
        "Module vorn-2.xm",
        "runLapin", "runTete", "runIncub", "runOeil", "runSerialFadeIn",
        "freeIncub", "freeOeil",
        "initSphere", "initTunnel", "initAcces", "initMixi",
        "runSerial", "runSphere", "runTunnel", "runAcces", "runMixi",
        "freeAcces", "freeMixi",
        "pyx_stopModule",
        "initFinal",
        "Module vorn-3.xm",
        "runFinal",
        "pyx_stopModule",
        "freeFinal", "initIntroPart4", "initNouvo", "initEndScroll",
        "Module vorn-4.xm",
        "runIntroPart4", "runNouvo", "runEndScroll",
        "pyx_stopModule",
        "freeNouvo", "freeEndScroll", "freeIntroPart4",
    };
    EXPECT_EQ(taken, expected);
    EXPECT_FALSE(hookLeftOver) << "a run's tick hook survived into the next step";
    // No later step checks the last run, so the hook is checked here after the whole sequence.
    EXPECT_EQ(E.tickHook, pyx_emptyHook);
}

TEST_F(Sequence, EveryPartStepNamesItsOwnOperation)
{
    // The names the sequence reports are the operations it calls: no two
    // steps share an operation, and only module steps have none.
    int n = 0;
    const DemoStep* steps = pyx_demoSteps(&n);
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) {
        // Module and Stop steps are the only ones allowed a null operation; they are also exempt
        // from the name and duplicate checks.
        const bool music = steps[i].kind == DemoStep::Module || steps[i].kind == DemoStep::Stop;
        EXPECT_EQ(steps[i].operation == nullptr, music) << steps[i].name;
        const std::string name = steps[i].name;
        if (!music) {
            const char* prefix = steps[i].kind == DemoStep::Init ? "init"
                                 : steps[i].kind == DemoStep::Run ? "run"
                                                                  : "free";
            // A result of rfind(prefix, 0) equal to 0 means the name begins with the prefix.
            EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
            for (int j = 0; j < i; ++j)
                EXPECT_NE(steps[j].operation, steps[i].operation) << name << " and " << steps[j].name;
        }
    }
}

TEST_F(Sequence, OnThe3dfxDeviceThePartsGetABackBufferShownThroughTheCard)
{
    pyx_runDemo();
    const std::vector<std::string> software = taken;
    taken.clear();
    // Without this reset, the second run's first step would be compared against the first run's
    // last step.
    previous = nullptr;
    plat_setHeadless(true);
    plat_glideReset();
    E.renderDevice = 1;
    pyxfx_initDevice();
    // The card runs at 640 wide; after pyx_runDemo the parts must see a 320 by 240 back buffer.
    ASSERT_EQ(E.xres, 640);
    pyx_runDemo();
    EXPECT_EQ(taken, software);
    ASSERT_NE(E.frameBuffer, nullptr);
    EXPECT_EQ(E.xres, 320);
    EXPECT_EQ(E.yres, 240);
    EXPECT_EQ(E.viewXMax, 320.0f);
    EXPECT_EQ(E.centerX, 160.0f);
    // A picture in the back buffer reaches the card at twice its size.
    for (int i = 0; i < 320 * 240; ++i)
        E.frameBuffer[i] = static_cast<Pixel15>(i * 37 & 0x7FFF);
    const Pixel15* recorded = pyx_fxPresent();
    EXPECT_EQ(recorded, E.frameBuffer);
    const std::uint16_t* card = plat_glideFrontBuffer();
    for (int y : {0, 101, 239})
        for (int x : {0, 160, 319}) {
            const unsigned p = E.frameBuffer[y * 320 + x], g = (p >> 5) & 31;
            // Converts 5-5-5 to 5-6-5: red moves up to bit 11, and green widens to six bits by
            // repeating its top bit at the bottom (g=16 gives 33, g=31 gives 63).
            const unsigned want = ((p >> 10) << 11) | (((g << 1) | (g >> 4)) << 5) | (p & 31);
            // Each back-buffer pixel becomes a 2x2 block on the card; the top-left and
            // bottom-right corners are checked, with x=319 and y=239 reaching card column 639 and
            // row 479.
            EXPECT_EQ(card[(2 * y) * 640 + 2 * x], want);
            EXPECT_EQ(card[(2 * y + 1) * 640 + 2 * x + 1], want);
        }
    // The card and the software device are restored so that later tests draw in software.
    pyxfx_shutdown();
    pyxfx_setLoader(nullptr, true);
    plat_glideReset();
    E.renderDevice = 0;
}

}  // namespace
