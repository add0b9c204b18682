// Feeds arbitrary bytes to the text reader as the content of a scene or resource file
// (the first byte's low bit picks ".tscn" or ".tres"), and instances a scene that loads.
// An instance whose root is a control enters a scene tree for a frame, so that control
// scenes (anchors, margins and sizes of any value, focus paths, themes) are laid out,
// containers included (columns, ratios, stretch modes, offsets, size flags, minimum
// sizes of any value).
// Any input must load or fail with an error: no crash, no hang, no sanitizer report, and
// no engine block outliving the load and the instance.

#include <cstring>

#include "core/io/resource_loader.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "modules/zvnative/nativescript/nativescript.h"
#include "modules/zvnative/register_types.h"
#include "scene/2d/node_2d.h"
#include "scene/gui/container_types.h"
#include "scene/gui/control.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/theme.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_scene_support.h"

namespace {

struct ControlStage {
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	SceneTree *tree = nullptr;
} stage;

void release_stage() {
	stage.tree->finish();
	free_object(stage.tree);
	stage.queue->flush();
	free_object(stage.queue);
	free_object(stage.settings);
}

// A control root is laid out, themed and focused inside the tree for one flush.
void stage_controls(Node *p_root) {
	if (!Object::cast_to<Control>(p_root)) {
		return;
	}
	Viewport *viewport = stage.tree->get_root();
	viewport->add_child(p_root);
	stage.queue->flush();
	if (Control *c = Object::cast_to<Control>(p_root)) {
		c->find_next_valid_focus();
		c->find_prev_valid_focus();
		for (int side = 0; side < 4; side++) {
			c->_get_focus_neighbour(Margin(side));
		}
		c->get_color("font_color");
	}
	viewport->remove_child(p_root);
	stage.queue->flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	ClassDB::register_virtual_class<CanvasItem>();
	ClassDB::register_class<Node2D>();
	ClassDB::register_class<Control>();
	register_container_types();
	ClassDB::register_class<Theme>();
	stage.settings = new_object<ProjectSettings>();
	// Native scripts: a stored one whose library or class is missing answers the empty
	// answers.
	register_zvnative_types();
	{
		// An unbound script's first question leaves the (empty) class table of the empty
		// path, which stays for the run.
		Ref<NativeScript> unbound;
		unbound.create_new();
		unbound->can_instance();
		// So does the first library description asked for, found or not.
		ResourceLoader::load("res://fuzz_missing.zvnlib");
	}
	stage.queue = new_object<MessageQueue>();
	stage.tree = new_object<SceneTree>();
	stage.tree->post_initialize();
	stage.tree->init();
	stage.tree->get_root()->set_size(Size2(64, 48));
	// The first control and theme of the run fill the tables that stay for it.
	{
		Control *c = new_object<Control>();
		c->post_initialize();
		Ref<Theme> theme;
		theme.create_new();
		c->set_theme(theme);
		Ref<PackedScene> scene;
		scene.create_new();
		scene->pack(c);
		free_object(c);
		Node *copy = scene->instance();
		stage_controls(copy);
		free_object(copy);
	}
	atexit(release_stage);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// An exact copy of the input, so that a read past it is caught.
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		{
			Ref<ResourceInteractiveLoaderText> loader;
			loader.create_new();
			loader->set_localized_path(p_size && (p_data[0] & 1) ? "res://fuzz.tres" : "res://fuzz.tscn");
			loader->open(new_object<FuzzFile>(bytes, uint64_t(p_size)));
			int polls = 0;
			Error err = OK;
			while ((err = loader->poll()) == OK) {
				// Each poll reads at least one tag: the file cannot hold more than that.
				FUZZ_CHECK(++polls <= int(p_size));
			}
			FUZZ_CHECK(loader->poll() == err);
			const Ref<NativeScript> native = loader->get_resource();
			if (native.is_valid()) {
				FUZZ_CHECK(!native->can_instance());
				FUZZ_CHECK(!native->has_method("add"));
				List<PropertyInfo> properties;
				native->get_script_property_list(&properties);
				FUZZ_CHECK(properties.empty());
				FUZZ_CHECK(native->get_base_script().is_null());
				Variant::CallError error;
				FUZZ_CHECK(native->call("new", nullptr, 0, error).get_type() == Variant::NIL);
			}
			const Ref<PackedScene> scene = loader->get_resource();
			if (err == ERR_FILE_EOF && scene.is_valid()) {
				Node *root = scene->instance();
				if (root) {
					stage_controls(root);
					free_object(root);
				}
			}
		}
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
