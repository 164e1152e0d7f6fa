// The engine's own trigonometry against x87 long double references (64-bit
// significands): the float routines correctly rounded, the double ones within
// one unit in the last place, the special values exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/trig.h"

namespace {

constexpr long double kPiL = 3.14159265358979323846264338327950288L;

float floatFromBits(std::uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

double doubleFromBits(std::uint64_t b)
{
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// Distance of got from the exact value ref, in units of the gap from got to
// its neighbour on ref's side (the unit in the last place that matters).
template <class T>
long double ulpsOff(T got, long double ref)
{
    if (static_cast<long double>(got) == ref)
        return 0.0L;
    const T toward = std::nextafter(got, ref > got ? std::numeric_limits<T>::infinity()
                                                   : -std::numeric_limits<T>::infinity());
    const long double gap = std::fabs(static_cast<long double>(toward) - static_cast<long double>(got));
    return std::fabs(ref - static_cast<long double>(got)) / gap;
}

// A float result is correctly rounded when the exact value lies within half a
// gap; the margin covers the double-precision evaluation (~2^-50 relative)
// and the reference's own 64-bit rounding.
constexpr long double kFloatLimit = 0.5L + 1e-6L;
constexpr long double kDoubleLimit = 1.0L;

// Argument sets of the ranges the engine uses (angles up to some thousands
// of radians, degree tables, pixel offsets), random bit patterns over wide
// exponent ranges, and the floats nearest multiples of pi/2, where reduction
// cancels the most.
std::vector<float> floatAngles()
{
    std::vector<float> v;
    for (int i = 0; i <= 200000; ++i)  // evenly spread over [-1000, 1000]
        v.push_back(static_cast<float>(-1000.0 + i * 0.01));
    for (int d = 0; d < 1440; ++d)  // whole degrees as the effects convert them
        v.push_back(static_cast<float>(d) * 3.14159265359f * (1.0f / 180.0f));
    std::mt19937 rng(24);
    for (int i = 0; i < 150000; ++i) {  // 2^-30 .. 2^20, either sign
        const std::uint32_t exponent = 97 + rng() % 50;
        v.push_back(floatFromBits((rng() & 0x807fffffu) | (exponent << 23)));
    }
    for (int k = 1; k <= 20000; ++k) {  // around k pi/2
        const float f = static_cast<float>(k * kPiL / 2);
        v.push_back(f);
        v.push_back(std::nextafter(f, 0.0f));
        v.push_back(std::nextafter(f, 1e9f));
        v.push_back(-f);
    }
    return v;
}

std::vector<double> doubleAngles()
{
    std::vector<double> v;
    for (int i = 0; i <= 100000; ++i)  // evenly spread over [-1000, 1000]
        v.push_back(-1000.0 + i * 0.02);
    for (int e = 0; e <= 36000; ++e)  // the ripple's angles: 4 e degrees
        v.push_back(4.0 * (e * 0.01) * 3.14159265359 * (1.0 / 180.0));
    std::mt19937_64 rng(24);
    for (int i = 0; i < 100000; ++i) {  // 2^-30 .. 2^20
        const std::uint64_t exponent = 993 + rng() % 50;
        v.push_back(doubleFromBits((rng() & 0x800fffffffffffffull) | (exponent << 52)));
    }
    for (int k = 1; k <= 20000; ++k) {
        const double d = static_cast<double>(k * kPiL / 2);
        v.push_back(d);
        v.push_back(std::nextafter(d, 0.0));
        v.push_back(-d);
    }
    return v;
}

template <class T>
struct Sweep {
    long double worst = 0.0L;
    T worstArg{};
    T worstArg2{};
    long long failures = 0;
    void take(long double off, long double limit, T a, T b = T{})
    {
        if (!(off <= limit))
            ++failures;
        if (!(off <= worst)) {
            worst = off;
            worstArg = a;
            worstArg2 = b;
        }
    }
};

// One routine of one argument over a whole argument set.
template <class T>
struct UnaryCase {
    const char* name;
    T (*ours)(T);
    long double (*ref)(long double);
};

template <class T, std::size_t N>
void sweepUnary(const UnaryCase<T> (&cases)[N], const std::vector<T>& args, long double limit)
{
    for (const UnaryCase<T>& c : cases) {
        Sweep<T> s;
        for (T x : args)
            s.take(ulpsOff(c.ours(x), c.ref(x)), limit, x);
        EXPECT_EQ(s.failures, 0) << c.name << ": worst " << static_cast<double>(s.worst) << " ulp at "
                                 << s.worstArg;
    }
}

TEST(Trig, FloatSineCosineTangentAreCorrectlyRounded)
{
    const UnaryCase<float> cases[] = {
        {"sin", [](float x) { return trig::sin(x); }, [](long double x) { return sinl(x); }},
        {"cos", [](float x) { return trig::cos(x); }, [](long double x) { return cosl(x); }},
        {"tan", [](float x) { return trig::tan(x); }, [](long double x) { return tanl(x); }},
    };
    sweepUnary(cases, floatAngles(), kFloatLimit);
}

TEST(Trig, DoubleSineCosineAreWithinOneUlp)
{
    const UnaryCase<double> cases[] = {
        {"sin", [](double x) { return trig::sin(x); }, [](long double x) { return sinl(x); }},
        {"cos", [](double x) { return trig::cos(x); }, [](long double x) { return cosl(x); }},
    };
    sweepUnary(cases, doubleAngles(), kDoubleLimit);
}

TEST(Trig, ArcTangentOfTwoArgumentsInEveryQuadrant)
{
    Sweep<float> f;
    // Every pixel offset of a 320 x 240 picture around its centre.
    for (int y = -120; y < 120; ++y)
        for (int x = -160; x < 160; ++x) {
            const float fy = static_cast<float>(y), fx = static_cast<float>(x);
            f.take(ulpsOff(trig::atan2(fy, fx), atan2l(fy, fx)), kFloatLimit, fy, fx);
        }
    Sweep<double> d;
    std::mt19937_64 rng(2);
    for (int i = 0; i < 150000; ++i) {
        // Random signs and significands; exponents within 2^-20 .. 2^20 of
        // each other cover the steep and the flat angles of every interval.
        const std::uint64_t ex = 1003 + rng() % 41, ey = 1003 + rng() % 41;
        const double yd = doubleFromBits((rng() & 0x800fffffffffffffull) | (ey << 52));
        const double xd = doubleFromBits((rng() & 0x800fffffffffffffull) | (ex << 52));
        d.take(ulpsOff(trig::atan2(yd, xd), atan2l(yd, xd)), kDoubleLimit, yd, xd);
        const float yf = static_cast<float>(yd), xf = static_cast<float>(xd);
        f.take(ulpsOff(trig::atan2(yf, xf), atan2l(yf, xf)), kFloatLimit, yf, xf);
    }
    EXPECT_EQ(f.failures, 0) << "float: worst " << static_cast<double>(f.worst) << " ulp at (" << f.worstArg
                             << ", " << f.worstArg2 << ")";
    EXPECT_EQ(d.failures, 0) << "double: worst " << static_cast<double>(d.worst) << " ulp at (" << d.worstArg
                             << ", " << d.worstArg2 << ")";
}

TEST(Trig, FloatArcSineIsCorrectlyRounded)
{
    Sweep<float> s;
    auto check = [&](float x) { s.take(ulpsOff(trig::asin(x), asinl(x)), kFloatLimit, x); };
    for (int i = -100000; i <= 100000; ++i)  // evenly spread over [-1, 1]
        check(static_cast<float>(i / 100000.0));
    float near = 1.0f;  // the steep ends, where 1 - x^2 cancels
    for (int i = 0; i < 20000; ++i) {
        check(near);
        check(-near);
        near = std::nextafter(near, 0.0f);
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 50000; ++i) {  // small arguments, 2^-40 .. 1
        const std::uint32_t exponent = 87 + rng() % 40;
        check(floatFromBits((rng() & 0x807fffffu) | (exponent << 23)));
    }
    EXPECT_EQ(s.failures, 0) << "worst " << static_cast<double>(s.worst) << " ulp at " << s.worstArg;
}

// Bit-exact expected values, zero signs included.
template <class T>
void expectSame(T got, T want, const std::string& what)
{
    if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << what << " = " << got;
        return;
    }
    EXPECT_EQ(got, want) << what;
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << what << " has the wrong sign of zero";
}

TEST(Trig, SpecialValues)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity(), dnan = std::numeric_limits<double>::quiet_NaN();
    const float pi = static_cast<float>(kPiL), pio2 = static_cast<float>(kPiL / 2);
    const float pio4 = static_cast<float>(kPiL / 4), pi3o4 = static_cast<float>(3 * kPiL / 4);
    const double dpi = static_cast<double>(kPiL), dpio2 = static_cast<double>(kPiL / 2);
    const double dpio4 = static_cast<double>(kPiL / 4), dpi3o4 = static_cast<double>(3 * kPiL / 4);

    struct Unary {
        const char* name;
        float x, want;
        float (*f)(float);
    };
    auto sinF = [](float x) { return trig::sin(x); };
    auto cosF = [](float x) { return trig::cos(x); };
    auto tanF = [](float x) { return trig::tan(x); };
    auto asinF = [](float x) { return trig::asin(x); };
    const Unary unary[] = {
        {"sin", 0.0f, 0.0f, sinF},     {"sin", -0.0f, -0.0f, sinF},   {"sin", inf, nan, sinF},
        {"sin", -inf, nan, sinF},      {"sin", nan, nan, sinF},       {"sin", 1e-30f, 1e-30f, sinF},
        {"cos", 0.0f, 1.0f, cosF},     {"cos", -0.0f, 1.0f, cosF},    {"cos", inf, nan, cosF},
        {"cos", nan, nan, cosF},       {"tan", 0.0f, 0.0f, tanF},     {"tan", -0.0f, -0.0f, tanF},
        {"tan", inf, nan, tanF},       {"tan", nan, nan, tanF},       {"tan", -1e-30f, -1e-30f, tanF},
        {"asin", 0.0f, 0.0f, asinF},   {"asin", -0.0f, -0.0f, asinF}, {"asin", 1.0f, pio2, asinF},
        {"asin", -1.0f, -pio2, asinF}, {"asin", 1.0000001f, nan, asinF}, {"asin", -2.0f, nan, asinF},
        {"asin", inf, nan, asinF},     {"asin", nan, nan, asinF},
    };
    for (const Unary& u : unary)
        expectSame(u.f(u.x), u.want, std::string(u.name) + "(" + std::to_string(u.x) + ")");

    expectSame(trig::sin(-0.0), -0.0, "double sin(-0)");
    expectSame(trig::cos(-0.0), 1.0, "double cos(-0)");
    expectSame(trig::sin(dinf), dnan, "double sin(inf)");
    expectSame(trig::cos(-dinf), dnan, "double cos(-inf)");
    expectSame(trig::sin(dnan), dnan, "double sin(NaN)");

    // atan2 on the axes, at the infinities and with NaN, in float and double.
    struct Binary {
        double y, x, want;  // want as a multiple of pi: exact for float and double
        bool nanWanted;
    };
    const Binary binary[] = {
        {0.0, 0.0, 0.0, false},     {-0.0, 0.0, -0.0, false},   {0.0, -0.0, 1.0, false},
        {-0.0, -0.0, -1.0, false},  {0.0, 5.0, 0.0, false},     {-0.0, 5.0, -0.0, false},
        {0.0, -5.0, 1.0, false},    {-0.0, -5.0, -1.0, false},  {5.0, 0.0, 0.5, false},
        {5.0, -0.0, 0.5, false},    {-5.0, 0.0, -0.5, false},   {-5.0, -0.0, -0.5, false},
        {dinf, dinf, 0.25, false},  {-dinf, dinf, -0.25, false}, {dinf, -dinf, 0.75, false},
        {-dinf, -dinf, -0.75, false}, {5.0, dinf, 0.0, false},  {-5.0, dinf, -0.0, false},
        {5.0, -dinf, 1.0, false},   {-5.0, -dinf, -1.0, false}, {dinf, 5.0, 0.5, false},
        {-dinf, -5.0, -0.5, false}, {1.0, 1.0, 0.25, false},    {1.0, -1.0, 0.75, false},
        {-1.0, -1.0, -0.75, false}, {-1.0, 1.0, -0.25, false},  {dnan, 1.0, 0.0, true},
        {1.0, dnan, 0.0, true},     {dnan, dnan, 0.0, true},    {0.0, dnan, 0.0, true},
    };
    auto multipleF = [&](double m) {
        return m == 0.0 ? static_cast<float>(m)
                        : (m == 1.0 ? pi : m == -1.0 ? -pi : m == 0.5 ? pio2 : m == -0.5 ? -pio2
                           : m == 0.25 ? pio4 : m == -0.25 ? -pio4 : m == 0.75 ? pi3o4 : -pi3o4);
    };
    auto multipleD = [&](double m) {
        return m == 0.0 ? m
                        : (m == 1.0 ? dpi : m == -1.0 ? -dpi : m == 0.5 ? dpio2 : m == -0.5 ? -dpio2
                           : m == 0.25 ? dpio4 : m == -0.25 ? -dpio4 : m == 0.75 ? dpi3o4 : -dpi3o4);
    };
    for (const Binary& b : binary) {
        const std::string what = "atan2(" + std::to_string(b.y) + ", " + std::to_string(b.x) + ")";
        expectSame(trig::atan2(static_cast<float>(b.y), static_cast<float>(b.x)),
                   b.nanWanted ? nan : multipleF(b.want), "float " + what);
        expectSame(trig::atan2(b.y, b.x), b.nanWanted ? dnan : multipleD(b.want), "double " + what);
    }
}

TEST(Trig, HugeArgumentsStayOnTheUnitCircle)
{
    // Beyond the accurate range the reduction is only deterministic; the
    // results must still be a sine and cosine of one angle, and in range.
    for (double x : {2e6, -3.5e9, 1e15, 1.7e308, -1e300}) {
        const double s = trig::sin(x), c = trig::cos(x);
        EXPECT_NEAR(s * s + c * c, 1.0, 1e-15) << x;
        const float xf = static_cast<float>(x);
        if (!std::isfinite(xf))
            continue;
        const float sf = trig::sin(xf), cf = trig::cos(xf), tf = trig::tan(xf);
        EXPECT_TRUE(std::isfinite(sf) && std::isfinite(cf) && std::isfinite(tf)) << xf;
        EXPECT_NEAR(sf * sf + cf * cf, 1.0f, 1e-6f) << xf;
        if (std::fabs(cf) > 1e-3f) {
            EXPECT_NEAR(tf, sf / cf, 1e-5f * std::fabs(tf)) << xf;
        }
    }
}

}  // namespace
