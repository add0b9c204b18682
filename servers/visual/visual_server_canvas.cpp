#include "servers/visual/visual_server_canvas.h"

#include "core/error_macros.h"

RID VisualServerCanvas::canvas_create() {
	return RID();
}

void VisualServerCanvas::canvas_set_item_mirroring(RID p_canvas, RID p_item, const Vector2 &p_mirroring) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	ERR_FAIL_COND(!canvas);
	(void)p_item;
	(void)p_mirroring;
}

void VisualServerCanvas::canvas_set_modulate(RID p_canvas, const Color &p_color) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	ERR_FAIL_COND(!canvas);
	(void)p_color;
}

void VisualServerCanvas::canvas_set_parent(RID p_canvas, RID p_parent, float p_scale) {
	Canvas *canvas = canvas_owner.getornull(p_canvas);
	ERR_FAIL_COND(!canvas);
	(void)p_parent;
	(void)p_scale;
}

void VisualServerCanvas::canvas_set_parent_scale_disabled(bool p_disable) {
	disable_scale = p_disable;
}

RID VisualServerCanvas::canvas_item_create() {
	return RID();
}

void VisualServerCanvas::canvas_item_set_parent(RID p_item, RID p_parent) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_parent;
}

void VisualServerCanvas::canvas_item_set_visible(RID p_item, bool p_visible) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_visible;
}

void VisualServerCanvas::canvas_item_set_light_mask(RID p_item, int p_mask) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_mask;
}

void VisualServerCanvas::canvas_item_set_update_when_visible(RID p_item, bool p_update) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_update;
}

void VisualServerCanvas::canvas_item_set_transform(RID p_item, const Transform2D &p_transform) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_transform;
}

void VisualServerCanvas::canvas_item_set_clip(RID p_item, bool p_clip) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_clip;
}

void VisualServerCanvas::canvas_item_set_distance_field_mode(RID p_item, bool p_enabled) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_item_set_custom_rect(RID p_item, bool p_use_custom_rect, const Rect2 &p_rect) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_use_custom_rect;
	(void)p_rect;
}

void VisualServerCanvas::canvas_item_set_modulate(RID p_item, const Color &p_color) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_color;
}

void VisualServerCanvas::canvas_item_set_self_modulate(RID p_item, const Color &p_color) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_color;
}

void VisualServerCanvas::canvas_item_set_draw_behind_parent(RID p_item, bool p_enabled) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_item_add_line(RID p_item, const Vector2 &p_from, const Vector2 &p_to, const Color &p_color, float p_width, bool p_antialiased) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_from;
	(void)p_to;
	(void)p_color;
	(void)p_width;
	(void)p_antialiased;
}

void VisualServerCanvas::canvas_item_add_polyline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_points;
	(void)p_colors;
	(void)p_width;
	(void)p_antialiased;
}

void VisualServerCanvas::canvas_item_add_multiline(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, float p_width, bool p_antialiased) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_points;
	(void)p_colors;
	(void)p_width;
	(void)p_antialiased;
}

void VisualServerCanvas::canvas_item_add_rect(RID p_item, const Rect2 &p_rect, const Color &p_color) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_rect;
	(void)p_color;
}

void VisualServerCanvas::canvas_item_add_circle(RID p_item, const Vector2 &p_pos, float p_radius, const Color &p_color) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_pos;
	(void)p_radius;
	(void)p_color;
}

void VisualServerCanvas::canvas_item_add_texture_rect(RID p_item, const Rect2 &p_rect, RID p_texture, bool p_tile, const Color &p_modulate, bool p_transpose, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_rect;
	(void)p_texture;
	(void)p_tile;
	(void)p_modulate;
	(void)p_transpose;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_texture_rect_region(RID p_item, const Rect2 &p_rect, RID p_texture, const Rect2 &p_src_rect, const Color &p_modulate, bool p_transpose, RID p_normal_map, bool p_clip_uv) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_rect;
	(void)p_texture;
	(void)p_src_rect;
	(void)p_modulate;
	(void)p_transpose;
	(void)p_normal_map;
	(void)p_clip_uv;
}

void VisualServerCanvas::canvas_item_add_nine_patch(RID p_item, const Rect2 &p_rect, const Rect2 &p_source, RID p_texture, const Vector2 &p_topleft, const Vector2 &p_bottomright, VS::NinePatchAxisMode p_x_axis_mode, VS::NinePatchAxisMode p_y_axis_mode, bool p_draw_center, const Color &p_modulate, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_rect;
	(void)p_source;
	(void)p_texture;
	(void)p_topleft;
	(void)p_bottomright;
	(void)p_x_axis_mode;
	(void)p_y_axis_mode;
	(void)p_draw_center;
	(void)p_modulate;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_primitive(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, float p_width, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_points;
	(void)p_colors;
	(void)p_uvs;
	(void)p_texture;
	(void)p_width;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_polygon(RID p_item, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, RID p_texture, RID p_normal_map, bool p_antialiased) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_points;
	(void)p_colors;
	(void)p_uvs;
	(void)p_texture;
	(void)p_normal_map;
	(void)p_antialiased;
}

void VisualServerCanvas::canvas_item_add_triangle_array(RID p_item, const Vector<int> &p_indices, const Vector<Vector2> &p_points, const Vector<Color> &p_colors, const Vector<Vector2> &p_uvs, const Vector<int> &p_bones, const Vector<float> &p_weights, RID p_texture, int p_count, RID p_normal_map, bool p_antialiased, bool p_antialiasing_use_indices) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_indices;
	(void)p_points;
	(void)p_colors;
	(void)p_uvs;
	(void)p_bones;
	(void)p_weights;
	(void)p_texture;
	(void)p_count;
	(void)p_normal_map;
	(void)p_antialiased;
	(void)p_antialiasing_use_indices;
}

void VisualServerCanvas::canvas_item_add_mesh(RID p_item, RID p_mesh, const Transform2D &p_transform, const Color &p_modulate, RID p_texture, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_mesh;
	(void)p_transform;
	(void)p_modulate;
	(void)p_texture;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_multimesh(RID p_item, RID p_multimesh, RID p_texture, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_multimesh;
	(void)p_texture;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_particles(RID p_item, RID p_particles, RID p_texture, RID p_normal_map) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_particles;
	(void)p_texture;
	(void)p_normal_map;
}

void VisualServerCanvas::canvas_item_add_set_transform(RID p_item, const Transform2D &p_transform) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_transform;
}

void VisualServerCanvas::canvas_item_add_clip_ignore(RID p_item, bool p_ignore) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_ignore;
}

void VisualServerCanvas::canvas_item_set_sort_children_by_y(RID p_item, bool p_enabled) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_item_set_z_index(RID p_item, int p_z_index) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_z_index;
}

void VisualServerCanvas::canvas_item_set_z_as_relative_to_parent(RID p_item, bool p_enabled) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_item_set_copy_to_backbuffer(RID p_item, bool p_enabled, const Rect2 &p_rect) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
	(void)p_rect;
}

void VisualServerCanvas::canvas_item_attach_skeleton(RID p_item, RID p_skeleton) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_skeleton;
}

void VisualServerCanvas::canvas_item_clear(RID p_item) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
}

void VisualServerCanvas::canvas_item_set_draw_index(RID p_item, int p_index) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_index;
}

void VisualServerCanvas::canvas_item_set_material(RID p_item, RID p_material) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_material;
}

void VisualServerCanvas::canvas_item_set_use_parent_material(RID p_item, bool p_enabled) {
	Item *canvas_item = canvas_item_owner.getornull(p_item);
	ERR_FAIL_COND(!canvas_item);
	(void)p_enabled;
}

RID VisualServerCanvas::canvas_light_create() {
	return RID();
}

void VisualServerCanvas::canvas_light_attach_to_canvas(RID p_light, RID p_canvas) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_canvas;
}

void VisualServerCanvas::canvas_light_set_enabled(RID p_light, bool p_enabled) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_light_set_scale(RID p_light, float p_scale) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_scale;
}

void VisualServerCanvas::canvas_light_set_transform(RID p_light, const Transform2D &p_transform) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_transform;
}

void VisualServerCanvas::canvas_light_set_texture(RID p_light, RID p_texture) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_texture;
}

void VisualServerCanvas::canvas_light_set_texture_offset(RID p_light, const Vector2 &p_offset) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_offset;
}

void VisualServerCanvas::canvas_light_set_color(RID p_light, const Color &p_color) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_color;
}

void VisualServerCanvas::canvas_light_set_height(RID p_light, float p_height) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_height;
}

void VisualServerCanvas::canvas_light_set_energy(RID p_light, float p_energy) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_energy;
}

void VisualServerCanvas::canvas_light_set_z_range(RID p_light, int p_min_z, int p_max_z) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_min_z;
	(void)p_max_z;
}

void VisualServerCanvas::canvas_light_set_layer_range(RID p_light, int p_min_layer, int p_max_layer) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_min_layer;
	(void)p_max_layer;
}

void VisualServerCanvas::canvas_light_set_item_cull_mask(RID p_light, int p_mask) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_mask;
}

void VisualServerCanvas::canvas_light_set_item_shadow_cull_mask(RID p_light, int p_mask) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_mask;
}

void VisualServerCanvas::canvas_light_set_mode(RID p_light, VS::CanvasLightMode p_mode) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_mode;
}

void VisualServerCanvas::canvas_light_set_shadow_enabled(RID p_light, bool p_enabled) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_light_set_shadow_buffer_size(RID p_light, int p_size) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_size;
}

void VisualServerCanvas::canvas_light_set_shadow_gradient_length(RID p_light, float p_length) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_length;
}

void VisualServerCanvas::canvas_light_set_shadow_filter(RID p_light, VS::CanvasLightShadowFilter p_filter) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_filter;
}

void VisualServerCanvas::canvas_light_set_shadow_color(RID p_light, const Color &p_color) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_color;
}

void VisualServerCanvas::canvas_light_set_shadow_smooth(RID p_light, float p_smooth) {
	Light *clight = clight_owner.getornull(p_light);
	ERR_FAIL_COND(!clight);
	(void)p_smooth;
}

RID VisualServerCanvas::canvas_light_occluder_create() {
	return RID();
}

void VisualServerCanvas::canvas_light_occluder_attach_to_canvas(RID p_occluder, RID p_canvas) {
	LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder);
	ERR_FAIL_COND(!occluder);
	(void)p_canvas;
}

void VisualServerCanvas::canvas_light_occluder_set_enabled(RID p_occluder, bool p_enabled) {
	LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder);
	ERR_FAIL_COND(!occluder);
	(void)p_enabled;
}

void VisualServerCanvas::canvas_light_occluder_set_polygon(RID p_occluder, RID p_polygon) {
	LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder);
	ERR_FAIL_COND(!occluder);
	(void)p_polygon;
}

void VisualServerCanvas::canvas_light_occluder_set_transform(RID p_occluder, const Transform2D &p_transform) {
	LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder);
	ERR_FAIL_COND(!occluder);
	(void)p_transform;
}

void VisualServerCanvas::canvas_light_occluder_set_light_mask(RID p_occluder, int p_mask) {
	LightOccluderInstance *occluder = occluder_owner.getornull(p_occluder);
	ERR_FAIL_COND(!occluder);
	(void)p_mask;
}

RID VisualServerCanvas::canvas_occluder_polygon_create() {
	return RID();
}

void VisualServerCanvas::canvas_occluder_polygon_set_shape(RID p_occluder_polygon, const PoolVector2Array &p_shape, bool p_closed) {
	LightOccluderPolygon *occluder_poly = occluder_poly_owner.getornull(p_occluder_polygon);
	ERR_FAIL_COND(!occluder_poly);
	(void)p_shape;
	(void)p_closed;
}

void VisualServerCanvas::canvas_occluder_polygon_set_shape_as_lines(RID p_occluder_polygon, const PoolVector2Array &p_shape) {
	LightOccluderPolygon *occluder_poly = occluder_poly_owner.getornull(p_occluder_polygon);
	ERR_FAIL_COND(!occluder_poly);
	(void)p_shape;
}

void VisualServerCanvas::canvas_occluder_polygon_set_cull_mode(RID p_occluder_polygon, VS::CanvasOccluderPolygonCullMode p_mode) {
	LightOccluderPolygon *occluder_poly = occluder_poly_owner.getornull(p_occluder_polygon);
	ERR_FAIL_COND(!occluder_poly);
	(void)p_mode;
}

bool VisualServerCanvas::free(RID p_rid) {
	(void)p_rid;
	return false;
}
