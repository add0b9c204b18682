#ifndef ZARVO_PHYSICS_MATERIAL_ACCESSORS_H
#define ZARVO_PHYSICS_MATERIAL_ACCESSORS_H

// The deprecated friction and bounce accessors of static and rigid bodies: they warn once
// per method, process and class, and then read or write the body's override material,
// making one when a value other than the neutral one is set.

#include "core/error_macros.h"
#include "scene/resources/physics_material.h"

namespace physics_material_accessors {

// One warning per method, process and class: each class keeps its own flags.
struct DeprecationFlags {
	bool set_friction = false;
	bool get_friction = false;
	bool set_bounce = false;
	bool get_bounce = false;
};

inline void warn_deprecated(bool &r_shown, const char *p_function, const char *p_details) {
	if (r_shown) {
		return;
	}
	r_shown = true;
	report_error(p_function, __FILE__, __LINE__, "This method has been deprecated and will be removed in the future.",
			p_details, ERR_KIND_WARNING);
}

// The friction and bounce accessors bodies had before materials, shared by the static and
// rigid bodies of both dimensions.
template <class B>
void deprecated_set_friction(B *p_body, real_t p_friction, DeprecationFlags &r_flags) {
	if (p_friction == 1.0f && p_body->get_physics_material_override().is_null()) {
		return;
	}
	warn_deprecated(r_flags.set_friction, "set_friction",
			"The method set_friction has been deprecated and will be removed in the future, use physics material instead.");
	if (p_friction < 0 || p_friction > 1) {
		report_error("set_friction", __FILE__, __LINE__, "Condition \"p_friction < 0 || p_friction > 1\" is true.");
		return;
	}
	if (p_body->get_physics_material_override().is_null()) {
		Ref<PhysicsMaterial> material;
		material.create_new();
		p_body->set_physics_material_override(material);
	}
	// The material's setter emits "changed", which reloads the body.
	p_body->get_physics_material_override()->set_friction(p_friction);
}

template <class B>
real_t deprecated_get_friction(const B *p_body, DeprecationFlags &r_flags) {
	warn_deprecated(r_flags.get_friction, "get_friction",
			"The method get_friction has been deprecated and will be removed in the future, use physics material instead.");
	const Ref<PhysicsMaterial> material = p_body->get_physics_material_override();
	return material.is_null() ? 1.0f : material->get_friction();
}

template <class B>
void deprecated_set_bounce(B *p_body, real_t p_bounce, DeprecationFlags &r_flags) {
	if (p_bounce == 0.0f && p_body->get_physics_material_override().is_null()) {
		return;
	}
	warn_deprecated(r_flags.set_bounce, "set_bounce",
			"The method set_bounce has been deprecated and will be removed in the future, use physics material instead.");
	if (p_bounce < 0 || p_bounce > 1) {
		report_error("set_bounce", __FILE__, __LINE__, "Condition \"p_bounce < 0 || p_bounce > 1\" is true.");
		return;
	}
	if (p_body->get_physics_material_override().is_null()) {
		Ref<PhysicsMaterial> material;
		material.create_new();
		p_body->set_physics_material_override(material);
	}
	p_body->get_physics_material_override()->set_bounce(p_bounce);
}

template <class B>
real_t deprecated_get_bounce(const B *p_body, DeprecationFlags &r_flags) {
	warn_deprecated(r_flags.get_bounce, "get_bounce",
			"The method get_bounce has been deprecated and will be removed in the future, use physics material instead.");
	const Ref<PhysicsMaterial> material = p_body->get_physics_material_override();
	return material.is_null() ? 0.0f : material->get_bounce();
}

} // namespace physics_material_accessors

#endif // ZARVO_PHYSICS_MATERIAL_ACCESSORS_H
