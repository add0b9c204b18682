#ifndef ZARVO_CAMERA_2D_H
#define ZARVO_CAMERA_2D_H

// A camera that scrolls the canvas of a viewport so that it stays in view: drag margins,
// scroll limits, smoothing, an offset and a zoom turn the node's position into the
// viewport's canvas transform, and every parallax background of that viewport hears of
// each move.

#include "scene/2d/node_2d.h"

class Viewport;

class Camera2D : public Node2D {
	ZARVO_CLASS(Camera2D, Node2D);

public:
	enum AnchorMode {
		ANCHOR_MODE_FIXED_TOP_LEFT,
		ANCHOR_MODE_DRAG_CENTER,
	};
	enum Camera2DProcessMode {
		CAMERA2D_PROCESS_PHYSICS,
		CAMERA2D_PROCESS_IDLE,
	};

private:
	Vector2 camera_position;
	Vector2 smoothed_position;
	bool snap_pending = true;
	// The custom viewport is not owned: its id tells whether it still exists.
	ObjectID custom_viewport_id = 0;
	Viewport *custom_viewport = nullptr;
	Viewport *active_viewport = nullptr;
	StringName viewport_group;
	StringName canvas_group;
	RID canvas_rid;
	Vector2 offset;
	Vector2 zoom = Vector2(1, 1);
	int anchor_mode = ANCHOR_MODE_DRAG_CENTER;
	bool rotating = false;
	bool current = false;
	float smoothing_speed = 5.0f;
	bool smoothing_enabled = false;
	bool smoothing_in_effect = false;
	int limits[4] = { -10000000, -10000000, 10000000, 10000000 };
	bool limit_smoothed = false;
	float drag_margins[4] = { 0.2f, 0.2f, 0.2f, 0.2f };
	bool drag_margin_h_enabled = false;
	bool drag_margin_v_enabled = false;
	float offset_h = 0.0f;
	float offset_v = 0.0f;
	bool offset_h_pending = false;
	bool offset_v_pending = false;
	Vector2 camera_screen_center;
	bool editor_draw_screen = true;
	bool editor_draw_limits = false;
	bool editor_draw_drag_margin = false;
	int process_mode = CAMERA2D_PROCESS_IDLE;

	bool custom_viewport_gone() const;
	void attach_to_viewport();
	void detach_size_changed();
	void apply_process_mode();
	// The offset placement of one axis: the camera put by the offset fraction of the
	// margin on the side it points to, without the zoom.
	float placed_by_offset(float p_target, float p_half_screen, float p_offset, int p_negative_side,
			int p_positive_side) const;
	// Runs the scroll update while the smoothing state stays as it was.
	template <class F>
	void keeping_smoothed_position(F p_store);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	virtual Transform2D get_camera_transform();

	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }
	void set_anchor_mode(int p_mode);
	int get_anchor_mode() const { return anchor_mode; }
	void set_rotating(bool p_rotating);
	bool is_rotating() const { return rotating; }
	void make_current();
	void clear_current();
	void _make_current(Object *p_which);
	void _update_scroll();
	void set_process_mode(int p_mode);
	int get_process_mode() const { return process_mode; }
	void _set_current(bool p_current);
	bool is_current() const { return current; }
	void set_limit(int p_margin, int p_limit);
	int get_limit(int p_margin) const;
	void set_limit_smoothing_enabled(bool p_enabled);
	bool is_limit_smoothing_enabled() const { return limit_smoothed; }
	void set_v_drag_enabled(bool p_enabled) { drag_margin_v_enabled = p_enabled; }
	bool is_v_drag_enabled() const { return drag_margin_v_enabled; }
	void set_h_drag_enabled(bool p_enabled) { drag_margin_h_enabled = p_enabled; }
	bool is_h_drag_enabled() const { return drag_margin_h_enabled; }
	void set_v_offset(float p_offset);
	float get_v_offset() const { return offset_v; }
	void set_h_offset(float p_offset);
	float get_h_offset() const { return offset_h; }
	void set_drag_margin(int p_margin, float p_drag_margin);
	float get_drag_margin(int p_margin) const;
	Vector2 get_camera_position() const { return camera_position; }
	Vector2 get_camera_screen_center() const { return camera_screen_center; }
	void set_zoom(const Vector2 &p_zoom);
	Vector2 get_zoom() const { return zoom; }
	void set_custom_viewport(Node *p_viewport);
	Node *get_custom_viewport() const;
	void set_follow_smoothing(float p_speed) { smoothing_speed = p_speed; }
	float get_follow_smoothing() const { return smoothing_speed; }
	void set_enable_follow_smoothing(bool p_enabled);
	bool is_follow_smoothing_enabled() const { return smoothing_enabled; }
	void force_update_scroll() { _update_scroll(); }
	void reset_smoothing();
	void align();
	void set_screen_drawing_enabled(bool p_enabled) { editor_draw_screen = p_enabled; }
	bool is_screen_drawing_enabled() const { return editor_draw_screen; }
	void set_limit_drawing_enabled(bool p_enabled) { editor_draw_limits = p_enabled; }
	bool is_limit_drawing_enabled() const { return editor_draw_limits; }
	void set_margin_drawing_enabled(bool p_enabled) { editor_draw_drag_margin = p_enabled; }
	bool is_margin_drawing_enabled() const { return editor_draw_drag_margin; }

	Camera2D();
	~Camera2D() override;
};

#endif // ZARVO_CAMERA_2D_H
