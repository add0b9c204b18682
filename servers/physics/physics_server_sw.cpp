#include "servers/physics/physics_server_sw.h"

#include "core/project_settings.h"
#include "servers/physics/broad_phase_bvh.h"
#include "servers/physics/broad_phase_octree.h"
#include "servers/physics/collision_object_sw.h"

PhysicsServerSW *PhysicsServerSW::singleton_sw = nullptr;

void PhysicsServerSW::update_pending_shapes() {
	while (IntrusiveList<CollisionObjectSW> *first = pending_shape_update_list.first()) {
		first->self()->shape_changed();
		pending_shape_update_list.remove(first);
	}
}

PhysicsServerSW::PhysicsServerSW() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings && settings->has_setting("physics/3d/zarvo_physics/use_bvh")) {
		// Anything but false or zero chooses the bounding-volume tree.
		use_bvh = !settings->get_setting("physics/3d/zarvo_physics/use_bvh").is_zero();
	}
	BroadPhaseSW::create_function = use_bvh ? create_broad_phase_bvh : create_broad_phase_octree;
	if (!singleton_sw) {
		singleton_sw = this;
	}
}

PhysicsServerSW::~PhysicsServerSW() {
	// Objects still queued outlive the server: they must not find its list.
	while (IntrusiveList<CollisionObjectSW> *first = pending_shape_update_list.first()) {
		pending_shape_update_list.remove(first);
	}
	if (singleton_sw == this) {
		singleton_sw = nullptr;
	}
}

int PhysicsServerSW::get_process_info(ProcessInfo p_info) {
	(void)p_info;
	return 0;
}
