// anim.h: motion for the modelling kit: object poses through time and
// cameras built from intent.
//
// A pose is a position and a rotation of an object about its own pivot (the
// origin of the mesh it was built with). Poses are functions of the frame; the
// scene writer samples them into dense keys, so any motion can be described
// and the engine replays it exactly at the keys.
//
//   kit::PoseFn fan = kit::spin({0, 0, 80}, kit::rotX(0), {1, 0, 0}, 0.35f);     // turns about x
//   kit::PoseFn bob = kit::path({{0,0,10}, {40,0,30}, {0,0,10}}, 600, true);      // along a loop
//   kit::PoseFn lid = kit::blink({0,0,0}, {1,0,0}, 0.0f, 1.2f, {200, 700, 720});  // shuts at frames
//   kit::PoseFn door = kit::hinge({0,0,100}, {-90,0,100}, {0,0,1}, [](int f) { return f > 300 ? 1.4f : 0.0f; });
//   kit::PoseFn knob = kit::attach(door, kit::spin({0,-20,0}, {}, {0,1,0}, 0.1f));  // turns on the door
//   kit::PoseFn burst = kit::from(900, kit::still({0,0,500}), {0,0,-5000});        // appears on a beat
//
// A pose may jump (a cut, an object that appears): the writer finds such
// frames and keys the frames round them one by one, so the replay jumps too.
//
// Cameras are shots laid on a timeline. Each shot is a function of t (0..1
// through the shot, eased) giving the eye, the point looked at, the field of
// view and the roll. A Set (scene.h) holds the timeline and checks that the
// eye never leaves the set's bounds and always has its subject in front.
//
//   kit::Shots cam;
//   cam.add(0, 600, kit::establish({0,0,50}, {0,-900,300}, {0,-500,160}, 50));   // push in on the subject
//   cam.add(600, 1400, kit::orbit({0,0,50}, 380, 120, 0, 3.14f, 45));          // half a turn round it
//   cam.add(1400, 2000, kit::flyThrough({{..},{..},{..}}, 40, 55));             // along a path, looking ahead
//   cam.add(2000, 2400, kit::reveal({0,0,60}, {0,-300,10}, {0,-420,260}, 50)); // rises over it
//   cam.add(2400, 2912, kit::follow(fan, {0,-200,40}, 50));                     // keeps beside a moving object
#pragma once
#include "tools/forge/kit/geom.h"

#include <functional>
#include <vector>

namespace kit {

struct Pose {
    Vec pos;              // where the pivot stands
    Mat rot;              // rotation about the pivot
};
using PoseFn = std::function<Pose(int frame)>;

PoseFn still(Vec pos, Mat rot = {});
// Turns about `axis` (through the pivot) at `perFrame` radians a frame,
// after the fixed rotation `base`.
PoseFn spin(Vec pos, Mat base, Vec axis, float perFrame, float phase = 0);
// Follows a smooth path through the points, one pass every `period` frames.
PoseFn path(const std::vector<Vec>& points, int period, bool loop, Mat rot = {});
// Rotation about `axis` between angle `open` and `shut`: closed for a few
// frames around every frame listed (a blink).
PoseFn blink(Vec pos, Vec axis, float open, float shut, const std::vector<int>& frames, int halfWidth = 6);
// Rotation about an axis by angle(frame): the general case.
PoseFn turn(Vec pos, Mat base, Vec axis, const std::function<float(int)>& angle);
// Rotation about an axis by `angle` radians.
Mat axisAngle(Vec axis, float angle);
// A child carried by a parent: the child's pose is taken in the parent's
// mesh space (a wheel on a door that swings, a lamp on a turning arm).
PoseFn attach(const PoseFn& parent, const PoseFn& child);
// A door or a lid: the mesh, built round its pivot and standing at `pivot`,
// turns by angle(frame) about `axis` through the point `hinge`.
PoseFn hinge(Vec pivot, Vec hingePoint, Vec axis, const std::function<float(int)>& angle);
// The pose from frame `first` on; before it the object waits at `away`
// (somewhere the camera never looks) and comes in with a cut.
PoseFn from(int first, const PoseFn& pose, Vec away);

struct CamState {
    Vec eye, target;
    float fov = 50;       // degrees
    float roll = 0;       // degrees
};
using Shot = std::function<CamState(float t)>;

// Smooth start and end of t in 0..1.
float ease(float t);
// Catmull-Rom through points (at least two), t in 0..1 over the whole path.
Vec spline(const std::vector<Vec>& points, float t);

// A slow push from `from` to `to` looking at `subject`.
Shot establish(Vec subject, Vec from, Vec to, float fov);
// Around `center` at `radius` and `height` above it, angles a0 to a1
// (radians, 0 on -y, counter-clockwise seen from above).
Shot orbit(Vec center, float radius, float height, float a0, float a1, float fov, float radius1 = -1, float height1 = -9999);
// An orbit that climbs: the eye turns from a0 to a1 round an axis through
// look0 and look1 while its radius and its height above the look point
// change, and the look point rises from look0 to look1.
Shot spiral(Vec look0, Vec look1, float radius0, float radius1, float height0, float height1, float a0, float a1, float fov);
// A straight move of eye and target together.
Shot dolly(Vec eyeFrom, Vec eyeTo, Vec targetFrom, Vec targetTo, float fov);
// Along a path through points, looking `ahead` of itself along the path
// (at least a tenth of the path), optionally towards a fixed look point blend.
Shot flyThrough(const std::vector<Vec>& points, float ahead, float fov);
// Along a path through points while looking at a fixed subject.
Shot glide(const std::vector<Vec>& points, Vec subject, float fov);
// The eye along one path while the point looked at moves along another
// (a pan that follows a move: from a subject out to a view).
Shot track(const std::vector<Vec>& eyePoints, const std::vector<Vec>& lookPoints, float fov);
// Rises (or swings) from `from` to `to` while the look point climbs from
// the subject's foot to the subject: it comes out from behind something.
Shot reveal(Vec subject, Vec from, Vec to, float fov);
// Stays at `offset` from a moving object's pivot and looks at it; frames
// run from first to last across the shot.
Shot follow(const PoseFn& subject, Vec offset, float fov, int first, int last);

// Shots on a timeline of frames.
struct Shots {
    struct Entry {
        int first, last;   // the shot runs on frames first..last-1
        Shot shot;
        bool eased;
    };
    std::vector<Entry> entries;
    Shots& add(int first, int last, Shot s, bool eased = true);
    CamState at(int frame) const;
    // Frames at which a shot begins (the cuts).
    std::vector<int> cuts() const;
};

}  // namespace kit
