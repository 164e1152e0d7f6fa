// scene_fixture.h: helpers shared by the scene tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/fatal.h"
#include "engine/state.h"
#include "formats/writer_3ds.h"
#include "scene/load3ds.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "support/scene_record.h"
#include "support/test_support.h"

// A scene record made current for one test, with 3DS files written into
// the test's folder.
class SceneTest : public CurrentSceneTest {
protected:
    std::string write(const w3ds::Scene& sc, const std::string& name = "t.3ds")
    {
        std::string path = dir + "/" + name;
        EXPECT_TRUE(w3ds::save(sc, path));
        return path;
    }
    std::string writeBytes(const std::vector<std::uint8_t>& bytes, const std::string& name = "t.3ds")
    {
        std::string path = dir + "/" + name;
        testsupport::writeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    // Runs the reader and returns the text of its error screen ("" when none).
    std::string loadError(const std::string& path, int frameRate = 1)
    {
        try {
            pyx_load3ds(path.c_str(), frameRate);
        } catch (const FatalError& e) {
            return e.what();
        }
        return "";
    }
};
