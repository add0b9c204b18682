#ifndef ZARVO_CANVAS_ITEM_H
#define ZARVO_CANVAS_ITEM_H

// The base of everything placed on a 2D canvas. An item owns one server canvas item and
// keeps it attached under its parent item, or directly to the canvas of its layer or
// viewport; it mirrors its visibility, colours, light mask and material into it, and
// redraws it once per batch of update() calls, deferred through the message queue. It
// also keeps a cached global transform, made stale down the tree when a local transform
// changes, and queues the items that asked to hear about that change.

#include "core/intrusive_list.h"
#include "core/list.h"
#include "core/math/transform_2d.h"
#include "core/os/input_event.h"
#include "scene/main/node.h"
#include "scene/resources/material.h"
#include "scene/resources/texture.h"

class CanvasLayer;
class Font;
class Mesh;
class MultiMesh;
class StyleBox;
class World2D;

class CanvasItem : public Node {
	ZARVO_CLASS(CanvasItem, Node);

public:
	enum {
		NOTIFICATION_TRANSFORM_CHANGED = 2000,
		NOTIFICATION_DRAW = 30,
		NOTIFICATION_VISIBILITY_CHANGED = 31,
		NOTIFICATION_ENTER_CANVAS = 32,
		NOTIFICATION_EXIT_CANVAS = 33,
		// Sent, when asked for, after the item's own transform changed; not published.
		NOTIFICATION_LOCAL_TRANSFORM_CHANGED = 35,
	};

	enum BlendMode {
		BLEND_MODE_MIX,
		BLEND_MODE_ADD,
		BLEND_MODE_SUB,
		BLEND_MODE_MUL,
		BLEND_MODE_PREMULT_ALPHA,
		BLEND_MODE_DISABLED,
	};

private:
	IntrusiveList<Node> transform_change_entry{ this };
	// The parent node as last parented, and that node as a canvas item (null when it is
	// none): a read outside the tree asks for it, and a cast each time is costly.
	CanvasItem *parent_item = nullptr;
	Node *parented_to = nullptr;
	String root_canvas_group;
	Color modulate = Color(1, 1, 1, 1);
	Color self_modulate = Color(1, 1, 1, 1);
	int light_mask = 1;
	bool draw_behind_parent = false;
	bool use_parent_material = false;
	bool notify_local_transform = false;
	Ref<Material> material;
	// What a transform change and a stale read touch, in the order of use from a 16-byte
	// boundary (the start at which the cache's 28 bytes cross a cache line least often):
	// the links a change walks (the canvas-item children inside the tree, linked through
	// the items themselves in the order they entered), the flags and the cache; then what
	// a stale read adds: the item the tree lists this one under (its parent as a canvas
	// item while inside the tree) and the stored local matrix of a class that keeps one,
	// which a move writes.
	alignas(16) CanvasItem *first_child_item = nullptr;
	CanvasItem *next_sibling_item = nullptr;
	mutable bool global_transform_dirty = true;
	bool toplevel = false;
	bool transform_notify_blocked = false;
	bool notify_transform = false;
	mutable Transform2D global_transform;
	bool local_matrix_used = false;
	// The item whose list holds this one, null when none does.
	CanvasItem *listed_in = nullptr;
	// The local transform of a class whose get_transform answers this matrix, and always
	// will (it is final): a stale read takes it without a virtual call.
	Transform2D local_matrix;
	CanvasItem *last_child_item = nullptr;
	CanvasItem *prev_sibling_item = nullptr;
	// What a redraw reads of the item, next to what the hit test reads: the server's item
	// and the redraw flags.
	RID canvas_item;
	// What the GUI hit test reads of every item it passes, last, so that it shares its
	// line with the first fields of a control: the layer and the visible flag.
	CanvasLayer *canvas_layer = nullptr;
	bool visible = true;
	bool first_draw_pending = false;
	bool update_pending = false;
	bool drawing = false;

	// The item whose redraw runs now, null otherwise. Main thread only.
	static CanvasItem *item_being_drawn;

	void _queue_transform_change();
	void _queue_raise();
	void _mark_stale_outside_tree();
	Transform2D _update_global_transform() const;
	// The counter is the canvas layer's, or the viewport's outside any layer.
	void _reset_root_draw_counter() const;
	// -1 when the item is in neither.
	int _take_root_draw_index() const;
	// The parent as a canvas item (null when it is none), from what parenting kept.
	CanvasItem *_parent_as_item() const;

protected:
	static void register_methods();
	void _notification(int p_what);

	bool is_drawing() const { return drawing; }
	void enter_canvas();
	void exit_canvas();
	void propagate_visibility_change(bool p_shown);
	void notify_item_rect_changed(bool p_size_changed = true);
	void propagate_transform_change();
	void invalidate_global_transform(CanvasItem *p_item);
	// Called from the constructor of a class whose get_transform answers, and always will
	// (it is final), the matrix local_transform_matrix() gives.
	void use_local_transform_matrix() { local_matrix_used = true; }
	Transform2D &local_transform_matrix() { return local_matrix; }
	const Transform2D &local_transform_matrix() const { return local_matrix; }

public:
	static CanvasItem *get_current_item_drawn() { return item_being_drawn; }

	RID get_canvas_item() const { return canvas_item; }

	void set_visible(bool p_visible);
	bool is_visible() const { return visible; }
	bool is_visible_in_tree() const;
	void show();
	void hide();

	void update();
	void _update_callback();
	void _toplevel_raise_self();

	void set_as_toplevel(bool p_toplevel);
	bool is_set_as_toplevel() const { return toplevel; }

	virtual void set_light_mask(int p_mask);
	int get_light_mask() const { return light_mask; }
	void set_modulate(const Color &p_color);
	Color get_modulate() const { return modulate; }
	void set_self_modulate(const Color &p_color);
	Color get_self_modulate() const { return self_modulate; }
	void set_draw_behind_parent(bool p_enabled);
	bool is_draw_behind_parent_enabled() const { return draw_behind_parent; }
	void _set_on_top(bool p_on_top) { set_draw_behind_parent(!p_on_top); }
	bool _is_on_top() const { return !draw_behind_parent; }

	virtual void set_material(const Ref<Material> &p_material);
	Ref<Material> get_material() const { return material; }
	virtual void set_use_parent_material(bool p_use);
	bool get_use_parent_material() const { return use_parent_material; }

	void set_notify_transform(bool p_enable);
	bool is_transform_notification_enabled() const { return notify_transform; }
	void set_notify_local_transform(bool p_enable) { notify_local_transform = p_enable; }
	bool is_local_transform_notification_enabled() const { return notify_local_transform; }
	void set_transform_notify_blocked(bool p_blocked) { transform_notify_blocked = p_blocked; }
	void force_update_transform();

	// Drawing: meant for the redraw (NOTIFICATION_DRAW, "draw", _draw); the mesh draws
	// are accepted at any time.
	void draw_line(const Point2 &p_from, const Point2 &p_to, const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_polyline(const Vector<Point2> &p_points, const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_polyline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width = 1.0,
			bool p_antialiased = false);
	void draw_arc(const Vector2 &p_center, float p_radius, float p_start_angle, float p_end_angle, int p_point_count,
			const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_multiline(const Vector<Point2> &p_points, const Color &p_color, float p_width = 1.0, bool p_antialiased = false);
	void draw_multiline_colors(const Vector<Point2> &p_points, const Vector<Color> &p_colors, float p_width = 1.0,
			bool p_antialiased = false);
	void draw_rect(const Rect2 &p_rect, const Color &p_color, bool p_filled = true, float p_width = 1.0,
			bool p_antialiased = false);
	void draw_circle(const Point2 &p_pos, float p_radius, const Color &p_color);
	void draw_texture(const Ref<Texture> &p_texture, const Point2 &p_pos, const Color &p_modulate = Color(1, 1, 1, 1),
			const Ref<Texture> &p_normal_map = Ref<Texture>());
	void draw_texture_rect(const Ref<Texture> &p_texture, const Rect2 &p_rect, bool p_tile,
			const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>());
	void draw_texture_rect_region(const Ref<Texture> &p_texture, const Rect2 &p_rect, const Rect2 &p_src_rect,
			const Color &p_modulate = Color(1, 1, 1, 1), bool p_transpose = false,
			const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_clip_uv = true);
	void draw_style_box(const Ref<StyleBox> &p_style_box, const Rect2 &p_rect);
	void draw_primitive(const Vector<Point2> &p_points, const Vector<Color> &p_colors, const Vector<Point2> &p_uvs,
			const Ref<Texture> &p_texture = Ref<Texture>(), float p_width = 1, const Ref<Texture> &p_normal_map = Ref<Texture>());
	void draw_polygon(const Vector<Point2> &p_points, const Vector<Color> &p_colors,
			const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>(),
			const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_antialiased = false);
	void draw_colored_polygon(const Vector<Point2> &p_points, const Color &p_color,
			const Vector<Point2> &p_uvs = Vector<Point2>(), const Ref<Texture> &p_texture = Ref<Texture>(),
			const Ref<Texture> &p_normal_map = Ref<Texture>(), bool p_antialiased = false);
	void draw_string(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_text,
			const Color &p_modulate = Color(1, 1, 1, 1), int p_clip_w = -1);
	float draw_char(const Ref<Font> &p_font, const Point2 &p_pos, const String &p_char, const String &p_next = "",
			const Color &p_modulate = Color(1, 1, 1, 1));
	void draw_mesh(const Ref<Mesh> &p_mesh, const Ref<Texture> &p_texture, const Ref<Texture> &p_normal_map = Ref<Texture>(),
			const Transform2D &p_transform = Transform2D(), const Color &p_modulate = Color(1, 1, 1, 1));
	void draw_multimesh(const Ref<MultiMesh> &p_multimesh, const Ref<Texture> &p_texture,
			const Ref<Texture> &p_normal_map = Ref<Texture>());
	void draw_set_transform(const Point2 &p_offset, float p_rot, const Size2 &p_scale);
	void draw_set_transform_matrix(const Transform2D &p_matrix);

	CanvasItem *get_parent_canvas_item() const;
	CanvasLayer *get_canvas_layer() const { return canvas_layer; }

	// Relative to the parent item.
	virtual Transform2D get_transform() const { return Transform2D(); }
	// The parent item's global transform times the local one; cached until made stale,
	// and read inline while it is up to date.
	Transform2D get_global_transform() const {
		if (likely(!global_transform_dirty)) {
			return global_transform;
		}
		return _update_global_transform();
	}
	virtual Transform2D get_global_transform_with_canvas() const;
	virtual Rect2 get_local_rect() const { return Rect2(); }
	// The rectangle child controls anchor to: empty unless the item is a control.
	virtual Rect2 get_anchor_rect() const { return Rect2(); }
	Transform2D get_canvas_transform() const;
	Transform2D get_viewport_transform() const;
	// The mouse in canvas coordinates, and in the item's own.
	Vector2 get_global_mouse_position() const;
	Vector2 get_local_mouse_position() const;
	Vector2 make_canvas_position_local(const Vector2 &p_point) const;
	Ref<InputEvent> make_input_local(const Ref<InputEvent> &p_event) const;
	Rect2 get_viewport_rect() const;
	RID get_canvas() const;
	Ref<World2D> get_world_2d() const;
	CanvasItem *find_top_level_item() const;

	CanvasItem();
	~CanvasItem() override;
};

#endif // ZARVO_CANVAS_ITEM_H
