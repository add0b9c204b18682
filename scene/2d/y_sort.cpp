/*
 * Hands the sort-by-Y flag of the node's canvas item to the visual server, at construction and
 * again at each change.
 */
#include "scene/2d/y_sort.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

YSort::YSort() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		// Must agree with the initial value of sort_enabled, or is_sort_enabled() would misreport
		// until the first change.
		server->canvas_item_set_sort_children_by_y(get_canvas_item(), true);
	}
}

void YSort::set_sort_enabled(bool p_enabled) {
	sort_enabled = p_enabled;
	// Without a server the value is only remembered.
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_item_set_sort_children_by_y(get_canvas_item(), sort_enabled);
	}
}

void YSort::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_sort_enabled", &YSort::set_sort_enabled);
	ClassDB::bind_method("is_sort_enabled", &YSort::is_sort_enabled);
	ClassDB::add_property_group(cls, "Sort", "sort_");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sort_enabled"), "set_sort_enabled", "is_sort_enabled");
}
