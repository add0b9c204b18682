/*
 * Blends child animation nodes by where a 2D position falls among their points. The points member
 * holds nodes and positions; triangles holds index triples into it, so adding or removing a point
 * renumbers them. In automatic mode, adding or moving a point only marks the triangles as out of
 * date, and _update_triangles rebuilds them in a deferred call, or sooner if a method that needs
 * them calls it first. process then either spreads the weight over a triangle found by
 * find_blend_triangle or runs the nearest point, keeping that choice between passes in parameters.
 */
#include "scene/animation/animation_blend_space_2d.h"

#include <algorithm>

#include "core/class_db.h"
#include "core/math/geometry.h"

// ---- Geometry ----

namespace {

// Signed: (1, 0) with (0, 1) gives 1, and the swapped order gives -1. triangle_has_point relies on
// that sign.
float cross(const Vector2 &p_u, const Vector2 &p_v) {
	return p_u.x * p_v.y - p_u.y * p_v.x;
}

float dot(const Vector2 &p_u, const Vector2 &p_v) {
	return p_u.x * p_v.x + p_u.y * p_v.y;
}

// A corner this close (squared) takes the whole weight.
constexpr double CORNER_SNAP = 1e-10;

} // namespace

// Seen from the point, the corners must turn the same way at each step, so either winding works;
// that matters because add_triangle orders corners by index, not by winding. For (0, 0), (1, 0),
// (0, 1) and the point (0.25, 0.25) the cross products are 0.25, 0.5 and 0.25, all positive, so
// the point is inside.
bool AnimationNodeBlendSpace2D::triangle_has_point(const Vector2 &p_point, const Vector2 &p_t0, const Vector2 &p_t1,
		const Vector2 &p_t2) {
	const Vector2 a = p_t0 - p_point;
	const Vector2 b = p_t1 - p_point;
	const Vector2 c = p_t2 - p_point;
	const bool orientation = cross(a, b) > 0;
	return (cross(b, c) > 0) == orientation && (cross(c, a) > 0) == orientation;
}

// Projects the point on the line and clamps to the ends. From (0, 0) to (4, 0), the point (1, 3)
// gives d = 4 / 16 = 0.25 and so (1, 0).
Vector2 AnimationNodeBlendSpace2D::closest_point_to_segment(const Vector2 &p_point, const Vector2 &p_s0,
		const Vector2 &p_s1) {
	const Vector2 n = p_s1 - p_s0;
	const float l2 = dot(n, n);
	// Both ends practically coincide; dividing by l2 would give a meaningless or infinite d.
	if (double(l2) < 1e-20) {
		return p_s0;
	}
	const float d = dot(p_point - p_s0, n) / l2;
	if (d <= 0) {
		return p_s0;
	}
	if (d >= 1) {
		return p_s1;
	}
	return p_s0 + n * d;
}

// Solves for the shares of the two edges leaving t0 that lead to the point; t0 gets the rest, so
// the weights sum to 1. With corners (0, 0), (1, 0), (0, 1) and the point (0.25, 0.5) they are
// 0.25, 0.25 and 0.5. A point outside would get a negative weight, so find_blend_triangle tests
// the triangle first.
void AnimationNodeBlendSpace2D::triangle_weights(const Vector2 &p_point, const Vector2 &p_t0, const Vector2 &p_t1,
		const Vector2 &p_t2, float r_weights[3]) {
	const Vector2 corners[3] = { p_t0, p_t1, p_t2 };
	for (int i = 0; i < 3; i++) {
		const Vector2 d = p_point - corners[i];
		// The limit is on the squared distance, so it stands for a distance of 0.00001.
		if (double(dot(d, d)) < CORNER_SNAP) {
			r_weights[0] = r_weights[1] = r_weights[2] = 0;
			r_weights[i] = 1;
			return;
		}
	}
	const Vector2 e0 = p_t1 - p_t0;
	const Vector2 e1 = p_t2 - p_t0;
	const Vector2 e2 = p_point - p_t0;
	const float d00 = dot(e0, e0);
	const float d01 = dot(e0, e1);
	const float d11 = dot(e1, e1);
	const float d20 = dot(e2, e0);
	const float d21 = dot(e2, e1);
	const float denom = d00 * d11 - d01 * d01;
	// The corners lie on one line or coincide, so there is no unique solution; the first corner
	// takes everything.
	if (denom == 0) {
		r_weights[0] = 1;
		r_weights[1] = r_weights[2] = 0;
		return;
	}
	r_weights[1] = (d11 * d20 - d01 * d21) / denom;
	r_weights[2] = (d00 * d21 - d01 * d20) / denom;
	r_weights[0] = 1.0f - r_weights[1] - r_weights[2];
}

// ---- Points ----

void AnimationNodeBlendSpace2D::add_blend_point(const Ref<AnimationRootNode> &p_node, const Vector2 &p_position,
		int p_at_index) {
	int slot;
	points.add_blend_point(this, p_node, p_position, p_at_index, slot);
	if (slot == -1) {
		return;
	}
	// Inserting at 1 turns the triangle 0, 1, 2 into 0, 2, 3. The corner equal to the slot moves
	// too, since its point now sits one higher. Hand-made triangles depend on this, as they are
	// not rebuilt.
	if (slot != points.blend_points_used - 1) {
		// The points after the new one moved up: so do the corners naming them.
		for (int i = 0; i < triangles.size(); i++) {
			for (int j = 0; j < 3; j++) {
				if (triangles[i].points[j] >= slot) {
					triangles.ptrw()[i].points[j]++;
				}
			}
		}
	}
	_queue_triangulation();
	emit_signal("tree_changed");
}

// Setter behind the blend_point_N/node properties: the first unused index appends a point at the
// origin, which the pos property then moves; other indices go to set_blend_point_node.
void AnimationNodeBlendSpace2D::_add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node) {
	if (p_index == points.blend_points_used) {
		add_blend_point(p_node, Vector2(), -1);
	} else {
		set_blend_point_node(p_index, p_node);
	}
}

void AnimationNodeBlendSpace2D::set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node) {
	bool done;
	points.set_blend_point_node(this, p_point, p_node, done);
	if (done) {
		emit_signal("tree_changed");
	}
}

void AnimationNodeBlendSpace2D::set_blend_point_position(int p_point, const Vector2 &p_position) {
	bool done;
	points.set_blend_point_position(p_point, p_position, done);
	// Only the geometry changed, not the child nodes, so no tree_changed is emitted.
	if (done) {
		_queue_triangulation();
	}
}

Vector2 AnimationNodeBlendSpace2D::get_blend_point_position(int p_point) const {
	return points.get_blend_point_position(p_point);
}

Ref<AnimationRootNode> AnimationNodeBlendSpace2D::get_blend_point_node(int p_point) const {
	return points.get_blend_point_node(p_point);
}

void AnimationNodeBlendSpace2D::remove_blend_point(int p_point) {
	const int blend_points_used = points.blend_points_used;
	const BlendSpacePoints<Vector2>::BlendPoint *blend_points = points.blend_points;
	// Checked before the triangles are touched, so a refused call leaves them as they were.
	ERR_FAIL_INDEX(p_point, blend_points_used);
	ERR_FAIL_COND(blend_points[p_point].node.is_null());

	// Drops the triangles that use the point and lowers the corners above it. Removing point 1
	// drops 0, 1, 2 and turns 0, 2, 3 into 0, 1, 2. After a drop, i stays, because the next
	// triangle has slid into its place.
	for (int i = 0; i < triangles.size();) {
		bool erased = false;
		for (int j = 0; j < 3; j++) {
			int &corner = triangles.ptrw()[i].points[j];
			if (corner == p_point) {
				erased = true;
				break;
			}
			if (corner > p_point) {
				corner--;
			}
		}
		if (erased) {
			triangles.remove(i);
		} else {
			i++;
		}
	}
	bool done;
	points.remove_blend_point(this, p_point, done);
	emit_signal("tree_changed");
}

// ---- Triangles ----

void AnimationNodeBlendSpace2D::_queue_triangulation() {
	// The flag folds many edits into one rebuild: after the first, later ones find it set and
	// queue nothing more.
	if (auto_triangles && !triangulation_pending) {
		triangulation_pending = true;
		call_deferred("_update_triangles");
	}
}

void AnimationNodeBlendSpace2D::_update_triangles() {
	if (!auto_triangles || !triangulation_pending) {
		return;
	}
	// Cleared before the rebuild because add_triangle calls this method again; with the flag still
	// set it would recurse without end.
	triangulation_pending = false;
	triangles.clear();
	const int count = points.blend_points_used;
	if (count >= 3) {
		Vector<Vector2> positions;
		positions.resize(count);
		for (int i = 0; i < count; i++) {
			positions.ptrw()[i] = points.blend_points[i].position;
		}
		const Vector<Geometry::DelaunayTriangle> made = Geometry::triangulate_delaunay_2d(positions);
		for (int i = 0; i < made.size(); i++) {
			add_triangle(made[i].points[0], made[i].points[1], made[i].points[2]);
		}
	}
	// Also emitted when fewer than three points left the list empty.
	emit_signal("triangles_updated");
}

void AnimationNodeBlendSpace2D::add_triangle(int p_x, int p_y, int p_z, int p_at_index) {
	const int blend_points_used = points.blend_points_used;
	ERR_FAIL_INDEX(p_x, blend_points_used);
	ERR_FAIL_INDEX(p_y, blend_points_used);
	ERR_FAIL_INDEX(p_z, blend_points_used);

	// A rebuild clears the list, so a pending one must run before the new triangle goes in, or it
	// would wipe it out.
	_update_triangles();

	BlendTriangle t;
	t.points[0] = p_x;
	t.points[1] = p_y;
	t.points[2] = p_z;
	// Ascending order lets the duplicate test compare corner by corner: 2, 0, 1 is stored as 0, 1,
	// 2 and matches any other order of the same points.
	std::sort(t.points, t.points + 3);

	for (int i = 0; i < triangles.size(); i++) {
		bool all_equal = true;
		for (int j = 0; j < 3; j++) {
			if (triangles[i].points[j] != t.points[j]) {
				all_equal = false;
				break;
			}
		}
		ERR_FAIL_COND(all_equal);
	}

	if (p_at_index == -1 || p_at_index == triangles.size()) {
		triangles.push_back(t);
	} else {
		triangles.insert(p_at_index, t);
	}
}

int AnimationNodeBlendSpace2D::get_triangle_point(int p_triangle, int p_point) {
	// Runs first so that the index is checked against the rebuilt list. A bad index gives -1.
	_update_triangles();
	ERR_FAIL_INDEX_V(p_point, 3, -1);
	ERR_FAIL_INDEX_V(p_triangle, triangles.size(), -1);
	return triangles[p_triangle].points[p_point];
}

void AnimationNodeBlendSpace2D::remove_triangle(int p_triangle) {
	ERR_FAIL_INDEX(p_triangle, triangles.size());
	triangles.remove(p_triangle);
}

void AnimationNodeBlendSpace2D::_set_triangles(const PoolVector<int> &p_triangles) {
	// In automatic mode the triangles come from the positions, so a given list is ignored.
	if (auto_triangles || p_triangles.size() == 0) {
		return;
	}
	// Three indices make one triangle; the check keeps i + 2 in range below.
	ERR_FAIL_COND(p_triangles.size() % 3 != 0);
	for (int i = 0; i < p_triangles.size(); i += 3) {
		add_triangle(p_triangles[i], p_triangles[i + 1], p_triangles[i + 2]);
	}
}

PoolVector<int> AnimationNodeBlendSpace2D::_get_triangles() const {
	PoolVector<int> values;
	// Being const, this cannot run the pending rebuild, so it returns nothing rather than outdated
	// triangles.
	if (auto_triangles && triangulation_pending) {
		return values;
	}
	for (int i = 0; i < triangles.size(); i++) {
		for (int j = 0; j < 3; j++) {
			values.push_back(triangles[i].points[j]);
		}
	}
	return values;
}

void AnimationNodeBlendSpace2D::set_blend_mode(BlendMode p_mode) {
	// A mode from a file or a script outside the list is refused, never stored.
	ERR_FAIL_INDEX(int(p_mode), BLEND_MODE_DISCRETE_CARRY + 1);
	blend_mode = p_mode;
}

void AnimationNodeBlendSpace2D::set_auto_triangles(bool p_enable) {
	if (auto_triangles == p_enable) {
		return;
	}
	// Set before queueing, which does nothing while the mode is off. Switching off keeps the
	// present triangles as a start for editing by hand.
	auto_triangles = p_enable;
	_queue_triangulation();
}

// ---- Settings ----

void AnimationNodeBlendSpace2D::set_min_space(const Vector2 &p_min) {
	min_space = p_min;
	// Each axis is corrected on its own: with a max of (1, 1), a min of (3, 0) becomes (0, 0).
	if (min_space.x >= max_space.x) {
		min_space.x = max_space.x - 1;
	}
	if (min_space.y >= max_space.y) {
		min_space.y = max_space.y - 1;
	}
}

void AnimationNodeBlendSpace2D::set_max_space(const Vector2 &p_max) {
	max_space = p_max;
	if (min_space.x >= max_space.x) {
		max_space.x = min_space.x + 1;
	}
	if (min_space.y >= max_space.y) {
		max_space.y = min_space.y + 1;
	}
}

void AnimationNodeBlendSpace2D::_tree_changed() {
	relay_tree_changed();
}

// ---- Graph node ----

void AnimationNodeBlendSpace2D::get_parameter_list(List<PropertyInfo> *r_list) const {
	r_list->push_back(PropertyInfo(Variant::VECTOR2, blend_position));
	// These two carry the state of the discrete modes from one pass to the next; they get no usage
	// flags, unlike a setting.
	r_list->push_back(PropertyInfo(Variant::INT, closest, PROPERTY_HINT_NONE, "", 0));
	r_list->push_back(PropertyInfo(Variant::REAL, length_internal, PROPERTY_HINT_NONE, "", 0));
}

Variant AnimationNodeBlendSpace2D::get_parameter_default_value(const StringName &p_parameter) const {
	// -1 names no point, so the first discrete pass sees a change and starts the nearest point.
	if (p_parameter == closest) {
		return -1;
	}
	if (p_parameter == length_internal) {
		return 0;
	}
	return Vector2();
}

void AnimationNodeBlendSpace2D::get_child_nodes(List<NamedChild> *r_child_nodes) {
	points.get_child_nodes(r_child_nodes);
}

Ref<AnimationNode> AnimationNodeBlendSpace2D::get_child_by_name(const StringName &p_name) {
	return points.get_child_by_name(p_name);
}

void AnimationNodeBlendSpace2D::validate_property(PropertyInfo &p_property) const {
	// Automatic triangles can be made again from the positions, so the property loses all its
	// usage flags.
	if (auto_triangles && p_property.name == "triangles") {
		p_property.usage = 0;
	}
	points.validate_property(p_property);
	AnimationNode::validate_property(p_property);
}

float AnimationNodeBlendSpace2D::_blend_point(int p_point, float p_time, bool p_seek, float p_weight) {
	return blend_node(points.slot_names[p_point], points.blend_points[p_point].node, p_time, p_seek, p_weight,
			FILTER_IGNORE, false);
}

bool AnimationNodeBlendSpace2D::find_blend_triangle(const Vector2 &p_position, int &r_triangle, float r_weights[3]) {
	_update_triangles();
	// Set before the search, so a false result comes with zero weights and triangle -1.
	r_weights[0] = r_weights[1] = r_weights[2] = 0;
	r_triangle = -1;
	const int count = triangles.size();
	const BlendTriangle *stored = triangles.ptr();
	// Stored corners always name points in use.
	auto corners_of = [this, stored](int p_triangle, Vector2 r_corners[3]) {
		for (int j = 0; j < 3; j++) {
			r_corners[j] = points.blend_points[stored[p_triangle].points[j]].position;
		}
	};

	// The earliest triangle that holds the position wins outright: nothing measured on the
	// way to it would count.
	for (int i = 0; i < count; i++) {
		Vector2 corners[3];
		corners_of(i, corners);
		if (triangle_has_point(p_position, corners[0], corners[1], corners[2])) {
			triangle_weights(p_position, corners[0], corners[1], corners[2], r_weights);
			r_triangle = i;
			return true;
		}
	}

	// Otherwise the nearest edge point of all, the earlier edge on equal distances.
	Vector2 best;
	for (int i = 0; i < count; i++) {
		Vector2 corners[3];
		corners_of(i, corners);
		for (int j = 0; j < 3; j++) {
			const Vector2 s0 = corners[j];
			const Vector2 s1 = corners[(j + 1) % 3];
			const Vector2 q = closest_point_to_segment(p_position, s0, s1);
			if (r_triangle == -1 || (q - p_position).length() < (best - p_position).length()) {
				best = q;
				r_triangle = i;
				const float len = (s0 - s1).length();
				r_weights[0] = r_weights[1] = r_weights[2] = 0;
				// An edge without length would divide by zero below; its first corner takes the
				// whole weight.
				if (len == 0) {
					r_weights[j] = 1;
				} else {
					// The weight is split by distance along the edge: on an edge of length 4, a
					// point 1 away from s0 gives 0.75 to s0 and 0.25 to s1. The third corner stays
					// at 0.
					const float c = (s0 - q).length() / len;
					r_weights[j] = 1.0f - c;
					r_weights[(j + 1) % 3] = c;
				}
			}
		}
	}
	return r_triangle != -1;
}

float AnimationNodeBlendSpace2D::_process_interpolated(const Vector2 &p_position, float p_time, bool p_seek,
		bool &r_blended) {
	// Lets process tell a lack of triangles from a pass that returned 0.
	r_blended = false;
	if (triangles.empty()) {
		return 0;
	}
	int chosen = -1;
	float weights[3];
	find_blend_triangle(p_position, chosen, weights);
	ERR_FAIL_COND_V(chosen == -1, 0);

	int corner_points[3];
	for (int j = 0; j < 3; j++) {
		corner_points[j] = get_triangle_point(chosen, j);
	}

	float result = 0;
	bool first = true;
	// Runs all points, not just the corners, so the others still receive the time at weight 0.
	for (int i = 0; i < points.blend_points_used; i++) {
		int corner = -1;
		for (int j = 0; j < 3 && corner == -1; j++) {
			if (i == corner_points[j]) {
				corner = j;
			}
		}
		if (corner == -1) {
			_blend_point(i, p_time, p_seek, 0);
			continue;
		}
		const float r = _blend_point(i, p_time, p_seek, weights[corner]);
		// The smallest value of the corners wins, whatever their weights: 1.2, 0.4 and 2 give 0.4.
		// Without first, the starting 0 would beat them all.
		if (first || r < result) {
			result = r;
			first = false;
		}
	}
	r_blended = true;
	return result;
}

float AnimationNodeBlendSpace2D::process(float p_time, bool p_seek) {
	// Must come first: _process_interpolated tests whether the list is empty before anything else
	// would rebuild it.
	_update_triangles();

	const Vector2 position = get_parameter(blend_position);
	int closest_point = get_parameter(closest);
	float length = get_parameter(length_internal);

	float result = 0;
	if (blend_mode == BLEND_MODE_INTERPOLATED) {
		bool blended = false;
		result = _process_interpolated(position, p_time, p_seek, blended);
		if (!blended) {
			return 0;
		}
	} else {
		const int count = points.blend_points_used;
		int nearest_point = -1;
		// Squared distances are compared; a point at 1e20 or beyond is never picked.
		float nearest = 1e20f;
		for (int i = 0; i < count; i++) {
			const Vector2 d = points.blend_points[i].position - position;
			const float distance = d.x * d.x + d.y * d.y;
			if (distance < nearest) {
				nearest_point = i;
				nearest = distance;
			}
		}
		// A stored index may name no point (removed since, or written by a script).
		const bool closest_valid = closest_point >= 0 && closest_point < count;

		// Runs only when the nearest point changes. Outside the carry mode, from stays 0 and the
		// new point starts at its beginning.
		if (nearest_point != closest_point && nearest_point != -1) {
			float from = 0;
			if (blend_mode == BLEND_MODE_DISCRETE_CARRY && closest_valid) {
				// The new point goes on from where the previous one had got to.
				const float left = _blend_point(closest_point, p_time, false, 0);
				// With a stored length of 2 and 0.5 left on the old point, the new one is sought
				// to 1.5. If it then returns 0.7, the stored length becomes 0.7 + 1.5 = 2.2.
				from = length - left;
			}
			const float r = _blend_point(nearest_point, from, true, 1.0f);
			result = r;
			length = r + from;
			closest_point = nearest_point;
		} else {
			// Reached with an invalid index only when no nearest point was found, as in an empty
			// space.
			if (!closest_valid) {
				return 0;
			}
			result = _blend_point(closest_point, p_time, p_seek, 1.0f);
		}
	}

	// The interpolated mode writes both back unchanged, so the last discrete choice survives a
	// switch of modes.
	set_parameter(closest, closest_point);
	set_parameter(length_internal, length);
	return result;
}

void AnimationNodeBlendSpace2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_blend_point", &AnimationNodeBlendSpace2D::add_blend_point, -1);
	ClassDB::bind_method("set_blend_point_position", &AnimationNodeBlendSpace2D::set_blend_point_position);
	ClassDB::bind_method("get_blend_point_position", &AnimationNodeBlendSpace2D::get_blend_point_position);
	ClassDB::bind_method("set_blend_point_node", &AnimationNodeBlendSpace2D::set_blend_point_node);
	ClassDB::bind_method("get_blend_point_node", &AnimationNodeBlendSpace2D::get_blend_point_node);
	ClassDB::bind_method("remove_blend_point", &AnimationNodeBlendSpace2D::remove_blend_point);
	ClassDB::bind_method("get_blend_point_count", &AnimationNodeBlendSpace2D::get_blend_point_count);
	ClassDB::bind_method("add_triangle", &AnimationNodeBlendSpace2D::add_triangle, -1);
	ClassDB::bind_method("get_triangle_point", &AnimationNodeBlendSpace2D::get_triangle_point);
	ClassDB::bind_method("remove_triangle", &AnimationNodeBlendSpace2D::remove_triangle);
	ClassDB::bind_method("get_triangle_count", &AnimationNodeBlendSpace2D::get_triangle_count);
	ClassDB::bind_method("set_min_space", &AnimationNodeBlendSpace2D::set_min_space);
	ClassDB::bind_method("get_min_space", &AnimationNodeBlendSpace2D::get_min_space);
	ClassDB::bind_method("set_max_space", &AnimationNodeBlendSpace2D::set_max_space);
	ClassDB::bind_method("get_max_space", &AnimationNodeBlendSpace2D::get_max_space);
	ClassDB::bind_method("set_snap", &AnimationNodeBlendSpace2D::set_snap);
	ClassDB::bind_method("get_snap", &AnimationNodeBlendSpace2D::get_snap);
	ClassDB::bind_method("set_x_label", &AnimationNodeBlendSpace2D::set_x_label);
	ClassDB::bind_method("get_x_label", &AnimationNodeBlendSpace2D::get_x_label);
	ClassDB::bind_method("set_y_label", &AnimationNodeBlendSpace2D::set_y_label);
	ClassDB::bind_method("get_y_label", &AnimationNodeBlendSpace2D::get_y_label);
	ClassDB::bind_method("_add_blend_point", &AnimationNodeBlendSpace2D::_add_blend_point);
	ClassDB::bind_method("_set_triangles", &AnimationNodeBlendSpace2D::_set_triangles);
	ClassDB::bind_method("_get_triangles", &AnimationNodeBlendSpace2D::_get_triangles);
	ClassDB::bind_method("set_auto_triangles", &AnimationNodeBlendSpace2D::set_auto_triangles);
	ClassDB::bind_method("get_auto_triangles", &AnimationNodeBlendSpace2D::get_auto_triangles);
	ClassDB::bind_method("set_blend_mode", &AnimationNodeBlendSpace2D::set_blend_mode);
	ClassDB::bind_method("get_blend_mode", &AnimationNodeBlendSpace2D::get_blend_mode);
	ClassDB::bind_method("_tree_changed", &AnimationNodeBlendSpace2D::_tree_changed);
	// _queue_triangulation defers this method by name, so the bound name must match the one used
	// there.
	ClassDB::bind_method("_update_triangles", &AnimationNodeBlendSpace2D::_update_triangles);

	const uint32_t stored = PROPERTY_USAGE_NOEDITOR;
	const uint32_t internal = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
	// Registered ahead of the triangles property: the mode is on by default, and _set_triangles
	// ignores its list until it is off.
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "auto_triangles", PROPERTY_HINT_NONE, "", stored),
			"set_auto_triangles", "get_auto_triangles");
	for (int i = 0; i < MAX_BLEND_POINTS; i++) {
		const String base = "blend_point_" + String::from_int64(i);
		ClassDB::add_property(cls,
				PropertyInfo(Variant::OBJECT, base + "/node", PROPERTY_HINT_RESOURCE_TYPE, "AnimationRootNode",
						internal),
				"_add_blend_point", "get_blend_point_node", i);
		ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, base + "/pos", PROPERTY_HINT_NONE, "", internal),
				"set_blend_point_position", "get_blend_point_position", i);
	}
	// Follows the points, because add_triangle refuses corners that name no point in use.
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_INT_ARRAY, "triangles", PROPERTY_HINT_NONE, "", internal),
			"_set_triangles", "_get_triangles");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "min_space", PROPERTY_HINT_NONE, "", stored),
			"set_min_space", "get_min_space");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "max_space", PROPERTY_HINT_NONE, "", stored),
			"set_max_space", "get_max_space");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "snap", PROPERTY_HINT_NONE, "", stored), "set_snap",
			"get_snap");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "x_label", PROPERTY_HINT_NONE, "", stored),
			"set_x_label", "get_x_label");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "y_label", PROPERTY_HINT_NONE, "", stored),
			"set_y_label", "get_y_label");
	// The names in the hint follow the enum values 0, 1 and 2. A new last mode also needs the
	// bound in set_blend_mode raised.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "blend_mode", PROPERTY_HINT_ENUM, "Interpolated,Discrete,Carry", stored),
			"set_blend_mode", "get_blend_mode");

	ClassDB::add_signal(cls, MethodSignature("triangles_updated"));
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_INTERPOLATED", BLEND_MODE_INTERPOLATED);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_DISCRETE", BLEND_MODE_DISCRETE);
	ClassDB::bind_integer_constant(cls, "BlendMode", "BLEND_MODE_DISCRETE_CARRY", BLEND_MODE_DISCRETE_CARRY);
}
