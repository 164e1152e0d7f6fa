// startup.h: the program's start-up order, run modes and shutdown.
#pragma once

// The whole program: options, scripts, sound, engine, font, run mode, shutdown.
int pyx_main(int argc, char** argv);

// The device the options leave: -soft keeps the software device whatever
// the script says (the device name stays the script's), otherwise -3dfx
// takes the card.
void pyx_chooseRenderDevice();
void pyx_initEngine();
void pyx_shutdown();
void pyx_printCredits();

// The text of the credits screen, as pyx_printCredits prints it.
const char* pyx_creditsText();

// Output target of --record (empty when not recording).
const char* pyx_recordTarget();
