/*
 * Holds the polygon's source data as plain fields, which drawing reads and combines. The arrays
 * are set separately and may disagree in length for a while; lengths are compared only at draw
 * time, and optional per-vertex data that does not fit is left out. The one field that drawing
 * itself writes is current_skeleton_id.
 */
#ifndef ZARVO_POLYGON_2D_H
#define ZARVO_POLYGON_2D_H

// A filled polygon: one outline, optionally cut into sub-polygons over its points,
// textured, coloured per vertex, inverted (filling around the outline) and skinned by a
// Skeleton2D through per-vertex bone weights. Drawn as one triangle array.

#include "scene/2d/node_2d.h"
#include "scene/resources/texture.h"

class Polygon2D : public Node2D {
	ZARVO_CLASS(Polygon2D, Node2D);

	// One influence of the skeleton: a path relative to the Skeleton2D node, and one weight per
	// drawn vertex.
	struct Bone {
		NodePath path;
		PoolRealArray weights;
	};

	// Outline points in order, followed by any interior points.
	PoolVector2Array polygon;
	PoolVector2Array uv;
	PoolColorArray vertex_colors;
	// Each element is a list of indices into polygon. When empty, the outline is filled as a
	// whole.
	Array polygons;
	// How many points at the end of polygon are interior ones.
	int internal_vertices = 0;
	Vector<Bone> bone_weights;
	Color color = Color(1, 1, 1, 1);
	Ref<Texture> texture;
	Vector2 tex_scale = Vector2(1, 1);
	Vector2 tex_ofs;
	// In radians; the degrees accessors convert.
	float tex_rot = 0.0f;
	bool invert = false;
	// Distance from the outline's bounding box to the outer rectangle when inverted.
	float invert_border = 100.0f;
	bool antialiased = false;
	Vector2 offset;
	NodePath skeleton;
	// The skeleton whose signal this node is connected to, or 0 for none. Kept as an id so that a
	// freed skeleton can be detected.
	ObjectID current_skeleton_id = 0;

	void draw_polygon_mesh();

protected:
	static void register_methods();
	void _notification(int p_what);

public:
	void set_polygon(const PoolVector2Array &p_polygon);
	PoolVector2Array get_polygon() const { return polygon; }
	void set_uv(const PoolVector2Array &p_uv);
	PoolVector2Array get_uv() const { return uv; }
	void set_color(const Color &p_color);
	Color get_color() const { return color; }
	void set_polygons(const Array &p_polygons);
	Array get_polygons() const { return polygons; }
	void set_vertex_colors(const PoolColorArray &p_colors);
	PoolColorArray get_vertex_colors() const { return vertex_colors; }
	void set_texture(const Ref<Texture> &p_texture);
	Ref<Texture> get_texture() const { return texture; }
	void set_texture_offset(const Vector2 &p_offset);
	Vector2 get_texture_offset() const { return tex_ofs; }
	void set_texture_rotation(float p_rot);
	float get_texture_rotation() const { return tex_rot; }
	void set_texture_rotation_degrees(float p_rot);
	float get_texture_rotation_degrees() const;
	void set_texture_scale(const Vector2 &p_scale);
	Vector2 get_texture_scale() const { return tex_scale; }
	void set_invert(bool p_invert);
	bool get_invert() const { return invert; }
	void set_antialiased(bool p_antialiased);
	bool get_antialiased() const { return antialiased; }
	void set_invert_border(float p_border);
	float get_invert_border() const { return invert_border; }
	void set_offset(const Vector2 &p_offset);
	Vector2 get_offset() const { return offset; }

	void add_bone(const NodePath &p_path = NodePath(), const PoolRealArray &p_weights = PoolRealArray());
	int get_bone_count() const { return bone_weights.size(); }
	NodePath get_bone_path(int p_index) const;
	PoolRealArray get_bone_weights(int p_index) const;
	void erase_bone(int p_idx);
	void clear_bones();
	void set_bone_path(int p_index, const NodePath &p_path);
	void set_bone_weights(int p_index, const PoolRealArray &p_weights);
	void set_skeleton(const NodePath &p_skeleton);
	NodePath get_skeleton() const { return skeleton; }
	void set_internal_vertex_count(int p_count) { internal_vertices = p_count; }
	int get_internal_vertex_count() const { return internal_vertices; }
	// Storage form of the bones, with paths and weights alternating in one array.
	void _set_bones(const Array &p_bones);
	Array _get_bones() const;
	void _skeleton_bone_setup_changed();
};

#endif // ZARVO_POLYGON_2D_H
