#include "servers/physics/shape_sw.h"

#include "core/error_macros.h"

void ShapeSW::configure(const AABB &p_aabb) {
	aabb = p_aabb;
	configured = true;
	// Every owner once, whatever its count, also when the box did not change: the owners
	// recompute their world bounds from the new geometry.
	for (Map<ShapeOwnerSW *, int>::Element *E = owners.front(); E; E = E->next()) {
		E->key()->shape_changed();
	}
}

Vector3 ShapeSW::get_support(const Vector3 &p_normal) const {
	Vector3 res;
	int amount = 0;
	SupportKind kind;
	get_supports(p_normal, 1, &res, amount, kind);
	return res;
}

void ShapeSW::add_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	if (E) {
		E->get()++;
	} else {
		owners.insert(p_owner, 1);
	}
}

void ShapeSW::remove_owner(ShapeOwnerSW *p_owner) {
	Map<ShapeOwnerSW *, int>::Element *E = owners.find(p_owner);
	ERR_FAIL_COND(!E);
	E->get()--;
	if (E->get() == 0) {
		owners.erase(E);
	}
}

bool ShapeSW::is_owner(ShapeOwnerSW *p_owner) const {
	return owners.has(p_owner);
}

const Map<ShapeOwnerSW *, int> &ShapeSW::get_owners() const {
	return owners;
}

ShapeSW::~ShapeSW() {
	// The server empties the map before it deletes a shape; an owner left here is not
	// told, so it would keep a dangling entry. The map frees itself either way.
	ERR_FAIL_COND(owners.size());
}
