#ifndef ZARVO_PHYSICS_MATERIAL_H
#define ZARVO_PHYSICS_MATERIAL_H

// The surface of a physics body: friction and bounce, each of which a flag can mark as
// rough or absorbent (the body then hands the value to its server negated).

#include "core/resource.h"

class PhysicsMaterial : public Resource {
	ZARVO_CLASS(PhysicsMaterial, Resource);

public:
	// Files of the class and of its descendants are "*.phymat" in the binary format.
	static void register_base_extension();

private:
	real_t friction = 1.0f;
	bool rough = false;
	real_t bounce = 0.0f;
	bool absorbent = false;

protected:
	static void register_methods();

public:
	String base_extension() const override { return "phymat"; }

	void set_friction(real_t p_val);
	real_t get_friction() const { return friction; }
	void set_rough(bool p_val);
	bool is_rough() const { return rough; }
	void set_bounce(real_t p_val);
	real_t get_bounce() const { return bounce; }
	void set_absorbent(bool p_val);
	bool is_absorbent() const { return absorbent; }
};

#endif // ZARVO_PHYSICS_MATERIAL_H
