/*
 * Publishes the surface values and their two flags to the class database, and announces each store
 * so that listeners can reload.
 */
#include "scene/resources/physics_material.h"

#include "core/class_db.h"

void PhysicsMaterial::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_friction", &PhysicsMaterial::set_friction);
	ClassDB::bind_method("get_friction", &PhysicsMaterial::get_friction);
	ClassDB::bind_method("set_rough", &PhysicsMaterial::set_rough);
	ClassDB::bind_method("is_rough", &PhysicsMaterial::is_rough);
	ClassDB::bind_method("set_bounce", &PhysicsMaterial::set_bounce);
	ClassDB::bind_method("get_bounce", &PhysicsMaterial::get_bounce);
	ClassDB::bind_method("set_absorbent", &PhysicsMaterial::set_absorbent);
	ClassDB::bind_method("is_absorbent", &PhysicsMaterial::is_absorbent);

	// The accessor names must match the strings bound above. The range is only an editor hint,
	// since the setter stores its argument unclamped.
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "friction", PROPERTY_HINT_RANGE, "0,1,0.01,or_greater"),
			"set_friction", "get_friction");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "rough"), "set_rough", "is_rough");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "bounce", PROPERTY_HINT_RANGE, "0,1,0.01,or_greater"),
			"set_bounce", "get_bounce");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "absorbent"), "set_absorbent", "is_absorbent");
}

// Like the other setters, it stores first, so a listener reading back sees the new value, and it
// emits even when the value is unchanged.
void PhysicsMaterial::set_friction(real_t p_val) {
	friction = p_val;
	emit_changed();
}

void PhysicsMaterial::set_rough(bool p_val) {
	rough = p_val;
	emit_changed();
}

void PhysicsMaterial::set_bounce(real_t p_val) {
	bounce = p_val;
	emit_changed();
}

void PhysicsMaterial::set_absorbent(bool p_val) {
	absorbent = p_val;
	emit_changed();
}

// Keep this extension equal to the one base_extension() returns.
void PhysicsMaterial::register_base_extension() {
	ClassDB::register_resource_extension(StringName("phymat"), StringName("PhysicsMaterial"));
}
