#ifndef ZARVO_VISUAL_SCRIPT_ERRORS_H
#define ZARVO_VISUAL_SCRIPT_ERRORS_H

// The resource's refusals all name one source file, whichever of its files makes them.

#include "core/error_macros.h"

#define VS_FILE "modules/visual_script/visual_script"

#define VS_FAIL_COND(m_cond) ERR_FAIL_COND_AT(VS_FILE, __LINE__, m_cond)
#define VS_FAIL_COND_V(m_cond, m_retval) ERR_FAIL_COND_V_AT(VS_FILE, __LINE__, m_cond, m_retval)
#define VS_FAIL_INDEX(m_index, m_size) ERR_FAIL_INDEX_AT(VS_FILE, __LINE__, m_index, m_size)
#define VS_FAIL_INDEX_V(m_index, m_size, m_retval) ERR_FAIL_INDEX_V_AT(VS_FILE, __LINE__, m_index, m_size, m_retval)

#endif // ZARVO_VISUAL_SCRIPT_ERRORS_H
