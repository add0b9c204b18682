#ifndef ZARVO_BACK_BUFFER_COPY_H
#define ZARVO_BACK_BUFFER_COPY_H

// A point in the canvas draw order where the screen drawn so far is copied into the back
// buffer, for the shaders of items drawn after it: a rectangle of its own space, the whole
// screen, or nothing.

#include "scene/2d/node_2d.h"

class BackBufferCopy : public Node2D {
	ZARVO_CLASS(BackBufferCopy, Node2D);

public:
	enum CopyMode {
		COPY_MODE_DISABLED,
		COPY_MODE_RECT,
		COPY_MODE_VIEWPORT,
	};

private:
	Rect2 rect = Rect2(-100, -100, 200, 200);
	int copy_mode = COPY_MODE_RECT;

	void update_copy_mode();

protected:
	static void register_methods();

public:
	void set_rect(const Rect2 &p_rect);
	Rect2 get_rect() const { return rect; }
	void set_copy_mode(int p_mode);
	int get_copy_mode() const { return copy_mode; }
	Rect2 get_local_rect() const override { return rect; }

	BackBufferCopy();
};

#endif // ZARVO_BACK_BUFFER_COPY_H
