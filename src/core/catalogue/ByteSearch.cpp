// Many places are tried at once: those where the needle's first and its last byte both stand,
// and only those are compared in full. Sixteen at a time with SSE2, which every x86-64 processor
// has, or thirty-two with AVX2 where the processor has it; elsewhere the C library's memmem does
// the work.
#include "catalogue/ByteSearch.h"

#include <cstring>
#include <string.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// Where a needle may stand: its first byte at `starts` and its last at `ends`, one bit per place.
// Each step reads a width of bytes from `at` and one from where the needle's last byte would
// stand; the places left at the end are memmem's.
#define SKALVOR_FIND_BY(WIDTH, BOTH_EQUAL)                                                         \
    for (; at + needleSize - 1 + (WIDTH) <= size; at += (WIDTH)) {                                 \
        auto places = (BOTH_EQUAL);                                                                \
        while (places != 0) {                                                                      \
            const size_t place = at + size_t(__builtin_ctz(places));                               \
            if (std::memcmp(haystack + place + 1, needle + 1, needleSize - 2) == 0)                \
                return haystack + place;                                                           \
            places &= places - 1;                                                                  \
        }                                                                                          \
    }                                                                                              \
    return nullptr

const char *findBySse2(const char *haystack, size_t size, const char *needle, size_t needleSize,
                       size_t &at)
{
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[needleSize - 1]);
    const auto both = [&](const char *starts) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(starts));
        const __m128i b =
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(starts + needleSize - 1));
        return unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    SKALVOR_FIND_BY(16, both(haystack + at));
}

__attribute__((target("avx2"))) const char *
findByAvx2(const char *haystack, size_t size, const char *needle, size_t needleSize, size_t &at)
{
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[needleSize - 1]);
    const auto both = [&](const char *starts) __attribute__((target("avx2")))
    {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(starts));
        const __m256i b =
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(starts + needleSize - 1));
        return unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, last))));
    };
    SKALVOR_FIND_BY(32, both(haystack + at));
}

#undef SKALVOR_FIND_BY

// Asked while the program's objects are made, perhaps before the C++ runtime has looked at the
// processor itself: it is told to look first.
const bool hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

} // namespace
#endif

const char *ByteSearch::find(const char *haystack, size_t size, const char *needle,
                             size_t needleSize, Steps steps)
{
    if (needleSize == 0)
        return haystack;
    if (needleSize > size)
        return nullptr;
    if (needleSize == 1)
        return static_cast<const char *>(std::memchr(haystack, needle[0], size));
    size_t at = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (const char *found = hasAvx2 && steps == Steps::Widest
                                ? findByAvx2(haystack, size, needle, needleSize, at)
                                : findBySse2(haystack, size, needle, needleSize, at))
        return found;
#endif
    return static_cast<const char *>(::memmem(haystack + at, size - at, needle, needleSize));
}
