// The run mode is chosen by the first argument alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "formats/writer_3ds.h"
#include "support/test_support.h"

namespace {

// A one-quad scene with a camera, its script and PYX.INI naming it.
std::string sceneDir()
{
    const std::string dir = testsupport::makeTempDir("runmode");
    w3ds::Scene sc;
    sc.frames = 10;
    sc.addMaterial("stone");
    auto& o = sc.addMesh("wall");
    o.mesh->vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    o.mesh->faces = {{0, 1, 2}, {0, 2, 3}, {0, 2, 1}, {0, 3, 2}};
    o.mesh->groups.push_back({"stone", {0, 1, 2, 3}});
    sc.addCamera("cam", {0, -100, 0}, {0, 0, 0});
    sc.addStillNodes();
    EXPECT_TRUE(w3ds::save(sc, dir + "/wall.3ds"));
    testsupport::writeFile(dir + "/wall.tex",
                           "SCENE_NAME wall.3ds SECTOR_TRACK NONE\nVERSION 13 FRAME_RATE 1\n"
                           "FOG NO COMPRESSION 0 DIRECTORY ./\n");
    testsupport::writeFile(dir + "/PYX.INI",
                           "RENDER_DEVICE SOFT\nTEXTURE_SCRIPT wall.tex\nMIDAS_MODE 0\nXM_NAME none.xm\n");
    return dir;
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

TEST(RunMode, OnlyAnExactFirstArgumentSelectsTheSectorMode)
{
    struct Case {
        std::vector<std::string> args;
        bool sector;
    } cases[] = {
        {{"-s", "--headless"}, true},
        {{"--headless", "-sector"}, true},  // our own options are taken out first
        {{"--headless", "-soft", "-s"}, false},
        {{"--headless", "-S"}, false},
        {{"--headless", "-sectors"}, false},
        {{"--headless"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const std::string dir = sceneDir();
        auto r = testsupport::runProgram(PYX_BIN, c.args, dir);
        EXPECT_EQ(exists(dir + "/PRECA.TRK"), c.sector) << r.out;
        if (c.sector) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            // Three objects (the wall, the camera and its target), ten
            // steps: two counts and thirty flags.
            EXPECT_EQ(testsupport::readFile(dir + "/PRECA.TRK").size(), 8u + 4u * 3 * 10);
        } else {
            // The demo sequence starts, and stops at its first missing file.
            EXPECT_EQ(r.status, 255);
            EXPECT_EQ(r.out.rfind(".PYX. - Error Handler -\n", 0), 0u) << r.out;
        }
    }
}

}  // namespace
