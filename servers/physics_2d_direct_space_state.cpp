/*
 * Turns script calls into native 2D space queries and turns the native answers back into arrays
 * and dictionaries. A wrapper sizes its buffer from a clamped count, calls the matching virtual
 * operation and copies what was written into script values; a space's own state overrides those
 * operations, while the bodies here report no hit. Wrappers whose results carry a collider pointer
 * hold the servers' lock from the query to the finished result. Shape queries take their inputs
 * from a parameter object that the script fills beforehand.
 */
#include "servers/physics_2d_direct_space_state.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "core/method_bind.h"
#include "servers/server_lock.h"

namespace {

// Scripts pass the exclusions as a vector, the native operations want a set. A RID listed twice
// ends up as one entry.
Set<RID> exclude_set(const Vector<RID> &p_exclude) {
	Set<RID> set;
	for (int i = 0; i < p_exclude.size(); i++) {
		set.insert(p_exclude[i]);
	}
	return set;
}

// A script's size becomes a buffer size: nothing for a negative one, at most the bound.
int script_result_count(int64_t p_max_results) {
	// Zero takes the same path as a negative size: the buffer is empty and the query runs with no
	// room for a result.
	if (p_max_results <= 0) {
		return 0;
	}
	// The minimum is taken in 64 bits, before the narrowing cast. A request of 4294967297 becomes
	// 2048, while casting first would keep only the low 32 bits and ask for 1.
	return int(MIN(p_max_results, int64_t(Physics2DDirectSpaceState::MAX_SCRIPT_RESULTS)));
}

// The collider is stored as an object, so it must still be alive at this point. The callers build
// these dictionaries before they release the servers' lock.
Dictionary shape_result_dictionary(const Physics2DDirectSpaceState::ShapeResult &p_result) {
	Dictionary d;
	d["rid"] = p_result.rid;
	d["collider_id"] = p_result.collider_id;
	d["collider"] = p_result.collider;
	d["shape"] = p_result.shape;
	d["metadata"] = p_result.metadata;
	return d;
}

// p_count must not exceed the size of p_results, because the loop indexes it directly. Both
// callers pass the smaller of the reported count and the buffer size.
Array shape_results_array(const Vector<Physics2DDirectSpaceState::ShapeResult> &p_results, int p_count) {
	Array r;
	r.resize(p_count);
	for (int i = 0; i < p_count; i++) {
		r[i] = shape_result_dictionary(p_results[i]);
	}
	return r;
}

} // namespace

// ---- The operations of a world without a space: nothing is there to find ----

bool Physics2DDirectSpaceState::intersect_ray(const Vector2 &, const Vector2 &, RayResult &, const Set<RID> &, uint32_t,
		bool, bool) {
	// r_result stays as the caller made it; _intersect_ray sees false and does not read it.
	return false;
}

int Physics2DDirectSpaceState::intersect_point(const Vector2 &, ShapeResult *, int, const Set<RID> &, uint32_t, bool, bool,
		bool) {
	// The buffer is left untouched, and the wrapper turns the zero count into an empty array.
	return 0;
}

int Physics2DDirectSpaceState::intersect_point_on_canvas(const Vector2 &, ObjectID, ShapeResult *, int, const Set<RID> &,
		uint32_t, bool, bool, bool) {
	return 0;
}

int Physics2DDirectSpaceState::intersect_shape(const RID &, const Transform2D &, const Vector2 &, real_t, ShapeResult *, int,
		const Set<RID> &, uint32_t, bool, bool) {
	return 0;
}

bool Physics2DDirectSpaceState::cast_motion(const RID &, const Transform2D &, const Vector2 &, real_t, real_t &, real_t &,
		const Set<RID> &, uint32_t, bool, bool) {
	// No fractions were computed, so none are claimed.
	return false;
}

bool Physics2DDirectSpaceState::collide_shape(const RID &, const Transform2D &, const Vector2 &, real_t, Vector2 *, int,
		int &, const Set<RID> &, uint32_t, bool, bool) {
	// The count is not written either. _collide_shape starts its own at 0 and returns before using
	// it.
	return false;
}

bool Physics2DDirectSpaceState::rest_info(const RID &, const Transform2D &, const Vector2 &, real_t, ShapeRestInfo *,
		const Set<RID> &, uint32_t, bool, bool) {
	return false;
}

// ---- Script wrappers ----

Array Physics2DDirectSpaceState::_intersect_point_impl(const Vector2 &p_point, int64_t p_max_results,
		const Vector<RID> &p_exclude, uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas,
		bool p_filter_by_canvas, ObjectID p_canvas_instance_id) {
	// The script forms that hand out colliders hold the servers' lock until their results
	// are made: a collision node freed on another thread takes its body out of the space
	// under that lock before its memory goes, so a collider the query found is still alive
	// when its result takes it in.
	ServerLock lock;
	const Set<RID> exclude = exclude_set(p_exclude);
	// Declared after the lock, so these records and the metadata they hold are destroyed before
	// the lock is released.
	Vector<ShapeResult> results;
	results.resize(script_result_count(p_max_results));
	int count;
	if (p_filter_by_canvas) {
		// The final argument is p_pick_point. Both branches pass false, so scripts have no way to
		// set it.
		count = intersect_point_on_canvas(p_point, p_canvas_instance_id, results.ptrw(), results.size(), exclude, p_layers,
				p_collide_with_bodies, p_collide_with_areas, false);
	} else {
		count = intersect_point(p_point, results.ptrw(), results.size(), exclude, p_layers, p_collide_with_bodies,
				p_collide_with_areas, false);
	}
	if (count <= 0) {
		return Array();
	}
	// Should an override report more results than it had room for, the copy still stops at the
	// buffer's end: with room for 32 and a count of 40, 32 entries are made.
	return shape_results_array(results, MIN(count, results.size()));
}

Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int64_t p_max_results,
		const Vector<RID> &p_exclude, uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas) {
	// The false selects the unfiltered branch, which does not read the canvas id of 0 that
	// follows.
	return _intersect_point_impl(p_point, p_max_results, p_exclude, p_layers, p_collide_with_bodies, p_collide_with_areas,
			false, 0);
}

// Scripts give the canvas id second, but the shared implementation takes it last, after the filter
// flag.
Array Physics2DDirectSpaceState::_intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id,
		int64_t p_max_results, const Vector<RID> &p_exclude, uint32_t p_layers, bool p_collide_with_bodies,
		bool p_collide_with_areas) {
	return _intersect_point_impl(p_point, p_max_results, p_exclude, p_layers, p_collide_with_bodies, p_collide_with_areas,
			true, p_canvas_instance_id);
}

Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to,
		const Vector<RID> &p_exclude, uint32_t p_layers, bool p_collide_with_bodies, bool p_collide_with_areas) {
	ServerLock lock; // As for the point queries.
	RayResult result;
	// The temporary exclude set lives until the call has returned. A miss gives an empty
	// dictionary, so a script must test for that before it reads a key.
	if (!intersect_ray(p_from, p_to, result, exclude_set(p_exclude), p_layers, p_collide_with_bodies, p_collide_with_areas)) {
		return Dictionary();
	}
	Dictionary d;
	d["position"] = result.position;
	d["normal"] = result.normal;
	d["collider_id"] = result.collider_id;
	d["collider"] = result.collider;
	d["shape"] = result.shape;
	d["rid"] = result.rid;
	d["metadata"] = result.metadata;
	return d;
}

Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query,
		int64_t p_max_results) {
	// A null reference is reported and answered with an empty array before any of its fields is
	// read.
	ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
	Vector<ShapeResult> results;
	results.resize(script_result_count(p_max_results));
	// The buffer is allocated before the lock is taken; the query and the conversion of its
	// results both run inside it.
	ServerLock lock; // As for the point queries.
	const int count = intersect_shape(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion,
			p_shape_query->margin, results.ptrw(), results.size(), p_shape_query->exclude, p_shape_query->collision_layer,
			p_shape_query->collide_with_bodies, p_shape_query->collide_with_areas);
	if (count <= 0) {
		return Array();
	}
	return shape_results_array(results, MIN(count, results.size()));
}

// No lock is taken here: the result is two numbers, with no collider to keep alive.
Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
	// Both start at 1, the answer for an unobstructed motion, so an operation that returns true
	// without writing them reports the whole motion as free.
	real_t closest_safe = 1;
	real_t closest_unsafe = 1;
	if (!cast_motion(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin,
				closest_safe, closest_unsafe, p_shape_query->exclude, p_shape_query->collision_layer,
				p_shape_query->collide_with_bodies, p_shape_query->collide_with_areas)) {
		// An empty array means the operation gave no answer, which differs from [1, 1], where the
		// shape can travel the full motion.
		return Array();
	}
	Array r;
	r.resize(2);
	r[0] = closest_safe;
	r[1] = closest_unsafe;
	return r;
}

Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query,
		int64_t p_max_results) {
	ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
	const int max_results = script_result_count(p_max_results);
	Vector<Vector2> points;
	// A result is a pair of points, so 32 results need 64 slots. The clamp limits this to 4096,
	// which keeps the doubling far from overflow.
	points.resize(max_results * 2);
	int count = 0;
	if (!collide_shape(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin,
				points.ptrw(), max_results, count, p_shape_query->exclude, p_shape_query->collision_layer,
				p_shape_query->collide_with_bodies, p_shape_query->collide_with_areas)) {
		return Array();
	}
	// The count comes back through an out parameter, so it is bounded on both sides before it
	// sizes the array. With max_results at 32, a count of 40 becomes 32 and -1 becomes 0.
	count = CLAMP(count, 0, max_results);
	Array r;
	r.resize(count * 2);
	// The pairs stay flat: 3 results give 6 elements, and result k occupies indices 2k and 2k + 1.
	for (int i = 0; i < count * 2; i++) {
		r[i] = points[i];
	}
	return r;
}

// The rest record has a collider id but no collider pointer, so no object has to stay alive while
// the dictionary is built and no lock is taken here.
Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
	ERR_FAIL_COND_V(!p_shape_query.is_valid(), Dictionary());
	ShapeRestInfo info;
	if (!rest_info(p_shape_query->shape, p_shape_query->transform, p_shape_query->motion, p_shape_query->margin, &info,
				p_shape_query->exclude, p_shape_query->collision_layer, p_shape_query->collide_with_bodies,
				p_shape_query->collide_with_areas)) {
		return Dictionary();
	}
	Dictionary d;
	d["point"] = info.point;
	d["normal"] = info.normal;
	d["rid"] = info.rid;
	d["collider_id"] = info.collider_id;
	d["shape"] = info.shape;
	d["linear_velocity"] = info.linear_velocity;
	d["metadata"] = info.metadata;
	return d;
}

void Physics2DDirectSpaceState::register_methods() {
	const Array no_exclude;
	// The values after the method pointer are defaults for the last parameters, in order, which
	// leaves only the point required. The mask 0x7FFFFFFF sets the low 31 bits, while the native
	// operations default to all 32.
	ClassDB::bind_method("intersect_point", &Physics2DDirectSpaceState::_intersect_point, 32, no_exclude, 0x7FFFFFFF, true,
			false);
	ClassDB::bind_method("intersect_point_on_canvas", &Physics2DDirectSpaceState::_intersect_point_on_canvas, 32, no_exclude,
			0x7FFFFFFF, true, false);
	ClassDB::bind_method("intersect_ray", &Physics2DDirectSpaceState::_intersect_ray, no_exclude, 0x7FFFFFFF, true, false);
	ClassDB::bind_method("intersect_shape", &Physics2DDirectSpaceState::_intersect_shape, 32);
	ClassDB::bind_method("cast_motion", &Physics2DDirectSpaceState::_cast_motion);
	ClassDB::bind_method("collide_shape", &Physics2DDirectSpaceState::_collide_shape, 32);
	ClassDB::bind_method("get_rest_info", &Physics2DDirectSpaceState::_get_rest_info);
}

// ---- Query parameters ----

void Physics2DShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
	// A null resource is reported and the previous shape stays in place.
	ERR_FAIL_COND(p_shape.is_null());
	shape = p_shape->get_rid();
}

void Physics2DShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
	// The new list replaces the old one; without the clear, handles from an earlier call would
	// remain excluded.
	exclude.clear();
	for (int i = 0; i < p_exclude.size(); i++) {
		exclude.insert(p_exclude[i]);
	}
}

Array Physics2DShapeQueryParameters::get_exclude() const {
	Array r;
	r.resize(exclude.size());
	int i = 0;
	// The array was sized from the same set, so i ends exactly at its length. After set_exclude
	// with [a, b, a], two elements come back.
	for (const Set<RID>::Element *e = exclude.front(); e; e = e->next()) {
		r[i++] = e->get();
	}
	return r;
}

void Physics2DShapeQueryParameters::register_methods() {
	// The properties further down refer to these accessors by their bound names, so a renamed
	// binding needs the same change there.
	ClassDB::bind_method("set_shape", &Physics2DShapeQueryParameters::set_shape);
	ClassDB::bind_method("set_shape_rid", &Physics2DShapeQueryParameters::set_shape_rid);
	ClassDB::bind_method("get_shape_rid", &Physics2DShapeQueryParameters::get_shape_rid);
	ClassDB::bind_method("set_transform", &Physics2DShapeQueryParameters::set_transform);
	ClassDB::bind_method("get_transform", &Physics2DShapeQueryParameters::get_transform);
	ClassDB::bind_method("set_motion", &Physics2DShapeQueryParameters::set_motion);
	ClassDB::bind_method("get_motion", &Physics2DShapeQueryParameters::get_motion);
	ClassDB::bind_method("set_margin", &Physics2DShapeQueryParameters::set_margin);
	ClassDB::bind_method("get_margin", &Physics2DShapeQueryParameters::get_margin);
	ClassDB::bind_method("set_collision_layer", &Physics2DShapeQueryParameters::set_collision_layer);
	ClassDB::bind_method("get_collision_layer", &Physics2DShapeQueryParameters::get_collision_layer);
	ClassDB::bind_method("set_exclude", &Physics2DShapeQueryParameters::set_exclude);
	ClassDB::bind_method("get_exclude", &Physics2DShapeQueryParameters::get_exclude);
	ClassDB::bind_method("set_collide_with_bodies", &Physics2DShapeQueryParameters::set_collide_with_bodies);
	ClassDB::bind_method("is_collide_with_bodies_enabled", &Physics2DShapeQueryParameters::is_collide_with_bodies_enabled);
	ClassDB::bind_method("set_collide_with_areas", &Physics2DShapeQueryParameters::set_collide_with_areas);
	ClassDB::bind_method("is_collide_with_areas_enabled", &Physics2DShapeQueryParameters::is_collide_with_areas_enabled);

	const StringName cls = get_class_static();
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS),
			"set_collision_layer", "get_collision_layer");
	// The hint string is the Variant type number of a RID followed by a colon, which gives the
	// element type of the array.
	ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "exclude", PROPERTY_HINT_NONE, String::num(int(Variant::_RID)) + ":"),
			"set_exclude", "get_exclude");
	// The hint gives minimum, maximum and step for an editor. set_margin does not enforce them and
	// stores what it is given.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,100,0.01"), "set_margin",
			"get_margin");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion"), "set_motion", "get_motion");
	ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "shape_rid"), "set_shape_rid", "get_shape_rid");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies"), "set_collide_with_bodies",
			"is_collide_with_bodies_enabled");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas"), "set_collide_with_areas",
			"is_collide_with_areas_enabled");
}

// ---- Query results ----

RID Physics2DShapeQueryResult::get_result_rid(int p_index) const {
	// Valid indices run from 0 to size() - 1, so an empty list rejects whatever index it is given.
	ERR_FAIL_INDEX_V(p_index, size(), RID());
	return result[p_index].rid;
}

ObjectID Physics2DShapeQueryResult::get_result_object_id(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, size(), 0);
	return result[p_index].collider_id;
}

Object *Physics2DShapeQueryResult::get_result_object(int p_index) const {
	ERR_FAIL_INDEX_V(p_index, size(), nullptr);
	return result[p_index].collider;
}

int Physics2DShapeQueryResult::get_result_object_shape(int p_index) const {
	// 0 can also be a real shape index, so a caller who needs to tell the two apart must check the
	// index against get_result_count first.
	ERR_FAIL_INDEX_V(p_index, size(), 0);
	return result[p_index].shape;
}

void Physics2DShapeQueryResult::register_methods() {
	ClassDB::bind_method("get_result_count", &Physics2DShapeQueryResult::get_result_count);
	ClassDB::bind_method("get_result_rid", &Physics2DShapeQueryResult::get_result_rid);
	ClassDB::bind_method("get_result_object_id", &Physics2DShapeQueryResult::get_result_object_id);
	ClassDB::bind_method("get_result_object", &Physics2DShapeQueryResult::get_result_object);
	ClassDB::bind_method("get_result_object_shape", &Physics2DShapeQueryResult::get_result_object_shape);
}
