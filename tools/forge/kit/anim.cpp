// anim.cpp: poses and camera shots.
#include "tools/forge/kit/anim.h"

#include <algorithm>
#include <stdexcept>

namespace kit {

// Wraps axisAngleRot from geom, which normalises the axis first, so any nonzero axis length gives
// the same turn.
Mat axisAngle(Vec axis, float angle) { return axisAngleRot(axis, angle); }

PoseFn still(Vec pos, Mat rot) {
    // The lambda captures pos and rot by value, so the pose stays valid after the caller's
    // variables are gone; the frame number is ignored.
    return [=](int) { return Pose{pos, rot}; };
}
PoseFn spin(Vec pos, Mat base, Vec axis, float perFrame, float phase) {
    // base is applied first and the turn about axis after it. Example: perFrame 0.1 and phase 0
    // give a turn of 3 radians at frame 30.
    return [=](int f) { return Pose{pos, axisAngle(axis, phase + perFrame * float(f)) * base}; };
}
PoseFn turn(Vec pos, Mat base, Vec axis, const std::function<float(int)>& angle) {
    return [=](int f) { return Pose{pos, axisAngle(axis, angle(f)) * base}; };
}
PoseFn attach(const PoseFn& parent, const PoseFn& child) {
    return [=](int f) {
        // Both poses are sampled at the same frame. The child's position is turned by the parent's
        // rotation and then moved by its position, and the rotations compose with the parent's on
        // the left.
        const Pose p = parent(f), c = child(f);
        return Pose{p.pos + p.rot.apply(c.pos), p.rot * c.rot};
    };
}
PoseFn hinge(Vec pivot, Vec hingePoint, Vec axis, const std::function<float(int)>& angle) {
    // The parent stands at the hinge point and turns; the mesh hangs from it at the offset pivot -
    // hingePoint. At angle 0 the result is exactly pivot with no rotation, and as the angle grows
    // the offset swings round the hinge.
    return attach(turn(hingePoint, {}, axis, angle), still(pivot - hingePoint));
}
PoseFn from(int first, const PoseFn& pose, Vec away) {
    return [=](int f) {
        Pose p = pose(f);
        // Only the position is swapped before `first`; the wrapped pose is still called on every
        // frame and its rotation is kept.
        if (f < first) p.pos = away;
        return p;
    };
}
PoseFn path(const std::vector<Vec>& points, int period, bool loop, Mat rot) {
    std::vector<Vec> pts = points;
    // Repeating the first point makes a looped spline end where it began.
    if (loop) pts.push_back(points.front());
    return [=](int f) {
        // A looped path wraps every period frames, while an open one rises to 1 at frame `period`
        // and holds there. Example: with period 600 at frame 900, a loop gives t 0.5 and an open
        // path gives 1. The max(1, ·) guards keep a zero period from dividing by zero.
        float t = float(f % std::max(1, period)) / float(std::max(1, period));
        if (!loop) t = std::min(1.0f, float(f) / float(std::max(1, period)));
        return Pose{spline(pts, t), rot};
    };
}
PoseFn blink(Vec pos, Vec axis, float open, float shut, const std::vector<int>& frames, int halfWidth) {
    return [=](int f) {
        float k = 0;
        for (int b : frames) {
            // Each listed frame adds a bump 1 - d² that reaches halfWidth frames to either side,
            // and overlapping bumps take the larger value rather than summing. Example: halfWidth
            // 6 and a frame three away give d 0.5, so k is 0.75.
            const float d = std::fabs(float(f - b)) / float(std::max(1, halfWidth));
            if (d < 1) k = std::max(k, 1 - d * d);
        }
        // The rotation is absolute, with no base matrix, so the angle runs from open (k 0) to shut
        // (k 1).
        return Pose{pos, axisAngle(axis, open + (shut - open) * k)};
    };
}

float ease(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // Smoothstep: 0 maps to 0 and 1 maps to 1, both with zero slope, and 0.5 maps to 0.5.
    return t * t * (3 - 2 * t);
}

Vec spline(const std::vector<Vec>& p, float t) {
    if (p.empty()) return {};
    if (p.size() == 1) return p[0];
    const int n = int(p.size()) - 1;
    // t is scaled to the n segments, and i is capped at n - 1 so that t = 1 lands at s = 1 on the
    // last segment. At the ends the neighbour points repeat (p0 = p1, p3 = p2). Example: with
    // three points and t 0.75, the scaled t is 1.5, i is 1 and s is 0.5.
    t = std::clamp(t, 0.0f, 1.0f) * float(n);
    const int i = std::min(int(t), n - 1);
    const float s = t - float(i);
    const Vec p0 = p[size_t(std::max(i - 1, 0))], p1 = p[size_t(i)], p2 = p[size_t(i + 1)], p3 = p[size_t(std::min(i + 2, n))];
    const float s2 = s * s, s3 = s2 * s;
    // The uniform Catmull-Rom cubic passes through p1 at s 0 and p2 at s 1.
    return (p1 * 2 + (p2 - p0) * s + (p0 * 2 - p1 * 5 + p2 * 4 - p3) * s2 + (p1 * 3 - p0 - p2 * 3 + p3) * s3) * 0.5f;
}

Shot establish(Vec subject, Vec from, Vec to, float fov) {
    return [=](float t) { return CamState{lerp(from, to, t), subject, fov, 0}; };
}
Shot orbit(Vec center, float radius, float height, float a0, float a1, float fov, float radius1, float height1) {
    // The defaults work as sentinels: a negative radius1 or a height1 below -9000 keeps the radius
    // or the height fixed through the shot.
    const float r1 = radius1 < 0 ? radius : radius1, h1 = height1 < -9000 ? height : height1;
    return [=](float t) {
        const float a = a0 + (a1 - a0) * t, r = radius + (r1 - radius) * t, h = height + (h1 - height) * t;
        // Angle 0 puts the eye on -y of the centre, and small positive angles move it toward +x.
        // The height is added along z.
        return CamState{center + Vec{r * std::sin(a), -r * std::cos(a), h}, center, fov, 0};
    };
}
Shot spiral(Vec look0, Vec look1, float radius0, float radius1, float height0, float height1, float a0, float a1, float fov) {
    return [=](float t) {
        const float a = a0 + (a1 - a0) * t, r = radius0 + (radius1 - radius0) * t, h = height0 + (height1 - height0) * t;
        const Vec look = lerp(look0, look1, t);
        return CamState{look + Vec{r * std::sin(a), -r * std::cos(a), h}, look, fov, 0};
    };
}
Shot dolly(Vec eyeFrom, Vec eyeTo, Vec targetFrom, Vec targetTo, float fov) {
    return [=](float t) { return CamState{lerp(eyeFrom, eyeTo, t), lerp(targetFrom, targetTo, t), fov, 0}; };
}
Shot flyThrough(const std::vector<Vec>& points, float ahead, float fov) {
    if (points.size() < 2) throw std::invalid_argument("kit: a fly-through needs two points");
    float total = 0;
    for (size_t k = 1; k < points.size(); ++k) total += length(points[k] - points[k - 1]);
    // Lead is `ahead` as a share of the path's chord length, never less than 0.1, and a total
    // below 1 counts as 1. Example: a 400-long path gives 0.1 for ahead 40 and 0.25 for ahead 100.
    const float lead = std::max(0.1f, ahead / std::max(1.0f, total));
    return [=](float t) {
        const Vec e = spline(points, t);
        Vec look;
        if (t + lead <= 1) look = spline(points, t + lead);
        else look = spline(points, 1) + (spline(points, 1) - spline(points, 1 - lead)) * ((t + lead - 1) / lead);
        return CamState{e, look, fov, 0};
    };
}
Shot glide(const std::vector<Vec>& points, Vec subject, float fov) {
    if (points.size() < 2) throw std::invalid_argument("kit: a glide needs two points");
    return [=](float t) { return CamState{spline(points, t), subject, fov, 0}; };
}
Shot track(const std::vector<Vec>& eyePoints, const std::vector<Vec>& lookPoints, float fov) {
    if (eyePoints.empty() || lookPoints.empty()) throw std::invalid_argument("kit: a track needs its eye's and its look's points");
    return [=](float t) { return CamState{spline(eyePoints, t), spline(lookPoints, t), fov, 0}; };
}
Shot reveal(Vec subject, Vec from, Vec to, float fov) {
    return [=](float t) {
        // The foot lies below the subject by 0.6 of the height gap to `from`, plus 10. Example:
        // subject z 60 and from z 10 give a foot at z 20. The look point reaches the subject at t
        // ≈ 0.71 and stays on it.
        const Vec foot{subject.x, subject.y, subject.z - 0.6f * std::fabs(subject.z - from.z) - 10};
        return CamState{lerp(from, to, t), lerp(foot, subject, std::min(1.0f, t * 1.4f)), fov, 0};
    };
}
Shot follow(const PoseFn& subject, Vec offset, float fov, int first, int last) {
    return [=](float t) {
        // t maps onto frames first..last with truncation, so t 1 gives `last`.
        const int f = first + int(t * float(last - first));
        const Vec p = subject(f).pos;
        return CamState{p + offset, p, fov, 0};
    };
}

Shots& Shots::add(int first, int last, Shot s, bool eased) {
    if (last <= first) throw std::invalid_argument("kit: a shot must last at least one frame");
    entries.push_back({first, last, std::move(s), eased});
    // Entries stay sorted by start after each add. std::sort is not stable, so two shots with the
    // same start have no fixed order between them.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.first < b.first; });
    return *this;
}

CamState Shots::at(int frame) const {
    if (entries.empty()) throw std::logic_error("kit: a camera without shots");
    const Entry* e = &entries.front();
    // The last entry starting at or before the frame wins, so a later start cuts into an earlier
    // shot. A frame before every shot uses the first entry with t clamped to 0, and a frame after
    // a shot's last holds at t 1.
    for (const Entry& x : entries)
        if (frame >= x.first) e = &x;
    // The span is last - first - 1, so t reaches 1 on the shot's final frame. Example: add(0, 600)
    // gives t 1 at frame 599. A one-frame shot still divides by 1.
    const float span = float(std::max(1, e->last - e->first - 1));
    float t = std::clamp(float(frame - e->first) / span, 0.0f, 1.0f);
    if (e->eased) t = ease(t);
    return e->shot(t);
}

std::vector<int> Shots::cuts() const {
    std::vector<int> c;
    // The first shot's start is not counted as a cut.
    for (size_t k = 1; k < entries.size(); ++k) c.push_back(entries[k].first);
    return c;
}

}  // namespace kit
