/*
 * Keeps a grid of heights together with its lowest and highest value and hands them to the physics
 * server as one dictionary. A change of size or data first updates the heights, then recomputes
 * the bounds, then sends everything and tells the owners; in that order the server gets bounds and
 * heights that belong together. Sizes of zero or less are ignored, so the grid has at least one
 * cell.
 */
#include "scene/resources/height_map_shape.h"

#include "core/class_db.h"
#include "core/dictionary.h"

void HeightMapShape::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_map_width", &HeightMapShape::set_map_width);
	ClassDB::bind_method("get_map_width", &HeightMapShape::get_map_width);
	ClassDB::bind_method("set_map_depth", &HeightMapShape::set_map_depth);
	ClassDB::bind_method("get_map_depth", &HeightMapShape::get_map_depth);
	ClassDB::bind_method("set_map_data", &HeightMapShape::set_map_data);
	ClassDB::bind_method("get_map_data", &HeightMapShape::get_map_data);
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "map_width", PROPERTY_HINT_RANGE, "1,4096,1"),
			"set_map_width", "get_map_width");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "map_depth", PROPERTY_HINT_RANGE, "1,4096,1"),
			"set_map_depth", "get_map_depth");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_REAL_ARRAY, "map_data"), "set_map_data", "get_map_data");
}

void HeightMapShape::commit_shape() {
	Dictionary d;
	d["width"] = map_width;
	d["depth"] = map_depth;
	d["heights"] = map_data;
	d["min_height"] = min_height;
	d["max_height"] = max_height;
	send_data(d);
	Shape::commit_shape();
}

Vector<Vector3> HeightMapShape::get_debug_mesh_lines() {
	Vector<Vector3> points;
	// A row has width - 1 segments along X and a column has depth - 1 along Z, with two points
	// each. A 3 × 2 grid gives (2 * 2 + 3 * 1) * 2 = 14 points, and the loop below writes exactly
	// that many through w.
	const int64_t count = (int64_t(map_width - 1) * map_depth + int64_t(map_width) * (map_depth - 1)) * 2;
	points.resize(int(count));
	Vector3 *w = points.ptrw();
	PoolRealArray::Read r = map_data.read();

	const float x0 = (map_width - 1) * -0.5f;
	float z = (map_depth - 1) * -0.5f;
	for (int row = 0; row < map_depth; row++) {
		float x = x0;
		for (int col = 0; col < map_width; col++) {
			const int i = row * map_width + col;
			const float y = r[i];
			if (col != map_width - 1) {
				*w++ = Vector3(x, y, z);
				*w++ = Vector3(x + 1, r[i + 1], z);
			}
			if (row != map_depth - 1) {
				*w++ = Vector3(x, y, z);
				*w++ = Vector3(x, r[i + map_width], z + 1);
			}
			x += 1;
		}
		z += 1;
	}
	return points;
}

// The existing heights keep their flat index (rows are not re-laid out); new cells are 0.
void HeightMapShape::_resize(int p_width, int p_depth) {
	const int64_t cells = int64_t(p_width) * p_depth;
	// Checked in 64 bits before any field changes, so a refused size leaves the shape as it was.
	ERR_FAIL_COND_MSG(cells > MAX_CELLS, "A height map has at most 2^26 cells.");
	const int old = map_data.size();
	map_width = p_width;
	map_depth = p_depth;
	// Widening 2 × 2 heights 1, 2, 3, 4 to width 3 gives the rows 1, 2, 3 and 4, 0, 0.
	map_data.resize(int(cells));
	if (cells > old) {
		PoolRealArray::Write w = map_data.write();
		for (int i = old; i < int(cells); i++) {
			w[i] = 0.0f;
		}
	}
	// The bounds follow the cells that remain and the zeros that came in, so the server
	// never gets bounds that the heights do not have.
	_update_bounds();
	commit_shape();
	notify_change_to_owners();
}

void HeightMapShape::_update_bounds() {
	PoolRealArray::Read r = map_data.read();
	for (int i = 0; i < map_data.size(); i++) {
		const real_t h = r[i];
		// The first height replaces the old bounds, which may belong to cells that are gone.
		if (i == 0) {
			min_height = h;
			max_height = h;
		} else {
			if (h < min_height) {
				min_height = h;
			}
			if (h > max_height) {
				max_height = h;
			}
		}
	}
}

void HeightMapShape::set_map_width(int p_new) {
	if (p_new <= 0 || p_new == map_width) {
		return;
	}
	_resize(p_new, map_depth);
}

void HeightMapShape::set_map_depth(int p_new) {
	if (p_new <= 0 || p_new == map_depth) {
		return;
	}
	_resize(map_width, p_new);
}

// Data of any other length than width × depth is ignored without a message.
void HeightMapShape::set_map_data(const PoolRealArray &p_new) {
	if (int64_t(p_new.size()) != int64_t(map_width) * map_depth) {
		return;
	}
	PoolRealArray copy;
	copy.resize(p_new.size());
	{
		PoolRealArray::Write w = copy.write();
		PoolRealArray::Read r = p_new.read();
		for (int i = 0; i < p_new.size(); i++) {
			w[i] = r[i];
		}
	}
	map_data = copy;
	_update_bounds();
	commit_shape();
	notify_change_to_owners();
}

HeightMapShape::HeightMapShape() :
		Shape(create_server_shape(PhysicsServer::SHAPE_HEIGHTMAP)) {
	// Four zeros match the default 2 × 2 size and the default bounds of 0, so no bounds update is
	// needed.
	map_data.resize(4);
	{
		PoolRealArray::Write w = map_data.write();
		for (int i = 0; i < 4; i++) {
			w[i] = 0.0f;
		}
	}
	commit_shape();
}
