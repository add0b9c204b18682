/*
 * Mirrors the layer's stacking index and transform to the visual server, where the node owns one
 * canvas from construction to destruction. The setters store their value and send it on only while
 * viewport_rid is valid; _attach sends the stored state when the node enters the tree or changes
 * viewport, and _detach clears the id. Changing offset, rotation or scale alters one part and
 * rebuilds the matrix, whereas set_transform replaces the matrix and marks the parts stale.
 * Without a visual server the values are still kept and the server calls are skipped.
 */
#include "scene/main/canvas_layer.h"

#include <cmath>

#include "core/class_db.h"
#include "scene/main/viewport.h"
#include "scene/resources/world_2d.h"
#include "servers/visual_server.h"

namespace {

VisualServer *vs() {
	return VisualServer::get_singleton();
}

} // namespace

void CanvasLayer::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_layer", &CanvasLayer::set_layer);
	ClassDB::bind_method("get_layer", &CanvasLayer::get_layer);
	ClassDB::bind_method("set_transform", &CanvasLayer::set_transform);
	ClassDB::bind_method("get_transform", &CanvasLayer::get_transform);
	ClassDB::bind_method("set_offset", &CanvasLayer::set_offset);
	ClassDB::bind_method("get_offset", &CanvasLayer::get_offset);
	ClassDB::bind_method("set_rotation", &CanvasLayer::set_rotation);
	ClassDB::bind_method("get_rotation", &CanvasLayer::get_rotation);
	ClassDB::bind_method("set_rotation_degrees", &CanvasLayer::set_rotation_degrees);
	ClassDB::bind_method("get_rotation_degrees", &CanvasLayer::get_rotation_degrees);
	ClassDB::bind_method("set_scale", &CanvasLayer::set_scale);
	ClassDB::bind_method("get_scale", &CanvasLayer::get_scale);
	ClassDB::bind_method("set_follow_viewport", &CanvasLayer::set_follow_viewport);
	ClassDB::bind_method("is_following_viewport", &CanvasLayer::is_following_viewport);
	ClassDB::bind_method("set_follow_viewport_scale", &CanvasLayer::set_follow_viewport_scale);
	ClassDB::bind_method("get_follow_viewport_scale", &CanvasLayer::get_follow_viewport_scale);
	ClassDB::bind_method("set_custom_viewport", &CanvasLayer::set_custom_viewport);
	ClassDB::bind_method("get_custom_viewport", &CanvasLayer::get_custom_viewport);
	ClassDB::bind_method("get_canvas", &CanvasLayer::get_canvas);

	ClassDB::add_property_group(cls, "Layer", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "layer", PROPERTY_HINT_RANGE, "-128,128,1"), "set_layer",
			"get_layer");
	ClassDB::add_property_group(cls, "Transform", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	// One angle, stored in radians, is exposed twice: the degrees carry the editor usage flag, the
	// radians the no-editor one.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "rotation_degrees", PROPERTY_HINT_RANGE, "-1080,1080,0.1,or_lesser,or_greater",
					PROPERTY_USAGE_EDITOR),
			"set_rotation_degrees", "get_rotation_degrees");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "rotation", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NOEDITOR),
			"set_rotation", "get_rotation");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "scale"), "set_scale", "get_scale");
	ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
	ClassDB::add_property_group(cls, "", "");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "custom_viewport", PROPERTY_HINT_RESOURCE_TYPE, "Viewport", 0),
			"set_custom_viewport", "get_custom_viewport");
	ClassDB::add_property_group(cls, "Follow Viewport", "follow_viewport");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "follow_viewport_enable"), "set_follow_viewport",
			"is_following_viewport");
	ClassDB::add_property(cls,
			PropertyInfo(Variant::REAL, "follow_viewport_scale", PROPERTY_HINT_RANGE, "0.001,1000,0.001,or_greater,or_lesser"),
			"set_follow_viewport_scale", "get_follow_viewport_scale");
}

void CanvasLayer::_decompose_if_stale() const {
	if (!components_stale) {
		return;
	}
	const Vector2 &x = transform.elements[0];
	const Vector2 &y = transform.elements[1];
	offset = transform.elements[2];
	// The angle is that of the x axis alone, so scale.x never comes out negative here. A basis of
	// (-1, 0) and (0, 1) has determinant -1 and reads as half a turn with a scale of (1, -1),
	// which rebuilds the same matrix.
	rotation = std::atan2(x.y, x.x);
	// A mirroring basis shows up as a negative y scale; x keeps its sign.
	const float k = (x.x * y.y - x.y * y.x) < 0 ? -1.0f : 1.0f;
	scale = Vector2(x.length(), k * y.length());
	components_stale = false;
}

// Works from the parts as they stand, so callers decompose first. The parts stay as they were set:
// 450 degrees reads back as about 450, not 90, until set_transform replaces the matrix. The y
// column is built at right angles to x, so a skew given to set_transform does not outlast a change
// to one part.
void CanvasLayer::_rebuild_transform() {
	const float c = std::cos(rotation);
	const float s = std::sin(rotation);
	transform.elements[0] = Vector2(c * scale.x, s * scale.x);
	transform.elements[1] = Vector2(-s * scale.y, c * scale.y);
	transform.elements[2] = offset;
	if (viewport_rid.is_valid() && vs()) {
		vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
	}
}

void CanvasLayer::set_layer(int p_layer) {
	layer = p_layer;
	if (viewport_rid.is_valid() && vs()) {
		// The position among the siblings goes out together with the layer index, so the call is
		// repeated whichever of the two changes.
		vs()->viewport_set_canvas_stacking(viewport_rid, canvas, layer, get_position_in_parent());
	}
}

void CanvasLayer::set_transform(const Transform2D &p_transform) {
	transform = p_transform;
	components_stale = true;
	if (viewport_rid.is_valid() && vs()) {
		vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
	}
}

void CanvasLayer::set_offset(const Vector2 &p_offset) {
	// Has to come before the write: with stale parts the rebuild would put an old rotation and
	// scale back over the matrix last given to set_transform.
	_decompose_if_stale();
	offset = p_offset;
	_rebuild_transform();
}

Vector2 CanvasLayer::get_offset() const {
	_decompose_if_stale();
	return offset;
}

void CanvasLayer::set_rotation(float p_radians) {
	_decompose_if_stale();
	rotation = p_radians;
	_rebuild_transform();
}

float CanvasLayer::get_rotation() const {
	_decompose_if_stale();
	return rotation;
}

void CanvasLayer::set_rotation_degrees(float p_degrees) {
	set_rotation(float(double(p_degrees) * Math_PI / 180.0));
}

float CanvasLayer::get_rotation_degrees() const {
	return float(double(get_rotation()) * 180.0 / Math_PI);
}

void CanvasLayer::set_scale(const Vector2 &p_scale) {
	_decompose_if_stale();
	scale = p_scale;
	_rebuild_transform();
}

Vector2 CanvasLayer::get_scale() const {
	_decompose_if_stale();
	return scale;
}

Viewport *CanvasLayer::get_attached_viewport() const {
	return Object::cast_to<Viewport>(ObjectDB::get_instance(attached_viewport_id));
}

// Looks up the attached viewport, so on entering the tree it runs after _attach. Outside the tree
// it does nothing, since entering runs it again. With following off or no viewport, an empty
// parent and a scale of 1 undo an earlier link.
void CanvasLayer::_update_follow_viewport() {
	if (!is_inside_tree() || !vs()) {
		return;
	}
	Viewport *attached = get_attached_viewport();
	if (follow_viewport_enable && attached) {
		vs()->canvas_set_parent(canvas, attached->find_world_2d()->get_canvas(), follow_viewport_scale);
	} else {
		vs()->canvas_set_parent(canvas, RID(), 1.0f);
	}
}

void CanvasLayer::set_follow_viewport(bool p_enable) {
	if (p_enable == follow_viewport_enable) {
		return;
	}
	follow_viewport_enable = p_enable;
	_update_follow_viewport();
}

void CanvasLayer::set_follow_viewport_scale(float p_ratio) {
	// Stored even while following is off, and used once it is turned on.
	follow_viewport_scale = p_ratio;
	_update_follow_viewport();
}

// The canvas is attached first, because the stacking and transform calls address it by viewport
// and canvas together. Once viewport_rid is valid, the setters pass their changes straight on.
void CanvasLayer::_attach(Viewport *p_viewport) {
	attached_viewport_id = p_viewport->get_instance_id();
	p_viewport->_canvas_layer_add(this);
	viewport_rid = p_viewport->get_viewport_rid();
	if (vs()) {
		vs()->viewport_attach_canvas(viewport_rid, canvas);
		vs()->viewport_set_canvas_stacking(viewport_rid, canvas, layer, get_position_in_parent());
		vs()->viewport_set_canvas_transform(viewport_rid, canvas, transform);
	}
}

void CanvasLayer::_detach() {
	// A viewport freed while the layer was attached took its server viewport and its
	// layer set with it: nothing is left to detach from.
	if (Viewport *attached = get_attached_viewport()) {
		attached->_canvas_layer_remove(this);
		if (vs()) {
			vs()->viewport_remove_canvas(viewport_rid, canvas);
		}
	}
	// Cleared even if the viewport is gone, so that the setters go back to storing only and name
	// no dead server viewport.
	viewport_rid = RID();
}

void CanvasLayer::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE: {
			Viewport *vp = Object::cast_to<Viewport>(get_custom_viewport());
			if (!vp) {
				vp = get_viewport();
			}
			// Written before the check, so that a failed lookup leaves an empty id and not that of
			// an earlier viewport.
			attached_viewport_id = vp ? vp->get_instance_id() : ObjectID();
			ERR_FAIL_COND(!vp);
			_attach(vp);
			_update_follow_viewport();
		} break;
		case NOTIFICATION_EXIT_TREE: {
			_detach();
			_update_follow_viewport();
		} break;
		case NOTIFICATION_MOVED_IN_PARENT: {
			if (is_inside_tree() && viewport_rid.is_valid() && vs()) {
				vs()->viewport_set_canvas_stacking(viewport_rid, canvas, layer, get_position_in_parent());
			}
		} break;
		default:
			break;
	}
}

void CanvasLayer::set_custom_viewport(Node *p_viewport) {
	ERR_FAIL_NULL(p_viewport);
	if (is_inside_tree()) {
		_detach();
	}
	// A node of another type clears the custom viewport, and the layer falls back to the viewport
	// it sits in. Outside the tree only the id is stored, and ENTER_TREE resolves it.
	Viewport *custom = Object::cast_to<Viewport>(p_viewport);
	custom_viewport_id = custom ? custom->get_instance_id() : ObjectID();
	if (is_inside_tree()) {
		Viewport *vp = custom ? custom : get_viewport();
		if (vp) {
			_attach(vp);
		}
	}
}

Node *CanvasLayer::get_custom_viewport() const {
	return Object::cast_to<Viewport>(ObjectDB::get_instance(custom_viewport_id));
}

CanvasLayer::CanvasLayer() {
	if (vs()) {
		canvas = vs()->canvas_create();
	}
}

CanvasLayer::~CanvasLayer() {
	if (canvas.is_valid() && vs()) {
		vs()->free(canvas);
	}
}
