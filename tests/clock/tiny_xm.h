// tiny_xm.h: a small XM module written byte by byte for the clock tests:
// one looped square-wave sample, one note at the start of every pattern.
#pragma once
#include <string>
#include <vector>

struct TinyXm {
    std::vector<int> patternRows;  // rows of each pattern
    std::vector<int> orders;       // the song's order list
    int restart = 0;               // restart position
    int speed = 2;                 // ticks per row
    int bpm = 175;                 // 175 BPM: one player tick is 630 frames at 44100 Hz
    int volume = 64;               // sample volume, 0..64
};

std::string buildTinyXm(const TinyXm& xm);

// The (order, pattern, row) of every row the song plays, order by order,
// for `passes` passes: the first from order 0, the others from the restart.
struct SongRow {
    int order, pattern, row;
};
std::vector<SongRow> tinyXmRows(const TinyXm& xm, int passes);
