// record.h: writing a headless run to files: the presented frames and the
// music of every tick (630 frames of 44100 Hz stereo), in step.
//
// The target's name chooses the output:
//  - ".mp4": a video to upload or play anywhere: H.264 in yuv420p (colour
//    stored once for each 2 x 2 pixels), BT.709, AAC sound, the index at the
//    front of the file;
//  - ".mkv": a lossless archive: H.264 at quantiser 0 in RGB, whose decoded
//    pixels are the frames exactly, and the sound in FLAC;
//  - anything else: a directory that receives one PNG per written frame,
//    "frame_NNNNNN_tTTTTTT.png" (the presented frame's number, tickCount when
//    it was shown), and the whole sound as "audio.wav".
// Videos are made by ffmpeg (run as a child program): the frames are encoded
// into TARGET.video.nut while the sound goes to TARGET.audio.wav, and the
// two are joined into TARGET.partial, which becomes TARGET only once it is
// complete. A directory's files are likewise written under NAME.partial and
// renamed when whole.
//
// A failure (a full disk, a folder that cannot be written, ffmpeg stopping)
// goes to the fatal path with the file and the cause. Nothing incomplete is
// left under a name the user asked for; intermediate files that are complete
// (the encoded picture and the sound, when only the joining failed) are kept
// and the message says how to finish by hand, incomplete ones are removed.
#pragma once
#include <cstdint>
#include <string>

#include "engine/types.h"

// Audio is converted and written this many frames at a time.
constexpr int PYX_RECORD_CHUNK = 1024;
constexpr int PYX_RECORD_MAX_SCALE = 8;
constexpr int PYX_RECORD_MAX_FPS = 70;

enum class RecordFormat { Pictures, Upload, Lossless };
// By the target's name: ".mp4" Upload, ".mkv" Lossless (any letter case),
// anything else a directory of pictures.
RecordFormat pyx_recordFormat(const char* target);
// True when the target is written as a video (".mp4" or ".mkv").
bool pyx_recordTargetIsVideo(const char* target);

struct RecordOptions {
    // A directory only: just the presented frames 0, every, 2 every, ... are
    // written, each still named by its own number.
    int every = 1;
    // Every frame enlarged scale times by pixel repetition (1 to
    // PYX_RECORD_MAX_SCALE).
    int scale = 1;
    // Frames a second of the output (1 to 70): output frame k is the
    // presented frame pyx_recordPickedFrame(k, fps), the one on screen at
    // show time k / fps. The sound is the same at any rate.
    int fps = 70;
    // The number of presented frames the run will have, when known (the
    // progress line then shows the time left); -1 when not.
    long lengthFrames = -1;
};

// floor(k * 70 / fps): the presented frame that output frame k shows.
long pyx_recordPickedFrame(long k, int fps);

// Starts recording to target; fatal when it cannot be written or ffmpeg is
// missing.
void pyx_recordBegin(const char* target, const RecordOptions& options = {});
bool pyx_recording();
// One presented RGB555 frame.
void pyx_recordFrame(const Pixel15* frame, int width, int height, int tick);
// frames stereo frames of 16-bit audio.
void pyx_recordAudio(const std::int16_t* samples, int frames);
// Completes the files (the video is joined here); nothing when not recording.
void pyx_recordFinish();
// The same on the fatal path: whatever can be completed is; a failure here
// only leaves a line on standard error.
void pyx_recordAbandon();

// Encoders, shared with the tests: RGB555 to 8-bit RGB (each 5-bit component
// c becomes c << 3 | c >> 2), each pixel as a scale x scale block (out holds
// count x 3 x scale x scale bytes: width x scale pixels a row), a PNG file
// image of 8-bit RGB or of an RGB555 frame, and a 44100 Hz stereo WAV header.
void pyx_rgb555ToRgb24(const Pixel15* in, std::size_t count, std::uint8_t* out);
void pyx_rgb555ToRgb24Scaled(const Pixel15* in, int width, int height, int scale, std::uint8_t* out);
std::string pyx_encodePngRgb(const std::uint8_t* rgb, int width, int height);
std::string pyx_encodePng(const Pixel15* frame, int width, int height);
std::string pyx_wavHeader(std::uint32_t frames);
