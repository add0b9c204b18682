#include "servers/physics/space_sw.h"

#include "core/os/memory.h"
#include "servers/physics/broad_phase_sw.h"

void SpaceSW::add_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(objects.has(p_object));
	objects.insert(p_object);
}

void SpaceSW::remove_object(CollisionObjectSW *p_object) {
	ERR_FAIL_COND(!objects.has(p_object));
	objects.erase(p_object);
}

SpaceSW::SpaceSW() {
	broadphase = BroadPhaseSW::create_function();
}

SpaceSW::~SpaceSW() {
	free_object(broadphase);
}
