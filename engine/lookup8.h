// lookup8.h: eight 16-bit table entries by eight 16-bit indices, for the
// vector loops whose last stage is a plain table look-up per pixel. The
// indices are read as two 64-bit words and each entry goes straight into
// its lane, so that the eight are stored together.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

// out[k] = table[index[k]] for k = 0..7; Table is anything indexed by an
// unsigned value that gives a 16-bit entry.
template <class Table, class Out>
inline void pyx_lookup8(Out* out, const std::uint16_t* index, const Table& table)
{
    std::uint64_t e, f;
    std::memcpy(&e, index, 8);
    std::memcpy(&f, index + 4, 8);
    __m128i p = _mm_cvtsi32_si128(table[e & 0xFFFF]);
    p = _mm_insert_epi16(p, table[(e >> 16) & 0xFFFF], 1);
    p = _mm_insert_epi16(p, table[(e >> 32) & 0xFFFF], 2);
    p = _mm_insert_epi16(p, table[e >> 48], 3);
    p = _mm_insert_epi16(p, table[f & 0xFFFF], 4);
    p = _mm_insert_epi16(p, table[(f >> 16) & 0xFFFF], 5);
    p = _mm_insert_epi16(p, table[(f >> 32) & 0xFFFF], 6);
    p = _mm_insert_epi16(p, table[f >> 48], 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p);
}
#endif
