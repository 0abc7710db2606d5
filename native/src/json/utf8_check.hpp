#pragma once
// A fast yes-or-no answer to "is this whole buffer valid UTF-8?", for the megabyte-sized notes
// that every read and save decodes. It says nothing about where a fault lies: callers that
// need the exact fault find it byte by byte once this has said no.
#include <string_view>

namespace hm {

// Whether this processor has the vector instructions the check needs (on others, callers
// check byte by byte).
bool fast_utf8_check_available();

// Only when fast_utf8_check_available(): the same verdict as a byte-by-byte check (overlong
// forms, surrogates, values above U+10FFFF, stray or missing continuation bytes and a
// sequence cut off at the end are all faults), 32 bytes at a step.
bool fast_utf8_valid(std::string_view bytes);

}  // namespace hm
