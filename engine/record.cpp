// record.cpp: the recorder: PNG frames and a WAV file, or a video through ffmpeg.
#include "engine/record.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/fatal.h"
#include "engine/progress.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {
// The state of the one recording at a time; pyx_recordBegin resets all of it with Recorder{}
// before filling it in.
struct Recorder {
    bool on = false;
    RecordFormat format = RecordFormat::Pictures;
    RecordOptions options;
    std::string target;      // directory or video file
    std::string wavPath;     // the sound as it is written
    std::string videoPath;   // the encoded picture (videos; intermediate)
    std::string partialPath; // the video being joined, or the frame being written
    std::string ffmpegPath;
    // Open from pyx_recordBegin until finish or stop closes it; the samples are appended and the
    // header is rewritten in place.
    FILE* wav = nullptr;
    // Stereo 16-bit frames written so far, 4 bytes each; writeWavHeader puts this count into the
    // header.
    std::uint32_t audioFrames = 0;
    // Every frame handed to pyx_recordFrame while recording, written or skipped; the progress line
    // counts 70 of them as one second of show time.
    long framesPresented = 0;
    long nextOutput = 0;     // the next output frame (--fps)
    // Set when the encoder starts from the first written frame; every later frame must have the
    // same size.
    int videoW = 0, videoH = 0;
    // The code treats pid < 0 as no encoder started yet, so the first written frame starts one.
    PlatChild encoder;
    // Reused for each written frame and resized to its scaled size.
    std::vector<std::uint8_t> rgb;
    // Null when standard error is not a terminal, so showProgress does nothing.
    std::unique_ptr<ProgressLine> progress;
};
Recorder rec;

// Most significant byte first, as PNG lengths and sizes need: 13 becomes 00 00 00 0D.
void put32be(std::string& s, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += static_cast<char>((v >> (i * 8)) & 0xFF);
}

// Least significant byte first, as WAV needs: 44100 (0xAC44) becomes 44 AC 00 00.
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

// One PNG chunk: the data length, the 4-byte type, the data, then a CRC-32 over the type and data
// only, not over the length.
void chunk(std::string& png, const char* type, const std::string& data)
{
    put32be(png, static_cast<std::uint32_t>(data.size()));
    // type must have at least four characters; exactly four are taken.
    const std::string body = std::string(type, 4) + data;
    png += body;
    put32be(png, static_cast<std::uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// Only s is lowered, so tail must be written in lower case: "Show.MP4" ends with ".mp4".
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

// An errno of 0 becomes EIO, so a failure never reads as success.
std::string systemError(const std::string& path, int err) { return path + ": " + std::strerror(err ? err : EIO); }

// The last lines ffmpeg wrote, which say why it stopped.
std::string ffmpegSaid(const PlatChild& child)
{
    // Trailing blank lines are trimmed first, so the last lines kept hold text.
    std::string text = child.said;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t from = text.size();
    // Walks back over at most six newlines; if there are fewer, from ends as npos and the whole
    // text is kept. For "a\nb\nc" the search goes 3, then 1, then npos, so all three lines stay.
    for (int lines = 0; lines < 6 && from != std::string::npos && from > 0; ++lines)
        from = text.rfind('\n', from - 1);
    text = from == std::string::npos ? text : text.substr(from + 1);
    // The tail is capped at 800 characters, marked with a leading "...".
    if (text.size() > 800)
        text = "..." + text.substr(text.size() - 800);
    return text.empty() ? "(ffmpeg said nothing)" : text;
}

// How a child that failed ended, with its last lines.
std::string childFailure(int status, const PlatChild& child)
{
    // A negative status from plat_waitChild is reported as a signal and any other status as an
    // exit status.
    const std::string how =
        status < 0 ? "ffmpeg was stopped by a signal" : "ffmpeg ended with status " + std::to_string(status);
    return how + ":\n" + ffmpegSaid(child);
}

void removeFile(const std::string& path)
{
    if (!path.empty())
        plat_removeFile(path);
}

// s as one word for a shell: as it is when it holds no special character.
std::string quoted(const std::string& s)
{
    // A word made only of these characters passes unquoted; anything else, including the empty
    // string, is single-quoted.
    const bool plain = !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                                         "0123456789_./:+=-") == std::string::npos;
    if (plain)
        return s;
    std::string q = "'";
    // Each ' becomes '\'' (close the quote, add an escaped quote, reopen), so it's becomes
    // 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The text after the last '/', or the whole path when there is none.
std::string baseName(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ffmpeg's arguments that join the encoded picture and the sound into out.
std::vector<std::string> joinArguments(const std::string& out)
{
    // Input 0 is the picture and input 1 is the sound; the picture is copied as it is, and only
    // the sound is encoded: FLAC in Matroska for .mkv, and AAC at 192k in MP4 for .mp4, with
    // faststart moving the index to the front.
    std::vector<std::string> a = {"-i", rec.videoPath, "-i", rec.wavPath, "-map", "0:v", "-map", "1:a", "-c:v", "copy"};
    if (rec.format == RecordFormat::Lossless)
        a.insert(a.end(), {"-c:a", "flac", "-f", "matroska"});
    else
        a.insert(a.end(), {"-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-f", "mp4"});
    a.push_back(out);
    return a;
}

// What to run to finish a video whose picture and sound are complete.
std::string finishByHand()
{
    // Built from the same arguments as the real join, but with the target in place of the partial
    // file, so the command the user runs writes the final name.
    std::string text = "The picture and the sound are complete and kept in " + rec.videoPath + " and " +
                       rec.wavPath + "; to finish by hand:\n  ffmpeg";
    for (const std::string& a : joinArguments(rec.target)) {
        text += ' ';
        text += quoted(a);
    }
    return text + "\n";
}

// Stops recording and takes away what is incomplete: the partial file, and
// the intermediate files unless keepIntermediates.
void stop(bool keepIntermediates)
{
    // Turning recording off first makes later calls to pyx_recordFinish or pyx_recordAbandon
    // return at once.
    rec.on = false;
    if (rec.progress)
        rec.progress->clear();
    rec.progress.reset();
    if (rec.wav) {
        std::fclose(rec.wav);
        rec.wav = nullptr;
    }
    // The encoder is waited for before its files are removed below.
    if (rec.encoder.pid >= 0)
        plat_waitChild(rec.encoder);
    rec.encoder = PlatChild{};
    // For a video this is target.partial; for pictures it is set only while a frame is being
    // written, so only a half-written frame is removed.
    removeFile(rec.partialPath);
    if (!keepIntermediates) {
        removeFile(rec.wavPath);
        removeFile(rec.videoPath);
    }
}

// Never returns: the files are cleaned up first, then the message goes to the fatal path.
[[noreturn]] void fail(const std::string& cause, bool keepIntermediates = false)
{
    stop(keepIntermediates);
    std::string text = "Recording failure - cannot write " + rec.target + ": " + cause + "\n";
    if (keepIntermediates)
        text += finishByHand();
    pyx_fatalError(text.c_str());
}

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

// Raw RGB frames are fed to ffmpeg's standard input ("-i -") at the output frame rate; the size
// comes from the first frame that is written.
void startEncoder(int width, int height)
{
    rec.videoW = width;
    rec.videoH = height;
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo",
                                     "-pixel_format", "rgb24", "-video_size", sizeText(width, height),
                                     "-framerate", std::to_string(rec.options.fps), "-i", "-"};
    // x264 with two fixed slices per frame instead of its frame threads: the
    // frame threads made the same pixels encode differently from one run to
    // the next, and a recording is only worth comparing if it does not.
    if (rec.format == RecordFormat::Lossless) {
        // Quantiser 0 on the RGB planes themselves: every pixel decodes to
        // its exact value (a quarter to three quarters of FFV1's size on the
        // show, in half its time).
        args.insert(args.end(), {"-c:v", "libx264rgb", "-preset", "veryfast", "-qp", "0", "-x264-params",
                                 "sliced-threads=1:threads=2", "-pix_fmt", "rgb24"});
    } else {
        // BT.709, as players assume for video of this size, and said so in
        // the stream. The colour of each 2 x 2 block is the mean of its four
        // pixels ("area"): no filter reaches past the block, so with an even
        // scale each block lies in one show pixel and no colour bleeds.
        args.insert(args.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=area,format=yuv420p",
                                 "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-x264-params",
                                 "sliced-threads=1:threads=2", "-colorspace", "bt709", "-color_primaries", "bt709",
                                 "-color_trc", "bt709", "-color_range", "tv"});
    }
    // NUT keeps each frame's time exact (Matroska rounds it to milliseconds).
    args.insert(args.end(), {"-f", "nut", rec.videoPath});
    // errno still holds the reason plat_spawn failed when fail reads it.
    rec.encoder = plat_spawn(rec.ffmpegPath, args, true, true);
    if (rec.encoder.pid < 0)
        fail("cannot start " + rec.ffmpegPath + ": " + std::strerror(errno));
}

// Writes the header with the current frame count at the start of the file, then goes back to the
// end so samples keep appending. It runs with 0 frames at the start and with the final count at
// the end; 44100 frames give 176400 data bytes.
void writeWavHeader()
{
    const std::string h = pyx_wavHeader(rec.audioFrames);
    std::fseek(rec.wav, 0, SEEK_SET);
    std::fwrite(h.data(), 1, h.size(), rec.wav);
    std::fseek(rec.wav, 0, SEEK_END);
}

// Writes bytes as path, through path.partial; false with the reason.
bool writeWhole(const std::string& path, const std::string& bytes, std::string& why)
{
    // A frame shows up under its final name only once it is complete; partialPath lets stop remove
    // one left half-written.
    rec.partialPath = path + ".partial";
    FILE* f = plat_fopen(rec.partialPath, "wb");
    if (!f) {
        why = systemError(rec.partialPath, errno);
        return false;
    }
    // Cleared so that a short write that sets no errno is reported as EIO.
    errno = 0;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int err = errno;
    // A failed close counts only when the write went well, so the first error is the one reported.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && !plat_renameFile(rec.partialPath, path)) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        why = systemError(path, err);
        return false;
    }
    rec.partialPath.clear();
    return true;
}

// Whether presented frame number n is written.
bool wanted(long n)
{
    // Below the maximum rate, a frame is written only when it is the next picked one; nextOutput
    // moves on only on a match. With fps 30, frames 0, 2, 4, 7, 9 … are written. At the maximum
    // rate, every n-th frame is written instead.
    if (rec.options.fps < PYX_RECORD_MAX_FPS) {
        if (pyx_recordPickedFrame(rec.nextOutput, rec.options.fps) != n)
            return false;
        ++rec.nextOutput;
        return true;
    }
    return n % rec.options.every == 0;
}

void showProgress()
{
    if (!rec.progress || !rec.progress->due())
        return;
    // 700 presented frames show as 0:10.0; the elapsed time is kept at least 1 ms, so the rate
    // never divides by zero.
    const double shown = static_cast<double>(rec.framesPresented) / 70.0;
    const double rate = static_cast<double>(rec.framesPresented) / std::max(rec.progress->elapsed(), 1e-3);
    std::string text = "recording " + baseName(rec.target) + ": " + pyx_clockText(shown, true);
    if (rec.options.lengthFrames > 0)
        text += " of " + pyx_clockText(static_cast<double>(rec.options.lengthFrames) / 70.0, true);
    else
        text += " of show time";
    text += ", " + std::to_string(static_cast<long>(rate + 0.5)) + " frames/s";
    if (rec.options.lengthFrames > 0 && rate > 0) {
        // Frames still to present at the current rate: 7000 left at 350 frames/s shows "0:20
        // left".
        const double left = static_cast<double>(rec.options.lengthFrames - rec.framesPresented) / rate;
        text += ", " + pyx_clockText(left) + " left";
    }
    rec.progress->show(text);
}

// Completes the files; on failure the reason, and whether the intermediate
// files are complete and kept.
struct Outcome {
    // The default is success; kept is set only once the picture and sound are both complete.
    bool ok = true;
    std::string why;
    bool kept = false;
};

Outcome finish()
{
    // Until the join starts, a failure leaves kept false and stop deletes the intermediates.
    const auto failed = [](const std::string& why, bool kept = false) { return Outcome{false, why, kept}; };
    if (rec.progress && rec.format != RecordFormat::Pictures && rec.encoder.pid >= 0)
        rec.progress->show("recording " + baseName(rec.target) + ": adding the sound");
    writeWavHeader();
    errno = 0;
    // The flush error is saved before fclose can overwrite errno; if the flush succeeded but the
    // close failed, the close's errno is used.
    const bool wavOk = std::fflush(rec.wav) == 0 && !std::ferror(rec.wav);
    const int wavErr = errno;
    const bool closed = std::fclose(rec.wav) == 0;
    rec.wav = nullptr;
    if (!wavOk || !closed)
        return failed(systemError(rec.wavPath, wavOk ? errno : wavErr));

    if (rec.format == RecordFormat::Pictures) {
        // The sound is written as audio.wav.partial and given its final name only here, once the
        // header is right.
        const std::string final = rec.target + "/audio.wav";
        if (!plat_renameFile(rec.wavPath, final))
            return failed(systemError(final, errno));
        rec.wavPath = final;
        return {};
    }
    // The encoder starts only with the first written frame, so without it there is nothing to
    // join.
    if (rec.encoder.pid < 0) {
        removeFile(rec.wavPath);  // no frame was presented: there is no video to make
        return {};
    }
    const int encoded = plat_waitChild(rec.encoder);
    if (encoded != 0)
        return failed("ffmpeg stopped while encoding the frames into " + rec.videoPath + ": " +
                      childFailure(encoded, rec.encoder));

    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    for (const std::string& a : joinArguments(rec.partialPath))
        args.push_back(a);
    // From here the picture and sound are both complete, so each failure keeps them and gives the
    // command to finish by hand.
    PlatChild join = plat_spawn(rec.ffmpegPath, args, false, true);
    if (join.pid < 0)
        return failed("cannot start " + rec.ffmpegPath + ": " + std::strerror(errno), true);
    const int joined = plat_waitChild(join);
    if (joined != 0)
        return failed("ffmpeg could not join the picture and the sound into " + rec.partialPath + ": " +
                          childFailure(joined, join),
                      true);
    // The join writes to target.partial, so the target only appears once it is whole.
    if (!plat_renameFile(rec.partialPath, rec.target))
        return failed(systemError(rec.target, errno), true);
    rec.partialPath.clear();
    removeFile(rec.videoPath);
    removeFile(rec.wavPath);
    return {};
}
}

// Integer division rounds down: k 1 at 30 fps picks frame 70/30 = 2, and k 3 picks 7.
long pyx_recordPickedFrame(long k, int fps) { return k * 70 / fps; }

// Bits 10 to 14 hold red, 5 to 9 green and 0 to 4 blue; bit 15 is ignored. The top three bits are
// repeated into the low ones, so 31 becomes 255, 16 becomes 132 and 0 stays 0.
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

// Each pixel becomes a scale by scale block; out must hold width·scale × height·scale × 3 bytes.
// Each source row is converted once, widened, and the widened row is copied down scale − 1 times.
void pyx_rgb555ToRgb24Scaled(const Pixel15* in, int width, int height, int scale, std::uint8_t* out)
{
    if (scale == 1) {
        pyx_rgb555ToRgb24(in, static_cast<std::size_t>(width) * height, out);
        return;
    }
    // Bytes in one output row: width 320 at scale 2 gives 1920.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * scale * 3;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        pyx_rgb555ToRgb24(in + static_cast<std::size_t>(y) * width, width, row.data());
        std::uint8_t* first = out + static_cast<std::size_t>(y) * scale * rowBytes;
        std::uint8_t* o = first;
        for (int x = 0; x < width; ++x)
            for (int r = 0; r < scale; ++r, o += 3)
                std::memcpy(o, &row[static_cast<std::size_t>(x) * 3], 3);
        for (int r = 1; r < scale; ++r)
            std::memcpy(first + r * rowBytes, first, rowBytes);
    }
}

std::string pyx_encodePngRgb(const std::uint8_t* rgb, int width, int height)
{
    // Rows of filter type 0 followed by RGB bytes, deflated in one IDAT.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3 + 1;
    std::vector<std::uint8_t> raw(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        raw[y * rowBytes] = 0;
        std::memcpy(&raw[y * rowBytes + 1], rgb + static_cast<std::size_t>(y) * width * 3, rowBytes - 1);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    // Compression level 6; any failure here is reported as a memory failure.
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        pyx_fatalError("malloc failure - PNG frame in pyx_encodePngRgb\n");

    // The fixed 8-byte PNG signature.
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

std::string pyx_encodePng(const Pixel15* frame, int width, int height)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    pyx_rgb555ToRgb24(frame, static_cast<std::size_t>(width) * height, rgb.data());
    return pyx_encodePngRgb(rgb.data(), width, height);
}

std::string pyx_wavHeader(std::uint32_t frames)
{
    // A header of 44 bytes; the RIFF size of 36 plus the data is the file size minus the 8 bytes
    // of "RIFF" and the size itself.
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

// Any name without a .mp4 or .mkv ending, in any case, is taken as a directory for PNG frames.
RecordFormat pyx_recordFormat(const char* out)
{
    if (endsWith(out, ".mp4"))
        return RecordFormat::Upload;
    if (endsWith(out, ".mkv"))
        return RecordFormat::Lossless;
    return RecordFormat::Pictures;
}

bool pyx_recordTargetIsVideo(const char* out) { return pyx_recordFormat(out) != RecordFormat::Pictures; }

// A recording already running is finished first; every is at least 1, and scale and fps are kept
// within their limits.
void pyx_recordBegin(const char* out, const RecordOptions& options)
{
    pyx_recordFinish();
    rec = Recorder{};
    rec.target = out;
    rec.format = pyx_recordFormat(out);
    rec.options = options;
    rec.options.every = std::max(options.every, 1);
    rec.options.scale = std::clamp(options.scale, 1, PYX_RECORD_MAX_SCALE);
    rec.options.fps = std::clamp(options.fps, 1, PYX_RECORD_MAX_FPS);
    if (rec.format != RecordFormat::Pictures) {
        // ffmpeg is looked for before any file is made, so a missing ffmpeg leaves nothing behind.
        rec.ffmpegPath = plat_findProgram("ffmpeg");
        if (rec.ffmpegPath.empty())
            fail("ffmpeg not found on PATH, needed to make a video");
        // For out.mp4 these are out.mp4.video.nut, out.mp4.audio.wav and out.mp4.partial, next to
        // the target.
        rec.videoPath = rec.target + ".video.nut";
        rec.wavPath = rec.target + ".audio.wav";
        rec.partialPath = rec.target + ".partial";
    } else {
        std::string why;
        if (!plat_makeDirectories(rec.target, why))
            fail("cannot create the directory" + (why.empty() ? std::string() : ": " + why));
        rec.wavPath = rec.target + "/audio.wav.partial";
    }
    rec.wav = plat_fopen(rec.wavPath, "wb");
    if (!rec.wav)
        fail(systemError(rec.wavPath, errno));
    // Set before the first header is written, once the sound file is open.
    rec.on = true;
    writeWavHeader();
    rec.progress = std::make_unique<ProgressLine>();
    // Without a terminal there is no progress line; showProgress then returns at once.
    if (!rec.progress->active())
        rec.progress.reset();
}

bool pyx_recording() { return rec.on; }

void pyx_recordFrame(const Pixel15* frame, int width, int height, int tick)
{
    if (!rec.on)
        return;
    // Counted before the skip test, so frame numbers and the picked-frame plan follow every
    // presented frame.
    const long number = rec.framesPresented++;
    showProgress();
    if (!wanted(number))
        return;
    const int s = rec.options.scale;
    const int w = width * s, h = height * s;
    rec.rgb.resize(static_cast<std::size_t>(w) * h * 3);
    pyx_rgb555ToRgb24Scaled(frame, width, height, s, rec.rgb.data());
    if (rec.format == RecordFormat::Pictures) {
        char name[64];
        // For example "/frame_000042_t001234.png": the presented frame number, then the tick
        // passed in.
        std::snprintf(name, sizeof name, "/frame_%06ld_t%06d.png", number, tick);
        std::string why;
        if (!writeWhole(rec.target + name, pyx_encodePngRgb(rec.rgb.data(), w, h), why))
            fail(why);
        return;
    }
    // Started here, not at the start of the recording, so the encoder gets the size of the frames
    // it is fed.
    if (rec.encoder.pid < 0)
        startEncoder(w, h);
    if (w != rec.videoW || h != rec.videoH)
        fail("the frame size changed during the recording");
    // A failed write means ffmpeg has stopped reading; waiting for it gets the status to report.
    if (!plat_writeAll(rec.encoder.input, rec.rgb.data(), rec.rgb.size())) {
        const int status = plat_waitChild(rec.encoder);
        fail("ffmpeg stopped while encoding the frames into " + rec.videoPath + ": " +
             childFailure(status, rec.encoder));
    }
    // Takes in what ffmpeg has written so far, which a later failure message shows.
    plat_readChildOutput(rec.encoder);
}

// samples holds frames pairs of interleaved left and right values, frames × 2 int16s in all.
void pyx_recordAudio(const std::int16_t* samples, int frames)
{
    if (!rec.on || frames <= 0)
        return;
    // Little-endian 16-bit samples.
    unsigned char buf[PYX_RECORD_CHUNK * 4];
    while (frames > 0) {
        const int n = frames < PYX_RECORD_CHUNK ? frames : PYX_RECORD_CHUNK;
        for (int i = 0; i < n * 2; ++i) {
            // Bytes are placed by hand, so the file is little-endian on any host: −2 becomes FE
            // FF.
            const auto v = static_cast<std::uint16_t>(samples[i]);
            buf[i * 2] = static_cast<unsigned char>(v & 0xFF);
            buf[i * 2 + 1] = static_cast<unsigned char>(v >> 8);
        }
        errno = 0;
        // Written in chunks of at most PYX_RECORD_CHUNK frames, 4 bytes each, so the buffer on the
        // stack has a fixed size.
        if (std::fwrite(buf, 4, static_cast<std::size_t>(n), rec.wav) != static_cast<std::size_t>(n))
            fail(systemError(rec.wavPath, errno));
        rec.audioFrames += static_cast<std::uint32_t>(n);
        samples += n * 2;
        frames -= n;
    }
}

// A failure is fatal and keeps the intermediates only when they are complete.
void pyx_recordFinish()
{
    if (!rec.on)
        return;
    const Outcome o = finish();
    if (!o.ok)
        fail(o.why, o.kept);
    // Keeping files matters here: for pictures, wavPath now names the finished audio.wav, which
    // stop(false) would delete.
    stop(true);
}

// Ends like pyx_recordFinish, but a failure is only printed to standard error and the call
// returns.
void pyx_recordAbandon()
{
    if (!rec.on)
        return;
    const Outcome o = finish();
    // On success the finished files stay; on failure only complete intermediates stay.
    stop(o.ok || o.kept);
    if (!o.ok) {
        std::string text = "Recording failure - cannot write " + rec.target + ": " + o.why + "\n";
        if (o.kept)
            text += finishByHand();
        std::fputs(text.c_str(), stderr);
    }
}
