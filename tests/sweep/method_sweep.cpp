// The method sweep: one class (or engine singleton) a process, every method called with
// the default value of each kind and with each hostile value at every position, then with
// rows that give each position a value of its own, the way a script calls them, with
// frames between the calls so that what the calls left is processed and drawn.
//   method_sweep --list ZARVO_OPTIONS...           the targets, a line each
//   method_sweep class NAME ZARVO_OPTIONS...       sweep an object made by name
//   method_sweep singleton NAME ZARVO_OPTIONS...   sweep the singleton so named
//   method_sweep --list-nodes ZARVO_OPTIONS...     the node classes, a line each
//   method_sweep notifications NAME ZARVO_OPTIONS...
//                                                  send a node of class NAME every
//                                                  notification number, as a script does
//   method_sweep --list-threads ZARVO_OPTIONS...   the classes of the thread sweep, a line each
//   method_sweep threads NAME[,NAME...] ZARVO_OPTIONS...
//                                                  make, set up and free objects of each
//                                                  class on four threads while the main
//                                                  thread runs frames (thread_sweep.h)
// "--skip-method M" before the zarvo options (any number of times) leaves method M out
// as well, to look past a fault already found in it; "--objects N" sets how many objects
// each thread of the thread sweep makes of a class (24).
// The options are those of zarvo (--path PROJECT). The run ends with "swept" and exit 0;
// a fault shows as a crash or a sanitizer report. The call under way is kept in the file
// SWEEP_CALL_FILE names, for the driver to read when the process ended otherwise.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/reference.h"
#include "main/main.h"
#include "platform/headless/api/api.h"
#include "platform/headless/api/java_class_wrapper.h"
#include "platform/headless/api/javascript.h"
#include "platform/headless/os_server.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/sweep/sweep_calls.h"
#include "tests/sweep/thread_sweep.h"

namespace {

void register_bridge_types() {
	register_java_bridge_classes();
	register_javascript_bridge_classes();
}

void unregister_bridge_types() {
	if (JavaClassWrapper::get_singleton()) {
		free_object(JavaClassWrapper::get_singleton());
	}
	if (JavaScript::get_singleton()) {
		free_object(JavaScript::get_singleton());
	}
}

void list_targets() {
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		if (ClassDB::can_instance(E->get())) {
			printf("class %s\n", String(E->get()).utf8().get_data());
		}
	}
	List<Engine::Singleton> singletons;
	Engine::get_singleton()->get_singletons(&singletons);
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().ptr) {
			printf("singleton %s\n", String(E->get().name).utf8().get_data());
		}
	}
	fflush(stdout);
}

void list_node_classes() {
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		if (ClassDB::can_instance(E->get()) && ClassDB::is_parent_class(E->get(), "Node")) {
			printf("node %s\n", String(E->get()).utf8().get_data());
		}
	}
	fflush(stdout);
}

// Every number the engine defines for a notification: the integer constants named
// NOTIFICATION_* of every class, each number once, in order.
std::vector<int> notification_numbers() {
	std::set<int> numbers;
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		List<String> constants;
		ClassDB::get_integer_constant_list(E->get(), &constants, true);
		for (const List<String>::Element *C = constants.front(); C; C = C->next()) {
			if (C->get().begins_with("NOTIFICATION_")) {
				numbers.insert(ClassDB::get_integer_constant(E->get(), StringName(C->get())));
			}
		}
	}
	return std::vector<int>(numbers.begin(), numbers.end());
}

// A script's call of p_method with the one argument p_what, through the registry's binder.
void call_as_script(Object *p_object, const StringName &p_method, int p_what) {
	const Variant what = p_what;
	const Variant *args[] = { &what };
	Variant::CallError error;
	p_object->call(p_method, args, 1, error);
}

void free_node(Node *p_node, ObjectID p_id) {
	if (ObjectDB::get_instance(p_id) != p_node) {
		return; // a handler freed it
	}
	if (p_node->get_parent()) {
		p_node->get_parent()->remove_child(p_node);
	}
	free_object(p_node);
}

// For every notification number: a node of the class, with a child of its own class, is
// sent the number by hand, then the branch gets it propagated, a frame after each; then
// the node is freed. Once with the branch in the tree, once with the branch detached and
// put in the tree after the sends. Whatever the engine refuses or delivers, it must neither
// fault nor leave a list naming freed memory behind.
int sweep_notifications(const String &p_name) {
	SceneTree *tree = SceneTree::get_singleton();
	if (!tree || !tree->get_root()) {
		fprintf(stderr, "sweep: no tree\n");
		return 1;
	}
	const StringName notification = "notification";
	const StringName propagate = "propagate_notification";
	const std::vector<int> numbers = notification_numbers();
	// Once the branch is freed, the tree counts what it counted before: a number that
	// entered a node twice or took it out early shows here even when nothing faults.
	const int tree_nodes = tree->get_node_count();
	const int root_children = tree->get_root()->get_child_count();
	int miscounted = 0;
	// In the tree, and detached, to enter the tree only after the sends.
	for (bool inside : { true, false }) {
		for (int what : numbers) {
			const String label = String::from_int64(what) + (inside ? "" : " detached");
			sweep::set_current_call(p_name, "(make)", label);
			Node *node = Object::cast_to<Node>(ClassDB::instance(StringName(p_name)));
			Node *child = Object::cast_to<Node>(ClassDB::instance(StringName(p_name)));
			if (!node || !child) {
				fprintf(stderr, "sweep: %s makes no node\n", p_name.utf8().get_data());
				return 1;
			}
			const ObjectID node_id = node->get_instance_id();
			const ObjectID child_id = child->get_instance_id();
			node->add_child(child);
			if (inside) {
				tree->get_root()->add_child(node);
			}
			sweep::set_current_call(p_name, "notification", label);
			call_as_script(node, notification, what);
			sweep::set_current_call(p_name, "(frame)", label);
			Main::iteration();
			if (ObjectDB::get_instance(node_id) == node) {
				sweep::set_current_call(p_name, "propagate_notification", label);
				call_as_script(node, propagate, what);
				sweep::set_current_call(p_name, "(frame)", label);
				Main::iteration();
			}
			if (!inside && ObjectDB::get_instance(node_id) == node && !node->get_parent()) {
				sweep::set_current_call(p_name, "(enter)", label);
				tree->get_root()->add_child(node);
				Main::iteration();
			}
			sweep::set_current_call(p_name, "(free)", label);
			free_node(node, node_id);
			if (ObjectDB::get_instance(child_id) == child) {
				free_node(child, child_id); // taken out of the branch by a handler
			}
			if (tree->get_node_count() != tree_nodes || tree->get_root()->get_child_count() != root_children) {
				fprintf(stderr, "sweep: after %s got %s, the tree counts %d nodes (%d at the root), not %d (%d)\n",
						p_name.utf8().get_data(), label.utf8().get_data(), tree->get_node_count(),
						tree->get_root()->get_child_count(), tree_nodes, root_children);
				miscounted++;
			}
		}
	}
	sweep::set_current_call(p_name, "(frame)", "");
	for (int i = 0; i < 2; i++) {
		Main::iteration();
	}
	printf("swept %s: %d notifications\n", p_name.utf8().get_data(), int(numbers.size()));
	fflush(stdout);
	return miscounted ? 1 : 0;
}

Object *find_singleton(const String &p_name) {
	List<Engine::Singleton> singletons;
	Engine::get_singleton()->get_singletons(&singletons);
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (String(E->get().name) == p_name) {
			return E->get().ptr;
		}
	}
	return nullptr;
}

// The object under the sweep: made by name (and put in the tree when it is a node) or
// the singleton. A call may free a made object; the next call gets a new one.
class Target {
	String name;
	bool singleton = false;
	Object *object = nullptr;
	ObjectID id;
	Variant holder;

public:
	int made = 0;

	Target(const String &p_name, bool p_singleton) :
			name(p_name), singleton(p_singleton) {}

	Object *get() {
		if (object && ObjectDB::get_instance(id) == object) {
			return object;
		}
		holder = Variant();
		object = nullptr;
		if (singleton) {
			object = made++ == 0 ? find_singleton(name) : nullptr;
		} else if (made++ < 1000) {
			object = ClassDB::instance(StringName(name));
		}
		if (!object) {
			return nullptr;
		}
		id = object->get_instance_id();
		holder = object;
		Node *node = Object::cast_to<Node>(object);
		SceneTree *tree = SceneTree::get_singleton();
		if (node && tree && tree->get_root()) {
			tree->get_root()->add_child(node);
		}
		return object;
	}

	void release() {
		if (singleton || !object || ObjectDB::get_instance(id) != object) {
			holder = Variant();
			return;
		}
		if (Object::cast_to<Reference>(object)) {
			holder = Variant(); // the last owner lets it go
			return;
		}
		holder = Variant();
		Node *node = Object::cast_to<Node>(object);
		if (node && node->get_parent()) {
			node->get_parent()->remove_child(node);
		}
		free_object(object);
		object = nullptr;
	}
};

int sweep_target(const String &p_name, bool p_singleton, const std::vector<std::string> &p_left_out) {
	Target target(p_name, p_singleton);
	Object *first = target.get();
	if (!first) {
		fprintf(stderr, "sweep: %s cannot be made\n", p_name.utf8().get_data());
		return 1;
	}
	std::vector<sweep::SweptMethod> methods;
	for (const sweep::SweptMethod &method : sweep::swept_methods(first)) {
		bool left_out = false;
		for (const std::string &name : p_left_out) {
			left_out = left_out || String(method.name) == String::utf8(name.c_str());
		}
		if (!left_out) {
			methods.push_back(method);
		}
	}
	// Each value at every position, then the rows that give each position its own.
	std::vector<sweep::SweepRow> rows;
	for (const sweep::SweepValue &value : sweep::sweep_values()) {
		rows.push_back({ value.label, { value.value } });
	}
	for (const sweep::SweepRow &row : sweep::sweep_rows()) {
		rows.push_back(row);
	}
	sweep::Caller caller;
	int since_frame = 0;
	const sweep::ObjectFill fills[] = { sweep::FILL_FITTING, sweep::FILL_NULL, sweep::FILL_SELF };
	// Row by row over every method, so that each row is left in every setter at once when
	// the frames draw.
	for (const sweep::SweepRow &row : rows) {
		for (const sweep::SweptMethod &method : methods) {
			for (sweep::ObjectFill fill : fills) {
				Object *object = target.get();
				if (!object) {
					break;
				}
				sweep::set_current_call(p_name, method.name, row.label);
				bool object_positions = false;
				std::vector<Variant> args = row.arguments(method.positions);
				caller.call(object, method.name, args, fill, &object_positions);
				if (!object_positions) {
					break; // nothing to fill another way
				}
			}
			if (++since_frame == 16) {
				since_frame = 0;
				sweep::set_current_call(p_name, "(frame)", row.label);
				Main::iteration();
			}
		}
		sweep::set_current_call(p_name, "(frame)", row.label);
		Main::iteration();
	}
	sweep::set_current_call(p_name, "(free)", "");
	target.release();
	caller.release_spares();
	for (int i = 0; i < 2; i++) {
		Main::iteration();
	}
	printf("swept %s: %d methods, %llu calls, made %d times\n", p_name.utf8().get_data(), int(methods.size()),
			(unsigned long long)caller.calls, target.made);
	fflush(stdout);
	return 0;
}

int run(int argc, char **argv) {
	if (argc < 2) {
		fprintf(stderr, "usage: method_sweep --list | --list-nodes | --list-threads | class NAME | singleton NAME |"
						" notifications NAME | threads NAME[,NAME...] [zarvo options]\n");
		return 2;
	}
	const std::string mode = argv[1];
	int skip = 2;
	std::string name;
	if (mode == "class" || mode == "singleton" || mode == "notifications" || mode == "threads") {
		if (argc < 3) {
			return 2;
		}
		name = argv[2];
		skip = 3;
	} else if (mode != "--list" && mode != "--list-nodes" && mode != "--list-threads") {
		return 2;
	}
	std::vector<std::string> left_out;
	int objects = 24;
	while (skip + 1 < argc) {
		const std::string option = argv[skip];
		if (option == "--skip-method") {
			left_out.push_back(argv[skip + 1]);
		} else if (option == "--objects") {
			objects = atoi(argv[skip + 1]);
		} else {
			break;
		}
		skip += 2;
	}
	OS_Server os;
	Main::set_platform_type_hooks(register_bridge_types, unregister_bridge_types);
	if (Main::setup(argv[0], argc - skip, &argv[skip]) != OK) {
		fprintf(stderr, "sweep: no start-up\n");
		return 1;
	}
	int code = 1;
	if (Main::start() && os.get_main_loop()) {
		MainLoop *loop = os.get_main_loop();
		loop->init();
		if (mode == "--list") {
			list_targets();
			code = 0;
		} else if (mode == "--list-nodes") {
			list_node_classes();
			code = 0;
		} else if (mode == "--list-threads") {
			sweep::list_thread_classes();
			code = 0;
		} else if (mode == "notifications") {
			code = sweep_notifications(String::utf8(name.c_str()));
		} else if (mode == "threads") {
			std::vector<String> classes;
			const Vector<String> names = String::utf8(name.c_str()).split(",");
			for (int i = 0; i < names.size(); i++) {
				classes.push_back(names[i]);
			}
			code = sweep::sweep_threads(classes, 4, objects);
		} else {
			sweep::set_current_call(String::utf8(name.c_str()), "(make)", "");
			code = sweep_target(String::utf8(name.c_str()), mode == "singleton", left_out);
		}
		loop->finish();
	} else {
		fprintf(stderr, "sweep: no main loop\n");
	}
	Main::cleanup();
	return code;
}

} // namespace

int main(int argc, char **argv) {
	return run(argc, argv);
}
