/*
 * Mixes child animation nodes by where one number falls among their positions. The points member
 * holds the list; the methods here forward to it and emit tree_changed when a node is added,
 * replaced or removed. A pass enters through process, which reads the position with get_parameter,
 * picks a neighbour on either side and hands the weights out through blend_node. Points need not
 * be sorted, since process scans them all.
 */
#include "scene/animation/animation_blend_space_1d.h"

#include "core/class_db.h"

void AnimationNodeBlendSpace1D::add_blend_point(const Ref<AnimationRootNode> &p_node, float p_position,
		int p_at_index) {
	int slot;
	points.add_blend_point(this, p_node, p_position, p_at_index, slot);
	// A slot of -1 is taken to mean that nothing was added, so listeners are not told of a change.
	if (slot != -1) {
		emit_signal("tree_changed");
	}
}

// Setter behind the blend_point_N/node properties. An index equal to the number of points in use
// appends, so setting nodes 0, 1 and 2 in turn on an empty space makes three points. A new point
// sits at 0 until its pos property is set.
void AnimationNodeBlendSpace1D::_add_blend_point(int p_index, const Ref<AnimationRootNode> &p_node) {
	if (p_index == points.blend_points_used) {
		add_blend_point(p_node, 0.0f, -1);
	} else {
		set_blend_point_node(p_index, p_node);
	}
}

void AnimationNodeBlendSpace1D::set_blend_point_node(int p_point, const Ref<AnimationRootNode> &p_node) {
	bool done;
	points.set_blend_point_node(this, p_point, p_node, done);
	if (done) {
		emit_signal("tree_changed");
	}
}

// Moves the point without emitting tree_changed: the set of child nodes stays the same, and
// process reads the positions afresh on each pass.
void AnimationNodeBlendSpace1D::set_blend_point_position(int p_point, float p_position) {
	bool done;
	points.set_blend_point_position(p_point, p_position, done);
}

float AnimationNodeBlendSpace1D::get_blend_point_position(int p_point) const {
	return points.get_blend_point_position(p_point);
}

Ref<AnimationRootNode> AnimationNodeBlendSpace1D::get_blend_point_node(int p_point) const {
	return points.get_blend_point_node(p_point);
}

void AnimationNodeBlendSpace1D::remove_blend_point(int p_point) {
	bool done;
	points.remove_blend_point(this, p_point, done);
	if (done) {
		emit_signal("tree_changed");
	}
}

void AnimationNodeBlendSpace1D::set_min_space(float p_min) {
	min_space = p_min;
	// Keeps min_space below max_space by moving only the end being set: with a max of 1, a min of
	// 5 becomes 0.
	if (min_space >= max_space) {
		min_space = max_space - 1;
	}
}

void AnimationNodeBlendSpace1D::set_max_space(float p_max) {
	max_space = p_max;
	if (min_space >= max_space) {
		max_space = min_space + 1;
	}
}

void AnimationNodeBlendSpace1D::_tree_changed() {
	relay_tree_changed();
}

void AnimationNodeBlendSpace1D::get_parameter_list(List<PropertyInfo> *r_list) const {
	r_list->push_back(PropertyInfo(Variant::REAL, blend_position));
}

Variant AnimationNodeBlendSpace1D::get_parameter_default_value(const StringName &) const {
	return 0;
}

void AnimationNodeBlendSpace1D::get_child_nodes(List<NamedChild> *r_child_nodes) {
	points.get_child_nodes(r_child_nodes);
}

Ref<AnimationNode> AnimationNodeBlendSpace1D::get_child_by_name(const StringName &p_name) {
	return points.get_child_by_name(p_name);
}

void AnimationNodeBlendSpace1D::validate_property(PropertyInfo &p_property) const {
	points.validate_property(p_property);
	AnimationNode::validate_property(p_property);
}

float AnimationNodeBlendSpace1D::process(float p_time, bool p_seek) {
	const int count = points.blend_points_used;
	if (count == 0) {
		return 0;
	}
	// A lone point plays at full weight wherever the blend position is.
	if (count == 1) {
		return blend_node(points.slot_names[0], points.blend_points[0].node, p_time, p_seek, 1.0f, FILTER_IGNORE,
				false);
	}

	const float p = get_parameter(blend_position);
	float weights[MAX_BLEND_POINTS] = {};

	// lower becomes the nearest point at or below p, higher the nearest one above it. The strict
	// comparisons keep the earlier of two points at the same position.
	int lower = -1;
	int higher = -1;
	for (int i = 0; i < count; i++) {
		const float position = points.blend_points[i].position;
		if (position <= p) {
			if (lower == -1 || p - position < p - points.blend_points[lower].position) {
				lower = i;
			}
		} else if (higher == -1 || position - p < points.blend_points[higher].position - p) {
			higher = i;
		}
	}

	// With two or more points at least one index is set. A position beyond the outermost point
	// gives that point the whole weight, with no extrapolation.
	if (lower == -1) {
		weights[higher] = 1.0f;
	} else if (higher == -1) {
		weights[lower] = 1.0f;
	} else {
		const float low = points.blend_points[lower].position;
		// Here low <= p < high, so the divisor is above 0. Points at -1, 0 and 1 with p at 0.25
		// give t = 0.25 and the weights 0, 0.75 and 0.25.
		const float t = (p - low) / (points.blend_points[higher].position - low);
		weights[lower] = 1.0f - t;
		weights[higher] = t;
	}

	// The largest value returned by any point wins, even one run at weight 0, so a silent point
	// can decide the result. Starting from 0 means a negative value is never returned.
	float result = 0;
	for (int i = 0; i < count; i++) {
		const float r = blend_node(points.slot_names[i], points.blend_points[i].node, p_time, p_seek, weights[i],
				FILTER_IGNORE, false);
		if (r > result) {
			result = r;
		}
	}
	return result;
}

void AnimationNodeBlendSpace1D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("add_blend_point", &AnimationNodeBlendSpace1D::add_blend_point, -1);
	ClassDB::bind_method("set_blend_point_position", &AnimationNodeBlendSpace1D::set_blend_point_position);
	ClassDB::bind_method("get_blend_point_position", &AnimationNodeBlendSpace1D::get_blend_point_position);
	ClassDB::bind_method("set_blend_point_node", &AnimationNodeBlendSpace1D::set_blend_point_node);
	ClassDB::bind_method("get_blend_point_node", &AnimationNodeBlendSpace1D::get_blend_point_node);
	ClassDB::bind_method("remove_blend_point", &AnimationNodeBlendSpace1D::remove_blend_point);
	ClassDB::bind_method("get_blend_point_count", &AnimationNodeBlendSpace1D::get_blend_point_count);
	ClassDB::bind_method("set_min_space", &AnimationNodeBlendSpace1D::set_min_space);
	ClassDB::bind_method("get_min_space", &AnimationNodeBlendSpace1D::get_min_space);
	ClassDB::bind_method("set_max_space", &AnimationNodeBlendSpace1D::set_max_space);
	ClassDB::bind_method("get_max_space", &AnimationNodeBlendSpace1D::get_max_space);
	ClassDB::bind_method("set_snap", &AnimationNodeBlendSpace1D::set_snap);
	ClassDB::bind_method("get_snap", &AnimationNodeBlendSpace1D::get_snap);
	ClassDB::bind_method("set_value_label", &AnimationNodeBlendSpace1D::set_value_label);
	ClassDB::bind_method("get_value_label", &AnimationNodeBlendSpace1D::get_value_label);
	ClassDB::bind_method("_add_blend_point", &AnimationNodeBlendSpace1D::_add_blend_point);
	ClassDB::bind_method("_tree_changed", &AnimationNodeBlendSpace1D::_tree_changed);

	for (int i = 0; i < MAX_BLEND_POINTS; i++) {
		// All slots are registered up front, used or not; the trailing i is the index handed to
		// the shared setter and getter.
		const String base = "blend_point_" + String::from_int64(i);
		ClassDB::add_property(cls,
				PropertyInfo(Variant::OBJECT, base + "/node", PROPERTY_HINT_RESOURCE_TYPE, "AnimationRootNode",
						PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
				"_add_blend_point", "get_blend_point_node", i);
		ClassDB::add_property(cls,
				PropertyInfo(Variant::REAL, base + "/pos", PROPERTY_HINT_NONE, "",
						PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
				"set_blend_point_position", "get_blend_point_position", i);
	}
	const uint32_t stored = PROPERTY_USAGE_NOEDITOR;
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "min_space", PROPERTY_HINT_NONE, "", stored),
			"set_min_space", "get_min_space");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "max_space", PROPERTY_HINT_NONE, "", stored),
			"set_max_space", "get_max_space");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "snap", PROPERTY_HINT_NONE, "", stored), "set_snap",
			"get_snap");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "value_label", PROPERTY_HINT_NONE, "", stored),
			"set_value_label", "get_value_label");
}
