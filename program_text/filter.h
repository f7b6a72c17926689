// Run's filter: of every line of a text, the alphanumerics before the comment character, each
// widened to a cell. Lines end at "\n"; every other byte that is no alphanumeric is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvelta {

// The cells a filter may write past the ones it keeps: out needs text.size() + Filter_Slack.
constexpr size_t Filter_Slack = 16;

// The ways to filter, all with the same result: one byte at a time (every processor), 32 bytes
// at a time (AVX2) and 64 at a time (AVX-512 with byte packing).
enum class Filter_Form { Bytewise, Avx2, Avx512 };
bool Filter_Supported(Filter_Form form);
Filter_Form Filter_Best();  // the widest this processor supports

// Filters text into out and returns the count kept. comment is the comment character, or -1
// for none; a comment character that is itself alphanumeric is still a comment. Cells of out past
// the count may have been written. A form the processor lacks falls back to Bytewise.
size_t Filter_Into(std::string_view text, int comment, uint32_t* out);  // in Filter_Best()
size_t Filter_Into(std::string_view text, int comment, uint32_t* out, Filter_Form form);

// Whether the filter would keep anything, found without writing it: the test for "Empty code."
// that Run makes before it stops the running program.
bool Has_Code(std::string_view text, int comment);

}  // namespace kvelta
