#include "scene/resources/world.h"

#include "core/class_db.h"
#include "servers/visual_server.h"

void World::register_methods() {
	ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
	ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
	ClassDB::bind_method("get_scenario", &World::get_scenario);
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_fallback_environment", "get_fallback_environment");
}

World::World() {
	// Without a visual server (some tools run without one) the world has no scenario.
	if (VisualServer::get_singleton()) {
		scenario = VisualServer::get_singleton()->scenario_create();
	}
}

World::~World() {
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
