#include "core/pcre2_support.h"

#include "core/os/memory.h"

namespace pcre2_support {

namespace {

static_assert(sizeof(CharType) == sizeof(PCRE2_UCHAR32), "A String's code points are PCRE2's 32-bit code units.");

void *allocate(PCRE2_SIZE p_bytes, void *) {
	return Memory::alloc_static(p_bytes, false);
}

// The library releases null blocks as free() may be given them (a match that needed no
// heap frames frees its null frame vector): nothing to release, and nothing to report.
void release(void *p_block, void *) {
	if (p_block) {
		Memory::free_static(p_block, false);
	}
}

} // namespace

pcre2_general_context_32 *create_general_context() {
	return pcre2_general_context_create_32(&allocate, &release, nullptr);
}

pcre2_code_32 *compile(const String &p_pattern, uint32_t p_options, pcre2_general_context_32 *p_general, String &r_error) {
	pcre2_compile_context_32 *context = pcre2_compile_context_create_32(p_general);
	int error_code = 0;
	PCRE2_SIZE error_offset = 0;
	pcre2_code_32 *code = pcre2_compile_32(code_units(p_pattern), PCRE2_SIZE(p_pattern.length()), p_options, &error_code,
			&error_offset, context);
	pcre2_compile_context_free_32(context);
	if (!code) {
		PCRE2_UCHAR32 buffer[256];
		const int length = pcre2_get_error_message_32(error_code, buffer, 256);
		String message;
		if (length > 0) {
			message = String(reinterpret_cast<const CharType *>(buffer), length);
		}
		r_error = String::from_real(double(error_offset)) + ": " + message;
	}
	return code;
}

pcre2_match_context_32 *create_match_context(pcre2_general_context_32 *p_general) {
	pcre2_match_context_32 *context = pcre2_match_context_create_32(p_general);
	if (context) {
		pcre2_set_heap_limit_32(context, HEAP_LIMIT_KIB);
	}
	return context;
}

} // namespace pcre2_support
