#include "servers/physics/physics_server_sw.h"

#include "core/project_settings.h"

PhysicsServerSW::PhysicsServerSW() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings && settings->has_setting("physics/3d/zarvo_physics/use_bvh")) {
		// Anything but false or zero chooses the bounding-volume tree.
		use_bvh = !settings->get_setting("physics/3d/zarvo_physics/use_bvh").is_zero();
	}
}

int PhysicsServerSW::get_process_info(ProcessInfo p_info) {
	(void)p_info;
	return 0;
}
