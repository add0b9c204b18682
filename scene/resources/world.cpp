#include "scene/resources/world.h"

#include "core/class_db.h"

void World::register_methods() {
	ClassDB::bind_method("set_fallback_environment", &World::set_fallback_environment);
	ClassDB::bind_method("get_fallback_environment", &World::get_fallback_environment);
	ClassDB::add_property(get_class_static(),
			PropertyInfo(Variant::OBJECT, "fallback_environment", PROPERTY_HINT_RESOURCE_TYPE, "Environment"),
			"set_fallback_environment", "get_fallback_environment");
}

void World::set_fallback_environment(const Ref<Resource> &p_environment) {
	fallback_environment = p_environment;
}

Ref<Resource> World::get_fallback_environment() const {
	return fallback_environment;
}
