// keyboard.h: the held-key table indexed by PC set-1 scan codes, and keys
// scripted on the command line for headless runs.
#pragma once
#include <cstdint>

enum : int {
    KEY_ESC = 0x01,
    KEY_BACKSPACE = 0x0E,
    KEY_Q = 0x10,
    KEY_W = 0x11,
    KEY_F12 = 0x58,
    // The viewer's keys: pause, the previous and the next part, ten seconds
    // back and forward, mute.
    KEY_J = 0x24,
    KEY_L = 0x26,
    KEY_M = 0x32,
    KEY_SPACE = 0x39,
    KEY_PAGEUP = 0x49,
    KEY_LEFT = 0x4B,
    KEY_RIGHT = 0x4D,
    KEY_PAGEDOWN = 0x51,
};

extern volatile std::uint8_t keyState[128];

void pyx_installKeyboard();
void pyx_removeKeyboard();
bool pyx_keyboardInstalled();

// Reads the window's pending key events into keyState.
void pyx_pumpKeys();
// While the parts before the one a show starts at are passed over, no key
// is held and the window's key events are dropped.
void pyx_setKeysOff(bool off);

// "--key NAME@T1[-T2]": parses one argument; false when it is malformed.
// NAME is ESC, BACKSPACE, F12, Q, W, SPACE, LEFT, RIGHT, PAGEUP, PAGEDOWN, M,
// J, L or a scan code (1 to 127).
bool pyx_parseKeyScript(const char* arg);
// Holds every scripted key whose range covers step t of the key clock (the
// clock's steps, plus the steps a pause held the show) and releases the
// others that were scripted.
void pyx_applyScriptedKeys(long t);
// The first tick from which a scripted key is held to the end of the run, or
// -1 when it never is (a held Escape ends the show there).
long pyx_scriptedKeyHeldFrom(int code);
void pyx_clearScriptedKeys();
bool pyx_hasScriptedKeys();
