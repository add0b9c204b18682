/*
 * Keeps the size of the marker's editor cross in the node's metadata, falling back to a default
 * when no entry exists, and queues a redraw on entering the tree or when the size changes.
 */
#include "scene/2d/position_2d.h"

#include "core/class_db.h"

namespace {

const float DEFAULT_GIZMO_EXTENTS = 10.0f;
const char *const GIZMO_EXTENTS_META = "_gizmo_extents_";

} // namespace

void Position2D::_notification(int p_what) {
	if (p_what == NOTIFICATION_ENTER_TREE) {
		update();
	}
}

void Position2D::_set_gizmo_extents(float p_extents) {
	// A null value removes the entry, so a node set back to 10 carries no metadata and the getter
	// falls through to the default.
	if (p_extents == DEFAULT_GIZMO_EXTENTS) {
		set_meta(GIZMO_EXTENTS_META, Variant());
	} else {
		set_meta(GIZMO_EXTENTS_META, p_extents);
	}
	update();
}

float Position2D::_get_gizmo_extents() const {
	if (has_meta(GIZMO_EXTENTS_META)) {
		return get_meta(GIZMO_EXTENTS_META);
	}
	return DEFAULT_GIZMO_EXTENTS;
}

void Position2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("_set_gizmo_extents", &Position2D::_set_gizmo_extents);
	ClassDB::bind_method("_get_gizmo_extents", &Position2D::_get_gizmo_extents);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "gizmo_extents", PROPERTY_HINT_RANGE, "0,1000,0.1,or_greater",
					PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_gizmo_extents", "_get_gizmo_extents");
}
