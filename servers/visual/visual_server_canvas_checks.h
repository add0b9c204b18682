#ifndef ZARVO_VISUAL_SERVER_CANVAS_CHECKS_H
#define ZARVO_VISUAL_SERVER_CANVAS_CHECKS_H

// The checks of the canvas server's operations: reported from the operation, under the
// canvas server's file name, returning at once.

#include "core/error_macros.h"

#define CANVAS_FILE "servers/visual/visual_server_canvas"
#define CANVAS_FAIL_COND(m_cond) ERR_FAIL_COND_AT(CANVAS_FILE, __LINE__, m_cond)

// Every item operation looks its record up first; a stale handle, or one of another
// kind (a canvas given as an item), names nothing, exactly like the empty one.
#define GET_ITEM_OR_FAIL()                                   \
	Item *canvas_item = canvas_item_owner.getornull(p_item); \
	CANVAS_FAIL_COND(!canvas_item)

#endif // ZARVO_VISUAL_SERVER_CANVAS_CHECKS_H
