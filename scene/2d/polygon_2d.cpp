/*
 * Turns the stored outline, texture mapping, colours and bone weights into one triangle array when
 * the node is asked to draw. Most setters just store a value and queue a redraw; no geometry is
 * cached, so draw_polygon_mesh rebuilds points, uvs, skin data, colours and indices from the
 * fields each time. Order matters there, because inverting lengthens the point list and the later
 * stages size themselves by the new count. The skeleton is also looked up during drawing, and its
 * bone_setup_changed signal leads back to another redraw. Bones can be edited one at a time by
 * index or exchanged as one flat array for storage.
 */
#include "scene/2d/polygon_2d.h"

#include "core/class_db.h"
#include "core/math/geometry.h"
#include "scene/2d/skeleton_2d.h"
#include "servers/visual_server.h"

void Polygon2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_DRAW) {
		draw_polygon_mesh();
	}
}

// All stages share len, the number of vertices to draw. The uvs hold len entries or none, bones
// and weights hold four per vertex or none, and colours hold len entries or a single one. A stage
// that changes the point count must therefore update len before the next stage runs.
void Polygon2D::draw_polygon_mesh() {
	if (polygon.size() < 3) {
		return;
	}
	VisualServer *vs = VisualServer::get_singleton();

	Skeleton2D *skeleton_node = nullptr;
	// The path is resolved at draw time, so a missing node or one of another type simply means
	// drawing without a skeleton.
	if (has_node(skeleton)) {
		skeleton_node = Object::cast_to<Skeleton2D>(get_node(skeleton));
	}
	ObjectID new_skeleton_id = 0;
	if (skeleton_node) {
		vs->canvas_item_attach_skeleton(get_canvas_item(), skeleton_node->get_skeleton());
		new_skeleton_id = skeleton_node->get_instance_id();
	} else {
		// An empty RID detaches whatever skeleton an earlier draw attached to this canvas item.
		vs->canvas_item_attach_skeleton(get_canvas_item(), RID());
	}
	// Moves the signal connection only when the skeleton has changed, so repeated draws do not
	// connect twice. The old one is found by id rather than by pointer because it may have been
	// freed since; the lookup then gives null and there is nothing to disconnect.
	if (new_skeleton_id != current_skeleton_id) {
		if (Object *old_skeleton = ObjectDB::get_instance(current_skeleton_id)) {
			old_skeleton->disconnect("bone_setup_changed", this, "_skeleton_bone_setup_changed");
		}
		if (skeleton_node) {
			skeleton_node->connect("bone_setup_changed", this, "_skeleton_bone_setup_changed");
		}
		current_skeleton_id = new_skeleton_id;
	}

	// Interior vertices are expected at the end of the array, since they are dropped by shortening
	// len. With 6 points of which 2 are internal, an outline without sub-polygons is drawn from
	// points 0 to 3.
	int len = polygon.size();
	if ((invert || polygons.size() == 0) && internal_vertices > 0) {
		// Interior vertices serve the sub-polygons only.
		len -= internal_vertices;
	}
	// The internal count is set independently of the polygon, so it can equal or exceed the number
	// of points.
	if (len <= 0) {
		return;
	}

	Vector<Vector2> points;
	points.resize(len);
	for (int i = 0; i < len; i++) {
		points.set(i, polygon[i] + offset);
	}

	// Inverting fills the area between the outline and a larger rectangle. The triangulator takes
	// a single loop, so the outline is joined to the rectangle by a thin slit running from the
	// vertex with the largest y. The examples below use the square (0,0), (10,0), (10,10), (0,10)
	// with a border of 100.
	if (invert) {
		Rect2 bounds;
		int highest_idx = -1;
		float highest_y = -1e20f;
		float sum = 0.0f;
		for (int i = 0; i < len; i++) {
			// The first point seeds the rectangle; expanding a default one would wrongly take in
			// the origin.
			if (i == 0) {
				bounds.position = points[i];
			} else {
				bounds.expand_to(points[i]);
			}
			// The strict comparison keeps the first of several equal vertices. In the square,
			// points 2 and 3 both have y = 10 and index 2 is chosen.
			if (points[i].y > highest_y) {
				highest_idx = i;
				highest_y = points[i].y;
			}
			// The index wraps so that the closing edge counts too. The sign of the sum tells the
			// winding: the square gives 0 + 0 - 200 + 0 = -200, and the same square listed
			// backwards gives +200.
			const int ni = (i + 1) % len;
			sum += (points[ni].x - points[i].x) * (points[ni].y + points[i].y);
		}
		const float border = invert_border;
		const Vector2 grown_from = bounds.position - Vector2(border, border);
		// The border is added twice because grown_from has already moved back by one border. The
		// square's bounds of 0 to 10 become -100 to 110 on both axes.
		const Vector2 grown_to = grown_from + bounds.size + Vector2(border * 2, border * 2);

		const Vector2 highest = points[highest_idx];
		// The second side of the slit lies slightly to the left, at about 9.99999 for x = 10. The
		// subtraction is done in double and then narrowed.
		const float x_slit = float(double(highest.x) - 0.00001);
		// Goes down from the chosen vertex to the rectangle's lower edge, round its corners and
		// back up the other side of the slit. The chosen vertex has the largest y, so highest.y +
		// border is the rectangle's lower edge and the slit does not cross the outline.
		Vector2 run[8] = {
			highest,
			Vector2(highest.x, highest.y + border),
			Vector2(grown_to.x, grown_to.y),
			Vector2(grown_to.x, grown_from.y),
			Vector2(grown_from.x, grown_from.y),
			Vector2(grown_from.x, grown_to.y),
			Vector2(x_slit, highest.y + border),
			Vector2(x_slit, highest.y),
		};
		// The rectangle has to be walked against the outline's own direction for the outline to
		// act as a hole. The run is written for a negative sum; for a positive one it is reversed
		// whole, which also swaps the two sides of the slit so that they do not cross.
		if (sum > 0) {
			for (int i = 0; i < 4; i++) {
				SWAP(run[i], run[7 - i]);
			}
		}
		// Eight points take the place of one, hence seven more: the square grows from 4 points to
		// 11.
		points.resize(len + 7);
		// Works from the back so that no vertex is overwritten before it has been moved. In the
		// square only index 3 moves, to index 10, and the run fills 2 to 9.
		for (int i = len - 1; i > highest_idx; i--) {
			points.set(i + 7, points[i]);
		}
		for (int i = 0; i < 8; i++) {
			points.set(highest_idx + i, run[i]);
		}
		len = points.size();
	}

	Vector<Vector2> uvs;
	if (texture.is_valid()) {
		Transform2D texmat(tex_rot, tex_ofs);
		// Scales the two axes and the origin alike, so a point is rotated, then offset, then
		// scaled. With scale 2, offset (10, 0) and no rotation, x = 5 becomes (5 + 10) * 2 = 30.
		for (int k = 0; k < 3; k++) {
			texmat.elements[k].x *= tex_scale.x;
			texmat.elements[k].y *= tex_scale.y;
		}
		const Size2 tex_size = texture->get_size();
		uvs.resize(len);
		// Custom uvs count only if there is one per drawn vertex; otherwise the positions, offset
		// included, serve as texture coordinates in pixels. Inverting adds seven points, so a uv
		// array matching the plain outline no longer fits. Dividing by the texture size gives
		// normalised coordinates, so 30 on a texture 100 wide becomes 0.3.
		const bool own_uv = uv.size() == len;
		for (int i = 0; i < len; i++) {
			uvs.set(i, texmat.xform(own_uv ? uv[i] : points[i]) / tex_size);
		}
	}

	Vector<int> bones;
	Vector<float> weights;
	// Skinning is left out when inverted, as the added rectangle points have no weights.
	if (skeleton_node && !invert && bone_weights.size()) {
		bones.resize(len * 4);
		weights.resize(len * 4);
		int *bones_w = bones.ptrw();
		float *weights_w = weights.ptrw();
		for (int i = 0; i < len * 4; i++) {
			bones_w[i] = 0;
			weights_w[i] = 0;
		}
		for (int i = 0; i < bone_weights.size(); i++) {
			// A bone whose weight array does not match the drawn vertex count is ignored as a
			// whole, as is one whose path does not lead to a Bone2D below the skeleton.
			if (bone_weights[i].weights.size() != len) {
				continue;
			}
			if (!skeleton_node->has_node(bone_weights[i].path)) {
				continue;
			}
			Bone2D *bone = Object::cast_to<Bone2D>(skeleton_node->get_node(bone_weights[i].path));
			if (!bone) {
				continue;
			}
			const int bone_index = bone->get_index_in_skeleton();
			const PoolRealArray &bone_w = bone_weights[i].weights;
			for (int j = 0; j < len; j++) {
				const float w = bone_w[j];
				if (w == 0) {
					continue;
				}
				// Each vertex keeps its four largest weights in descending order.
				for (int k = 0; k < 4; k++) {
					// Insertion into a sorted list of four: smaller entries shift down and the
					// last falls out. Weights 0.5, 0.2 and 0.8 arriving in that order end as 0.8,
					// 0.5, 0.2, 0. Equal weights keep the earlier bone first, and negative ones
					// never enter because the slots start at zero.
					if (w > weights_w[j * 4 + k]) {
						for (int l = 3; l > k; l--) {
							weights_w[j * 4 + l] = weights_w[j * 4 + l - 1];
							bones_w[j * 4 + l] = bones_w[j * 4 + l - 1];
						}
						weights_w[j * 4 + k] = w;
						bones_w[j * 4 + k] = bone_index;
						break;
					}
				}
			}
		}
		// Rescales the kept weights to add up to 1, making up for dropped bones: 0.8, 0.5 and 0.2
		// are divided by 1.5. A vertex without weights stays at zero instead of being divided by
		// zero.
		for (int i = 0; i < len; i++) {
			const float total = weights_w[i * 4 + 0] + weights_w[i * 4 + 1] + weights_w[i * 4 + 2] + weights_w[i * 4 + 3];
			if (total != 0) {
				for (int k = 0; k < 4; k++) {
					weights_w[i * 4 + k] /= total;
				}
			}
		}
	}

	Vector<Color> colors;
	// Per-vertex colours need an exact match with the drawn count; otherwise the single flat
	// colour is passed.
	if (vertex_colors.size() == len) {
		colors.resize(len);
		for (int i = 0; i < len; i++) {
			colors.set(i, vertex_colors[i]);
		}
	} else {
		colors.push_back(color);
	}

	Vector<int> index_array;
	if (invert || polygons.size() == 0) {
		Geometry::triangulate_polygon(points, index_array);
	} else {
		// Each sub-polygon is triangulated by itself on a compact copy of its points, but all of
		// them share the full point list. Entries with fewer than three indices have no area and
		// are skipped.
		for (int i = 0; i < polygons.size(); i++) {
			const Vector<int> src_indices = polygons[i];
			const int ic = src_indices.size();
			if (ic < 3) {
				continue;
			}
			Vector<Vector2> tmp_points;
			tmp_points.resize(ic);
			for (int j = 0; j < ic; j++) {
				const int idx = src_indices[j];
				ERR_CONTINUE(idx < 0 || idx >= points.size());
				tmp_points.set(j, points[idx]);
			}
			Vector<int> indices;
			Geometry::triangulate_polygon(tmp_points, indices);
			for (int j = 0; j < indices.size(); j++) {
				// The triangulator numbers the compact copy from 0, so its results are mapped
				// back. For a sub-polygon {4, 7, 9}, the local triangle 0, 1, 2 becomes 4, 7, 9.
				index_array.push_back(src_indices[indices[j]]);
			}
		}
	}
	// Without triangles, for instance when triangulation yields nothing, no draw command is
	// issued.
	if (index_array.size()) {
		vs->canvas_item_add_triangle_array(get_canvas_item(), index_array, points, colors, uvs, bones, weights,
				texture.is_valid() ? texture->get_rid() : RID(), -1, RID(), antialiased, false);
	}
}

void Polygon2D::set_polygon(const PoolVector2Array &p_polygon) {
	polygon = p_polygon;
	update();
}

void Polygon2D::set_uv(const PoolVector2Array &p_uv) {
	uv = p_uv;
	update();
}

void Polygon2D::set_color(const Color &p_color) {
	color = p_color;
	update();
}

void Polygon2D::set_polygons(const Array &p_polygons) {
	polygons = p_polygons;
	update();
}

void Polygon2D::set_vertex_colors(const PoolColorArray &p_colors) {
	vertex_colors = p_colors;
	update();
}

void Polygon2D::set_texture(const Ref<Texture> &p_texture) {
	texture = p_texture;
	update();
}

void Polygon2D::set_texture_offset(const Vector2 &p_offset) {
	tex_ofs = p_offset;
	update();
}

void Polygon2D::set_texture_rotation(float p_rot) {
	tex_rot = p_rot;
	update();
}

// The angle is stored once, in radians, so both rotation properties change the same field: 180
// degrees is stored as about 3.14159.
void Polygon2D::set_texture_rotation_degrees(float p_rot) {
	set_texture_rotation(float(double(p_rot) * Math_PI / 180.0));
}

float Polygon2D::get_texture_rotation_degrees() const {
	return float(double(tex_rot) * 180.0 / Math_PI);
}

void Polygon2D::set_texture_scale(const Vector2 &p_scale) {
	tex_scale = p_scale;
	update();
}

void Polygon2D::set_invert(bool p_invert) {
	invert = p_invert;
	update();
}

void Polygon2D::set_antialiased(bool p_antialiased) {
	antialiased = p_antialiased;
	update();
}

void Polygon2D::set_invert_border(float p_border) {
	invert_border = p_border;
	update();
}

void Polygon2D::set_offset(const Vector2 &p_offset) {
	offset = p_offset;
	update();
}

void Polygon2D::add_bone(const NodePath &p_path, const PoolRealArray &p_weights) {
	Bone bone;
	bone.path = p_path;
	bone.weights = p_weights;
	bone_weights.push_back(bone);
}

NodePath Polygon2D::get_bone_path(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, bone_weights.size(), NodePath());
	return bone_weights[p_index].path;
}

PoolRealArray Polygon2D::get_bone_weights(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, bone_weights.size(), PoolRealArray());
	return bone_weights[p_index].weights;
}

// Bones after the removed one move down by one, so indices held by a caller become stale.
void Polygon2D::erase_bone(int p_idx) {
	ERR_FAIL_INDEX(p_idx, bone_weights.size());
	bone_weights.remove(p_idx);
}

void Polygon2D::clear_bones() {
	bone_weights.clear();
}

void Polygon2D::set_bone_path(int p_index, const NodePath &p_path) {
	ERR_FAIL_INDEX(p_index, bone_weights.size());
	bone_weights.write_access[p_index].path = p_path;
	update();
}

void Polygon2D::set_bone_weights(int p_index, const PoolRealArray &p_weights) {
	ERR_FAIL_INDEX(p_index, bone_weights.size());
	bone_weights.write_access[p_index].weights = p_weights;
	update();
}

// Only the path is stored here; attaching the skeleton and moving the signal connection wait for
// the next draw.
void Polygon2D::set_skeleton(const NodePath &p_skeleton) {
	if (skeleton == p_skeleton) {
		return;
	}
	skeleton = p_skeleton;
	update();
}

// Flattens the bones to path, weights, path, weights, so two bones give four entries. _set_bones
// reads the same layout.
Array Polygon2D::_get_bones() const {
	Array bones;
	for (int i = 0; i < get_bone_count(); i++) {
		bones.push_back(get_bone_path(i));
		bones.push_back(get_bone_weights(i));
	}
	return bones;
}

void Polygon2D::_set_bones(const Array &p_bones) {
	// An odd count cannot be split into pairs; it is refused before clearing, so the current bones
	// survive.
	ERR_FAIL_COND(p_bones.size() & 1);
	clear_bones();
	for (int i = 0; i < p_bones.size(); i += 2) {
		const Variant &path = p_bones[i];
		NodePath bone_path;
		// Any other type leaves an empty path, but the bone is still added with its weights, so
		// the later bones keep their positions.
		if (path.get_type() == Variant::NODE_PATH || path.get_type() == Variant::STRING) {
			bone_path = path;
		}
		add_bone(bone_path, p_bones[i + 1]);
	}
}

void Polygon2D::_skeleton_bone_setup_changed() {
	update();
}

// Properties name their accessors by string, so each setter and getter name given below must match
// a method bound above it.
void Polygon2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_polygon", &Polygon2D::set_polygon);
	ClassDB::bind_method("get_polygon", &Polygon2D::get_polygon);
	ClassDB::bind_method("set_uv", &Polygon2D::set_uv);
	ClassDB::bind_method("get_uv", &Polygon2D::get_uv);
	ClassDB::bind_method("set_color", &Polygon2D::set_color);
	ClassDB::bind_method("get_color", &Polygon2D::get_color);
	ClassDB::bind_method("set_polygons", &Polygon2D::set_polygons);
	ClassDB::bind_method("get_polygons", &Polygon2D::get_polygons);
	ClassDB::bind_method("set_vertex_colors", &Polygon2D::set_vertex_colors);
	ClassDB::bind_method("get_vertex_colors", &Polygon2D::get_vertex_colors);
	ClassDB::bind_method("set_texture", &Polygon2D::set_texture);
	ClassDB::bind_method("get_texture", &Polygon2D::get_texture);
	ClassDB::bind_method("set_texture_offset", &Polygon2D::set_texture_offset);
	ClassDB::bind_method("get_texture_offset", &Polygon2D::get_texture_offset);
	ClassDB::bind_method("set_texture_rotation", &Polygon2D::set_texture_rotation);
	ClassDB::bind_method("get_texture_rotation", &Polygon2D::get_texture_rotation);
	ClassDB::bind_method("set_texture_rotation_degrees", &Polygon2D::set_texture_rotation_degrees);
	ClassDB::bind_method("get_texture_rotation_degrees", &Polygon2D::get_texture_rotation_degrees);
	ClassDB::bind_method("set_texture_scale", &Polygon2D::set_texture_scale);
	ClassDB::bind_method("get_texture_scale", &Polygon2D::get_texture_scale);
	ClassDB::bind_method("set_invert", &Polygon2D::set_invert);
	ClassDB::bind_method("get_invert", &Polygon2D::get_invert);
	ClassDB::bind_method("set_antialiased", &Polygon2D::set_antialiased);
	ClassDB::bind_method("get_antialiased", &Polygon2D::get_antialiased);
	ClassDB::bind_method("set_invert_border", &Polygon2D::set_invert_border);
	ClassDB::bind_method("get_invert_border", &Polygon2D::get_invert_border);
	ClassDB::bind_method("set_offset", &Polygon2D::set_offset);
	ClassDB::bind_method("get_offset", &Polygon2D::get_offset);
	ClassDB::bind_method("add_bone", &Polygon2D::add_bone);
	ClassDB::bind_method("get_bone_count", &Polygon2D::get_bone_count);
	ClassDB::bind_method("get_bone_path", &Polygon2D::get_bone_path);
	ClassDB::bind_method("get_bone_weights", &Polygon2D::get_bone_weights);
	ClassDB::bind_method("erase_bone", &Polygon2D::erase_bone);
	ClassDB::bind_method("clear_bones", &Polygon2D::clear_bones);
	ClassDB::bind_method("set_bone_path", &Polygon2D::set_bone_path);
	ClassDB::bind_method("set_bone_weights", &Polygon2D::set_bone_weights);
	ClassDB::bind_method("set_skeleton", &Polygon2D::set_skeleton);
	ClassDB::bind_method("get_skeleton", &Polygon2D::get_skeleton);
	ClassDB::bind_method("set_internal_vertex_count", &Polygon2D::set_internal_vertex_count);
	ClassDB::bind_method("get_internal_vertex_count", &Polygon2D::get_internal_vertex_count);
	ClassDB::bind_method("_set_bones", &Polygon2D::_set_bones);
	ClassDB::bind_method("_get_bones", &Polygon2D::_get_bones);
	// Bound because the skeleton's signal is connected to this method by name.
	ClassDB::bind_method("_skeleton_bone_setup_changed", &Polygon2D::_skeleton_bone_setup_changed);

	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "antialiased"), "set_antialiased", "get_antialiased");
	ClassDB::add_property_group(cls, "Texture", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture"),
			"set_texture", "get_texture");
	// A second group of the same name carries the prefix that is stripped from the labels;
	// "texture" itself does not begin with "texture_" and so sits in the first.
	ClassDB::add_property_group(cls, "Texture", "texture_");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture_offset"), "set_texture_offset",
			"get_texture_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "texture_scale"), "set_texture_scale", "get_texture_scale");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "texture_rotation_degrees", PROPERTY_HINT_RANGE,
					"-360,360,0.1,or_lesser,or_greater"),
			"set_texture_rotation_degrees", "get_texture_rotation_degrees");
	// Usage 0 keeps the radians property out of both the editor and saved scenes; the degrees
	// property above stands for the same value there.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "texture_rotation", PROPERTY_HINT_NONE, "", 0),
			"set_texture_rotation", "get_texture_rotation");
	ClassDB::add_property_group(cls, "Skeleton", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::NODE_PATH, "skeleton", PROPERTY_HINT_NODE_PATH_VALID_TYPES, "Skeleton2D"),
			"set_skeleton", "get_skeleton");
	ClassDB::add_property_group(cls, "Invert", "invert_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "invert_enable"), "set_invert", "get_invert");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "invert_border", PROPERTY_HINT_RANGE, "0.1,16384,0.1"),
			"set_invert_border", "get_invert_border");
	ClassDB::add_property_group(cls, "Data", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "uv"), "set_uv", "get_uv");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_COLOR_ARRAY, "vertex_colors"), "set_vertex_colors",
			"get_vertex_colors");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons"), "set_polygons", "get_polygons");
	// Saved with the scene but not shown in the inspector.
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "bones", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"_set_bones", "_get_bones");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "internal_vertex_count", PROPERTY_HINT_RANGE, "0,1000"),
			"set_internal_vertex_count", "get_internal_vertex_count");
}
