// clock.h: the 70 Hz tick, its clock sources, the play-status poll and the
// service points where pending ticks run on the main thread.
//
// A clock source produces ticks of 630 frames of 44100 Hz audio each:
//  - audio: the output device pulls audio; its thread renders the music a
//    tick at a time and queues one tick, with the music status of that
//    tick's audio, as the device starts playing it;
//  - wall: no device; the steady clock says how many ticks are due and the
//    music is rendered (and thrown away) a tick at a time at service points;
//  - virtual: headless runs; each presented frame is one tick, so a run is
//    the same every time.
// Ticks run only on the main thread, in order, at the service points
// (pyx_pollMusic, pyx_waitRetrace, pyx_present). The pending-tick queue is
// the only thing the audio thread shares with the engine.
#pragma once
#include <cstdint>

struct PlatModule;

constexpr int PYX_TICK_FRAMES = 630;  // 44100 / 70

enum class ClockSource { Virtual, Wall, Audio };

// One tick: wraps timerFrame on S->nbrframe, advances tickCount and vblCount,
// steps the fades, calls tickHook.
void pyx_tick();

// Reads the play status of the latest tick run into the four music fields.
void pyx_pollMusic();

// Runs every pending tick (service points: poll, retrace wait, present).
void pyx_serviceTicks();

// Called by pyx_present once the frame has been shown; in a headless run
// each presented frame is one tick of the virtual clock (or several, below).
void pyx_framePresented(const unsigned short* frame, int width, int height);

// How many ticks the virtual clock runs for each presented frame (1 unless
// asked otherwise): a headless run then draws only every Nth step.
void pyx_setVirtualTicksPerFrame(int ticks);

// Clock steps since the program started. The clock steps whether or not
// the tick is installed.
long pyx_ticksSinceStart();
// The key clock scripted keys count in: the clock's steps plus the steps a
// pause held the show (and, after the previous-part key, where the key
// clock stood when the program started again).
long pyx_keyClock();
// Where the key clock stands when the start part's first run begins (a
// program started again by the previous-part key goes on from there).
void pyx_resumeKeyClock(long step);

// Passing over the parts before the one a show starts at: from
// pyx_beginSkip to pyx_endSkip the clock is the virtual one (a step per
// presented frame, as in a headless run), nothing is drawn, presented,
// recorded or heard, and no key is held. pyx_endSkip hands the music, where
// the skip left it, back to the clock chosen at start-up, and applies the
// scripted keys of the step reached; it is called once the show reaches
// its start part (with or without a skip).
void pyx_beginSkip();
void pyx_endSkip();
bool pyx_skipping();

// --start: the show is shown from this clock step of a straight run (0, the
// default: from its start). The skip then ends on the clock itself, once the
// step is reached: at the present that takes the step before it, so that the
// next frame drawn is the one a straight run shows at that step. The handler
// set here is called there in place of pyx_endSkip (it must call it); the
// sequence uses it to bring the music back and to count the part's frames.
void pyx_setStartStep(long step);
long pyx_startStep();
void pyx_setStartStepHandler(void (*reached)());

// While passing over toward a start step, the frames of the last
// PYX_SKIP_DRAWN_STEPS steps before it are drawn, though not shown: a frame
// that reads what the frames before it left in the frame buffer (a copy of
// the last frame) is then drawn from the same pixels as in a straight run.
// (A part whose frames each feed on all the ones before it keeps what the
// frames passed over draw from, and draws them before its first frame
// drawn.) Nothing of this applies to a skip to a part's start (--part),
// whose runs begin with their first frame.
constexpr long PYX_SKIP_DRAWN_STEPS = 70;
// True while a skip draws its frames (see above).
bool pyx_skipDraws();

// Pause: no tick runs and the music holds where it is (the sound device is
// paused, or the wall clock held) until the pause ends.
void pyx_setPaused(bool paused);
bool pyx_paused();

// Muting: the music goes on being rendered, tick by tick, and the device
// goes on playing it at the same rate (so the clock still follows it), but
// what it is given, and what a recording writes, is silence.
void pyx_setSoundMuted(bool muted);
bool pyx_soundMuted();
// One step while paused (the present repeats it until the pause ends, at
// about 70 a second on a display): the window's keys are read, the key
// clock moves on and its scripted keys are applied.
void pyx_pauseStep();

// Choosing the clock source (pyx_startSound does this). A headless run
// always uses the virtual clock, whatever was chosen.
void pyx_useWallClock();
// Opens the named output device (nullptr: the default one); false when no
// device opens, and the clock is then the wall clock.
bool pyx_useAudioClock(const char* device);
// The audio clock on a device that plays nothing, pulling chunkFrames at a
// time at framesPerSecond (machines without sound, and tests); with
// leadFrames, keeping that many frames pulled ahead of what it plays.
void pyx_useNullAudioClock(int framesPerSecond, int chunkFrames, int leadFrames = 0);
// Closes the device, if any, and goes back to the wall clock.
void pyx_closeClock();
ClockSource pyx_clockSource();

// The timer callbacks. The tick runs from start-up (a headless frame loop
// ticks before any module is loaded); pyx_stopModule removes it and
// pyx_loadModule installs it again (the reported status then starts at the
// module's first position).
void pyx_installTicks(PlatModule* loaded);
void pyx_removeTicks();
bool pyx_ticksInstalled();
// The module whose audio the clock plays (nullptr: silence).
void pyx_clockPlay(PlatModule* module);

// Puts the clock back to its start: tick installed, no music, nothing
// pending, step count 0 (tests and repeated in-process runs).
void pyx_resetClock();
