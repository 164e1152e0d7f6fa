// record.h: writing a headless run to files: every presented frame and the
// music of every tick (630 frames of 44100 Hz stereo), in step.
//
// A target ending in ".mp4" or ".mkv" is a video made by ffmpeg (run as a
// child program); any other target is a directory that receives one PNG per
// presented frame, "frame_NNNNNN_tTTTTTT.png" (frame number, tickCount when it
// was shown), and the whole audio as "audio.wav".
#pragma once
#include <cstdint>
#include <string>

#include "engine/types.h"

// Audio is converted and written this many frames at a time.
constexpr int PYX_RECORD_CHUNK = 1024;

// Starts recording to target; fatal when it cannot be written or ffmpeg is
// missing. With every above 1 (a directory only) just the presented frames
// 0, every, 2 every, ... are written, each still named by its own number.
void pyx_recordBegin(const char* target, int every = 1);
// True when the target is written as a video (".mp4" or ".mkv").
bool pyx_recordTargetIsVideo(const char* target);
bool pyx_recording();
// One presented RGB555 frame.
void pyx_recordFrame(const Pixel15* frame, int width, int height, int tick);
// frames stereo frames of 16-bit audio.
void pyx_recordAudio(const std::int16_t* samples, int frames);
// Completes the files (the video is muxed here); nothing when not recording.
void pyx_recordFinish();
// The same on the fatal path: whatever can be completed is, failures are ignored.
void pyx_recordAbandon();

// Encoders, shared with the tests: RGB555 to 8-bit RGB (each 5-bit component
// c becomes c << 3 | c >> 2), a PNG file image, and a 44100 Hz stereo WAV header.
void pyx_rgb555ToRgb24(const Pixel15* in, std::size_t count, std::uint8_t* out);
std::string pyx_encodePng(const Pixel15* frame, int width, int height);
std::string pyx_wavHeader(std::uint32_t frames);
