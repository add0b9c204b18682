#ifndef ZARVO_VIEWPORT_H
#define ZARVO_VIEWPORT_H

// The node that gives its subtree a world and an input route. In a headless run nothing
// is drawn, so a viewport keeps the settings the tree gives it (size, screen rectangle,
// size override, quality switches) for whoever reads them, and routes input events to
// the nodes of its subtree that asked for them through its input groups.
//
// Every viewport is in the group "_viewports", through which the tree reaches all of them
// at once.

#include "core/math/rect2.h"
#include "core/math/transform_2d.h"
#include "core/reference.h"
#include "scene/main/node.h"

class InputEvent;
class Listener;
class World;
class World2D;

class Viewport : public Node {
	ZARVO_CLASS(Viewport, Node);

	Size2 size;
	Rect2 to_screen_rect;
	bool size_override = false;
	bool size_override_stretch = false;
	Size2 size_override_size;
	Size2 size_override_margin;
	bool handle_input_locally = true;
	bool audio_listener = false;
	bool audio_listener_2d = false;
	int msaa = 0;
	bool use_fxaa = false;
	bool use_debanding = false;
	bool hdr = true;
	bool physics_object_picking = false;
	Ref<World> world;
	int shadow_atlas_size = 0;
	int shadow_atlas_quadrant_subdiv[4] = { 0, 0, 0, 0 };
	// Made on first use: most viewports never need one.
	mutable Ref<World2D> world_2d;
	Transform2D canvas_transform;
	Transform2D global_canvas_transform;
	Listener *listener = nullptr;

	String _input_group(const char *p_prefix) const;

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_size(const Size2 &p_size) { size = p_size; }
	Size2 get_size() const { return size; }
	void set_attach_to_screen_rect(const Rect2 &p_rect) { to_screen_rect = p_rect; }
	Rect2 get_attach_to_screen_rect() const { return to_screen_rect; }
	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
	bool is_size_override_enabled() const { return size_override; }
	Size2 get_size_override() const { return size_override_size; }
	Vector2 get_size_override_margin() const { return size_override_margin; }
	void set_size_override_stretch(bool p_enable) { size_override_stretch = p_enable; }
	bool is_size_override_stretch_enabled() const { return size_override_stretch; }

	// The debugging tool's own view of the game. The canvas and 3D camera behind them are
	// not built yet, so these take the request and change nothing.
	void override_camera_2d_set(bool p_enable) { (void)p_enable; }
	void override_camera_2d_transform(const Transform2D &p_transform) { (void)p_transform; }
	void override_camera_3d_set(bool p_enable) { (void)p_enable; }
	void override_camera_3d_transform(const Transform &p_transform) { (void)p_transform; }
	void override_camera_3d_perspective(float p_fovy_degrees, float p_z_near, float p_z_far) {
		(void)p_fovy_degrees, (void)p_z_near, (void)p_z_far;
	}
	void override_camera_3d_orthogonal(float p_size, float p_z_near, float p_z_far) {
		(void)p_size, (void)p_z_near, (void)p_z_far;
	}

	void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
	bool is_handling_input_locally() const { return handle_input_locally; }
	void set_as_audio_listener(bool p_enable) { audio_listener = p_enable; }
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable) { audio_listener_2d = p_enable; }
	bool is_audio_listener_2d() const { return audio_listener_2d; }
	void set_msaa(int p_msaa) { msaa = p_msaa; }
	int get_msaa() const { return msaa; }
	void set_use_fxaa(bool p_fxaa) { use_fxaa = p_fxaa; }
	bool get_use_fxaa() const { return use_fxaa; }
	void set_use_debanding(bool p_debanding) { use_debanding = p_debanding; }
	bool get_use_debanding() const { return use_debanding; }
	void set_hdr(bool p_hdr) { hdr = p_hdr; }
	bool get_hdr() const { return hdr; }
	void set_physics_object_picking(bool p_enable) { physics_object_picking = p_enable; }
	bool get_physics_object_picking() const { return physics_object_picking; }

	// Kept for the scene renderer's shadow atlas; nothing is drawn here yet.
	void set_shadow_atlas_size(int p_size) { shadow_atlas_size = p_size; }
	int get_shadow_atlas_size() const { return shadow_atlas_size; }
	void set_shadow_atlas_quadrant_subdiv(int p_quadrant, int p_subdiv);
	int get_shadow_atlas_quadrant_subdiv(int p_quadrant) const;

	void set_world(const Ref<World> &p_world);
	Ref<World> get_world() const;

	// The 2D world the viewport's canvas items live in; every viewport has its own until
	// given another. The viewport is in its world's registry while it is in a tree.
	void set_world_2d(const Ref<World2D> &p_world_2d);
	Ref<World2D> get_world_2d() const;
	// World point to screen: the canvas transform first, then the global one.
	void set_canvas_transform(const Transform2D &p_transform) { canvas_transform = p_transform; }
	Transform2D get_canvas_transform() const { return canvas_transform; }
	void set_global_canvas_transform(const Transform2D &p_transform) { global_canvas_transform = p_transform; }
	Transform2D get_global_canvas_transform() const { return global_canvas_transform; }
	// Position (0, 0) and the size: the override's when active, the window's for a zero size.
	Rect2 get_visible_rect() const;

	// The listener node that hears for the viewport's 3D sound in place of its camera.
	void _listener_set(Listener *p_listener) { listener = p_listener; }
	Listener *get_listener() const { return listener; }

	// What the tree calls on every viewport through "_viewports". Without physics or
	// visual servers there is nothing to pick and no world to update.
	void _process_picking(bool p_ignore_paused) { (void)p_ignore_paused; }
	void update_worlds() {}
	void _vp_input(const Ref<InputEvent> &p_event);
	void _vp_unhandled_input(const Ref<InputEvent> &p_event);
	void _vp_input_text(const String &p_text) { (void)p_text; }

	Viewport();
	~Viewport() override;
};

#endif // ZARVO_VIEWPORT_H
