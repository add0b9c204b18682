/*
 * Shortens an arm to the first obstacle along it and moves the node's spatial children to its end.
 * Internal physics processing is switched on and off with the tree, and each such step runs
 * spring_update. The setters just store values, so a new length, shape, mask or margin shows at
 * the next update.
 */
#include "scene/3d/spring_arm.h"

#include "core/class_db.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

void SpringArm::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_ENTER_TREE:
			set_physics_process_internal(true);
			break;
		case NOTIFICATION_EXIT_TREE:
			set_physics_process_internal(false);
			break;
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
			spring_update();
			break;
		default:
			break;
	}
}

void SpringArm::set_shape(const Ref<Shape> &p_shape) {
	if (p_shape == shape) {
		return;
	}
	shape = p_shape;
}

void SpringArm::spring_update() {
	// Both fractions start at 1, so with no space to query or no ray hit the arm keeps its full
	// length.
	real_t safe_fraction = 1.0f;
	real_t unsafe_fraction = 1.0f;
	const Transform gt = get_global_transform();
	// Not normalised: a scaled arm reaches as far as its scale stretches it.
	const Vector3 direction = gt.basis.xform(Vector3(0, 0, 1));
	const Vector3 motion = direction * spring_length;

	const Ref<World> world = get_world();
	PhysicsDirectSpaceState *dss =
			world.is_valid() ? PhysicsServer::get_singleton()->space_get_direct_state(world->get_space()) : nullptr;
	if (dss) {
		if (shape.is_valid()) {
			// The sweep's safe fraction already keeps the shape off the surface.
			dss->cast_motion(shape->get_rid(), gt, motion, 0, safe_fraction, unsafe_fraction, excluded_objects,
					collision_mask, true, false, nullptr);
		} else {
			PhysicsDirectSpaceState::RayResult hit;
			// On an unscaled arm of length 4 with a hit 3 away and a margin of 0.01, the fraction
			// is (3 - 0.01) / 4 = 0.7475 and hit_length becomes 2.99.
			if (dss->intersect_ray(gt.origin, gt.origin + motion, hit, excluded_objects, collision_mask, true, false,
						false)) {
				// An arm of no length stays at its origin rather than dividing by zero.
				safe_fraction = spring_length == 0 ? 0 : (gt.origin.distance_to(hit.position) - margin) / spring_length;
			}
		}
	}
	// Stored before the children move, so get_hit_length reports the result of the latest update.
	hit_length = spring_length * safe_fraction;

	Transform target;
	target.origin = get_global_transform().origin + direction * hit_length;
	// Every spatial child gets the same origin and keeps its own global basis, so a position set
	// on a child lasts until the next update. Children of other types are skipped.
	for (int i = get_child_count() - 1; i >= 0; i--) {
		Spatial *child = Object::cast_to<Spatial>(get_child(i));
		if (child) {
			target.basis = child->get_global_transform().basis;
			child->set_global_transform(target);
		}
	}
}

void SpringArm::register_methods() {
	const StringName cls = get_class_static();
	// The hit length has a getter but no setter or property, as it is a result of the cast. The
	// excluded objects are likewise reached through methods alone.
	ClassDB::bind_method("get_hit_length", &SpringArm::get_hit_length);
	ClassDB::bind_method("set_length", &SpringArm::set_length);
	ClassDB::bind_method("get_length", &SpringArm::get_length);
	ClassDB::bind_method("set_shape", &SpringArm::set_shape);
	ClassDB::bind_method("get_shape", &SpringArm::get_shape);
	ClassDB::bind_method("add_excluded_object", &SpringArm::add_excluded_object);
	ClassDB::bind_method("remove_excluded_object", &SpringArm::remove_excluded_object);
	ClassDB::bind_method("clear_excluded_objects", &SpringArm::clear_excluded_objects);
	ClassDB::bind_method("set_collision_mask", &SpringArm::set_collision_mask);
	ClassDB::bind_method("get_collision_mask", &SpringArm::get_collision_mask);
	ClassDB::bind_method("set_margin", &SpringArm::set_margin);
	ClassDB::bind_method("get_margin", &SpringArm::get_margin);

	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
			"set_collision_mask", "get_collision_mask");
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"), "set_shape",
			"get_shape");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "spring_length"), "set_length", "get_length");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin"), "set_margin", "get_margin");
}
