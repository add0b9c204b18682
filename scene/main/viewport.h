#ifndef ZARVO_VIEWPORT_H
#define ZARVO_VIEWPORT_H

// The node that gives its subtree a world, a render target and an input route. A viewport
// owns a server viewport with its render-target texture, a World2D (its canvas, 2D space
// and notifier grid) and may own or inherit a World. It keeps the cameras and listeners
// of its world and which of them is current, the canvas layers drawn into it, its size
// with the size override and stretch, and the render settings it forwards to the server.
//
// While in a tree a viewport is in the group "_viewports", through which the tree calls
// update_worlds after every physics step and idle frame.

#include "core/list.h"
#include "core/map.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/object_id.h"
#include "core/reference.h"
#include "core/set.h"
#include "core/variant.h"
#include "scene/main/node.h"
#include "scene/resources/texture.h"

class Camera;
class CanvasItem;
class CollisionObject;
class Control;
class CanvasLayer;
class InputEvent;
class Listener;
class Viewport;
class World;
class World2D;

// The texture that shows a viewport's render target: the viewport's own default one, or
// one saved in a scene that names its viewport by a path from the scene's root.
class ViewportTexture : public Texture {
	ZARVO_CLASS(ViewportTexture, Texture);

	NodePath path;
	Viewport *vp = nullptr;
	uint32_t flags = 0;
	RID proxy;

	friend class Viewport;

protected:
	static void register_methods();

public:
	int get_width() const override;
	int get_height() const override;
	Size2 get_size() const override;
	RID get_rid() const override { return proxy; }
	bool is_pixel_opaque(int p_x, int p_y) const override;
	bool has_alpha() const override { return false; }
	void set_flags(uint32_t p_flags) override;
	uint32_t get_flags() const override { return flags; }
	Ref<Image> get_data() const override;
	void setup_local_to_scene() override;

	void set_viewport_path_in_scene(const NodePath &p_path);
	NodePath get_viewport_path_in_scene() const { return path; }
	Viewport *get_linked_viewport() const { return vp; }

	ViewportTexture();
	~ViewportTexture() override;
};

class Viewport : public Node {
	ZARVO_CLASS(Viewport, Node);

public:
	enum UpdateMode : int32_t {
		UPDATE_DISABLED,
		UPDATE_ONCE,
		UPDATE_WHEN_VISIBLE,
		UPDATE_ALWAYS
	};
	enum ShadowAtlasQuadrantSubdiv : int32_t {
		SHADOW_ATLAS_QUADRANT_SUBDIV_DISABLED,
		SHADOW_ATLAS_QUADRANT_SUBDIV_1,
		SHADOW_ATLAS_QUADRANT_SUBDIV_4,
		SHADOW_ATLAS_QUADRANT_SUBDIV_16,
		SHADOW_ATLAS_QUADRANT_SUBDIV_64,
		SHADOW_ATLAS_QUADRANT_SUBDIV_256,
		SHADOW_ATLAS_QUADRANT_SUBDIV_1024,
		SHADOW_ATLAS_QUADRANT_SUBDIV_MAX
	};
	enum RenderInfo : int32_t {
		RENDER_INFO_OBJECTS_IN_FRAME,
		RENDER_INFO_VERTICES_IN_FRAME,
		RENDER_INFO_MATERIAL_CHANGES_IN_FRAME,
		RENDER_INFO_SHADER_CHANGES_IN_FRAME,
		RENDER_INFO_SURFACE_CHANGES_IN_FRAME,
		RENDER_INFO_DRAW_CALLS_IN_FRAME,
		RENDER_INFO_2D_ITEMS_IN_FRAME,
		RENDER_INFO_2D_DRAW_CALLS_IN_FRAME,
		RENDER_INFO_MAX
	};
	enum DebugDraw : int32_t {
		DEBUG_DRAW_DISABLED,
		DEBUG_DRAW_UNSHADED,
		DEBUG_DRAW_OVERDRAW,
		DEBUG_DRAW_WIREFRAME
	};
	enum MSAA : int32_t {
		MSAA_DISABLED,
		MSAA_2X,
		MSAA_4X,
		MSAA_8X,
		MSAA_16X
	};
	enum Usage : int32_t {
		USAGE_2D,
		USAGE_2D_NO_SAMPLING,
		USAGE_3D,
		USAGE_3D_NO_EFFECTS
	};
	// The device of the mouse motion picking makes up while the mouse stands still.
	enum {
		SYNTHETIC_PICK_DEVICE = -2,
	};
	enum ClearMode : int32_t {
		CLEAR_MODE_ALWAYS,
		CLEAR_MODE_NEVER,
		CLEAR_MODE_ONLY_NEXT_FRAME
	};

	// What a camera node is told when it becomes or stops being its viewport's current one.
	enum {
		NOTIFICATION_CAMERA_BECAME_CURRENT = 50,
		NOTIFICATION_CAMERA_LOST_CURRENT = 51,
	};
	// What the 3D nodes below a viewport are told when its 3D world changes.
	enum {
		NOTIFICATION_ENTER_WORLD = 41,
		NOTIFICATION_EXIT_WORLD = 42,
	};

private:
	friend class ViewportTexture;
	friend class Control;

	Viewport *parent = nullptr;
	Listener *listener = nullptr;
	Set<Listener *> listeners;
	bool arvr = false;

	// The camera the remote debugger imposes; while it exists the current camera node's
	// camera is not attached to the server viewport.
	struct CameraOverride {
		Transform transform;
		int32_t projection = 0; // 0 perspective, 1 orthogonal.
		// False after a camera is (re-)created: its projection is the server's default, so
		// the next projection call must reach it whatever was stored before.
		bool projection_sent = false;
		float fov = 0.0f;
		float size = 0.0f;
		float z_near = 0.0f;
		float z_far = 0.0f;
		RID rid;
	} camera_override;

	Camera *camera = nullptr;
	Set<Camera *> cameras;
	Set<CanvasLayer *> canvas_layers;
	// The draw index the next root item of the world canvas takes; reset when a root item
	// joins, after which the root items renumber themselves in their group's order.
	int root_draw_counter = 0;

	RID viewport;
	RID current_canvas;

	bool audio_listener = false;
	bool audio_listener_2d = false;

	bool override_canvas_transform = false;
	Transform2D canvas_transform_override;
	Transform2D canvas_transform;
	Transform2D global_canvas_transform;
	Transform2D stretch_transform;

	Size2 size;
	Rect2 to_screen_rect;
	bool render_direct_to_screen = false;

	bool size_override = false;
	bool size_override_stretch = false;
	Size2 size_override_size = Size2(1, 1);
	Size2 size_override_margin;

	bool transparent_bg = false;
	bool vflip = false;
	ClearMode clear_mode = CLEAR_MODE_ALWAYS;
	bool gui_snap_controls_to_pixels = true;
	bool physics_object_picking = false;
	bool handle_input_locally = true;
	bool local_input_handled = false;

	Ref<World2D> world_2d;
	Ref<World> world;
	Ref<World> own_world;

	StringName input_group;
	StringName gui_input_group;
	StringName unhandled_input_group;
	StringName unhandled_key_input_group;

	bool disable_3d = false;
	bool keep_3d_linear = false;
	UpdateMode update_mode = UPDATE_WHEN_VISIBLE;
	RID texture_rid;
	uint32_t texture_flags = 0;

	DebugDraw debug_draw = DEBUG_DRAW_DISABLED;
	Usage usage = USAGE_3D;
	int shadow_atlas_size = 0;
	ShadowAtlasQuadrantSubdiv shadow_atlas_quadrant_subdiv[4];
	MSAA msaa = MSAA_DISABLED;
	bool use_fxaa = false;
	bool use_debanding = false;
	bool hdr = true;

	Ref<ViewportTexture> default_texture;
	Set<ViewportTexture *> viewport_textures;

	// Physics picking: the queued events, the 3D capture and hover, what the last 3D event
	// saw, and the 2D objects under the mouse with the frame a mouse event last hit them.
	List<Ref<InputEvent>> pick_events;
	ObjectID pick_capture_id = 0;
	ObjectID pick_hover_id = 0;
	Transform pick_last_object_transform;
	Transform pick_last_camera_transform;
	ObjectID pick_last_id = 0;
	bool pick_has_last_mouse_pos = false;
	Vector2 pick_last_mouse_pos; // Infinite until the first mouse event.
	struct {
		bool alt = false;
		bool control = false;
		bool shift = false;
		bool meta = false;
		int32_t button_mask = 0;
	} pick_last_mouse_state;
	Map<ObjectID, uint64_t> pick_hover_2d;

	// What the GUI stage keeps between events. Controls are plain pointers: each one
	// clears itself from here when it leaves the canvas or hides.
	struct GUI {
		bool event_accepted = false;
		Control *pressed_control = nullptr;
		Control *last_pressed_control = nullptr;
		Control *click_grab_target = nullptr;
		int32_t pressed_buttons = 0;
		Control *keyboard_focus = nullptr;
		Control *hovered_control = nullptr;
		Control *tooltip_source = nullptr;
		Control *tooltip_window = nullptr;
		Control *tooltip_text_label = nullptr;
		Vector2 tooltip_anchor;
		Vector2 last_pointer_position;
		Vector2 drag_distance;
		bool drag_tried = false;
		Variant drag_payload;
		ObjectID preview_object_id = 0;
		List<Control *> modal_stack;
		Transform2D pressed_inverse_transform;
		bool subwindows_unsorted = false;
		bool subwindows_stale = false;
		List<Control *> visible_subwindows;
		List<Control *> known_subwindows;
		bool roots_unsorted = false;
		List<Control *> root_controls;
		bool drag_active = false;
	} gui;

	// The GUI's tooltip delay and countdown; negative: no countdown.
	float tooltip_wait = 0.5f;
	float tooltip_countdown = -1.0f;
	bool gui_disable_input = false;

	void _send_global_transform();
	void _send_canvas_transform(const Transform2D &p_transform);
	void _attach_canvas();
	void _propagate_world(Node *p_node, int p_what);
	Ref<World> _duplicate_world() const;
	// Viewport coordinates from the screen's: the attach-to-screen mapping, then the
	// inverse final transform.
	Transform2D _get_input_pre_xform() const;
	void _gui_input_event(const Ref<InputEvent> &p_event);
	void _gui_mouse_button(const Ref<InputEvent> &p_event);
	void _gui_mouse_motion(const Ref<InputEvent> &p_event);
	bool _gui_pointer_event(const Ref<InputEvent> &p_event);
	void _gui_action_event(const Ref<InputEvent> &p_event);
	void _gui_sort_modal_stack();
	// Drops the current drag: its preview, its payload, and tells the tree it ended.
	void _gui_end_drag();
	void _gui_drop_pressed_state();
	bool _gui_under_modal_top(const Control *p_control) const;
	void _gui_show_tooltip();
	void _gui_tooltip_rules(Control *p_over, const Vector2 &p_mpos);
	void _gui_restart_tooltip(Control *p_over, const Vector2 &p_mpos);
	void _send_input_event_3d(CollisionObject *p_object, Camera *p_camera, const Ref<InputEvent> &p_event,
			const Vector3 &p_pos, const Vector3 &p_normal, int p_shape);
	void _set_scenario_from_world();
	void _set_own_world(bool p_enable);

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void validate_property(PropertyInfo &p_property) const override;
	String get_configuration_warning() const override;

	RID get_viewport_rid() const { return viewport; }
	Ref<ViewportTexture> get_texture() const { return default_texture; }

	// ---- Worlds ----
	void set_world_2d(const Ref<World2D> &p_world_2d);
	Ref<World2D> get_world_2d() const;
	Ref<World2D> find_world_2d() const;
	void set_world(const Ref<World> &p_world);
	Ref<World> get_world() const;
	Ref<World> find_world() const;
	void set_use_own_world(bool p_enable);
	bool is_using_own_world() const { return own_world.is_valid(); }
	void _own_world_changed();
	void announce_world_exit(Node *p_from) { _propagate_world(p_from, NOTIFICATION_EXIT_WORLD); }
	void announce_world_enter(Node *p_from) { _propagate_world(p_from, NOTIFICATION_ENTER_WORLD); }

	// ---- Cameras, listeners, canvas layers ----
	Camera *get_camera() const { return camera; }
	void set_current_camera(Camera *p_camera);
	// The registry of the world's cameras and listeners, kept by the nodes themselves.
	void _camera_add(Camera *p_camera) { cameras.insert(p_camera); }
	void _camera_remove(Camera *p_camera) { cameras.erase(p_camera); }
	const Set<Camera *> &get_registered_cameras() const { return cameras; }
	void _listener_add(Listener *p_listener) { listeners.insert(p_listener); }
	void _listener_remove(Listener *p_listener) { listeners.erase(p_listener); }
	const Set<Listener *> &get_registered_listeners() const { return listeners; }
	// The listener node that hears for the viewport's 3D sound in place of its camera.
	void _listener_set(Listener *p_listener) { listener = p_listener; }
	Listener *get_listener() const { return listener; }
	void _canvas_layer_add(CanvasLayer *p_layer) { canvas_layers.insert(p_layer); }
	void _canvas_layer_remove(CanvasLayer *p_layer);
	const Set<CanvasLayer *> &get_canvas_layers() const { return canvas_layers; }
	void reset_root_draw_counter() { root_draw_counter = 0; }
	int take_root_draw_index() { return root_draw_counter++; }
	Viewport *get_parent_viewport() const { return parent; }

	// ---- Size and canvas transforms ----
	void set_size(const Size2 &p_size);
	Size2 get_size() const { return size; }
	void set_attach_to_screen_rect(const Rect2 &p_rect);
	Rect2 get_attach_to_screen_rect() const { return to_screen_rect; }
	void set_size_override(bool p_enable, const Size2 &p_size = Size2(-1, -1), const Vector2 &p_margin = Vector2());
	bool is_size_override_enabled() const { return size_override; }
	Size2 get_size_override() const { return size_override_size; }
	Vector2 get_size_override_margin() const { return size_override_margin; }
	void set_size_override_stretch(bool p_enable);
	bool is_size_override_stretch_enabled() const { return size_override_stretch; }
	void update_stretch_transform();
	Transform2D get_stretch_transform() const { return stretch_transform; }
	// World point to screen: the canvas transform first, then the global one.
	void set_canvas_transform(const Transform2D &p_transform);
	Transform2D get_canvas_transform() const { return canvas_transform; }
	void set_global_canvas_transform(const Transform2D &p_transform);
	Transform2D get_global_canvas_transform() const { return global_canvas_transform; }
	// Position (0, 0) and the size: the override's when active, the window's for a zero size.
	Rect2 get_visible_rect() const;

	// ---- Render settings ----
	void set_use_arvr(bool p_use_arvr);
	bool use_arvr() const { return arvr; }
	void set_transparent_background(bool p_enable);
	bool has_transparent_background() const { return transparent_bg; }
	void set_vflip(bool p_enable);
	bool get_vflip() const { return vflip; }
	void set_clear_mode(ClearMode p_mode);
	ClearMode get_clear_mode() const { return clear_mode; }
	void set_update_mode(UpdateMode p_mode);
	UpdateMode get_update_mode() const { return update_mode; }
	void set_msaa(MSAA p_msaa);
	MSAA get_msaa() const { return msaa; }
	void set_use_fxaa(bool p_fxaa);
	bool get_use_fxaa() const { return use_fxaa; }
	void set_use_debanding(bool p_debanding);
	bool get_use_debanding() const { return use_debanding; }
	void set_hdr(bool p_hdr);
	bool get_hdr() const { return hdr; }
	void set_usage(Usage p_usage);
	Usage get_usage() const { return usage; }
	void set_debug_draw(DebugDraw p_draw);
	DebugDraw get_debug_draw() const { return debug_draw; }
	void set_use_render_direct_to_screen(bool p_enable);
	bool is_using_render_direct_to_screen() const { return render_direct_to_screen; }
	void set_disable_3d(bool p_disable);
	bool is_3d_disabled() const { return disable_3d; }
	void set_keep_3d_linear(bool p_keep);
	bool get_keep_3d_linear() const { return keep_3d_linear; }
	void set_shadow_atlas_size(int p_size);
	int get_shadow_atlas_size() const { return shadow_atlas_size; }
	// The subdivision as a plain integer: project settings hand it over as read.
	void set_shadow_atlas_quadrant_subdiv(int p_quadrant, int p_subdiv);
	ShadowAtlasQuadrantSubdiv get_shadow_atlas_quadrant_subdiv(int p_quadrant) const;
	int get_render_info(RenderInfo p_info);

	void set_snap_controls_to_pixels(bool p_enable) { gui_snap_controls_to_pixels = p_enable; }
	bool is_snap_controls_to_pixels_enabled() const { return gui_snap_controls_to_pixels; }
	void set_disable_input(bool p_disable) { gui_disable_input = p_disable; }
	bool is_input_disabled() const { return gui_disable_input; }
	void set_handle_input_locally(bool p_enable) { handle_input_locally = p_enable; }
	bool is_handling_input_locally() const { return handle_input_locally; }
	void set_as_audio_listener(bool p_enable);
	bool is_audio_listener() const { return audio_listener; }
	void set_as_audio_listener_2d(bool p_enable);
	bool is_audio_listener_2d() const { return audio_listener_2d; }
	void set_physics_object_picking(bool p_enable);
	bool get_physics_object_picking() const { return physics_object_picking; }

	// ---- The remote debugger's own view of the game ----
	void override_camera_2d_set(bool p_enable);
	void override_camera_2d_transform(const Transform2D &p_transform);
	bool is_camera_2d_override_enabled() const { return override_canvas_transform; }
	void override_camera_3d_set(bool p_enable);
	void override_camera_3d_transform(const Transform &p_transform);
	void override_camera_3d_perspective(float p_fovy_degrees, float p_z_near, float p_z_far);
	void override_camera_3d_orthogonal(float p_size, float p_z_near, float p_z_far);
	RID get_camera_3d_override_rid() const { return camera_override.rid; }

	// ---- Per frame ----
	// Hands the visible rectangle to the 2D world and runs the 2D and 3D notifier passes.
	void update_worlds();
	void _process_picking(bool p_ignore_paused);
	// Ends the mouse-over state of the hovered collision objects (all, or only those that
	// cannot process while paused).
	void _drop_pick_hover(bool p_paused_only);

	// ---- Input ----
	// The tree's entry points: the event is localized, then delivered.
	void _vp_input(const Ref<InputEvent> &p_event);
	void _vp_unhandled_input(const Ref<InputEvent> &p_event);
	void _vp_input_text(const String &p_text);
	// Delivery of an event already in viewport coordinates.
	void input(const Ref<InputEvent> &p_event);
	void unhandled_input(const Ref<InputEvent> &p_event);
	void set_input_as_handled();
	bool is_input_handled() const;
	Ref<InputEvent> localize_input(const Ref<InputEvent> &p_event) const;
	Vector2 get_host_offset() const;
	// The stretch transform after the global canvas transform.
	Transform2D get_final_transform() const;
	Vector2 get_mouse_position() const;
	void warp_mouse(const Vector2 &p_position);
	// The queue physics picking works through on the next physics frame.
	const List<Ref<InputEvent>> &get_pick_events() const { return pick_events; }

	// ---- GUI ----
	Control *gui_pick_control(const Vector2 &p_point);
	Control *gui_pick_control_in(CanvasItem *p_item, const Vector2 &p_point, const Transform2D &p_parent_xform);
	Control *_gui_pick_from_root(Control *p_root, const Vector2 &p_point, bool p_listed_as_root);
	// gui_pick_control_in for an item known to be a control.
	Control *_gui_pick_control_at(Control *p_control, const Vector2 &p_point, const Transform2D &p_parent_xform);
	void gui_deliver_input(Control *p_control, const Ref<InputEvent> &p_event);
	void gui_deliver_notification(Control *p_control, int p_notification);
	void gui_set_hovered(Control *p_over);
	void gui_clear_tooltip();
	String gui_find_tooltip(Control *p_control, const Vector2 &p_point, Control **r_which = nullptr);
	void _post_gui_grab_click_focus();
	bool gui_has_modal_stack() const { return !gui.modal_stack.empty(); }
	Control *get_modal_stack_top() const { return gui.modal_stack.empty() ? nullptr : gui.modal_stack.back()->get(); }
	void _gui_remove_focus();
	Control *gui_get_focus_owner() const { return gui.keyboard_focus; }
	Control *gui_get_hovered_control() const { return gui.hovered_control; }
	Control *gui_get_pressed_control() const { return gui.pressed_control; }
	Control *gui_get_tooltip_window() const { return gui.tooltip_window; }
	float gui_get_tooltip_countdown() const { return tooltip_countdown; }
	void _subwindow_visibility_changed() { gui.subwindows_stale = true; }

	// ---- Drag and drop ----
	Variant gui_get_drag_data() const { return gui.drag_payload; }
	bool gui_is_dragging() const { return gui.drag_active; }
	Control *_gui_get_drag_preview();
	void _gui_set_drag_preview(Control *p_base, Control *p_control);
	bool gui_try_drop(Control *p_control, const Vector2 &p_point, bool p_just_check);
	// Sends the notification to the node and to every node below it outside nested viewports.
	void broadcast_notification(Node *p_node, int p_notification);

	// ---- What controls call on their viewport ----
	void _gui_accept_event();
	void _gui_grab_click_focus(Control *p_control);
	List<Control *>::Element *_gui_show_modal(Control *p_control);
	void _gui_force_drag(Control *p_base, const Variant &p_data, Control *p_preview);
	List<Control *>::Element *_gui_add_root(Control *p_control);
	void _gui_remove_root(List<Control *>::Element *p_element);
	List<Control *>::Element *_gui_add_subwindow(Control *p_control);
	void _gui_remove_subwindow(Control *p_control, List<Control *>::Element *p_element);
	void _gui_set_unsorted(bool p_subwindow);
	// Forgets every reference to a control that leaves the tree, without telling it.
	void _gui_remove_control(Control *p_control);
	// What a control that hides loses: its held buttons (released), the key focus (with
	// its exit notification), the hover and its pending tooltip.
	void _gui_hide_control(Control *p_control);

	Viewport();
	~Viewport() override;
};

#endif // ZARVO_VIEWPORT_H
