/*
 * Keeps the inputs of the scroll apart from its result. The setters and _camera_moved write the
 * inputs, refresh_layers derives effective_offset from them, and a layer that has to place itself
 * again reads the result through get_final_offset, which is as recent as the last refresh.
 */
#ifndef ZARVO_PARALLAX_BACKGROUND_H
#define ZARVO_PARALLAX_BACKGROUND_H

// A canvas layer that follows the current camera of its viewport and moves each of its
// parallax layers by the layer's own motion scale, wrapping layers that mirror.

#include "scene/main/canvas_layer.h"

class ParallaxBackground : public CanvasLayer {
	ZARVO_CLASS(ParallaxBackground, CanvasLayer);

	// The camera transform's origin, or the value last set by hand; base scale and base offset are
	// applied on top without changing it.
	Vector2 scroll_offset;
	float camera_zoom_factor = 1.0f;
	Vector2 scroll_base_offset;
	Vector2 scroll_base_scale = Vector2(1, 1);
	Vector2 camera_screen_offset;
	String viewport_group;
	Vector2 scroll_limit_begin;
	Vector2 scroll_limit_end;
	Vector2 effective_offset;
	// When true, layers are placed with the zoom divided back out and keep their rest scale.
	bool scroll_ignore_camera_zoom = false;

	void refresh_layers();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void _camera_moved(const Transform2D &p_transform, const Vector2 &p_screen_offset);
	void set_scroll_offset(const Vector2 &p_offset);
	Vector2 get_scroll_offset() const { return scroll_offset; }
	void set_scroll_base_offset(const Vector2 &p_offset);
	Vector2 get_scroll_base_offset() const { return scroll_base_offset; }
	void set_scroll_base_scale(const Vector2 &p_scale);
	Vector2 get_scroll_base_scale() const { return scroll_base_scale; }
	void set_limit_begin(const Vector2 &p_limit);
	Vector2 get_limit_begin() const { return scroll_limit_begin; }
	void set_limit_end(const Vector2 &p_limit);
	Vector2 get_limit_end() const { return scroll_limit_end; }
	void set_ignore_camera_zoom(bool p_ignore) { scroll_ignore_camera_zoom = p_ignore; }
	bool is_ignore_camera_zoom() const { return scroll_ignore_camera_zoom; }

	Vector2 get_final_offset() const { return effective_offset; }
	float get_camera_zoom_factor() const { return camera_zoom_factor; }

	ParallaxBackground();
};

#endif // ZARVO_PARALLAX_BACKGROUND_H
