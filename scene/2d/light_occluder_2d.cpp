/*
 * Keeps server-side shadow casters in step with a resource and a node. Setters store the value in
 * the object first and then push it to the server, so getters still answer when there is no server
 * to push to. The server objects are created in the constructors and freed in the destructors. The
 * node hands the server only the polygon's RID, so a later outline edit goes from the resource
 * straight to the server without passing through the node.
 */
#include "scene/2d/light_occluder_2d.h"

#include "core/class_db.h"

// ---- OccluderPolygon2D ----

OccluderPolygon2D::OccluderPolygon2D() {
	// With no server the handle stays empty, and the object still works as a plain holder of its
	// values.
	if (VisualServer *server = VisualServer::get_singleton()) {
		server_polygon = server->canvas_occluder_polygon_create();
	}
}

OccluderPolygon2D::~OccluderPolygon2D() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->free(server_polygon);
	}
}

void OccluderPolygon2D::set_polygon(const PoolVector2Array &p_polygon) {
	polygon = p_polygon;
	if (VisualServer *server = VisualServer::get_singleton()) {
		// The outline and the closed flag travel in one call, so each push sends both current
		// values.
		server->canvas_occluder_polygon_set_shape(server_polygon, polygon, closed);
	}
	emit_changed();
}

// An unchanged value returns early, with no server call and no changed signal; set_polygon has no
// such check.
void OccluderPolygon2D::set_closed(bool p_closed) {
	if (closed == p_closed) {
		return;
	}
	closed = p_closed;
	// An empty outline has nothing to resend, and the flag is not lost: after set_closed(false) on
	// a new resource, the next set_polygon sends its points with closed as false.
	if (polygon.size()) {
		if (VisualServer *server = VisualServer::get_singleton()) {
			server->canvas_occluder_polygon_set_shape(server_polygon, polygon, closed);
		}
	}
	emit_changed();
}

void OccluderPolygon2D::set_cull_mode(int p_mode) {
	cull_mode = CullMode(p_mode);
	if (VisualServer *server = VisualServer::get_singleton()) {
		// The same number is cast to this class's enum and to the server's, so both must number
		// their modes alike.
		server->canvas_occluder_polygon_set_cull_mode(server_polygon, VisualServer::CanvasOccluderPolygonCullMode(p_mode));
	}
}

void OccluderPolygon2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_closed", &OccluderPolygon2D::set_closed);
	ClassDB::bind_method("is_closed", &OccluderPolygon2D::is_closed);
	ClassDB::bind_method("set_cull_mode", &OccluderPolygon2D::set_cull_mode);
	ClassDB::bind_method("get_cull_mode", &OccluderPolygon2D::get_cull_mode);
	ClassDB::bind_method("set_polygon", &OccluderPolygon2D::set_polygon);
	ClassDB::bind_method("get_polygon", &OccluderPolygon2D::get_polygon);
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "closed"), "set_closed", "is_closed");
	// The hint lists its labels in CullMode order, because the position of a label is the value it
	// sets: ClockWise is 1, as is CULL_CLOCKWISE.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::INT, "cull_mode", PROPERTY_HINT_ENUM, "Disabled,ClockWise,CounterClockWise"),
			"set_cull_mode", "get_cull_mode");
	ClassDB::add_property(cls, PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "polygon"), "set_polygon", "get_polygon");
	ClassDB::bind_integer_constant(cls, "CullMode", "CULL_DISABLED", CULL_DISABLED);
	ClassDB::bind_integer_constant(cls, "CullMode", "CULL_CLOCKWISE", CULL_CLOCKWISE);
	ClassDB::bind_integer_constant(cls, "CullMode", "CULL_COUNTER_CLOCKWISE", CULL_COUNTER_CLOCKWISE);
}

// ---- LightOccluder2D ----

LightOccluder2D::LightOccluder2D() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		server_occluder = server->canvas_light_occluder_create();
	}
	// Asks for NOTIFICATION_TRANSFORM_CHANGED, on which _notification relies to follow later moves
	// of the node.
	set_notify_transform(true);
}

LightOccluder2D::~LightOccluder2D() {
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->free(server_occluder);
	}
}

void LightOccluder2D::_notification(int p_what) {
	VisualServer *server = VisualServer::get_singleton();
	if (!server) {
		return;
	}
	switch (p_what) {
		// Transform and visibility are sent along with the canvas, so the occluder starts from the
		// node's present state and not from whatever was sent last.
		case NOTIFICATION_ENTER_CANVAS:
			server->canvas_light_occluder_attach_to_canvas(server_occluder, get_canvas());
			server->canvas_light_occluder_set_transform(server_occluder, get_global_transform());
			server->canvas_light_occluder_set_enabled(server_occluder, is_visible_in_tree());
			break;
		case NOTIFICATION_TRANSFORM_CHANGED:
			server->canvas_light_occluder_set_transform(server_occluder, get_global_transform());
			break;
		case NOTIFICATION_VISIBILITY_CHANGED:
			// Visibility in the tree also depends on the ancestors, so hiding a parent switches
			// the occluder off too.
			server->canvas_light_occluder_set_enabled(server_occluder, is_visible_in_tree());
			break;
		case NOTIFICATION_EXIT_CANVAS:
			// The empty RID only unbinds the canvas. The server occluder keeps its polygon and
			// mask, which is why entering a canvas again does not resend them.
			server->canvas_light_occluder_attach_to_canvas(server_occluder, RID());
			break;
	}
}

// A null polygon is allowed and sends an empty RID. The push happens even when the reference is
// unchanged.
void LightOccluder2D::set_occluder_polygon(const Ref<OccluderPolygon2D> &p_polygon) {
	if (occluder_polygon != p_polygon) {
		occluder_polygon = p_polygon;
	}
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_light_occluder_set_polygon(server_occluder, occluder_polygon.is_valid() ? occluder_polygon->get_rid() : RID());
	}
}

void LightOccluder2D::set_occluder_light_mask(int p_mask) {
	occluder_light_mask = p_mask;
	if (VisualServer *server = VisualServer::get_singleton()) {
		server->canvas_light_occluder_set_light_mask(server_occluder, p_mask);
	}
}

String LightOccluder2D::get_configuration_warning() const {
	String warning = Node2D::get_configuration_warning();
	// The null test must come first, since the second test calls through the reference.
	if (occluder_polygon.is_null() || occluder_polygon->get_polygon().size() == 0) {
		// The blank line is added only when the base class has already put a warning in the text.
		if (!warning.empty()) {
			warning += "\n\n";
		}
		warning += "This occluder casts no shadow: give it an OccluderPolygon2D with at least one point in its outline.";
	}
	return warning;
}

void LightOccluder2D::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_occluder_polygon", &LightOccluder2D::set_occluder_polygon);
	ClassDB::bind_method("get_occluder_polygon", &LightOccluder2D::get_occluder_polygon);
	ClassDB::bind_method("set_occluder_light_mask", &LightOccluder2D::set_occluder_light_mask);
	ClassDB::bind_method("get_occluder_light_mask", &LightOccluder2D::get_occluder_light_mask);
	ClassDB::bind_method("_poly_changed", &LightOccluder2D::_poly_changed);
	ClassDB::add_property(cls,
			PropertyInfo(Variant::OBJECT, "occluder", PROPERTY_HINT_RESOURCE_TYPE, "OccluderPolygon2D"),
			"set_occluder_polygon", "get_occluder_polygon");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "light_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
			"set_occluder_light_mask", "get_occluder_light_mask");
}
