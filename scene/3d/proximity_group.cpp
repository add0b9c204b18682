#include "scene/3d/proximity_group.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/main/scene_tree.h"

namespace {

// The integer range an axis covers: truncated toward zero at both ends, so a cell at -3
// with a radius of 0.5 covers -3 to -2. An empty range (start > end) comes from a
// negative radius.
void axis_range(float p_cell, float p_radius, int64_t &r_start, int64_t &r_end) {
	// Held inside what an int64_t can take; such a range is refused by its size anyway.
	const float limit = 1e15f;
	const float start = p_cell - p_radius;
	const float end = p_cell + p_radius;
	if (std::isnan(start) || std::isnan(end)) {
		r_start = 1;
		r_end = 0;
		return;
	}
	r_start = int64_t(start < -limit ? -limit : (start > limit ? limit : start));
	r_end = int64_t(end < -limit ? -limit : (end > limit ? limit : end));
}

} // namespace

ProximityGroup::ProximityGroup() {
	set_notify_transform(true);
}

void ProximityGroup::join_cell_group(const StringName &p_name) {
	if (!groups.has(p_name)) {
		add_to_group(p_name, false);
	}
	groups[p_name] = group_version;
}

void ProximityGroup::drop_stale_groups() {
	// Collected in batches before erasing, so the table is never changed while walked.
	static constexpr int BATCH = 16;
	bool more = true;
	while (more) {
		StringName stale[BATCH];
		int count = 0;
		more = false;
		for (const Map<StringName, uint32_t>::Element *E = groups.front(); E; E = E->next()) {
			if (E->get() == group_version) {
				continue;
			}
			if (count == BATCH) {
				more = true;
				break;
			}
			stale[count++] = E->key();
		}
		for (int i = 0; i < count; i++) {
			groups.erase(stale[i]);
			// A cell left behind no longer receives the broadcasts sent to it.
			if (is_in_group(stale[i])) {
				remove_from_group(stale[i]);
			}
		}
	}
}

void ProximityGroup::_add_groups(const String &p_prefix, int p_axis, const Vector3 &p_cell) {
	const String prefix = p_prefix + "|";
	int64_t start = 0, end = 0;
	axis_range(p_cell[p_axis], grid_radius[p_axis], start, end);
	if (start > end) {
		return;
	}
	for (int64_t i = start; i <= end; i++) {
		const String name = prefix + String::from_int64(i);
		if (p_axis == 2) {
			join_cell_group(StringName(name));
		} else {
			_add_groups(name, p_axis + 1, p_cell);
		}
	}
	// A zero radius also meets every node with a zero radius on this axis, wherever it is.
	if (grid_radius[p_axis] == 0) {
		if (p_axis == 2) {
			join_cell_group(StringName(prefix));
		} else {
			_add_groups(prefix, p_axis + 1, p_cell);
		}
	}
}

void ProximityGroup::_update_groups() {
	if (grid_radius == Vector3(0, 0, 0)) {
		return;
	}
	group_version++;
	const Vector3 origin = get_global_transform().origin;
	// Halves round to even: the default rounding mode of nearbyint.
	const Vector3 cell(std::nearbyint(origin.x / cell_size), std::nearbyint(origin.y / cell_size),
			std::nearbyint(origin.z / cell_size));

	// Counted before anything is joined, so that an oversized radius costs nothing.
	int64_t names = 1;
	for (int axis = 0; axis < 3; axis++) {
		int64_t start = 0, end = 0;
		axis_range(cell[axis], grid_radius[axis], start, end);
		const int64_t span = start > end ? 0 : end - start + 1 + (grid_radius[axis] == 0 ? 1 : 0);
		names = span == 0 ? 0 : (names > MAX_CELL_GROUPS ? names : names * span);
	}
	if (names > MAX_CELL_GROUPS) {
		report_error("_update_groups", __FILE__, __LINE__, "Condition \"names > MAX_CELL_GROUPS\" is true.",
				"The grid radius covers more than " + String::from_int64(MAX_CELL_GROUPS) + " cells; the groups stay as they were.");
		group_version--;
		return;
	}
	if (names > 0) {
		_add_groups(group_name, 0, cell);
	}
	drop_stale_groups();
}

void ProximityGroup::_notification(int p_what) {
	if (p_what == NOTIFICATION_EXIT_TREE) {
		group_version++;
		drop_stale_groups();
	} else if (p_what == NOTIFICATION_TRANSFORM_CHANGED) {
		_update_groups();
	}
}

void ProximityGroup::broadcast(const String &p_name, const Variant &p_params) {
	SceneTree *tree = get_tree();
	if (!tree) {
		return;
	}
	// A copy: a receiver may move a node and change the table.
	Vector<StringName> names;
	for (const Map<StringName, uint32_t>::Element *E = groups.front(); E; E = E->next()) {
		names.push_back(E->key());
	}
	for (int i = 0; i < names.size(); i++) {
		tree->call_group_flags(SceneTree::GROUP_CALL_DEFAULT, names[i], StringName("_proximity_group_broadcast"),
				Variant(p_name), p_params);
	}
}

void ProximityGroup::_proximity_group_broadcast(const String &p_name, const Variant &p_params) {
	if (dispatch_mode == MODE_SIGNAL) {
		emit_signal(StringName("broadcast"), Variant(p_name), p_params);
		return;
	}
	Node *parent = get_parent();
	if (parent) {
		parent->call(StringName(p_name), p_params);
	}
}

void ProximityGroup::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_group_name", &ProximityGroup::set_group_name);
	ClassDB::bind_method("get_group_name", &ProximityGroup::get_group_name);
	ClassDB::bind_method("set_dispatch_mode", &ProximityGroup::set_dispatch_mode);
	ClassDB::bind_method("get_dispatch_mode", &ProximityGroup::get_dispatch_mode);
	ClassDB::bind_method("set_grid_radius", &ProximityGroup::set_grid_radius);
	ClassDB::bind_method("get_grid_radius", &ProximityGroup::get_grid_radius);
	ClassDB::bind_method("broadcast", &ProximityGroup::broadcast);
	// The group call drops a nil parameters value; the default lets that broadcast arrive.
	ClassDB::bind_method("_proximity_group_broadcast", &ProximityGroup::_proximity_group_broadcast, Variant());

	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "group_name"), "set_group_name", "get_group_name");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "dispatch_mode", PROPERTY_HINT_ENUM, "Proxy,Signal"),
			"set_dispatch_mode", "get_dispatch_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "grid_radius"), "set_grid_radius", "get_grid_radius");

	ClassDB::add_signal(cls, MethodSignature("broadcast", PropertyInfo(Variant::STRING, "method"), PropertyInfo(Variant::ARRAY, "parameters")));

	ClassDB::bind_integer_constant(cls, StringName(), "MODE_PROXY", MODE_PROXY);
	ClassDB::bind_integer_constant(cls, StringName(), "MODE_SIGNAL", MODE_SIGNAL);
}
