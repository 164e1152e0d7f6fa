// track.h: loading a precalculated visibility table (track file) into S.
#pragma once

// Loads the table of name (plain or gzip) into S.precaBuffer, checking its
// size, its counts against S and every flag; with no name (nullptr) it only
// sets S.precaLoaded to 0. Every failure ends through the fatal path.
void pyx_loadTrack(const char* name, int expectedSize);
