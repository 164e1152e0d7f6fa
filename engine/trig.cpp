// trig.cpp: sine, cosine, tangent, arc tangent and arc sine from basic
// IEEE-754 operations only, the same bits on every machine.
//
// The method is the classic one of Sun's freely distributable math library
// (fdlibm, 1993) with its published minimax coefficients: the argument is
// reduced by multiples of pi/2 (Cody and Waite, pi/2 held in three pieces of
// 33 bits) to [-pi/4, pi/4] plus a tail, where polynomials of degree 13 (sine)
// and 14 (cosine) hold to 2^-58; the arc tangent reduces its argument into one
// of five intervals around 0, 1/2, 1, 3/2 and infinity, where a polynomial of
// degree 22 holds.
//
// Every expression below is written to be evaluated exactly as it stands: the
// project compiles without floating-point contraction and without fast-math,
// and the reductions depend on it.

#include "engine/trig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// The high 32 bits of a double: sign, exponent and the top 20 bits of the
// fraction.
std::uint32_t highWord(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<std::uint32_t>(bits >> 32);
}

std::uint32_t biasedExponent(double x) { return (highWord(x) >> 20) & 0x7ffu; }

// sin(x + y) for |x| <= pi/4, y a tail far below x's last place.
double sinKernel(double x, double y)
{
    constexpr double S1 = -1.66666666666666324348e-01;  // 0xBFC55555 55555549
    constexpr double S2 = 8.33333333332248946124e-03;   // 0x3F811111 1110F8A6
    constexpr double S3 = -1.98412698298579493134e-04;  // 0xBF2A01A0 19C161D5
    constexpr double S4 = 2.75573137070700676789e-06;   // 0x3EC71DE3 57B1FE7D
    constexpr double S5 = -2.50507602534068634195e-08;  // 0xBE5AE5E6 8A2B9CEB
    constexpr double S6 = 1.58969099521155010221e-10;   // 0x3DE5D93A 5ACFD57C
    const double z = x * x;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (y == 0.0)
        return x + v * (S1 + z * r);
    // sin(x + y) = sin(x) + cos(x) y, with cos(x) ~ 1 - x^2 / 2.
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) for |x| <= pi/4.
double cosKernel(double x, double y)
{
    constexpr double C1 = 4.16666666666666019037e-02;   // 0x3FA55555 5555554C
    constexpr double C2 = -1.38888888888741095749e-03;  // 0xBF56C16C 16C15177
    constexpr double C3 = 2.48015872894767294178e-05;   // 0x3EFA01A0 19CB1590
    constexpr double C4 = -2.75573143513906633035e-07;  // 0xBE927E4F 809C52AD
    constexpr double C5 = 2.08757232129817482790e-09;   // 0x3E21EE9E BDB4B1C4
    constexpr double C6 = -1.13596475577881948265e-11;  // 0xBDA8FAE9 BE8838D4
    const double z = x * x;
    const double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double head = 1.0 - hz;
    // (1 - head) - hz is what rounding took from 1 - x^2 / 2; cos(x + y)
    // ~ cos(x) - x y.
    return head + (((1.0 - head) - hz) + (z * r - x * y));
}

// x = n pi/2 + hi + lo with |hi| <= ~pi/4 and lo a tail below hi's last
// place. Only the low two bits of n matter to the callers.
struct Reduced {
    int n;
    double hi, lo;
};

constexpr double kInvPio2 = 6.36619772367581382433e-01;  // 0x3FE45F30 6DC9C883, 53 bits of 2/pi
constexpr double kPio2_1 = 1.57079632673412561417e+00;   // 0x3FF921FB 54400000, the first 33 bits of pi/2
constexpr double kPio2_1t = 6.07710050650619224932e-11;  // 0x3DD0B461 1A626331, pi/2 - kPio2_1
constexpr double kPio2_2 = 6.07710050630396597660e-11;   // 0x3DD0B461 1A600000, the next 33 bits
constexpr double kPio2_2t = 2.02226624879595063154e-21;  // 0x3BA3198A 2E037073, pi/2 - (1 + 2)
constexpr double kPio2_3 = 2.02226624871116645580e-21;   // 0x3BA3198A 2E000000, the next 33 bits
constexpr double kPio2_3t = 8.47842766036889956997e-32;  // 0x397B839A 252049C1, pi/2 - (1 + 2 + 3)

// Below 2^20 pi/2 the quotient n has at most 20 bits, so n times a 33-bit
// piece of pi/2 is exact.
constexpr std::uint32_t kMediumLimit = 0x413921fb;

Reduced reduceMedium(double x)
{
    // Round x 2/pi to the nearest integer: adding 1.5 * 2^52 leaves no
    // fraction bits.
    constexpr double kRound = 6755399441055744.0;  // 0x1.8p52
    double fn = x * kInvPio2 + kRound;
    fn = fn - kRound;
    Reduced out;
    out.n = static_cast<int>(fn);
    double r = x - fn * kPio2_1;
    double w = fn * kPio2_1t;  // good to 85 bits
    const int ex = static_cast<int>(biasedExponent(x));
    out.hi = r - w;
    // Each further piece is needed only when the first ones cancelled most
    // of x: the exponent of the remainder tells how many bits went.
    if (ex - static_cast<int>(biasedExponent(out.hi)) > 16) {  // good to 118 bits
        double t = r;
        w = fn * kPio2_2;
        r = t - w;
        w = fn * kPio2_2t - ((t - r) - w);
        out.hi = r - w;
        if (ex - static_cast<int>(biasedExponent(out.hi)) > 49) {  // good to 151 bits, every double
            t = r;
            w = fn * kPio2_3;
            r = t - w;
            w = fn * kPio2_3t - ((t - r) - w);
            out.hi = r - w;
        }
    }
    out.lo = (r - out.hi) - w;
    return out;
}

// Any finite |x| > pi/4. Beyond the medium range the argument is first taken
// modulo the double nearest 2 pi (fmod is exact, so this is deterministic);
// the result is then no longer the true sine of such a huge x.
Reduced reduce(double x)
{
    if ((highWord(x) & 0x7fffffffu) >= kMediumLimit)
        x = std::fmod(x, 6.28318530717958647692);
    return reduceMedium(x);
}

constexpr std::uint32_t kPio4High = 0x3fe921fb;  // |x| <= this: no reduction
constexpr std::uint32_t kInfHigh = 0x7ff00000;

// sin and cos of a double after reduction, the quadrant picking the kernel
// and the sign.
double sinReduced(const Reduced& r)
{
    switch (r.n & 3) {
    case 0: return sinKernel(r.hi, r.lo);
    case 1: return cosKernel(r.hi, r.lo);
    case 2: return -sinKernel(r.hi, r.lo);
    default: return -cosKernel(r.hi, r.lo);
    }
}

double cosReduced(const Reduced& r)
{
    switch (r.n & 3) {
    case 0: return cosKernel(r.hi, r.lo);
    case 1: return -sinKernel(r.hi, r.lo);
    case 2: return -cosKernel(r.hi, r.lo);
    default: return sinKernel(r.hi, r.lo);
    }
}

// atan(x + tail) for any x but NaN, tail a correction far below x's last
// place (zero for a plain atan(x)).
double atanAny(double x, double tail)
{
    // atan at 1/2, 1, 3/2 and infinity, each as a head and a tail.
    static constexpr double atanHi[] = {
        4.63647609000806093515e-01,  // 0x3FDDAC67 0561BB4F
        7.85398163397448278999e-01,  // 0x3FE921FB 54442D18
        9.82793723247329054082e-01,  // 0x3FEF730B D281F69B
        1.57079632679489655800e+00,  // 0x3FF921FB 54442D18
    };
    static constexpr double atanLo[] = {
        2.26987774529616870924e-17,  // 0x3C7A2B7F 222F65E2
        3.06161699786838301793e-17,  // 0x3C81A626 33145C07
        1.39033110312309984516e-17,  // 0x3C700788 7AF0CBBD
        6.12323399573676603587e-17,  // 0x3C91A626 33145C07
    };
    static constexpr double aT[] = {
        3.33333333333329318027e-01,   // 0x3FD55555 5555550D
        -1.99999999998764832476e-01,  // 0xBFC99999 9998EBC4
        1.42857142725034663711e-01,   // 0x3FC24924 920083FF
        -1.11111104054623557880e-01,  // 0xBFBC71C6 FE231671
        9.09088713343650656196e-02,   // 0x3FB745CD C54C206E
        -7.69187620504482999495e-02,  // 0xBFB3B0F2 AF749A6D
        6.66107313738753120669e-02,   // 0x3FB10D66 A0D03D51
        -5.83357013379057348645e-02,  // 0xBFADDE2D 52DEFD9A
        4.97687799461593236017e-02,   // 0x3FA97B4B 24760DEB
        -3.65315727442169155270e-02,  // 0xBFA2B444 2C6A6C2F
        1.62858201153657823623e-02,   // 0x3F90AD3A E322DA11
    };
    const bool negative = std::signbit(x);
    const std::uint32_t ix = highWord(x) & 0x7fffffffu;
    if (ix >= 0x44100000)  // |x| >= 2^66: atan is pi/2 to the last bit
        return negative ? -atanHi[3] - atanLo[3] : atanHi[3] + atanLo[3];
    int id;
    // The tail enters the result through the derivative 1 / (1 + x^2).
    const double fix = tail / (1.0 + x * x);
    if (ix < 0x3fdc0000) {  // |x| < 7/16
        if (ix < 0x3e400000)  // |x| < 2^-27: atan(x) rounds to x
            return x;
        id = -1;
    } else {
        x = std::fabs(x);
        if (ix < 0x3ff30000) {
            if (ix < 0x3fe60000) {  // 7/16 <= |x| < 11/16
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            } else {  // 11/16 <= |x| < 19/16
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        } else if (ix < 0x40038000) {  // 19/16 <= |x| < 39/16
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        } else {  // 39/16 <= |x| < 2^66
            id = 3;
            x = -1.0 / x;
        }
    }
    const double z = x * x;
    const double w = z * z;
    // The odd and even halves of the polynomial in z.
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - (x * (s1 + s2) - fix);
    const double r = atanHi[id] - (((x * (s1 + s2) - atanLo[id]) - fix) - x);
    return negative ? -r : r;
}

// 2^k for -1022 <= k <= 1023.
double powerOfTwo(int k)
{
    const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// a * b = hi + lo exactly (Dekker: each factor split into halves of 26 bits,
// whose products are exact), for factors far from overflow.
void exactProduct(double a, double b, double& hi, double& lo)
{
    constexpr double kSplit = 134217729.0;  // 2^27 + 1
    const double ca = kSplit * a, cb = kSplit * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    hi = a * b;
    lo = (((ah * bh - hi) + ah * bl) + al * bh) + al * bl;
}

// atan(y / x) for positive finite y and x whose exponents differ by at most
// 61. Rounding the quotient alone would cost up to half an ulp of y / x on
// top of the arc tangent's own error; its exact remainder goes in as a tail.
double atanOfQuotient(double y, double x)
{
    // Both scaled by one power of two so the larger is near 1: the quotient
    // stays, and the splitting below can neither overflow nor underflow.
    int e = static_cast<int>(std::max(biasedExponent(y), biasedExponent(x)));
    if (e == 0) {  // both subnormal
        y *= powerOfTwo(600);
        x *= powerOfTwo(600);
        e = static_cast<int>(std::max(biasedExponent(y), biasedExponent(x)));
    }
    int k = 1023 - e;
    if (k < -1000) {
        y *= powerOfTwo(-512);
        x *= powerOfTwo(-512);
        k += 512;
    }
    y *= powerOfTwo(k);
    x *= powerOfTwo(k);
    const double q = y / x;
    double p, pLow;
    exactProduct(q, x, p, pLow);
    // y - p is exact: p is within an ulp of y.
    const double tail = ((y - p) - pLow) / x;
    return atanAny(q, tail);
}

}  // namespace

namespace trig {

double sin(double x)
{
    const std::uint32_t ix = highWord(x) & 0x7fffffffu;
    if (ix <= kPio4High) {
        if (ix < 0x3e500000)  // |x| < 2^-26: sin(x) rounds to x (and keeps -0)
            return x;
        return sinKernel(x, 0.0);
    }
    if (ix >= kInfHigh)
        return x - x;
    return sinReduced(reduce(x));
}

double cos(double x)
{
    const std::uint32_t ix = highWord(x) & 0x7fffffffu;
    if (ix <= kPio4High) {
        if (ix < 0x3e46a09e)  // |x| < 2^-27 sqrt(2): cos(x) rounds to 1
            return 1.0;
        return cosKernel(x, 0.0);
    }
    if (ix >= kInfHigh)
        return x - x;
    return cosReduced(reduce(x));
}

double atan2(double y, double x)
{
    constexpr double kPi = 3.1415926535897931160e+00;     // 0x400921FB 54442D18
    constexpr double kPiLo = 1.2246467991473531772e-16;   // 0x3CA1A626 33145C07, pi - kPi
    constexpr double kPio2 = 1.5707963267948965580e+00;   // 0x3FF921FB 54442D18
    constexpr double kPio2Lo = 6.12323399573676603587e-17;  // 0x3C91A626 33145C07, pi/2 - kPio2
    constexpr double kPio4 = 7.8539816339744827900e-01;   // 0x3FE921FB 54442D18
    if (std::isnan(x) || std::isnan(y))
        return x + y;
    if (x == 1.0)
        return atanAny(y, 0.0);
    const bool ny = std::signbit(y), nx = std::signbit(x);
    if (y == 0.0)  // atan2(+-0, +x) = +-0, atan2(+-0, -x) = +-pi
        return nx ? (ny ? -kPi : kPi) : y;
    if (x == 0.0)
        return ny ? -kPio2 : kPio2;
    const bool xInf = std::isinf(x), yInf = std::isinf(y);
    if (xInf) {
        if (yInf) {
            const double r = nx ? 3.0 * kPio4 : kPio4;
            return ny ? -r : r;
        }
        if (nx)
            return ny ? -kPi : kPi;
        return ny ? -0.0 : 0.0;
    }
    if (yInf)
        return ny ? -kPio2 : kPio2;
    // Both finite and non-zero: the angle of |y| / |x|, then its quadrant.
    const int k = static_cast<int>(biasedExponent(y)) - static_cast<int>(biasedExponent(x));
    double z;
    if (k > 60) {  // |y / x| > 2^60: pi/2 to the last bit, either side
        z = kPio2 + 0.5 * kPiLo;
    } else if (!nx) {
        z = atanOfQuotient(std::fabs(y), std::fabs(x));
    } else if (k < -60) {  // a tiny angle from the negative axis
        z = kPi - (0.0 - kPiLo);
    } else if (std::fabs(y) > std::fabs(x)) {
        // Above the diagonal of the left half: pi/2 plus the angle from the
        // vertical axis, so that only the final addition rounds an angle of
        // magnitude above 1 (pi minus the angle from the horizontal would
        // round twice).
        z = kPio2 + (atanOfQuotient(std::fabs(x), std::fabs(y)) + kPio2Lo);
    } else {
        z = kPi - (atanOfQuotient(std::fabs(y), std::fabs(x)) - kPiLo);
    }
    return ny ? -z : z;
}

float sin(float x) { return static_cast<float>(trig::sin(static_cast<double>(x))); }

float cos(float x) { return static_cast<float>(trig::cos(static_cast<double>(x))); }

float tan(float x)
{
    const double d = x;
    const std::uint32_t ix = highWord(d) & 0x7fffffffu;
    if (ix >= kInfHigh)
        return static_cast<float>(d - d);
    if (ix < 0x3e400000)  // |x| < 2^-27: tan(x) rounds to x (and keeps -0)
        return x;
    // The quotient of the two kernels on the same reduced argument: each is
    // within an ulp of double, far below a float's last place.
    const Reduced r = ix <= kPio4High ? Reduced{0, d, 0.0} : reduce(d);
    const double s = sinKernel(r.hi, r.lo), c = cosKernel(r.hi, r.lo);
    return static_cast<float>((r.n & 1) ? -c / s : s / c);
}

float atan2(float y, float x)
{
    return static_cast<float>(trig::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float asin(float x)
{
    // asin(x) = atan2(x, sqrt(1 - x^2)): for a float x both (1 - x) and
    // (1 + x) and their product are exact in double, so only the square
    // root and the arc tangent round, each far below a float's last place.
    const double d = x;
    if (!(std::fabs(d) <= 1.0))
        return static_cast<float>((d - d) / (d - d));  // NaN, also for a NaN x
    return static_cast<float>(trig::atan2(d, std::sqrt((1.0 - d) * (1.0 + d))));
}

}  // namespace trig
