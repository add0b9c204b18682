#pragma once

#include "core/ustring.h"

// The UTF-8 conversions of String, with the block paths (sixteen plain ASCII bytes or
// characters at a time, where the processor has SSE2) or without them. String uses the
// block paths; both give the same results, which tests pin on a table of texts.
namespace ustring_utf8 {

// String::parse_utf8 (p_keep_prefix false) or String::parse_utf8_prefix (true).
bool parse(String &r_string, const char *p_utf8, int p_len, bool p_keep_prefix, bool p_blocks);
// String::utf8().
ByteString encode(const String &p_string, bool p_blocks);

} // namespace ustring_utf8
