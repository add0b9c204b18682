#include "scene/resources/world.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "servers/physics_server.h"
#include "servers/visual_server.h"

void World::register_methods() {
	ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
	ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
	ClassDB::bind_method("get_space", &World::get_space);
	ClassDB::bind_method("get_scenario", &World::get_scenario);
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_fallback_environment", "get_fallback_environment");
}

World::World() {
	if (PhysicsServer *physics = PhysicsServer::get_singleton()) {
		space = physics->space_create();
		physics->space_set_active(space, true);
		// The space's own gravity and damping, from the project.
		ProjectSettings *settings = ProjectSettings::get_singleton();
		if (space.is_valid() && settings) {
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY,
					settings->define_setting_default("physics/3d/default_gravity", 9.8));
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_GRAVITY_VECTOR,
					settings->define_setting_default("physics/3d/default_gravity_vector", Vector3(0, -1, 0)));
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_LINEAR_DAMP,
					settings->define_setting_default("physics/3d/default_linear_damp", 0.1));
			physics->area_set_param(space, PhysicsServer::AREA_PARAM_ANGULAR_DAMP,
					settings->define_setting_default("physics/3d/default_angular_damp", 0.1));
		}
	}
	// Without a visual server (some tools run without one) the world has no scenario.
	if (VisualServer::get_singleton()) {
		scenario = VisualServer::get_singleton()->scenario_create();
	}
}

World::~World() {
	if (space.is_valid() && PhysicsServer::get_singleton()) {
		PhysicsServer::get_singleton()->free_rid(space);
	}
	if (scenario.is_valid() && VisualServer::get_singleton()) {
		VisualServer::get_singleton()->free(scenario);
	}
}

void World::set_fallback_environment(const Ref<Resource> &p_environment) {
	fallback_environment = p_environment;
}

Ref<Resource> World::get_fallback_environment() const {
	return fallback_environment;
}
