// record_test.cpp: headless recording: PNG frames and WAV in step, the same
// bytes on every run, PNG read back by ImageMagick, videos through ffmpeg
// (enlarged, at a lower rate, lossless), failures that leave nothing
// half-made, and the amplification heard in the recorded audio.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "clock/clock_fixture.h"
#include "display/frame_loop.h"
#include "display/display.h"
#include "engine/clock.h"
#include "engine/fatal.h"
#include "engine/player.h"
#include "engine/random.h"
#include "engine/record.h"
#include "engine/state.h"
#include "platform/player.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {
std::map<std::string, std::string> filesIn(const std::string& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = testsupport::readFile(e.path().string());
    return files;
}

std::vector<std::int16_t> wavSamples(const std::string& wav)
{
    std::vector<std::int16_t> s((wav.size() - 44) / 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(static_cast<unsigned char>(wav[44 + i * 2]) |
                                         static_cast<unsigned char>(wav[45 + i * 2]) << 8);
    return s;
}

// Frames that differ everywhere from one tick to the next: the clock, the
// music status and the random source in every pixel.
void noise()
{
    for (int i = 0; i < E.xres * E.yres; ++i)
        E.frameBuffer[i] =
            static_cast<Pixel15>((i * (E.tickCount + 1) + E.musicRow * 977 + (pyx_rand() & 3)) & 0x7FFF);
}

// Saturated colours with hard edges, the worst case for a video that keeps
// one colour for each 2 x 2 pixels: 8 x 8 squares crossed by lines one pixel
// wide every 16 pixels. The same picture on every tick, so that the video's
// errors are those of its colour and its quantiser, not of its motion search.
void edges()
{
    static const Pixel15 colours[] = {0x7C00, 0x001F, 0x03E0, 0x7FE0, 0x7C1F, 0x03FF, 0x7FFF, 0x0000};
    for (int y = 0; y < E.yres; ++y)
        for (int x = 0; x < E.xres; ++x)
            E.frameBuffer[y * E.xres + x] = x % 16 == 0 || y % 16 == 0 ? colours[(x / 16 + y / 16 + 3) % 8]
                                                                      : colours[(x / 8 + y / 8 * 3) % 8];
}

// What ffmpeg says of a file, as "key=value" lines.
std::string probe(const std::string& path, const std::string& entries, const std::string& dir)
{
    const auto r = testsupport::runProgram(
        "/usr/bin/env", {"ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=nw=1", path}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// ffmpeg's decoding of input (a video, or a glob of PNG frames) as 8-bit RGB.
std::string decodeVideo(const std::vector<std::string>& input, const std::string& dir)
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    const auto r = testsupport::runProgram("/usr/bin/env", args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

std::vector<std::string> pngFrames(const std::string& folder)
{
    return {"-pattern_type", "glob", "-i", folder + "/frame_*.png"};
}

// The sound of a video decoded to 16-bit little-endian samples.
std::string decodeSound(const std::string& path, const std::string& dir)
{
    const auto r = testsupport::runProgram(
        "/usr/bin/env", {"ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

class RecordTest : public ClockTest {
protected:
    // A headless run of `frames` frames to target: a real module plays and
    // every frame is drawn by draw.
    void recordRun(const std::string& target, int frames, RecordOptions options = {}, void (*draw)() = noise)
    {
        pyx_resetEngineState();
        pyx_resetClock();
        pyx_srand(1234);
        pyx_recordBegin(target.c_str(), options);
        pyx_initDisplay();
        play(std::string(PYX_SHARED_DIR) + "/xm/sv_ttt.xm");
        pyx_runFrameLoop([&] { return E.tickCount >= frames; }, draw, FRAME_CLEAR);
        pyx_stopModule();
        pyx_recordFinish();
    }
};
}

TEST_F(RecordTest, TwoHeadlessRunsWriteTheSameFramesAndAudio)
{
    const int frames = 40;
    const std::string a = dir + "/a", b = dir + "/b";
    recordRun(a, frames);
    recordRun(b, frames);
    const auto first = filesIn(a), second = filesIn(b);

    ASSERT_EQ(first.size(), static_cast<std::size_t>(frames) + 1);
    // Frame k is shown at tick k; the audio holds one tick per frame.
    for (int k = 0; k < frames; ++k) {
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06d_t%06d.png", k, k);
        ASSERT_EQ(first.count(name), 1u) << name;
    }
    const std::string& wav = first.at("audio.wav");
    ASSERT_EQ(wav.size(), 44u + static_cast<std::size_t>(frames) * PYX_TICK_FRAMES * 4);
    EXPECT_EQ(wav.substr(0, 44), pyx_wavHeader(frames * PYX_TICK_FRAMES));
    int loud = 0;
    for (std::int16_t v : wavSamples(wav))
        loud += std::abs(v) > 1000;
    EXPECT_GT(loud, 1000) << "the music is missing from the recording";

    for (const auto& [name, bytes] : first)
        EXPECT_TRUE(second.count(name) && second.at(name) == bytes) << name << " differs between the runs";
    // Frames differ from one another, so the comparison above means something.
    EXPECT_NE(first.at("frame_000001_t000001.png"), first.at("frame_000002_t000002.png"));
}

TEST_F(RecordTest, EveryNthFrameKeepsItsNumberTickAndPixels)
{
    const int frames = 40, every = 7;
    recordRun(dir + "/all", frames);
    recordRun(dir + "/some", frames, {.every = every});
    const auto all = filesIn(dir + "/all"), some = filesIn(dir + "/some");
    // Frames 0, 7, ..., 35 and the whole audio; each frame the same bytes as
    // the frame of that number in the full recording.
    ASSERT_EQ(some.size(), static_cast<std::size_t>((frames + every - 1) / every) + 1);
    for (const auto& [name, bytes] : some) {
        ASSERT_TRUE(all.count(name)) << name;
        EXPECT_TRUE(all.at(name) == bytes) << name;
        if (name != "audio.wav") {
            EXPECT_EQ(std::stoi(name.substr(6, 6)) % every, 0) << name;
        }
    }
}

TEST_F(RecordTest, PngHoldsTheFramePixelsAsImageMagickReadsThem)
{
    // Every 5-bit level of each component, over a 64 x 48 frame.
    const int w = 64, h = 48;
    std::vector<Pixel15> frame(w * h);
    for (int i = 0; i < w * h; ++i) {
        const int r = i % 32, g = (i / 32) % 32, b = (i / 7 + 11) % 32;
        frame[i] = static_cast<Pixel15>(r << 10 | g << 5 | b);
    }
    const std::string path = dir + "/frame.png";
    testsupport::writeFile(path, pyx_encodePng(frame.data(), w, h));
    const auto r = testsupport::runProgram("/usr/bin/env", {"convert", path, "-depth", "8", "rgb:-"}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), static_cast<std::size_t>(w * h * 3));
    for (int i = 0; i < w * h; ++i) {
        const int p = frame[i];
        const int expect[3] = {(p >> 10) & 31, (p >> 5) & 31, p & 31};
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(static_cast<unsigned char>(r.out[i * 3 + c]), expect[c] << 3 | expect[c] >> 2)
                << "pixel " << i << " component " << c;
    }
}

TEST_F(RecordTest, PlayedAtFourTimesUnityGain)
{
    // A quiet sample, so four times louder still does not clip.
    TinyXm xm = standardSong();
    xm.volume = 6;
    const std::string bytes = buildTinyXm(xm);
    pyx_recordBegin((dir + "/gain").c_str());
    play(writeModule("quiet.xm", bytes));
    const int ticks = 30;
    for (int i = 0; i < ticks; ++i)
        presentHeadless();
    pyx_recordFinish();
    const auto loud = wavSamples(testsupport::readFile(dir + "/gain/audio.wav"));
    ASSERT_EQ(loud.size(), static_cast<std::size_t>(ticks) * PYX_TICK_FRAMES * 2);

    std::string error;
    PlatModule* unity = plat_moduleLoad(bytes.data(), bytes.size(), error);
    ASSERT_NE(unity, nullptr) << error;
    std::vector<std::int16_t> quiet(loud.size());
    plat_moduleRender(unity, quiet.size() / 2, quiet.data());
    plat_moduleFree(unity);

    double sumLoud = 0, sumQuiet = 0;
    int peak = 0;
    for (std::size_t i = 0; i < loud.size(); ++i) {
        sumLoud += std::abs(loud[i]);
        sumQuiet += std::abs(quiet[i]);
        peak = std::max(peak, std::abs(static_cast<int>(loud[i])));
    }
    ASSERT_GT(sumQuiet, 0.0);
    ASSERT_LT(peak, 32000) << "the test sample clips: make it quieter";
    EXPECT_NEAR(sumLoud / sumQuiet, 4.0, 0.05);
}

TEST_F(RecordTest, ScaledFramesShowEachPixelAsOneBlockOfItsColour)
{
    const int frames = 12, s = 4, w = 320, h = 240;
    recordRun(dir + "/one", frames, {}, edges);
    const std::string one = decodeVideo(pngFrames(dir + "/one"), dir);
    ASSERT_EQ(one.size(), static_cast<std::size_t>(frames) * w * h * 3);
    // The PNG folder and the lossless video hold the enlarged frames exactly.
    // The .mp4 is H.264 in yuv420p: its levels are rounded to BT.709's video
    // range (by 3 at most) and quantised (CRF 16). On these twelve frames a
    // block of it spreads over 17 levels and its mean strays 10.25 from the
    // pixel at most (x264 quantises a clip of only four frames harder: 23 and
    // 15.25); a colour filter that reaches past each 2 x 2 block (swscale's
    // default bicubic) spreads 41 and strays 24.5, and a player reading
    // BT.601 where BT.709 was written strays 29: 28 and 17 leave room for the
    // quantiser and none for those.
    const struct {
        const char* name;
        int spread;
        double error;
    } cases[] = {{"big", 0, 0.0}, {"big.mkv", 0, 0.0}, {"big.mp4", 28, 17.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir + "/" + c.name;
        recordRun(target, frames, {.scale = s}, edges);
        if (pyx_recordTargetIsVideo(target.c_str())) {
            EXPECT_NE(probe(target, "stream=width,height", dir).find("width=1280\nheight=960"), std::string::npos);
        }
        const std::string big = decodeVideo(
            pyx_recordTargetIsVideo(target.c_str()) ? std::vector<std::string>{"-i", target} : pngFrames(target), dir);
        ASSERT_EQ(big.size(), one.size() * s * s);
        int spread = 0;
        double error = 0.0;
        for (std::size_t f = 0; f < frames; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        int lo = 255, hi = 0, sum = 0;
                        for (int j = 0; j < s; ++j)
                            for (int i = 0; i < s; ++i) {
                                const int v = static_cast<unsigned char>(
                                    big[((f * h * s + y * s + j) * w * s + x * s + i) * 3 + ch]);
                                lo = std::min(lo, v);
                                hi = std::max(hi, v);
                                sum += v;
                            }
                        const int want = static_cast<unsigned char>(one[((f * h + y) * w + x) * 3 + ch]);
                        spread = std::max(spread, hi - lo);
                        error = std::max(error, std::fabs(sum / double(s * s) - want));
                    }
        EXPECT_LE(spread, c.spread);
        EXPECT_LE(error, c.error);
    }
}

TEST_F(RecordTest, LosslessVideoAndLowerRatesKeepThePixelsAndTheSound)
{
    const int frames = 28, fps = 60;
    const long picked = (frames * fps + 69) / 70;  // output frames k with 70 k / 60 < 28: 24
    recordRun(dir + "/all", frames);
    recordRun(dir + "/all.mkv", frames);
    recordRun(dir + "/some", frames, {.fps = fps});
    recordRun(dir + "/some.mkv", frames, {.fps = fps});
    recordRun(dir + "/all.mp4", frames);
    recordRun(dir + "/some.mp4", frames, {.fps = fps});
    const std::size_t frameBytes = 320 * 240 * 3;
    const std::string wav = testsupport::readFile(dir + "/all/audio.wav");
    const std::string sound = wav.substr(44);

    // The archive: every frame's pixels and every sample exactly.
    EXPECT_NE(probe(dir + "/all.mkv", "stream=codec_name", dir).find("codec_name=flac"), std::string::npos);
    const std::string pictures = decodeVideo(pngFrames(dir + "/all"), dir);
    ASSERT_EQ(pictures.size(), frames * frameBytes);
    EXPECT_TRUE(decodeVideo({"-i", dir + "/all.mkv"}, dir) == pictures);
    EXPECT_TRUE(decodeSound(dir + "/all.mkv", dir) == sound);

    // At 60 frames a second, output frame k is presented frame 70 k / 60:
    // the folder keeps those frames under their own numbers, the video shows
    // them at k / 60 s, and the sound is the same to the byte.
    const auto some = filesIn(dir + "/some");
    ASSERT_EQ(some.size(), static_cast<std::size_t>(picked) + 1);
    for (long k = 0; k < picked; ++k) {
        const long n = pyx_recordPickedFrame(k, fps);
        char name[64];
        std::snprintf(name, sizeof name, "frame_%06ld_t%06ld.png", n, n);
        EXPECT_EQ(some.count(name), 1u) << name;
    }
    EXPECT_EQ(pyx_recordPickedFrame(6, fps), 7);  // 6 / 60 s = 7 / 70 s: the frame shown then
    EXPECT_EQ(pyx_recordPickedFrame(5, fps), 5);  // 5 / 60 s falls within frame 5 (5 / 70 to 6 / 70 s)
    EXPECT_TRUE(some.at("audio.wav") == wav);
    const std::string lower = decodeVideo({"-i", dir + "/some.mkv"}, dir);
    ASSERT_EQ(lower.size(), picked * frameBytes);
    for (long k = 0; k < picked; ++k)
        EXPECT_TRUE(lower.compare(k * frameBytes, frameBytes, pictures, pyx_recordPickedFrame(k, fps) * frameBytes,
                                  frameBytes) == 0)
            << "output frame " << k;
    EXPECT_TRUE(decodeSound(dir + "/some.mkv", dir) == sound);

    // The upload: H.264 in yuv420p tagged BT.709, AAC, the index first so
    // that a player starts before the whole file has come; the same sound at
    // either rate.
    const std::string mp4 = probe(dir + "/some.mp4", "stream=codec_name,pix_fmt,color_space,nb_frames,duration", dir);
    for (const char* field : {"codec_name=h264", "pix_fmt=yuv420p", "color_space=bt709", "codec_name=aac",
                              "duration=0.400000\nnb_frames=24"})
        EXPECT_NE(mp4.find(field), std::string::npos) << field << " in\n" << mp4;
    const std::string head = testsupport::readFile(dir + "/some.mp4").substr(0, 4096);
    EXPECT_NE(head.find("moov"), std::string::npos);
    EXPECT_NE(probe(dir + "/all.mp4", "stream=nb_frames", dir).find("nb_frames=28"), std::string::npos);
    EXPECT_TRUE(decodeSound(dir + "/some.mp4", dir) == decodeSound(dir + "/all.mp4", dir));
    // Only the recordings are left, no intermediate file.
    EXPECT_EQ(filesIn(dir).size(), 6u);
}

TEST_F(RecordTest, FailuresNameTheFileAndLeaveNothingHalfMade)
{
    // An encoder that dies after a frame and a half.
    const std::string bin = dir + "/bin";
    fs::create_directories(bin);
    testsupport::writeFile(bin + "/ffmpeg",
                           "#!/bin/sh\n/usr/bin/head -c 300000 >/dev/null\n"
                           "echo 'x264 [error]: out of luck' >&2\nexit 3\n");
    fs::permissions(bin + "/ffmpeg", fs::perms::owner_all);
    testsupport::writeFile(dir + "/file", "not a folder");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";

    const struct {
        const char* target;
        bool dyingEncoder;
        std::vector<std::string> said;
    } cases[] = {
        {"/file/show.mp4", false, {"cannot write DIR/file/show.mp4: DIR/file/show.mp4.audio.wav: Not a directory"}},
        {"/file/frames", false, {"cannot write DIR/file/frames: cannot create the directory: Not a directory"}},
        {"/out/show.mkv", true,
         {"cannot write DIR/out/show.mkv: ffmpeg stopped while encoding the frames into DIR/out/show.mkv.video.nut: "
          "ffmpeg ended with status 3:\nx264 [error]: out of luck\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        fs::create_directories(dir + "/out");
        if (c.dyingEncoder)
            ::setenv("PATH", bin.c_str(), 1);
        const std::string text = testsupport::fatalText([&] { recordRun(dir + c.target, 10); });
        ::setenv("PATH", path.c_str(), 1);
        for (std::string line : c.said) {
            for (std::size_t at; (at = line.find("DIR")) != std::string::npos;)
                line.replace(at, 3, dir);
            EXPECT_NE(text.find("Recording failure - " + line), std::string::npos) << text;
        }
        EXPECT_FALSE(pyx_recording());
        // Nothing at all was left in the folder.
        EXPECT_EQ(filesIn(dir + "/out").size(), 0u);
        fs::remove_all(dir + "/out");
    }
}

TEST_F(RecordTest, AVideoThatCannotBeJoinedKeepsItsPartsAndSaysHowToFinish)
{
    // The picture and the sound are complete; only the last step, joining
    // them under a temporary name, fails (a folder stands in its way).
    const std::string target = dir + "/show.mp4";
    fs::create_directories(target + ".partial");
    const std::string text = testsupport::fatalText([&] { recordRun(target, 20); });
    EXPECT_NE(text.find("Recording failure - cannot write " + target +
                        ": ffmpeg could not join the picture and the sound into " + target + ".partial"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Is a directory"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(fs::exists(target + ".video.nut"));
    ASSERT_TRUE(fs::exists(target + ".audio.wav"));
    const std::string intro = "; to finish by hand:\n  ";
    const std::size_t at = text.find(intro);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string command = text.substr(at + intro.size(), text.find('\n', at + intro.size()) - at - intro.size());

    // The command given finishes the video.
    fs::remove(target + ".partial");
    const auto r = testsupport::runProgram("/bin/sh", {"-c", command}, dir);
    ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    const std::string streams = probe(target, "stream=codec_type,nb_frames", dir);
    EXPECT_NE(streams.find("codec_type=video\nnb_frames=20"), std::string::npos) << streams;
    EXPECT_NE(streams.find("codec_type=audio"), std::string::npos) << streams;
}

TEST_F(RecordTest, VideoWithoutFfmpegIsAClearFatalError)
{
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string empty = dir + "/bin";
    fs::create_directories(empty);
    ::setenv("PATH", empty.c_str(), 1);
    std::string text;
    try {
        pyx_recordBegin((dir + "/show.mp4").c_str());
    } catch (const FatalError& e) {
        text = e.what();
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_NE(text.find("ffmpeg not found"), std::string::npos) << text;
    EXPECT_FALSE(pyx_recording());
}
