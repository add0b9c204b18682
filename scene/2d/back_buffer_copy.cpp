/*
 * Keeps the server's back buffer copy for this canvas item in step with the node: the constructor
 * and both setters resend the whole state, so mode and rectangle may be set in either order.
 */
#include "scene/2d/back_buffer_copy.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

BackBufferCopy::BackBufferCopy() {
	// Sends the defaults at once, so a node left untouched already copies its rectangle from
	// (-100, -100) to (100, 100).
	update_copy_mode();
}

void BackBufferCopy::update_copy_mode() {
	VisualServer *server = VisualServer::get_singleton();
	// Without a server the values stay in the node, and the next setter call that finds one sends
	// them.
	if (!server) {
		return;
	}
	// An enabled copy of the empty rectangle is a copy of the whole screen.
	switch (copy_mode) {
		case COPY_MODE_DISABLED:
			server->canvas_item_set_copy_to_backbuffer(get_canvas_item(), false, Rect2());
			break;
		case COPY_MODE_RECT:
			server->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, rect);
			break;
		case COPY_MODE_VIEWPORT:
			server->canvas_item_set_copy_to_backbuffer(get_canvas_item(), true, Rect2());
			break;
		default:
			break;
	}
}

// The rectangle is kept in every mode, so one set under Viewport counts once the mode returns to
// Rect.
void BackBufferCopy::set_rect(const Rect2 &p_rect) {
	rect = p_rect;
	update_copy_mode();
}

void BackBufferCopy::set_copy_mode(int p_mode) {
	copy_mode = p_mode;
	update_copy_mode();
}

void BackBufferCopy::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_rect", &BackBufferCopy::set_rect);
	ClassDB::bind_method("get_rect", &BackBufferCopy::get_rect);
	ClassDB::bind_method("set_copy_mode", &BackBufferCopy::set_copy_mode);
	ClassDB::bind_method("get_copy_mode", &BackBufferCopy::get_copy_mode);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "copy_mode", PROPERTY_HINT_ENUM, "Disabled,Rect,Viewport"),
			"set_copy_mode", "get_copy_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::RECT2, "rect"), "set_rect", "get_rect");
	ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_DISABLED", COPY_MODE_DISABLED);
	ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_RECT", COPY_MODE_RECT);
	ClassDB::bind_integer_constant(cls, "CopyMode", "COPY_MODE_VIEWPORT", COPY_MODE_VIEWPORT);
}
