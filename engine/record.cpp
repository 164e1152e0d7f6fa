// record.cpp: the recorder: PNG frames and a WAV file, or a video through ffmpeg.
#include "engine/record.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/fatal.h"
#include "platform/process.h"

namespace {
enum class Mode { Off, Pictures, Video };

Mode mode = Mode::Off;
std::string target;       // directory or video file
std::string wavPath;      // the audio file (temporary for a video)
std::string videoPath;    // the picture-only video (temporary)
std::string ffmpegPath;
std::string logPath;      // ffmpeg's output, shown when it fails
FILE* wav = nullptr;
std::uint32_t audioFrames = 0;
long framesWritten = 0;
long framesPresented = 0;
long writeEvery = 1;
int videoW = 0, videoH = 0;
PlatChild encoder;
std::vector<std::uint8_t> rgb;

void put32be(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>((v >> (i * 8)) & 0xFF);
}

void put32le(std::string& s, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (i * 8)) & 0xFF);
}

void put16le(std::string& s, std::uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

void chunk(std::string& png, const char* type, const std::string& data)
{
    put32be(png, static_cast<std::uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    put32be(png, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

bool endsWith(const std::string& s, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

std::string ffmpegLog()
{
    std::string text;
    if (FILE* f = std::fopen(logPath.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    // The last lines say why.
    if (text.size() > 600)
        text = "..." + text.substr(text.size() - 600);
    return text;
}

[[noreturn]] void recordError(const std::string& what)
{
    mode = Mode::Off;
    if (wav) {
        std::fclose(wav);
        wav = nullptr;
    }
    if (encoder.pid >= 0)
        plat_waitChild(encoder);
    pyx_fatalErrorf("Recording failure - %s\n", what.c_str());
}

void startEncoder(int width, int height)
{
    videoW = width;
    videoH = height;
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Two fixed slices per frame instead of x264's frame threads: the frame
    // threads made the same pixels encode differently from one run to the
    // next, and a recording is only worth comparing if it does not.
    encoder = plat_spawn(ffmpegPath,
                         {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pixel_format",
                          "rgb24", "-video_size", size, "-framerate", "70", "-i", "-", "-c:v", "libx264",
                          "-preset", "veryfast", "-crf", "16", "-x264-params", "sliced-threads=1:threads=2",
                          "-pix_fmt", "yuv420p", videoPath},
                         true, logPath.c_str());
    if (encoder.pid < 0)
        recordError("cannot start " + ffmpegPath);
}

void writeWavHeader()
{
    const std::string h = pyx_wavHeader(audioFrames);
    std::fseek(wav, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), wav);
    std::fseek(wav, 0, SEEK_END);
}
}

void pyx_rgb555ToRgb24(const Pixel15* in, std::size_t count, std::uint8_t* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const unsigned p = in[i];
        const unsigned r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
        out[i * 3 + 0] = static_cast<std::uint8_t>(r << 3 | r >> 2);
        out[i * 3 + 1] = static_cast<std::uint8_t>(g << 3 | g >> 2);
        out[i * 3 + 2] = static_cast<std::uint8_t>(b << 3 | b >> 2);
    }
}

std::string pyx_encodePng(const Pixel15* frame, int width, int height)
{
    // Rows of filter type 0 followed by RGB bytes, deflated in one IDAT.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
    std::vector<std::uint8_t> raw(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        raw[y * rowBytes] = 0;
        pyx_rgb555ToRgb24(frame + static_cast<std::size_t>(y) * width, width, &raw[y * rowBytes + 1]);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6);

    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put32be(ihdr, static_cast<std::uint32_t>(width));
    put32be(ihdr, static_cast<std::uint32_t>(height));
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter set, no interlace
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    chunk(png, "IEND", "");
    return png;
}

std::string pyx_wavHeader(std::uint32_t frames)
{
    const std::uint32_t dataBytes = frames * 4;
    std::string h = "RIFF";
    put32le(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32le(h, 16);
    put16le(h, 1);           // PCM
    put16le(h, 2);           // stereo
    put32le(h, 44100);
    put32le(h, 44100 * 4);   // bytes per second
    put16le(h, 4);           // bytes per frame
    put16le(h, 16);          // bits per sample
    h += "data";
    put32le(h, dataBytes);
    return h;
}

bool pyx_recordTargetIsVideo(const char* out) { return endsWith(out, ".mp4") || endsWith(out, ".mkv"); }

void pyx_recordBegin(const char* out, int every)
{
    pyx_recordFinish();
    target = out;
    audioFrames = 0;
    framesWritten = 0;
    framesPresented = 0;
    writeEvery = every > 1 ? every : 1;
    std::error_code ec;
    if (pyx_recordTargetIsVideo(out)) {
        ffmpegPath = plat_findProgram("ffmpeg");
        if (ffmpegPath.empty())
            recordError("ffmpeg not found on PATH, needed to write " + target);
        videoPath = target + ".video.mkv";
        wavPath = target + ".audio.wav";
        logPath = target + ".ffmpeg.log";
        mode = Mode::Video;
    } else {
        std::filesystem::create_directories(target, ec);
        if (!std::filesystem::is_directory(target))
            recordError("cannot create the directory " + target);
        wavPath = target + "/audio.wav";
        mode = Mode::Pictures;
    }
    wav = std::fopen(wavPath.c_str(), "wb");
    if (!wav)
        recordError("cannot create " + wavPath);
    writeWavHeader();
}

bool pyx_recording() { return mode != Mode::Off; }

void pyx_recordFrame(const Pixel15* frame, int width, int height, int tick)
{
    if (mode == Mode::Pictures) {
        const long number = framesPresented++;
        if (number % writeEvery != 0)
            return;
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06ld_t%06d.png", number, tick);
        const std::string path = target + name;
        const std::string png = pyx_encodePng(frame, width, height);
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size()) {
            if (f)
                std::fclose(f);
            recordError("cannot write " + path);
        }
        std::fclose(f);
    } else if (mode == Mode::Video) {
        if (encoder.pid < 0)
            startEncoder(width, height);
        if (width != videoW || height != videoH)
            recordError("the frame size changed during the recording");
        const std::size_t n = static_cast<std::size_t>(width) * height;
        rgb.resize(n * 3);
        pyx_rgb555ToRgb24(frame, n, rgb.data());
        if (!plat_writeAll(encoder.input, rgb.data(), rgb.size())) {
            plat_waitChild(encoder);
            recordError("ffmpeg stopped: " + ffmpegLog());
        }
    } else {
        return;
    }
    ++framesWritten;
}

void pyx_recordAudio(const std::int16_t* samples, int frames)
{
    if (mode == Mode::Off || frames <= 0)
        return;
    // Little-endian 16-bit samples.
    unsigned char buf[PYX_RECORD_CHUNK * 4];
    while (frames > 0) {
        const int n = frames < PYX_RECORD_CHUNK ? frames : PYX_RECORD_CHUNK;
        for (int i = 0; i < n * 2; ++i) {
            const auto v = static_cast<std::uint16_t>(samples[i]);
            buf[i * 2] = static_cast<unsigned char>(v & 0xFF);
            buf[i * 2 + 1] = static_cast<unsigned char>(v >> 8);
        }
        if (std::fwrite(buf, 4, static_cast<std::size_t>(n), wav) != static_cast<std::size_t>(n))
            recordError("cannot write " + wavPath);
        audioFrames += static_cast<std::uint32_t>(n);
        samples += n * 2;
        frames -= n;
    }
}

namespace {
// Completes the files; false with the reason when something failed.
bool finish(std::string& why)
{
    const Mode was = mode;
    mode = Mode::Off;
    writeWavHeader();
    const bool wavOk = std::fflush(wav) == 0;
    std::fclose(wav);
    wav = nullptr;
    if (!wavOk) {
        why = "cannot write " + wavPath;
        return false;
    }
    if (was != Mode::Video)
        return true;
    if (encoder.pid < 0) {
        std::remove(wavPath.c_str());
        return true;  // no frame was presented: there is no video to make
    }
    if (plat_waitChild(encoder) != 0) {
        why = "ffmpeg failed to encode the frames: " + ffmpegLog();
        return false;
    }
    PlatChild mux = plat_spawn(ffmpegPath,
                               {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", videoPath, "-i", wavPath,
                                "-map", "0:v", "-map", "1:a", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k", target},
                               false, logPath.c_str());
    if (mux.pid < 0 || plat_waitChild(mux) != 0) {
        why = "ffmpeg failed to write " + target + ": " + ffmpegLog();
        return false;
    }
    std::remove(videoPath.c_str());
    std::remove(wavPath.c_str());
    std::remove(logPath.c_str());
    return true;
}
}

void pyx_recordFinish()
{
    if (mode == Mode::Off)
        return;
    std::string why;
    if (!finish(why))
        recordError(why);
}

void pyx_recordAbandon()
{
    if (mode == Mode::Off)
        return;
    std::string why;
    finish(why);
}
