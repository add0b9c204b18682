/*
 * Builds the surroundings of the SceneTree tests: a single registration of the scene classes for
 * the process, a fresh tree over its own settings and queue for each test, and a node that turns
 * calls and notifications into text. The handlers of TreeProbe append entries, each starting with
 * the node's name, to the one list behind tree_trace(), so entries of different nodes stay in the
 * order in which they happened. Where a handler has a hook, it records first and runs the hook
 * after. The fixture makes settings, queue and tree in that order and frees them in reverse.
 */
#include "tests/scene/main/test_scene_tree_probe.h"

#include <cstdlib>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/input_event.h"
#include "core/project_settings.h"
#include "platform/headless/os_server.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"

std::vector<std::string> &tree_trace() {
	static std::vector<std::string> trace;
	return trace;
}

void clear_tree_trace() {
	tree_trace().clear();
}

std::vector<std::string> tree_trace_with(const std::string &p_text) {
	std::vector<std::string> result;
	for (const std::string &entry : tree_trace()) {
		if (entry.find(p_text) != std::string::npos) {
			result.push_back(entry);
		}
	}
	return result;
}

namespace {

std::string text_of(const String &p_text) {
	return p_text.utf8().get_data();
}

std::string value_class(const Variant &p_value) {
	const Object *object = p_value;
	return object ? text_of(object->get_class()) : text_of(Variant::get_type_name(p_value.get_type()));
}

bool scene_classes_registered = false;

// Reached from both TearDown and the exit handler. The flag falls before the work starts, so the
// second call returns at once, and a process that never registered the classes releases nothing.
void release_scene_classes() {
	if (!scene_classes_registered) {
		return;
	}
	scene_classes_registered = false;
	unregister_scene_types();
	ClassDB::cleanup_defaults();
	ClassDB::cleanup();
	// clear() would keep the capacity; the swap hands the storage to a temporary that frees it.
	std::vector<std::string>().swap(tree_trace());
}

class SceneTreeEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// A death test's child that leaves through exit() never reaches TearDown; the
		// registry is released on the way out so the leak checkers see a clean exit. The
		// statics it touches are built first, so they are destroyed after it runs.
		tree_trace();
		ClassDB::class_exists("Object");
		scene_classes_registered = true;
		atexit(release_scene_classes);

		// The default theme decodes its images through the PNG hook, set at start-up.
		register_png_memory_loader();
		register_scene_types();
		ClassDB::register_class<TreeProbe>();
		// Core classes the tests create, registered by the core types in the engine.
		ClassDB::register_class<InputEvent>();
	}

	void TearDown() override { release_scene_classes(); }
};

const ::testing::Environment *const scene_tree_environment =
		::testing::AddGlobalTestEnvironment(new SceneTreeEnvironment);

} // namespace

// ---- TreeProbe ----

void TreeProbe::register_methods() {
	ClassDB::bind_method("ping", &TreeProbe::ping);
	// The five Nil defaults belong to the last five parameters, so a call may bring one to six
	// arguments. on_signal has two defaults and takes none, one or two.
	ClassDB::bind_method("record_args", &TreeProbe::record_args, Variant(), Variant(), Variant(), Variant(), Variant());
	ClassDB::bind_method("on_signal", &TreeProbe::on_signal, Variant(), Variant());
	ClassDB::bind_method("on_signal_no_args", &TreeProbe::on_signal_no_args);
	ClassDB::bind_method("set_counter", &TreeProbe::set_counter);
	ClassDB::bind_method("get_counter", &TreeProbe::get_counter);
	ClassDB::add_property(get_class_static(), PropertyInfo(Variant::INT, "counter"), "set_counter", "get_counter");
	ClassDB::bind_method("update_worlds", &TreeProbe::update_worlds);
	ClassDB::bind_method("_process_picking", &TreeProbe::_process_picking);
	ClassDB::bind_method("_vp_input", &TreeProbe::_vp_input);
	ClassDB::bind_method("_vp_unhandled_input", &TreeProbe::_vp_unhandled_input);
	ClassDB::bind_method("_vp_input_text", &TreeProbe::_vp_input_text);
}

std::string TreeProbe::label() const {
	return text_of(get_name());
}

// Notifications that are not listed leave no entry. Tests compare the whole trace, so one more
// case here changes what those comparisons see.
void TreeProbe::_notification(int p_what) {
	switch (p_what) {
		case NOTIFICATION_PAUSED:
		case NOTIFICATION_UNPAUSED:
		case NOTIFICATION_PHYSICS_PROCESS:
		case NOTIFICATION_PROCESS:
		case NOTIFICATION_INTERNAL_PROCESS:
		case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
		case NOTIFICATION_WM_FOCUS_IN:
		case NOTIFICATION_WM_QUIT_REQUEST:
		case NOTIFICATION_WM_GO_BACK_REQUEST:
		case NOTIFICATION_WM_UNFOCUS_REQUEST:
		case NOTIFICATION_APP_PAUSED:
		case NOTIFICATION_TRANSLATION_CHANGED:
			tree_trace().push_back(label() + " n" + std::to_string(p_what));
			if (on_notify) {
				on_notify(this, p_what);
			}
			break;
		case SceneTree::NOTIFICATION_TRANSFORM_CHANGED:
			tree_trace().push_back(label() + " transform");
			if (on_transform) {
				on_transform(this);
			}
			break;
		// The node still has its name at this point, so label() works; the queue tests take this
		// entry as the sign that a probe was freed.
		case NOTIFICATION_PREDELETE:
			tree_trace().push_back(label() + " freed");
			if (on_predelete) {
				on_predelete(this);
			}
			break;
		default:
			break;
	}
}

void TreeProbe::ping() {
	tree_trace().push_back(label() + " ping");
	if (on_ping) {
		on_ping(this);
	}
}

void TreeProbe::update_worlds() {
	tree_trace().push_back(label() + " update_worlds");
}

void TreeProbe::_process_picking(const Variant &p_ignore_paused) {
	tree_trace().push_back(label() + " picking " + text_of(String(p_ignore_paused)));
}

void TreeProbe::_vp_input(const Variant &p_event) {
	tree_trace().push_back(label() + " input " + value_class(p_event));
	if (on_input) {
		on_input(this);
	}
}

void TreeProbe::_vp_unhandled_input(const Variant &p_event) {
	tree_trace().push_back(label() + " unhandled " + value_class(p_event));
}

void TreeProbe::_vp_input_text(const String &p_text) {
	tree_trace().push_back(label() + " text " + text_of(p_text));
}

// Always writes six fields: a lone 7 on node P gives "P args 7 nil nil nil nil nil". An omitted
// argument and a Nil that was passed look the same.
void TreeProbe::record_args(const Variant &p_a, const Variant &p_b, const Variant &p_c, const Variant &p_d,
		const Variant &p_e, const Variant &p_f) {
	std::string entry = label() + " args";
	for (const Variant *v : { &p_a, &p_b, &p_c, &p_d, &p_e, &p_f }) {
		entry += " " + (v->get_type() == Variant::NIL ? std::string("nil") : text_of(String(*v)));
	}
	tree_trace().push_back(entry);
}

// Nil arguments are skipped, so a signal without arguments gives the same entry as
// on_signal_no_args. A node is written by its name, another object as "object".
void TreeProbe::on_signal(const Variant &p_a, const Variant &p_b) {
	std::string entry = label() + " signal";
	for (const Variant *v : { &p_a, &p_b }) {
		if (v->get_type() == Variant::OBJECT) {
			Node *node = Object::cast_to<Node>(static_cast<Object *>(*v));
			entry += " " + (node ? text_of(node->get_name()) : std::string("object"));
		} else if (v->get_type() != Variant::NIL) {
			entry += " " + text_of(String(*v));
		}
	}
	tree_trace().push_back(entry);
}

void TreeProbe::on_signal_no_args() {
	tree_trace().push_back(label() + " signal");
}

TreeProbe::~TreeProbe() {
	// Takes the link out of its list while the node still exists, so that no list keeps an entry
	// for a freed node.
	transform_link.remove_from_list();
}

TreeProbe *new_probe(const char *p_name) {
	TreeProbe *probe = new_object<TreeProbe>();
	probe->post_initialize();
	probe->set_name(p_name);
	return probe;
}

// ---- SceneTreeFixture ----

void SceneTreeFixture::SetUp() {
	clear_tree_trace();
	settings = new_object<ProjectSettings>();
	queue = new_object<MessageQueue>();
	tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
}

void SceneTreeFixture::TearDown() {
	end_tree();
	free_object(queue);
	queue = nullptr;
	free_object(settings);
	settings = nullptr;
}

void SceneTreeFixture::end_tree() {
	if (!tree) {
		return;
	}
	tree->finish();
	free_object(tree);
	tree = nullptr;
}

// Without a parent the probe goes under the root. The parent owns it from then on, so tests leave
// the freeing to the tree.
TreeProbe *SceneTreeFixture::add_probe(const char *p_name, Node *p_parent) {
	TreeProbe *probe = new_probe(p_name);
	(p_parent ? p_parent : tree->get_root())->add_child(probe);
	return probe;
}

// ---- A platform object with a window of a chosen size ----

class ResizableOS : public OS_Server {
public:
	Size2 size = Size2(640, 480);
	Size2 get_window_size() const override { return size; }
};

void set_window_size(ResizableOS *p_os, const Size2 &p_size) {
	p_os->size = p_size;
}

// The old platform object is finalised and freed before the new one is made, so pointers to it
// taken earlier are dead. The cast is unchecked and needs the current singleton to be an
// OS_Server.
ResizableOS *install_resizable_os() {
	OS_Server *engine_os = static_cast<OS_Server *>(OS::get_singleton());
	engine_os->finalize_core();
	free_object(engine_os);
	ResizableOS *os = new_object<ResizableOS>();
	os->initialize_core();
	return os;
}

void remove_resizable_os(ResizableOS *p_os) {
	p_os->finalize_core();
	free_object(p_os);
}
