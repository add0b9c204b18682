/*
 * Turns closed outlines into convex polygons and passes the three lists between their own storage
 * and the arrays used by bound methods and properties. Editing the outlines leaves vertices and
 * polygons as they were until make_polygons_from_outlines is called, which replaces both together.
 * Polygons hold indices into vertices, so a change to one list has to keep the other in step. Of
 * the class's methods, only make_polygons_from_outlines emits the changed signal; the setters
 * store their data silently.
 */
#include "scene/2d/navigation_polygon.h"

#include "core/class_db.h"
#include "core/array.h"
#include <cstring>
#include <map>

#include "core/math/geometry.h"

namespace {

const uint32_t USAGE_BIT_20 = 1u << 20;

PoolVector<int> to_pool(const Vector<int> &p_list) {
	PoolVector<int> out;
	out.resize(p_list.size());
	{
		// The write access ends with this inner scope, so it is released before the array is
		// returned.
		PoolVector<int>::Write w = out.write();
		for (int i = 0; i < p_list.size(); i++) {
			w[i] = p_list[i];
		}
	}
	return out;
}

Vector<Vector2> to_vector(const PoolVector2Array &p_points) {
	Vector<Vector2> out;
	out.resize(p_points.size());
	for (int i = 0; i < p_points.size(); i++) {
		out.set(i, p_points[i]);
	}
	return out;
}

// Orders points by their bits, so that only exactly equal points meet (0 and -0 being
// equal) and a not-a-number coordinate cannot break the ordering.
struct ExactPointOrder {
	// Adding nothing to the order beyond consistency: the bits compare as unsigned integers, so -1
	// (0xBF800000) sorts after 1 (0x3F800000). That is enough for map lookups but is not a numeric
	// order.
	static uint32_t key(float p_value) {
		// Negative zero compares equal to zero here and is rewritten as positive zero, so both
		// give the same key. A not-a-number value fails the test and keeps its own bits.
		if (p_value == 0.0f) {
			p_value = 0.0f;
		}
		uint32_t bits;
		memcpy(&bits, &p_value, sizeof(bits));
		return bits;
	}
	bool operator()(const Vector2 &p_a, const Vector2 &p_b) const {
		const uint32_t ax = key(p_a.x);
		const uint32_t bx = key(p_b.x);
		return ax != bx ? ax < bx : key(p_a.y) < key(p_b.y);
	}
};

} // namespace

void NavigationPolygon::add_polygon(const PoolIntArray &p_polygon) {
	Vector<int> list;
	list.resize(p_polygon.size());
	for (int i = 0; i < p_polygon.size(); i++) {
		list.set(i, p_polygon[i]);
	}
	polygons.push_back(list);
}

PoolIntArray NavigationPolygon::get_polygon(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, polygons.size(), PoolIntArray());
	return to_pool(polygons[p_idx]);
}

void NavigationPolygon::add_outline_at_index(const PoolVector2Array &p_outline, int p_index) {
	outlines.insert(p_index, p_outline);
}

void NavigationPolygon::set_outline(int p_idx, const PoolVector2Array &p_outline) {
	ERR_FAIL_INDEX(p_idx, outlines.size());
	outlines.set(p_idx, p_outline);
}

PoolVector2Array NavigationPolygon::get_outline(int p_idx) const {
	ERR_FAIL_INDEX_V(p_idx, outlines.size(), PoolVector2Array());
	return outlines[p_idx];
}

void NavigationPolygon::remove_outline(int p_idx) {
	ERR_FAIL_INDEX(p_idx, outlines.size());
	outlines.remove(p_idx);
}

// Each outline's nesting depth decides whether it is a boundary or a hole; Geometry then cuts the
// holes in and splits the result into convex parts, whose corners are merged into one vertex list.
// Outlines with fewer than three points are skipped throughout.
void NavigationPolygon::make_polygons_from_outlines() {
	// A point beyond every outline's largest x and y: a ray from inside an outline to it
	// crosses the outlines around it once each.
	Vector2 outside_point(-1e10f, -1e10f);
	for (int i = 0; i < outlines.size(); i++) {
		const PoolVector2Array &ol = outlines[i];
		if (ol.size() < 3) {
			continue;
		}
		for (int j = 0; j < ol.size(); j++) {
			outside_point.x = MAX(ol[j].x, outside_point.x);
			outside_point.y = MAX(ol[j].y, outside_point.y);
		}
	}
	// The uneven offset moves the point off the largest coordinates themselves, so the ray does
	// not end on an outline's extreme corner or run along its topmost or rightmost edge at
	// ordinary coordinate sizes.
	outside_point += Vector2(0.7239784f, 0.819238f);

	Vector<Geometry::PartitionPolygon> in_poly;
	for (int i = 0; i < outlines.size(); i++) {
		const PoolVector2Array &ol = outlines[i];
		if (ol.size() < 3) {
			continue;
		}
		// Counts the edges of the other outlines crossed by the ray from this outline's first
		// point. That one point stands for the whole outline, which presumes that outlines do not
		// cross each other.
		int interscount = 0;
		for (int k = 0; k < outlines.size(); k++) {
			if (k == i) {
				continue;
			}
			const PoolVector2Array &ol2 = outlines[k];
			if (ol2.size() < 3) {
				continue;
			}
			for (int l = 0; l < ol2.size(); l++) {
				if (Geometry::segment_intersects_segment_2d(ol[0], outside_point, ol2[l], ol2[(l + 1) % ol2.size()])) {
					interscount++;
				}
			}
		}
		// Even means outer and odd means hole. A square inside a larger one crosses it once and
		// becomes a hole; a third square inside that hole crosses two outlines and is solid ground
		// again.
		const bool outer = (interscount % 2) == 0;
		Geometry::PartitionPolygon loop;
		loop.points = to_vector(ol);
		// Boundaries and holes are given opposite orientations, matching the is_hole flag set
		// below.
		Geometry::set_partition_orientation(loop.points, outer ? 1 : -1);
		loop.is_hole = !outer;
		in_poly.push_back(loop);
	}

	Vector<Geometry::PartitionPolygon> without_holes;
	Vector<Vector<Vector2>> parts;
	// A failure in either step stops the work before any member is touched, so the previous
	// polygons and vertices stay in place and no changed signal is sent.
	bool ok = Geometry::remove_holes(in_poly, without_holes);
	for (int i = 0; ok && i < without_holes.size(); i++) {
		ok = Geometry::partition_convex(without_holes[i].points, parts);
	}
	if (!ok) {
		ERR_PRINT("NavigationPolygon: Convex partition failed!");
		return;
	}

	polygons.clear();
	Vector<Vector2> new_vertices;
	// Points are shared only when both coordinates are exactly equal.
	std::map<Vector2, int, ExactPointOrder> index_of;
	for (int i = 0; i < parts.size(); i++) {
		const Vector<Vector2> &part = parts[i];
		Vector<int> poly;
		for (int j = 0; j < part.size(); j++) {
			const Vector2 p = part[j];
			const auto found = index_of.find(p);
			int idx;
			if (found != index_of.end()) {
				idx = found->second;
			} else {
				// The index is the list's size before the push, so it names the vertex appended
				// just below. Parts A B C and A C D become 0 1 2 and 0 2 3 over four vertices, and
				// the shared edge uses the same two indices in both.
				idx = new_vertices.size();
				index_of.emplace(p, idx);
				new_vertices.push_back(p);
			}
			poly.push_back(idx);
		}
		polygons.push_back(poly);
	}
	vertices.resize(new_vertices.size());
	for (int i = 0; i < new_vertices.size(); i++) {
		vertices.set(i, new_vertices[i]);
	}
	// Emitted last, so that listeners find the new polygons and the vertices they index already in
	// place.
	emit_changed();
}

// Replaces the whole list, each element being converted from its Variant to an index list. The
// indices are not compared with vertices, which is set through a separate property.
void NavigationPolygon::_set_polygons(const Array &p_array) {
	polygons.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		polygons.set(i, p_array[i]);
	}
}

Array NavigationPolygon::_get_polygons() const {
	Array ret;
	for (int i = 0; i < polygons.size(); i++) {
		ret.push_back(to_pool(polygons[i]));
	}
	return ret;
}

void NavigationPolygon::_set_outlines(const Array &p_array) {
	outlines.resize(p_array.size());
	for (int i = 0; i < p_array.size(); i++) {
		const Variant &v = p_array[i];
		// Elements already holding a pool array are assigned directly; other kinds of Variant go
		// through an explicit conversion first.
		if (v.get_type() == Variant::POOL_VECTOR2_ARRAY) {
			outlines.set(i, v);
		} else {
			outlines.set(i, Variant::convert_to_PoolVector2Array(v));
		}
	}
}

Array NavigationPolygon::_get_outlines() const {
	Array ret;
	for (int i = 0; i < outlines.size(); i++) {
		ret.push_back(outlines[i]);
	}
	return ret;
}

void NavigationPolygon::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_vertices", &NavigationPolygon::set_vertices);
	ClassDB::bind_method("get_vertices", &NavigationPolygon::get_vertices);
	ClassDB::bind_method("add_polygon", &NavigationPolygon::add_polygon);
	ClassDB::bind_method("get_polygon_count", &NavigationPolygon::get_polygon_count);
	ClassDB::bind_method("get_polygon", &NavigationPolygon::get_polygon);
	ClassDB::bind_method("clear_polygons", &NavigationPolygon::clear_polygons);
	ClassDB::bind_method("add_outline", &NavigationPolygon::add_outline);
	ClassDB::bind_method("add_outline_at_index", &NavigationPolygon::add_outline_at_index);
	ClassDB::bind_method("get_outline_count", &NavigationPolygon::get_outline_count);
	ClassDB::bind_method("set_outline", &NavigationPolygon::set_outline);
	ClassDB::bind_method("get_outline", &NavigationPolygon::get_outline);
	ClassDB::bind_method("remove_outline", &NavigationPolygon::remove_outline);
	ClassDB::bind_method("clear_outlines", &NavigationPolygon::clear_outlines);
	ClassDB::bind_method("make_polygons_from_outlines", &NavigationPolygon::make_polygons_from_outlines);
	// The underscored accessors are bound because the properties below refer to their setters and
	// getters by these exact names.
	ClassDB::bind_method("_set_polygons", &NavigationPolygon::_set_polygons);
	ClassDB::bind_method("_get_polygons", &NavigationPolygon::_get_polygons);
	ClassDB::bind_method("_set_outlines", &NavigationPolygon::_set_outlines);
	ClassDB::bind_method("_get_outlines", &NavigationPolygon::_get_outlines);
	// One usage value serves all three properties, so vertices, the polygons indexing them and the
	// outlines are treated alike.
	const uint32_t usage = PROPERTY_USAGE_NOEDITOR | USAGE_BIT_20;
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "vertices", PROPERTY_HINT_NONE, "", usage),
			"set_vertices", "get_vertices");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", usage), "_set_polygons",
			"_get_polygons");
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "outlines", PROPERTY_HINT_NONE, "", usage), "_set_outlines",
			"_get_outlines");
}
