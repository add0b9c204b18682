#ifndef ZARVO_INPUT_H
#define ZARVO_INPUT_H

#include "core/math/vector2.h"
#include "core/object.h"

class Resource;
template <class T>
class Ref;

// The input singleton scripts query: devices, pressed state and the mouse. The platform
// creates the one implementation (InputDefault) at its start-up.
class Input : public Object {
	ZARVO_CLASS(Input, Object);

	static Input *singleton;

public:
	enum MouseMode {
		MOUSE_MODE_VISIBLE,
		MOUSE_MODE_HIDDEN,
		MOUSE_MODE_CAPTURED,
		MOUSE_MODE_CONFINED
	};

	enum CursorShape {
		CURSOR_ARROW,
		CURSOR_IBEAM,
		CURSOR_POINTING_HAND,
		CURSOR_CROSS,
		CURSOR_WAIT,
		CURSOR_BUSY,
		CURSOR_DRAG,
		CURSOR_CAN_DROP,
		CURSOR_FORBIDDEN,
		CURSOR_VSIZE,
		CURSOR_HSIZE,
		CURSOR_BDIAGSIZE,
		CURSOR_FDIAGSIZE,
		CURSOR_MOVE,
		CURSOR_VSPLIT,
		CURSOR_HSPLIT,
		CURSOR_HELP,
		CURSOR_MAX
	};

	static Input *get_singleton() { return singleton; }

	virtual void set_mouse_mode(MouseMode p_mode) = 0;
	virtual MouseMode get_mouse_mode() const = 0;
	// p_cursor is a texture, or an empty reference for the platform's own cursor.
	virtual void set_custom_mouse_cursor(const Ref<Resource> &p_cursor, CursorShape p_shape = CURSOR_ARROW,
			const Vector2 &p_hotspot = Vector2()) = 0;

	// The newest input object is the singleton.
	Input();
	~Input() override;
};

#endif // ZARVO_INPUT_H
