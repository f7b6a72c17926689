#include "program_text/filter.h"

#include <cstring>

#include "machine/characters.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KVELTA_FILTER_X86 1
#endif

namespace kvelta {

namespace {

// 1 for the bytes kept, 0 for the rest; built once, at compile time.
struct Kept_Table {
  uint8_t cls[256];
  constexpr Kept_Table() : cls{} {
    for (int c = 0; c < 256; ++c) cls[c] = Is_Alnum(static_cast<uint8_t>(c)) ? 1 : 0;
  }
};
constexpr Kept_Table Kept{};

// 1 for the bytes kept, 2 for the comment character, 0 for the rest.
struct Byte_Class {
  uint8_t cls[256];
  explicit Byte_Class(int comment) {
    std::memcpy(cls, Kept.cls, sizeof cls);
    if (comment >= 0 && comment < 256) cls[comment] = 2;
  }
};

// Filters [p, end) as one line; returns the count written to out.
inline size_t Filter_Span(const uint8_t* p, const uint8_t* end, const Byte_Class& bc,
                          uint32_t* out) {
  size_t n = 0;
  for (; p < end; ++p) {
    uint8_t k = bc.cls[*p];
    if (k == 2) break;
    out[n] = *p;  // written always, counted only when kept: no branch on the byte
    n += k;
  }
  return n;
}

// Filters [p, end) line by line.
size_t Filter_Lines(const uint8_t* p, const uint8_t* end, const Byte_Class& bc, uint32_t* out) {
  size_t n = 0;
  while (p < end) {
    const uint8_t* eol = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
    if (!eol) eol = end;
    n += Filter_Span(p, eol, bc, out + n);
    p = eol + 1;
  }
  return n;
}

#ifdef KVELTA_FILTER_X86

// For every 8-bit mask, the positions of its set bits in order, then 0x80 (a zero byte).
struct Compact_Table {
  uint8_t at[256][8];
  constexpr Compact_Table() : at{} {
    for (int m = 0; m < 256; ++m) {
      int k = 0;
      for (int b = 0; b < 8; ++b)
        if (m >> b & 1) at[m][k++] = static_cast<uint8_t>(b);
      for (; k < 8; ++k) at[m][k] = 0x80;
    }
  }
};
constexpr Compact_Table Compact{};

// A comment character of "\n" could never be seen inside a line: as good as none.
inline bool Has_Comment_Char(int comment) {
  return comment >= 0 && comment != '\n';
}

// Where a wide filter goes on after a round of `round` bytes at p: the next round, or, when a
// comment starts at p[first_stop], the start of the next line; nullptr when that line is the last.
inline const uint8_t* Next_Round(const uint8_t* p, const uint8_t* end, size_t round, bool comment,
                                 unsigned first_stop) {
  if (!comment) return p + round;
  const uint8_t* from = p + first_stop + 1;
  const uint8_t* eol = static_cast<const uint8_t*>(std::memchr(from, '\n', end - from));
  return eol ? eol + 1 : nullptr;
}

#define KVELTA_AVX2_TARGET __attribute__((target("avx2,popcnt")))

// Writes the bytes of the low 8 lanes of x selected by mask as 8 cells at out (those past the
// count are scratch); returns the count. A full mask is the identity order, so every chunk takes
// this one road and no branch guesses at the text.
KVELTA_AVX2_TARGET inline size_t Compact_Chunk(__m128i x, unsigned mask, uint32_t* out) {
  __m128i order = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Compact.at[mask]));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_cvtepu8_epi32(_mm_shuffle_epi8(x, order)));
  return static_cast<size_t>(__builtin_popcount(mask));
}

// 32 bytes per round: which are alphanumerics, and where a comment starts. A line's end needs no
// care of its own ("\n" is no alphanumeric) except after a comment, which runs to it: so a round
// without a comment keeps all its alphanumerics, lines or not, and takes no branch on the text.
KVELTA_AVX2_TARGET size_t Filter_Avx2(const uint8_t* p, const uint8_t* end, int comment,
                                      const Byte_Class& bc, uint32_t* out) {
  const uint32_t comments = Has_Comment_Char(comment) ? ~uint32_t{0} : 0;
  const __m256i comment_v = _mm256_set1_epi8(static_cast<char>(comment));
  const __m256i zero_digit = _mm256_set1_epi8('0'), nine = _mm256_set1_epi8(9);
  const __m256i small_a = _mm256_set1_epi8('a'), last_letter = _mm256_set1_epi8(25);
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  size_t n = 0;
  while (end - p >= 32) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // unsigned x <= limit  <=>  min(x, limit) == x
    __m256i d = _mm256_sub_epi8(v, zero_digit);
    __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d);
    __m256i l = _mm256_sub_epi8(_mm256_or_si256(v, case_bit), small_a);
    __m256i is_letter = _mm256_cmpeq_epi8(_mm256_min_epu8(l, last_letter), l);
    uint32_t keep =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(is_digit, is_letter)));
    uint32_t stop =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, comment_v))) & comments;
    const unsigned first_stop = stop ? static_cast<unsigned>(__builtin_ctz(stop)) : 32;
    if (stop) keep &= (uint32_t{1} << first_stop) - 1;

    __m128i lo = _mm256_castsi256_si128(v), hi = _mm256_extracti128_si256(v, 1);
    n += Compact_Chunk(lo, keep & 0xFF, out + n);
    n += Compact_Chunk(_mm_srli_si128(lo, 8), keep >> 8 & 0xFF, out + n);
    n += Compact_Chunk(hi, keep >> 16 & 0xFF, out + n);
    n += Compact_Chunk(_mm_srli_si128(hi, 8), keep >> 24, out + n);

    p = Next_Round(p, end, 32, stop != 0, first_stop);  // a comment's line goes
    if (!p) return n;
  }
  // Fewer than 32 bytes left, outside any comment.
  return n + Filter_Lines(p, end, bc, out + n);
}

#define KVELTA_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))

// GCC 12's own AVX-512 headers start some conversions from a deliberately undefined register and
// then warn about it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same in 64-byte rounds, where the processor packs the kept bytes together in one step.
KVELTA_AVX512_TARGET size_t Filter_Avx512(const uint8_t* p, const uint8_t* end, int comment,
                                          const Byte_Class& bc, uint32_t* out) {
  const uint64_t comments = Has_Comment_Char(comment) ? ~uint64_t{0} : 0;
  const __m512i comment_v = _mm512_set1_epi8(static_cast<char>(comment));
  const __m512i zero_digit = _mm512_set1_epi8('0'), nine = _mm512_set1_epi8(9);
  const __m512i small_a = _mm512_set1_epi8('a'), last_letter = _mm512_set1_epi8(25);
  const __m512i case_bit = _mm512_set1_epi8(0x20);
  size_t n = 0;
  while (end - p >= 64) {
    __m512i v = _mm512_loadu_si512(p);
    uint64_t keep =
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, zero_digit), nine) |
        _mm512_cmple_epu8_mask(_mm512_sub_epi8(_mm512_or_si512(v, case_bit), small_a), last_letter);
    uint64_t stop = _mm512_cmpeq_epi8_mask(v, comment_v) & comments;
    const unsigned first_stop = stop ? static_cast<unsigned>(__builtin_ctzll(stop)) : 64;
    if (stop) keep &= (uint64_t{1} << first_stop) - 1;

    __m512i c = _mm512_maskz_compress_epi8(keep, v);
    uint32_t* o = out + n;
    _mm512_storeu_si512(o, _mm512_cvtepu8_epi32(_mm512_castsi512_si128(c)));
    _mm512_storeu_si512(o + 16, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(c, 1)));
    _mm512_storeu_si512(o + 32, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(c, 2)));
    _mm512_storeu_si512(o + 48, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(c, 3)));
    n += static_cast<size_t>(__builtin_popcountll(keep));

    p = Next_Round(p, end, 64, stop != 0, first_stop);
    if (!p) return n;
  }
  return n + Filter_Lines(p, end, bc, out + n);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

bool Supported(Filter_Form form) {
  __builtin_cpu_init();
  switch (form) {
    case Filter_Form::Bytewise:
      return true;
    case Filter_Form::Avx2:
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case Filter_Form::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
  }
  return false;
}

#endif  // KVELTA_FILTER_X86

}  // namespace

bool Filter_Supported(Filter_Form form) {
#ifdef KVELTA_FILTER_X86
  static const bool supported[] = {Supported(Filter_Form::Bytewise), Supported(Filter_Form::Avx2),
                                   Supported(Filter_Form::Avx512)};
  return supported[static_cast<int>(form)];
#else
  return form == Filter_Form::Bytewise;
#endif
}

Filter_Form Filter_Best() {
  static const Filter_Form best = Filter_Supported(Filter_Form::Avx512) ? Filter_Form::Avx512
                                  : Filter_Supported(Filter_Form::Avx2) ? Filter_Form::Avx2
                                                                        : Filter_Form::Bytewise;
  return best;
}

size_t Filter_Into(std::string_view text, int comment, uint32_t* out, Filter_Form form) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  const Byte_Class bc(comment);
#ifdef KVELTA_FILTER_X86
  if (form == Filter_Form::Avx512 && Filter_Supported(form))
    return Filter_Avx512(p, end, comment, bc, out);
  if (form == Filter_Form::Avx2 && Filter_Supported(form))
    return Filter_Avx2(p, end, comment, bc, out);
#endif
  return Filter_Lines(p, end, bc, out);
}

size_t Filter_Into(std::string_view text, int comment, uint32_t* out) {
  return Filter_Into(text, comment, out, Filter_Best());
}

bool Has_Code(std::string_view text, int comment) {
  const Byte_Class bc(comment);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  while (p < end) {
    const uint8_t* eol = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
    if (!eol) eol = end;
    for (const uint8_t* q = p; q < eol; ++q) {
      uint8_t k = bc.cls[*q];
      if (k == 2) break;  // a comment hides the rest of its line only
      if (k == 1) return true;
    }
    p = eol + 1;
  }
  return false;
}

}  // namespace kvelta
