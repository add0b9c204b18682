#include "core/resource.h"

#include "core/class_db.h"

RID Resource::get_rid() const {
	return RID();
}

void Resource::register_base_extension() {
	ClassDB::register_resource_extension(StringName("res"), StringName("Resource"));
}
