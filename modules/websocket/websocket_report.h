#ifndef ZARVO_WEBSOCKET_REPORT_H
#define ZARVO_WEBSOCKET_REPORT_H

// Reports for checks whose words differ from the code that makes them: a condition
// evaluated in another form, or a value returned that the words name otherwise.

#include "core/error_macros.h"

// Reports "Condition "<m_text>" is true. Returned: <m_retval>" and returns m_retval.
#define WS_FAIL_TEXT_V(m_text, m_retval)                                                                          \
	do {                                                                                                          \
		report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" m_text "\" is true. Returned: " #m_retval); \
		return m_retval;                                                                                          \
	} while (0)

// ERR_FAIL_COND_V for a function returning a reference, reported as returning nullptr.
#define WS_FAIL_COND_NULL_REF(m_cond, m_type)                                                                            \
	do {                                                                                                                 \
		if (unlikely(m_cond)) {                                                                                          \
			report_error(FUNCTION_STR, __FILE__, __LINE__, "Condition \"" _STR(m_cond) "\" is true. Returned: nullptr"); \
			return Ref<m_type>();                                                                                        \
		}                                                                                                                \
	} while (0)

#endif // ZARVO_WEBSOCKET_REPORT_H
