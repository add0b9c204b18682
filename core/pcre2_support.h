#ifndef ZARVO_PCRE2_SUPPORT_H
#define ZARVO_PCRE2_SUPPORT_H

// The engine's one way into PCRE2, in its 32-bit form (a String's code points go in as
// they are, and every offset counts code points). Whoever matches text (the regular
// expression class, rich text markup) takes its contexts, compiling and matching limits
// from here, so that every block PCRE2 allocates goes through the engine allocator and
// every match runs under the same heap limit.

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 32
#endif
#include <pcre2.h>

#include "core/ustring.h"

namespace pcre2_support {

// Matching keeps its backtracking memory below this (in kibibytes, 64 MiB): the library's
// default of about 19 GiB lets one untrusted subject take the machine's memory. A match
// that reaches it fails as no match.
constexpr uint32_t HEAP_LIMIT_KIB = 64 * 1024;

// A general context whose allocations go through the engine allocator, or null when it
// could not be made (the library then uses its own allocator).
pcre2_general_context_32 *create_general_context();

// Compiles p_pattern with p_options through a compile context of p_general. On failure
// returns null and sets r_error to "<offset>: <message>".
pcre2_code_32 *compile(const String &p_pattern, uint32_t p_options, pcre2_general_context_32 *p_general, String &r_error);

// A match context of p_general with the heap limit above; free it with
// pcre2_match_context_free_32.
pcre2_match_context_32 *create_match_context(pcre2_general_context_32 *p_general);

// PCRE2 takes subjects as code units of PCRE2_UCHAR32: a String's code points, as they are.
inline PCRE2_SPTR32 code_units(const String &p_text) {
	return reinterpret_cast<PCRE2_SPTR32>(p_text.c_str());
}

} // namespace pcre2_support

#endif // ZARVO_PCRE2_SUPPORT_H
