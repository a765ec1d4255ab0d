/*
 * Compresses whole SHA-256 blocks with the x86 SHA extensions, for one stream or for two
 * interleaved. LoadLane rearranges the eight state words into the two registers the round
 * instruction works on, CompressBlock runs one block per lane and moves each lane's data on by 64
 * bytes, and StoreLane writes the words back in order. A call therefore loads and stores the state
 * once, however many blocks it runs.
 */
#include <cpuid.h>
#include <immintrin.h>

#include "base/sha256_blocks.h"

// Only the functions marked with TALVO_SHA_TARGET use the extensions; the rest
// of the program is built for the baseline processor.
#define TALVO_SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

namespace base {
namespace {

// Read four at a time with an aligned load, hence the 16-byte alignment.
alignas(16) constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
    0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
    0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
    0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
    0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
    0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
    0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
    0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// The working words as the instructions want them: A, B, E, F in one
// register and C, D, G, H in the other.
struct Lane {
  __m128i abef;
  __m128i cdgh;
  const uint8_t* data;
};

// Naming lanes from high to low, the two shuffles give C,D,A,B and E,F,G,H; the byte align joins
// A,B with E,F, and the blend joins C,D with G,H.
TALVO_SHA_TARGET Lane LoadLane(const uint32_t state[8], const uint8_t* data) {
  __m128i cdab = _mm_shuffle_epi32(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i efgh = _mm_shuffle_epi32(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  return {_mm_alignr_epi8(cdab, efgh, 8), _mm_blend_epi16(efgh, cdab, 0xF0),
          data};
}

TALVO_SHA_TARGET void StoreLane(const Lane& lane, uint32_t state[8]) {
  __m128i feba = _mm_shuffle_epi32(lane.abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(lane.cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state),
                   _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4),
                   _mm_alignr_epi8(dchg, feba, 8));
}

// One block for each of |kLanes| lanes, their rounds interleaved.
template <int kLanes>
TALVO_SHA_TARGET inline void CompressBlock(Lane (&lanes)[kLanes]) {
  // Swaps the bytes of each 32-bit word, because SHA-256 reads its message words big-endian.
  const __m128i big_endian =
      _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  Lane saved[kLanes];
  // The message schedule, four words to a register, the last sixteen words.
  __m128i words[kLanes][4];
  for (int l = 0; l < kLanes; ++l) {
    saved[l] = lanes[l];
    for (int i = 0; i < 4; ++i) {
      words[l][i] = _mm_shuffle_epi8(
          _mm_loadu_si128(
              reinterpret_cast<const __m128i*>(lanes[l].data + 16 * i)),
          big_endian);
    }
  }
#pragma GCC unroll 16
  for (int quad = 0; quad < 16; ++quad) {
    const __m128i constants = _mm_load_si128(
        reinterpret_cast<const __m128i*>(kRoundConstants + 4 * quad));
#pragma GCC unroll 2
    for (int l = 0; l < kLanes; ++l) {
      __m128i* w = words[l];
      // words is a ring of four registers: from the fifth pass on, w[quad & 3] holds words t-16 to
      // t-13 and is replaced by t to t+3, with the align taking t-7 to t-4 from its two
      // neighbours.
      if (quad >= 4) {
        // w[t] = s1(w[t-2]) + w[t-7] + s0(w[t-15]) + w[t-16]
        __m128i minus7 =
            _mm_alignr_epi8(w[(quad + 3) & 3], w[(quad + 2) & 3], 4);
        w[quad & 3] = _mm_sha256msg2_epu32(
            _mm_add_epi32(_mm_sha256msg1_epu32(w[quad & 3], w[(quad + 1) & 3]),
                          minus7),
            w[(quad + 3) & 3]);
      }
      __m128i scheduled = _mm_add_epi32(w[quad & 3], constants);
      // After two rounds the old A,B,E,F are the new C,D,G,H, so the registers swap roles: the
      // first call leaves the new A,B,E,F in cdgh, and the second moves them back into abef using
      // the high half of the constants.
      lanes[l].cdgh =
          _mm_sha256rnds2_epu32(lanes[l].cdgh, lanes[l].abef, scheduled);
      lanes[l].abef = _mm_sha256rnds2_epu32(lanes[l].abef, lanes[l].cdgh,
                                            _mm_shuffle_epi32(scheduled, 0x0E));
    }
  }
  // Adds back the state the block started from, as SHA-256 does after its rounds.
  for (int l = 0; l < kLanes; ++l) {
    lanes[l].abef = _mm_add_epi32(lanes[l].abef, saved[l].abef);
    lanes[l].cdgh = _mm_add_epi32(lanes[l].cdgh, saved[l].cdgh);
    lanes[l].data += 64;
  }
}

}  // namespace

// Leaf 1 reports SSSE3 and SSE4.1, which the shuffles, align and blend need; leaf 7, subleaf 0,
// reports SHA.
bool HasSha256Instructions() {
  unsigned int eax, ebx, ecx, edx;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    return false;
  const bool has_shuffles = (ecx & bit_SSSE3) && (ecx & bit_SSE4_1);
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    return false;
  return has_shuffles && (ebx & bit_SHA);
}

TALVO_SHA_TARGET void Sha256Blocks(uint32_t state[8],
                                   const uint8_t* data,
                                   size_t blocks) {
  Lane lanes[1] = {LoadLane(state, data)};
  for (size_t i = 0; i < blocks; ++i)
    CompressBlock(lanes);
  StoreLane(lanes[0], state);
}

TALVO_SHA_TARGET void Sha256BlockPairs(uint32_t first_state[8],
                                       const uint8_t* first_data,
                                       uint32_t second_state[8],
                                       const uint8_t* second_data,
                                       size_t blocks) {
  // Both streams run the same count, so each pointer must have blocks times 64 bytes.
  Lane lanes[2] = {LoadLane(first_state, first_data),
                   LoadLane(second_state, second_data)};
  for (size_t i = 0; i < blocks; ++i)
    CompressBlock(lanes);
  StoreLane(lanes[0], first_state);
  StoreLane(lanes[1], second_state);
}

}  // namespace base
