// trig.h: the engine's own sine, cosine, tangent, arc tangent and arc sine.
//
// The C libraries the engine is built with (glibc natively, musl in the
// browser build) round some results of sinf, tanf, atan2f and the like
// differently, and glibc even picks a different variant by CPU, so a frame
// drawn from them is not the same everywhere. These routines use only
// IEEE-754 basic operations (+ - * / sqrt, exact conversions, fmod), so they
// give the same bits on every machine and in every build.
//
// The float versions evaluate in double precision and round once to float:
// they are correctly rounded except in cases vanishingly close to a halfway
// point. The double versions are within 1 unit in the last place. Arguments
// of sin, cos and tan beyond about 1.6e6 are reduced deterministically but
// not accurately.
//
// Each name takes a float or a double and returns the same type, as the
// <cmath> overloads do; an integer argument does not compile.
#pragma once

namespace trig {

double sin(double x);
double cos(double x);
double atan2(double y, double x);

float sin(float x);
float cos(float x);
float tan(float x);
float atan2(float y, float x);
float asin(float x);

// Not defined: an integer argument is a mistake, not a double, and a double
// argument would silently lose precision where only a float version exists.
void sin(int) = delete;
void cos(int) = delete;
void tan(int) = delete;
void tan(double) = delete;
void asin(int) = delete;
void asin(double) = delete;

}  // namespace trig
