// record_test.cpp: headless recording: PNG frames and WAV in step, the same
// bytes on every run, PNG read back by ImageMagick, video through ffmpeg,
// and the amplification heard in the recorded audio.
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

class RecordTest : public ClockTest {
protected:
    // A headless run of `frames` frames to target: a real module plays and
    // every frame draws from the clock, the music status and the random source.
    void recordRun(const std::string& target, int frames, int every = 1)
    {
        pyx_resetEngineState();
        pyx_resetClock();
        pyx_srand(1234);
        pyx_recordBegin(target.c_str(), every);
        pyx_initDisplay();
        play(std::string(PYX_SHARED_DIR) + "/xm/sv_ttt.xm");
        pyx_runFrameLoop([&] { return E.tickCount >= frames; },
                         [] {
                             for (int i = 0; i < E.xres * E.yres; ++i)
                                 E.frameBuffer[i] = static_cast<Pixel15>(
                                     (i * (E.tickCount + 1) + E.musicRow * 977 + (pyx_rand() & 3)) & 0x7FFF);
                         },
                         FRAME_CLEAR);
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
    recordRun(dir + "/some", frames, every);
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

TEST_F(RecordTest, VideoTargetGoesThroughFfmpegWithPictureAndSound)
{
    const std::string out = dir + "/show.mkv";
    pyx_recordBegin(out.c_str());
    pyx_initDisplay();
    play(std::string(PYX_SHARED_DIR) + "/xm/roadblas.xm");
    pyx_runFrameLoop(pyx_untilTicks(35),
                     [] {
                         for (int i = 0; i < E.xres * E.yres; ++i)
                             E.frameBuffer[i] = static_cast<Pixel15>(i + E.tickCount * 64);
                     },
                     FRAME_CLEAR);
    pyx_stopModule();
    pyx_recordFinish();

    const auto probe = testsupport::runProgram(
        "/usr/bin/env", {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,width,height", "-of", "csv=p=0", out},
        dir);
    ASSERT_EQ(probe.status, 0) << probe.err;
    EXPECT_NE(probe.out.find("video,320,240"), std::string::npos) << probe.out;
    EXPECT_NE(probe.out.find("audio"), std::string::npos) << probe.out;
    // Only the video is left behind.
    EXPECT_EQ(filesIn(dir).size(), 1u);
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
