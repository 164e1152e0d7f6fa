// startup.h: the program's start-up order, run modes and shutdown.
#pragma once

// The whole program: options, scripts, sound, engine, font, run mode, shutdown.
int pyx_main(int argc, char** argv);

void pyx_initEngine();
void pyx_shutdown();
void pyx_printCredits();

// The text of the credits screen, as pyx_printCredits prints it.
const char* pyx_creditsText();

// Output target of --record (empty when not recording).
const char* pyx_recordTarget();
