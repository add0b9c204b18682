#ifndef ZARVO_FUZZ_SCENE_SUPPORT_H
#define ZARVO_FUZZ_SCENE_SUPPORT_H

// The classes a fuzzed scene may name, registered once before any input's blocks are
// counted: plain nodes, timers, preloaders and placeholders, the scene resources and the
// text loader. Nothing that needs a server or a tree.

#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/io/resource_loader.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/node.h"
#include "scene/main/resource_preloader.h"
#include "scene/main/timer.h"
#include "scene/resources/packed_scene.h"
#include "scene/resources/resource_format_text.h"
#include "scene/scene_string_names.h"

namespace fuzz_scene {

inline Ref<ResourceFormatLoaderText> &text_loader() {
	static Ref<ResourceFormatLoaderText> loader;
	return loader;
}

inline void release() {
	ResourceLoader::remove_resource_format_loader(text_loader());
	text_loader().unref();
	ResourceFormatLoaderText::singleton = nullptr;
	Node::finish_node_hrcr();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
}

inline void setup() {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	atexit(release);
	Node::init_node_hrcr();
	ClassDB::register_class<Resource>();
	ClassDB::register_class<Node>();
	ClassDB::register_virtual_class<InstancePlaceholder>();
	ClassDB::register_class<Timer>();
	ClassDB::register_class<ResourcePreloader>();
	ClassDB::register_class<PackedScene>();
	ClassDB::register_virtual_class<SceneState>();
	ResourceFormatLoader::register_class_entry();
	ResourceInteractiveLoader::register_class_entry();
	text_loader().create_new();
	ResourceFormatLoaderText::singleton = text_loader().ptr();
	ResourceLoader::add_resource_format_loader(text_loader(), true);
	// The first object of each class, the first cached path and the first default of a
	// class build records that stay for the run.
	{
		Ref<Resource> first;
		first.create_new();
		first->set_path("res://warm.res");
		first->set_path("");
		Ref<PackedScene> scene;
		scene.create_new();
		Node *node = new_object<Node>();
		node->post_initialize();
		scene->pack(node);
		free_object(node);
		Node *copy = scene->instance();
		if (copy) {
			free_object(copy);
		}
		InstancePlaceholder *ip = new_object<InstancePlaceholder>();
		ip->post_initialize();
		free_object(ip);
		for (const char *cls : { "Timer", "ResourcePreloader", "Resource", "PackedScene" }) {
			ClassDB::get_property_default_value(cls, "script");
		}
	}
}

} // namespace fuzz_scene

#endif // ZARVO_FUZZ_SCENE_SUPPORT_H
