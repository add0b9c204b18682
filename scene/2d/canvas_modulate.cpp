/*
 * Tints a whole canvas with one colour for as long as the node is visible in the tree. Entering
 * the canvas or becoming visible leads to apply(), leaving or hiding to reset(), which puts white
 * back. Applied nodes also join a group named after their canvas, which the configuration warning
 * counts to find competing nodes.
 */
#include "scene/2d/canvas_modulate.h"

#include "core/class_db.h"
#include "scene/main/scene_tree.h"
#include "servers/visual_server.h"

// The canvas id keeps nodes of different canvases in separate groups, so they don't count as
// rivals.
String CanvasModulate::group_name() const {
	return String("_canvas_modulate_") + String::from_int64(int64_t(get_canvas().get_id()));
}

void CanvasModulate::apply() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_set_modulate(get_canvas(), color);
	}
	add_to_group(group_name());
}

void CanvasModulate::reset() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_set_modulate(get_canvas(), Color(1, 1, 1, 1));
	}
	// Hiding a node that was never shown in the tree finds it outside the group.
	const String group = group_name();
	if (is_in_group(group)) {
		remove_from_group(group);
	}
}

void CanvasModulate::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_CANVAS:
			if (is_visible_in_tree()) {
				apply();
			}
			break;
		case NOTIFICATION_EXIT_CANVAS:
			// A hidden node has nothing to undo; resetting here would wipe the tint of another
			// node on the canvas.
			if (is_visible_in_tree()) {
				reset();
			}
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			if (is_visible_in_tree()) {
				apply();
			} else if (is_inside_tree()) {
				reset();
			}
			break;
	}
}

void CanvasModulate::set_color(const Color &p_color) {
	color = p_color;
	// While hidden, only the field changes; apply() sends it later.
	if (is_visible_in_tree()) {
		if (VisualServer *server = VisualServer::get_singleton()) {
			server->canvas_set_modulate(get_canvas(), color);
		}
	}
}

String CanvasModulate::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	if (!is_visible_in_tree() || !is_inside_tree()) {
		return warning;
	}
	List<Node *> nodes;
	get_tree()->get_nodes_in_group(group_name(), &nodes);
	if (nodes.size() > 1) {
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += "More than one visible CanvasModulate tints this canvas: the colour applied last wins, and "
				   "any of them leaving or hiding sets the canvas back to white.";
	}
	return warning;
}

void CanvasModulate::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_color", &CanvasModulate::set_color);
	ClassDB::bind_method("get_color", &CanvasModulate::get_color);
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
}
