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

// The null device: pulls chunkFrames at a time, framesPerSecond per second.
void plat_nullAudioOpen(PlatAudioFill fill, void* user, int framesPerSecond, int chunkFrames);
void plat_nullAudioClose();
void plat_nullAudioLock();
void plat_nullAudioUnlock();
