// The keyframer: per-frame tables sampled from key tracks.
#include "scene_fixture.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "scene/keyframer.h"

namespace {

struct Pos {
    std::uint32_t frame;
    float x, y, z;
};

class KeyframerTest : public SceneTest {
protected:
    // Appends an object with position keys (malloc'd: the scene owns them).
    int addObject(const char* name, int kind, const std::vector<Pos>& keys)
    {
        // Grows the array by one entry. From a zeroed scene the pointer is null and realloc acts
        // as malloc, and any earlier Object reference is invalid after this call.
        scene.object = static_cast<Object*>(std::realloc(scene.object, sizeof(Object) * (scene.nbrobj + 1)));
        Object& o = scene.object[scene.nbrobj];
        // Zeroing leaves every field not set below null or zero, such as the rotation keys and the
        // frame tables.
        std::memset(static_cast<void*>(&o), 0, sizeof o);
        pyx_copyField(o.name, name);
        o.kind = kind;
        o.nbr_track_key = static_cast<int>(keys.size());
        // One slot more than the keys, so even an empty key list gets a buffer of nonzero size.
        o.trackKey = static_cast<TrackKey*>(std::malloc(sizeof(TrackKey) * (keys.size() + 1)));
        for (std::size_t i = 0; i < keys.size(); ++i)
            o.trackKey[i] = {keys[i].frame, keys[i].x, keys[i].y, keys[i].z};
        // Returns the new object's index, which is the count before the increment.
        return scene.nbrobj++;
    }
    // Gives an existing object its rotation keys in place of whatever rotKey held, with one spare
    // slot as in addObject.
    void setRotation(int obj, const std::vector<RotKey>& keys)
    {
        Object& o = scene.object[obj];
        o.nbr_rot_key = static_cast<int>(keys.size());
        o.rotKey = static_cast<RotKey*>(std::malloc(sizeof(RotKey) * (keys.size() + 1)));
        for (std::size_t i = 0; i < keys.size(); ++i)
            o.rotKey[i] = keys[i];
    }
    // Appends a zeroed camera, so it has no roll or fov keys unless a test sets them, and returns
    // its index.
    int addCamera()
    {
        scene.camera = static_cast<Camera*>(std::realloc(scene.camera, sizeof(Camera) * (scene.nbrcamera + 1)));
        std::memset(static_cast<void*>(&scene.camera[scene.nbrcamera]), 0, sizeof(Camera));
        return scene.nbrcamera++;
    }
    // framePos holds three floats per step, and this reads the x of the given step, so px(o, 30)
    // is framePos[90].
    float px(int obj, int step) { return scene.object[obj].framePos[3 * step]; }
};

TEST_F(KeyframerTest, OneKeyHoldsItsValueEverywhere)
{
    scene.nbrframe = 10;
    int mesh = addObject("m", OBJ_MESH, {{0, 3, -4, 5}});
    int light = addObject("l", OBJ_LIGHT, {{0, 3, -4, 5}});
    // Rate 1 leaves the step count equal to nbrframe.
    pyx_precalcTracks(1);
    ASSERT_EQ(scene.nbrframe, 10);
    for (int k = 0; k < 10; ++k) {
        // A mesh holds the spline itself, any other object its offset from the first key.
        EXPECT_FLOAT_EQ(scene.object[mesh].framePos[3 * k + 0], 3.0f);
        EXPECT_FLOAT_EQ(scene.object[mesh].framePos[3 * k + 1], -4.0f);
        EXPECT_FLOAT_EQ(scene.object[mesh].framePos[3 * k + 2], 5.0f);
        for (int c = 0; c < 3; ++c) {
            // The light's offset from its only key is zero, and with no rotation keys its rotation
            // table is zero too.
            EXPECT_NEAR(scene.object[light].framePos[3 * k + c], 0.0f, 1e-5f);
            EXPECT_FLOAT_EQ(scene.object[light].frameRot[3 * k + c], 0.0f);
        }
    }
}

TEST_F(KeyframerTest, CameraWithoutKeysHasRollZeroAndFov45)
{
    scene.nbrframe = 7;
    addObject("c", OBJ_CAMERA, {});
    addObject("Target", OBJ_TARGET, {});
    addCamera();
    // Rate 2 doubles the length, so 7 frames become 14 steps.
    pyx_precalcTracks(2);
    ASSERT_EQ(scene.nbrframe, 14);
    for (int k = 0; k < 14; ++k) {
        // With no roll or fov keys the camera's tables take the fixed defaults at every step.
        EXPECT_EQ(scene.camera[0].frameRoll[k], 0.0f);
        EXPECT_EQ(scene.camera[0].frameFov[k], 45.0f);
    }
}

TEST_F(KeyframerTest, KeysAtBothEndsOfTheAnimationSampleEveryStepBeforeTheEnd)
{
    // Keys at 0 and 100 of 100: the end entry repeats the last key at frame
    // 100, and with these tangents the spline is the straight line 0.1 x step.
    scene.nbrframe = 100;
    int o = addObject("m", OBJ_MESH, {{0, 0, 0, 0}, {100, 10, 0, 0}});
    pyx_precalcTracks(1);
    // Step k should sit at 0.1 k, so step 50 is at 5, within 1e-4.
    for (int k = 0; k < 100; ++k)
        EXPECT_NEAR(px(o, k), 0.1f * k, 1e-4) << "step " << k;
}

TEST_F(KeyframerTest, AfterTheLastKeyTheSplineOvershootsAndReturns)
{
    scene.nbrframe = 20;
    int o = addObject("m", OBJ_MESH, {{0, 0, 0, 0}, {10, 10, 0, 0}});
    // The last key at frame 10 leaves steps 11 to 19 past it.
    pyx_precalcTracks(1);
    EXPECT_FLOAT_EQ(px(o, 0), 0.0f);
    EXPECT_FLOAT_EQ(px(o, 10), 10.0f);
    float peak = 10.0f;
    int peakAt = 10;
    // Finds the highest x after the last key and the step where it occurs.
    for (int k = 11; k < 20; ++k)
        if (px(o, k) > peak) {
            peak = px(o, k);
            peakAt = k;
        }
    EXPECT_GT(peak, 10.5f);          // moves on past the last key
    EXPECT_LT(peakAt, 19);           // then turns back
    EXPECT_LT(px(o, 19), peak);
    // The curve turns back but stays above the last key's value at step 19.
    EXPECT_GT(px(o, 19), 10.0f);
    EXPECT_NE(px(o, 15), px(o, 16)); // it does not hold still
}

TEST_F(KeyframerTest, FrameRateMultipliesStepsAndKeyFrames)
{
    scene.nbrframe = 20;
    int o = addObject("m", OBJ_MESH, {{0, 1, 0, 0}, {10, 4, 0, 0}, {20, 2, 0, 0}});
    addCamera();
    scene.camera[0].nbr_fov_key = 2;
    scene.camera[0].fovKey = static_cast<ScalarKey*>(std::malloc(2 * sizeof(ScalarKey)));
    scene.camera[0].fovKey[0] = {0, 30.0f};
    scene.camera[0].fovKey[1] = {10, 60.0f};
    // Rate 3 makes 60 steps from 20 frames and moves each key from frame f to step 3 f, for
    // position and fov alike.
    pyx_precalcTracks(3);
    ASSERT_EQ(scene.nbrframe, 60);
    EXPECT_FLOAT_EQ(px(o, 0), 1.0f);
    EXPECT_FLOAT_EQ(px(o, 30), 4.0f);  // key frame 10 is step 30
    // Step 15 lies between the keys at steps 0 and 30, so its x lies strictly between their values
    // 1 and 4.
    EXPECT_GT(px(o, 15), 1.0f);
    EXPECT_LT(px(o, 15), 4.0f);
    EXPECT_FLOAT_EQ(scene.camera[0].frameFov[0], 30.0f);
    EXPECT_FLOAT_EQ(scene.camera[0].frameFov[30], 60.0f);
    // Roll has no keys and stays zero through the last step, 59.
    EXPECT_FLOAT_EQ(scene.camera[0].frameRoll[59], 0.0f);
}

TEST_F(KeyframerTest, RotationIsAngleTimesAxis)
{
    scene.nbrframe = 10;
    int o = addObject("n", OBJ_NONE, {});
    const float half = 1.5707964f;
    // The first key turns by zero about x and the second by half about y, so the table should
    // never have x or z parts.
    setRotation(o, {{0, 0.0f, 1, 0, 0}, {10, half, 0, 1, 0}});
    pyx_precalcTracks(1);
    const float* r = scene.object[o].frameRot;
    EXPECT_FLOAT_EQ(r[0], 0.0f);
    EXPECT_FLOAT_EQ(r[1], 0.0f);
    EXPECT_FLOAT_EQ(r[2], 0.0f);
    float prev = 0.0f;
    // Between the keys only the y part moves, rising at each step while staying below the second
    // key's angle.
    for (int k = 1; k < 10; ++k) {
        EXPECT_EQ(r[3 * k], 0.0f);
        EXPECT_EQ(r[3 * k + 2], 0.0f);
        EXPECT_GT(r[3 * k + 1], prev);
        EXPECT_LT(r[3 * k + 1], half);
        prev = r[3 * k + 1];
    }
}

TEST_F(KeyframerTest, TooManyKeysStopsNamingTheObject)
{
    scene.nbrframe = 4000;
    addObject("small", OBJ_NONE, {{0, 0, 0, 0}});
    std::vector<Pos> keys;
    // Frames 0 to 2048 give 2049 keys, one more than the limit the message reports.
    for (std::uint32_t f = 0; f < 2049; ++f)
        keys.push_back({f, 0, 0, 0});
    int big = addObject("big", OBJ_MESH, keys);
    setRotation(big, {{0, 0, 0, 0, 1}});
    // The error names the object by index and name with both its key counts, and this handler's
    // text ends with Program Aborted.
    try {
        pyx_precalcTracks(1);
        FAIL() << "no error";
    } catch (const FatalError& e) {
        EXPECT_STREQ(e.what(),
                     ".PYX. - 3D Studio Reader Error Handler -\n"
                     "  Too much Key for the current track\n"
                     "  Object:1 name:big  nbr_track_key:2049 nbr_rot_key:1\n"
                     "  Maximum limite --> 2048\n"
                     "Program Aborted\n");
    }
}

// A length field that asks for more steps than the tables' budget holds
// stops on the allocation error at once, for the first table past it,
// before anything is filled.
TEST_F(KeyframerTest, AnimationPastTheTableBudgetStopsLikeAFailedAllocation)
{
    // Each case gives the frame count, the rate, the object count, and the text expected between
    // the handler's header line and its Engine stopped line.
    struct Case {
        int frames, rate, objects;
        const char* says;
    } cases[] = {
        {100000000, 1, 1, "  Failed to allocated track position\n  Object:0 name:o0\n  ! 100000000 frames wanted !\n"},
        // 2 x 12 bytes a step for each of two objects: the second object's
        // rotation table is the one past 1 GiB.
        {12000000, 2, 2, "  Failed to allocated rotation position\n  Object:1 name:o1\n  ! 24000000 frames wanted !\n"},
        {0x7FFFFFFF, 1, 1, "  Failed to allocated track position\n  Object:0 name:o0\n  ! 134217727 frames wanted !\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Frees the last case's scene and zeroes it so addObject starts from null arrays and a
        // count of zero.
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        scene.nbrframe = c.frames;
        for (int i = 0; i < c.objects; ++i) {
            // Object names run o0, o1 and so on, matching the names in the expected messages.
            std::string name = std::to_string(i);
            name.insert(name.begin(), 'o');
            addObject(name.c_str(), OBJ_MESH, {{0, 1, 2, 3}});
        }
        try {
            pyx_precalcTracks(c.rate);
            FAIL() << "no error";
        } catch (const FatalError& e) {
            EXPECT_EQ(e.what(), std::string(".PYX. - 3D Studio Reader Error Handler -\n") + c.says + "Engine stopped\n");
        }
    }
}

// Tracks the file should not hold: the tables stay within the animation and
// hold finite values.
TEST_F(KeyframerTest, BadKeyOrderNeverLeavesTheTable)
{
    // Each case pairs a description with a position track that breaks the usual key order.
    struct Case {
        const char* what;
        std::vector<Pos> keys;
    } cases[] = {
        {"several keys on one frame", {{0, 0, 0, 0}, {5, 5, 0, 0}, {5, 9, 0, 0}, {8, 1, 0, 0}}},
        {"keys out of order", {{0, 0, 0, 0}, {8, 2, 0, 0}, {4, 7, 0, 0}}},
        {"keys past the end", {{0, 0, 0, 0}, {5, 5, 0, 0}, {40, 9, 0, 0}, {90, 3, 0, 0}}},
        {"first key late", {{6, 2, 0, 0}, {9, 3, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pyx_freeScene(scene);
        std::memset(static_cast<void*>(&scene), 0, sizeof scene);
        // Ten frames at rate 1, so the position table holds 30 floats.
        scene.nbrframe = 10;
        int o = addObject("m", OBJ_MESH, c.keys);
        pyx_precalcTracks(1);
        // Every float of all ten steps must be finite, whatever the key order.
        for (int k = 0; k < 30; ++k)
            EXPECT_TRUE(std::isfinite(scene.object[o].framePos[k]));
        // Step 0 takes the first key's x, even when that key lies at frame 6.
        EXPECT_FLOAT_EQ(px(o, 0), c.keys[0].x);
    }
}

}  // namespace
