#ifndef ZARVO_VISUAL_SERVER_CANVAS_H
#define ZARVO_VISUAL_SERVER_CANVAS_H

#include "servers/visual_server.h"

// The canvas server: canvases, canvas items with their draw commands, canvas lights and light occluders.
// Its records are not kept yet: every handle names nothing, so creations answer the empty
// handle and every other operation reports the handle as it reports an unknown one.
class VisualServerCanvas {
protected:
	struct Canvas : public RID_Data {};
	struct Item : public RID_Data {};
	struct Light : public RID_Data {};
	struct LightOccluderInstance : public RID_Data {};
	struct LightOccluderPolygon : public RID_Data {};

	RID_Owner<Canvas> canvas_owner;
	RID_Owner<Item> canvas_item_owner;
	RID_Owner<Light> clight_owner;
	RID_Owner<LightOccluderInstance> occluder_owner;
	RID_Owner<LightOccluderPolygon> occluder_poly_owner;

public:
	// Server-wide: parent canvases do not scale their children when set.
	bool disable_scale = false;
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
	virtual void canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width, bool p_antialiased);
	virtual void canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased);
	virtual void canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased);
	virtual void canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color);
	virtual void canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color);
	virtual void canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose, RID p_normal_map);
	virtual void canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv);
	virtual void canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, VS::NinePatchAxisMode p_x_axis_mode, VS::NinePatchAxisMode p_y_axis_mode, bool p_draw_center, const Color &p_modulate, RID p_normal_map);
	virtual void canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map);
	virtual void canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased);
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

	virtual ~VisualServerCanvas() {}
};

#endif // ZARVO_VISUAL_SERVER_CANVAS_H
