// demo.h: the demo sequence run mode: a fixed list of steps that load the
// parts, start and stop the four modules and run the parts in turn.
#pragma once

void pyx_runDemo();

// The show's parts are numbered 1 to kDemoParts in the order they play.
inline constexpr int kDemoParts = 18;
// The part a show starts at (--part; 1 by default): the steps before its
// first run are all taken, their runs drawing nothing, so that it starts on
// the clock step and at the place in its music where a straight run starts
// it. A number outside 1 to kDemoParts is brought within.
void pyx_setStartPart(int part);
int pyx_startPart();

// The clock step at which the show ends, one pass of the end scroller's text
// after that part starts: -1 until the show reaches it.
long pyx_showEnd();
// Called when a show started at a clock step (--start) finds, as the end
// scroller starts, that the step lies past the show's end (which it is given).
void pyx_setStartPastEndHandler(void (*handler)(long end));

// One step of the sequence: a part's init, run or free, a module to load and
// play, or the module's stop.
struct DemoStep {
    enum Kind { Init, Run, Free, Module, Stop } kind;
    const char* name;  // the operation's name, or the module file
    void (*operation)();
};

// The steps in the order pyx_runDemo takes them.
const DemoStep* pyx_demoSteps(int* count);

// Takes one step: calls the operation, or loads and plays the module, or
// stops it.
void pyx_takeDemoStep(const DemoStep& step);

// Test seam: replaces pyx_takeDemoStep for every step of pyx_runDemo (null
// restores it). The sequence still resets tickHook after every run.
void pyx_setDemoStepTaker(void (*taker)(const DemoStep& step));
