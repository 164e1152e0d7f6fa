// scene_record.h: a fixture whose scene record is the current scene (S) for
// one test, with a fresh engine state and a temporary folder, and is
// released at the test's end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/fatal.h"
#include "engine/state.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "support/test_support.h"

class CurrentSceneTest : public ::testing::Test {
protected:
    explicit CurrentSceneTest(const char* folder = "scene") : folder_(folder) {}
    void SetUp() override
    {
        pyx_resetEngineState();
        pyx_setFatalThrows(true);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        S = &scene;
        dir = testsupport::makeTempDir(folder_);
    }
    void TearDown() override
    {
        pyx_freeScene(scene);
        S = nullptr;
    }
    SceneState scene;
    std::string dir;

private:
    const char* folder_;
};
