// audio.h: sound output of the machine. The device pulls 16-bit interleaved
// stereo at 44100 Hz from a fill function on its own thread. Two backends:
// an SDL2 device, and a null device that plays nothing but pulls at a given
// pace from a thread of its own (for machines and tests without sound).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Called on the audio thread with the device lock held: write frames stereo
// frames (2 * frames samples) into out.
using PlatAudioFill = void (*)(std::int16_t* out, int frames, void* user);

// Names of the output devices (empty when the machine has none).
std::vector<std::string> plat_audioDevices();

// Opens a device by name (nullptr: the default device) and starts pulling.
// False when no device opens.
bool plat_audioOpen(const char* device, PlatAudioFill fill, void* user);
void plat_audioClose();
// Holds the fill function off while the caller changes what it reads.
void plat_audioLock();
void plat_audioUnlock();
// Frames the open device has played since it opened, or -1 when it cannot
// tell (it holds no more than one buffer ahead: what the fill function wrote
// counts as played). A device that keeps a deep queue ahead reports it, so
// that the clock can follow what is heard rather than what was written.
long long plat_audioPlayedFrames();
// With the device lock held: drops what the device holds and has not played,
// counting it as played, so that what is pulled next plays at once.
void plat_audioFlush();

// The null device: pulls chunkFrames at a time, framesPerSecond per second.
// With leadFrames above 0 it keeps that many frames pulled ahead of what it
// "plays", and reports its played frames, as a device with a deep queue.
void plat_nullAudioOpen(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames, int leadFrames = 0);
void plat_nullAudioClose();
void plat_nullAudioLock();
void plat_nullAudioUnlock();
long long plat_nullAudioPlayedFrames();
// The frames it pulled that were not silence (what a real device would have
// sounded).
long long plat_nullAudioSoundingFrames();
void plat_nullAudioFlush();

// Pause: the device stops pulling and playing (its played frames hold), and
// goes on where it stopped. Not with the device lock held.
void plat_audioPause(bool pause);
void plat_nullAudioPause(bool pause);
