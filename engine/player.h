// player.h: the module player's operations as the engine uses them.
#pragma once

// Starts the player once (sound set-up: device menu or default device or
// silence, see player.cpp); timerRate becomes 70000 in every case.
void pyx_startSound();
// Fatal "File %s does not exist\n" when the file does not open; then the
// tick hook is emptied, the ticks are installed and the module is loaded
// (a file that is not a module ends in pyx_musicError). The song position,
// pattern and row the parts read are 0 from then until a poll reads a tick.
void pyx_loadModule(const char* fileName);
// Plays the loaded module, looping, at amplification 400 (four times unity).
void pyx_playModule();
// Stops and frees the module; the tick stops until the next load.
void pyx_stopModule();
void pyx_closeSound();
// The loaded module plays on muted: its song moves on in time as before and
// renders silence, at a tenth of the cost (the parts a show passes over).
void pyx_muteModule();
// The loaded module heard again; one muted since it was played sounds from
// here as it would had it never been muted (a show started at a time, whose
// music was passed over muted up to there).
void pyx_unmuteModule();
// What the sound set-up chose ("none", "default" or "device " and the
// device's name, empty before it ran), and a choice to take instead of
// asking (a program started again keeps the device picked in the menu).
const char* pyx_soundChoice();
void pyx_setSoundChoice(const char* choice);
// "MIDAS error: %s\n" with the player's last error text, through the fatal path.
[[noreturn]] void pyx_musicError();

// The amplification pyx_playModule sets, in the player's units (100 unity).
constexpr int PYX_AMPLIFICATION = 400;
