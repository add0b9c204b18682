/*
 * Declares the server's store for 2D drawing: callers hold RIDs, and the records behind them sit
 * in one owner per kind. Canvases and items form a tree in which a canvas lists its top items and
 * an item lists its children. The add operations only record commands into an item; drawing comes
 * later, when draw_canvas hands the items of one canvas to the renderer as per-z lists. Many links
 * between records are raw pointers, so a record has to leave the lists and sets that name it
 * before it is deleted.
 */
#ifndef ZARVO_VISUAL_SERVER_CANVAS_H
#define ZARVO_VISUAL_SERVER_CANVAS_H

#include <vector>

#include "core/local_vector.h"
#include "core/set.h"
#include "servers/visual/rasterizer_canvas.h"
#include "servers/visual/visual_server_viewport.h"
#include "servers/visual_server.h"

// The canvas server: canvases, canvas items with their draw commands, canvas lights,
// light occluders and occluder polygons, and the drawing of one canvas into per-z lists
// for the canvas renderer.
class VisualServerCanvas {
public:
	// Extends the renderer's own item, so the same object can stand in the per-z lists without
	// being copied. The base carries what drawing reads, such as the commands and rect_dirty; this
	// part adds the place in the tree, the ordering and the y-sort state.
	struct Item : public RasterizerCanvas::Item {
		// Kept as a handle because it can name either of two kinds: finding the parent means
		// looking in both canvas_owner and canvas_item_owner, and a stale handle is found in
		// neither.
		RID parent; // A canvas, an item or none.
		int z_index = 0;
		bool z_as_relative_to_parent = true;
		bool sort_children_by_y = false;
		// White is the neutral value: a colour multiplied by it stays the same.
		Color modulate = Color(1, 1, 1, 1);
		Color self_modulate = Color(1, 1, 1, 1);
		bool use_parent_material = false;
		int draw_index = 0;
		bool child_order_dirty = true;
		// Zero is a real result, for an item with nothing below it, so the marker has to be
		// negative.
		int ysort_count = -1; // -1: count again at the next drawing.
		Color ysort_modulate = Color(0, 0, 0, 1);
		Transform2D ysort_transform;
		Vector2 ysort_position;
		int ysort_order = 0;
		// Plain pointers that keep nothing alive: a child must be taken out of this list before
		// its record is deleted, or the list is left pointing at freed memory.
		LocalArray<Item *> children;
	};

	struct Canvas : public VisualServerViewport::CanvasBase {
		// Pairs a top item with its mirroring. The value lives in the canvas's list and not in
		// Item, so an item nested under another item has no place to store one.
		struct CanvasChild {
			Point2 mirroring;
			Item *item = nullptr;
		};

		// Viewports are remembered by handle, while lights and occluders below are remembered by
		// pointer. A stale handle can be detected by a lookup; a stale pointer cannot, so those
		// two sets must be updated before a light or occluder is deleted.
		Set<RID> attached_viewports;
		Set<RasterizerCanvas::Light *> attached_lights;
		Set<RasterizerCanvas::LightOccluderInstance *> attached_occluders;
		bool child_order_dirty = true;
		LocalArray<CanvasChild> children;
		Color modulate = Color(1, 1, 1, 1);
		// A handle, so that a parent canvas freed in the meantime shows up as a failed lookup and
		// not as a dangling pointer.
		RID parent_canvas;
		float parent_scale = 1.0f;

		// Linear search by address. The index it returns holds only until children is next changed
		// or reordered, so don't keep it across such a step; -1 means the item is not a top item
		// of this canvas.
		int find_item(const Item *p_item) const {
			for (uint32_t i = 0; i < children.size(); i++) {
				if (children[i].item == p_item) {
					return int(i);
				}
			}
			return -1;
		}
		// Does nothing when the item is not in the list, so it may be called without checking
		// first. It drops the entry together with its mirroring, but neither deletes the item nor
		// clears the item's parent handle.
		void erase_item(const Item *p_item) {
			const int idx = find_item(p_item);
			if (idx != -1) {
				children.remove(uint32_t(idx));
			}
		}
	};

	// Holds an occluder's shape apart from the occluder instances, so that several instances can
	// share one polygon.
	struct LightOccluderPolygon : public RID_Data {
		bool active = false;
		Rect2 bounds;
		VS::CanvasOccluderPolygonCullMode cull_mode = VS::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED;
		RID occluder_buffer;
		// The way back from a shape to the instances that use it. It must be kept in step with
		// them: an instance leaves the set before it is deleted or switched to another polygon.
		Set<RasterizerCanvas::LightOccluderInstance *> owners;
	};

	// Separate owners keep the kinds apart: a handle is looked up in the owner of the kind an
	// operation expects, so a light passed as an item yields null and not a record of the wrong
	// type.
	RID_Owner<LightOccluderPolygon> occluder_polygon_owner;
	RID_Owner<RasterizerCanvas::LightOccluderInstance> occluder_owner;
	RID_Owner<Canvas> canvas_owner;
	RID_Owner<Item> canvas_item_owner;
	RID_Owner<RasterizerCanvas::Light> canvas_light_owner;

	// Server-wide: when set, a viewport applies no canvas's parent scale.
	bool parent_scale_disabled = false;

	// Heads and tails of the per-z lists of one mirrored pass, indexed by z + 4096.
	enum {
		// The added 1 is there because both ends are usable: limits of -2 and 2 would need 5
		// slots, not 4.
		Z_RANGE = VS::CANVAS_ITEM_Z_MAX - VS::CANVAS_ITEM_Z_MIN + 1
	};
	// Both arrays need Z_RANGE entries. An item at z 0 belongs to slot 4096; the tail of a slot
	// lets an item be added at the end without walking its list, so head and tail have to be
	// changed together.
	Item **z_list_heads = nullptr;
	Item **z_list_tails = nullptr;

	// Whether p_rect overlaps p_rect2 placed by p_xform; touching counts.
	static bool rect_overlaps_transformed_rect(const Rect2 &p_rect, const Transform2D &p_xform, const Rect2 &p_rect2);

	// Hands the canvas's items to the canvas renderer as per-z lists.
	void draw_canvas(Canvas *p_canvas, const Transform2D &p_transform, RasterizerCanvas::Light *p_lights, RasterizerCanvas::Light *p_masked_lights, const Rect2 &p_clip_rect, int p_canvas_layer);

private:
	// Transform, clip rectangle and colour arrive as arguments, so what comes from above is handed
	// in by the caller and need not be read from the item.
	void draw_item_tree(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, RasterizerCanvas::Light *p_lights);
	void gather_item(Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, int p_z, Item **r_heads, Item **r_tails, RasterizerCanvas::Item *p_clip_owner, RasterizerCanvas::Item *p_material_owner);
	// Only declared here. The methods below take a reference to a vector of it, which needs no
	// full definition, so its layout can change without touching this header.
	struct GatherLevel;
	// Sets up one item of the gathering walk and pushes its level; false when the item
	// and its children are not drawn at all.
	bool _gather_enter(std::vector<GatherLevel> &r_stack, Item *p_item, const Transform2D &p_transform, const Rect2 &p_clip_rect, const Color &p_modulate, int p_z, RasterizerCanvas::Item *p_clip_owner, RasterizerCanvas::Item *p_material_owner);
	void _light_mask_items(int p_z, RasterizerCanvas::Item *p_list, RasterizerCanvas::Light *p_masked_lights, int p_canvas_layer);
	void collect_y_sorted(Item *p_item, const Transform2D &p_transform, RasterizerCanvas::Item *p_material_owner, const Color &p_modulate, LocalArray<Item *> *r_items, int &r_index);
	Rect2 compute_item_rect(Item *p_item);
	// The helpers from here on take record pointers, not handles: the lookup, and the choice of
	// the right kind, are already done by the caller.
	void _detach_from_parent(Item *p_item);
	void _mark_ysort_dirty(Item *p_item);
	void _release_canvas(Canvas *p_canvas);
	void _release_item(Item *p_item);
	void _release_light(RasterizerCanvas::Light *p_light);
	void _release_occluder(RasterizerCanvas::LightOccluderInstance *p_occluder);
	void _release_occluder_polygon(LightOccluderPolygon *p_polygon);

public:
	// From here on the interface speaks in RIDs, and record pointers don't leave through it.
	virtual RID canvas_create();
	virtual void canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring);
	virtual void canvas_set_modulate(RID p_canvas, const Color &p_color);
	virtual void canvas_set_parent(RID p_canvas, RID p_parent, float p_scale);
	virtual void canvas_set_parent_scale_disabled(bool p_disable);
	virtual RID canvas_item_create();
	virtual void canvas_item_set_parent(RID p_item, RID p_parent);
	virtual void canvas_item_set_visible(RID p_item, bool p_visible);
	virtual void canvas_item_set_light_mask(RID p_item, int p_mask);
	virtual void canvas_item_set_update_when_visible(RID p_item, bool p_update);
	virtual void canvas_item_set_transform(RID p_item, const Transform2D &p_transform);
	virtual void canvas_item_set_clip(RID p_item, bool p_clip);
	virtual void canvas_item_set_distance_field_mode(RID p_item, bool p_enabled);
	virtual void canvas_item_set_custom_rect(RID p_item, bool p_use_custom_rect, const Rect2 &p_rect);
	virtual void canvas_item_set_modulate(RID p_item, const Color &p_color);
	virtual void canvas_item_set_self_modulate(RID p_item, const Color &p_color);
	virtual void canvas_item_set_draw_behind_parent(RID p_item, bool p_enabled);
	// The add operations, down to canvas_item_add_clip_ignore, append to the item's command list.
	// Calls accumulate and their order is kept, so adding the same shape twice records it twice.
	virtual void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width, bool p_antialiased);
	virtual void canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased);
	virtual void canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased);
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color);
	virtual void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color);
	// A negative width or height in p_rect is allowed and means a flip along that axis.
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose, RID p_normal_map);
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv);
	virtual void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, VS::NinePatchAxisMode p_x_axis_mode, VS::NinePatchAxisMode p_y_axis_mode, bool p_draw_center, const Color &p_modulate, RID p_normal_map);
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map);
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased);
	// p_count is a number of triangles, not of indices, and -1 takes them all.
	virtual void canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, const Vector<int> &p_bones, const Vector<float> &p_weights, RID p_texture, int p_count, RID p_normal_map, bool p_antialiased, bool p_antialiasing_use_indices);
	virtual void canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform, const Color &p_modulate, RID p_texture, RID p_normal_map);
	virtual void canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map);
	virtual void canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map);
	virtual void canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform);
	virtual void canvas_item_add_clip_ignore(RID p_item, bool p_ignore);
	virtual void canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled);
	virtual void canvas_item_set_z_index(RID p_item, int p_z_index);
	virtual void canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled);
	virtual void canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect);
	virtual void canvas_item_attach_skeleton(RID p_item, RID p_skeleton);
	virtual void canvas_item_clear(RID p_item);
	virtual void canvas_item_set_draw_index(RID p_item, int p_index);
	virtual void canvas_item_set_material(RID p_item, RID p_material);
	virtual void canvas_item_set_use_parent_material(RID p_item, bool p_enabled);
	virtual RID canvas_light_create();
	virtual void canvas_light_attach_to_canvas(RID p_light, RID p_canvas);
	virtual void canvas_light_set_enabled(RID p_light, bool p_enabled);
	virtual void canvas_light_set_scale(RID p_light, float p_scale);
	virtual void canvas_light_set_transform(RID p_light, const Transform2D &p_transform);
	virtual void canvas_light_set_texture(RID p_light, RID p_texture);
	virtual void canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset);
	virtual void canvas_light_set_color(RID p_light, const Color &p_color);
	virtual void canvas_light_set_height(RID p_light, float p_height);
	virtual void canvas_light_set_energy(RID p_light, float p_energy);
	virtual void canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z);
	virtual void canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer);
	virtual void canvas_light_set_item_cull_mask(RID p_light, int p_mask);
	virtual void canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask);
	virtual void canvas_light_set_mode(RID p_light, VS::CanvasLightMode p_mode);
	virtual void canvas_light_set_shadow_enabled(RID p_light, bool p_enabled);
	virtual void canvas_light_set_shadow_buffer_size(RID p_light, int p_size);
	virtual void canvas_light_set_shadow_gradient_length(RID p_light, float p_length);
	virtual void canvas_light_set_shadow_filter(RID p_light, VS::CanvasLightShadowFilter p_filter);
	virtual void canvas_light_set_shadow_color(RID p_light, const Color &p_color);
	virtual void canvas_light_set_shadow_smooth(RID p_light, float p_smooth);
	virtual RID canvas_light_occluder_create();
	virtual void canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas);
	virtual void canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled);
	virtual void canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon);
	virtual void canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform);
	virtual void canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask);
	virtual RID canvas_occluder_polygon_create();
	virtual void canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector2Array &p_shape, bool p_closed);
	virtual void canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector2Array &p_shape);
	virtual void canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, VS::CanvasOccluderPolygonCullMode p_mode);

	// True when the handle was one of this server's objects and is now freed.
	virtual bool free(RID p_rid);

	// Frees every record still alive (at shutdown).
	void free_all();

	VisualServerCanvas();
	virtual ~VisualServerCanvas();
};

#endif // ZARVO_VISUAL_SERVER_CANVAS_H
