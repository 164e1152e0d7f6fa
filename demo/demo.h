// demo.h: the demo sequence run mode: a fixed list of steps that load the
// parts, start and stop the four modules and run the parts in turn.
#pragma once

void pyx_runDemo();

// Hands the shared frame loop its stages from the other subsystems: the
// scene renderer, the overlay and the fades (pyx_runDemo does this first).
void pyx_plugFrameStages();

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
