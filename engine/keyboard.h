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
};

extern volatile std::uint8_t keyState[128];

void pyx_installKeyboard();
void pyx_removeKeyboard();
bool pyx_keyboardInstalled();

// Reads the window's pending key events into keyState.
void pyx_pumpKeys();

// "--key NAME@T1[-T2]": parses one argument; false when it is malformed.
bool pyx_parseKeyScript(const char* arg);
// Holds every scripted key whose range covers tick t (counted from the start
// of the run) and releases the others that were scripted.
void pyx_applyScriptedKeys(long t);
// The first tick from which a scripted key is held to the end of the run, or
// -1 when it never is (a held Escape ends the show there).
long pyx_scriptedKeyHeldFrom(int code);
void pyx_clearScriptedKeys();
bool pyx_hasScriptedKeys();
