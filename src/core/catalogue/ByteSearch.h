// ByteSearch: finds a run of bytes in a longer one, as memmem does, many bytes at a time. The
// search of file names spends most of its time here when a text is rare or absent, and the C
// library's memmem goes a byte at a time on some processors.
#pragma once

#include <cstddef>

namespace ByteSearch {

// How many bytes a step tries: the most this processor can, or only SSE2's 16, for the tests of a
// processor that has more.
enum class Steps { Widest, Sse2 };

// The first place in [haystack, haystack + size) where the needle's bytes stand, or null. An
// empty needle is found at the start.
const char *find(const char *haystack, size_t size, const char *needle, size_t needleSize,
                 Steps steps = Steps::Widest);

} // namespace ByteSearch
