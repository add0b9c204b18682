// Script-style calls chosen by the input, after a whole start-up: the input picks a class
// that can be made by name (or an engine singleton), then up to four calls, each a method
// and its arguments, taken from the method sweep's table of default and hostile values
// and its rows of a value for each position, or made from the input's bytes (numbers,
// short names, vectors, the object itself, a fitting object). A frame then runs and the
// object is freed. Whatever the calls, the engine answers with its error reports: no
// crash, no hang, no sanitizer report.

#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/list.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/reference.h"
#include "main/main.h"
#include "platform/headless/os_server.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/sweep/sweep_calls.h"

// LeakSanitizer's switch, present when the target runs under it.
extern "C" void __lsan_disable() __attribute__((weak));

#ifdef ZARVO_LIBFUZZER
// A call may ask for a block as large as an array holds (2^31 hash buckets reserved for
// path points): past a gigabyte the allocator answers null, as a machine without the
// memory would, and the engine's report for a failed allocation is the outcome. Options
// given in ASAN_OPTIONS still take precedence.
extern "C" const char *__asan_default_options() {
	return "max_allocation_size_mb=1024";
}
#endif

namespace {

struct FuzzTarget {
	StringName name;
	Object *singleton = nullptr;
	std::vector<sweep::SweptMethod> methods;
};

struct FuzzEnvironment {
	OS_Server *os = nullptr;
	std::vector<FuzzTarget> targets;
	sweep::Caller *caller = nullptr;
	std::string scratch;
	std::string project;
} env;

int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	return remove(p_path);
}

void finish() {
	if (env.caller) {
		free_object(env.caller);
		env.caller = nullptr;
	}
	if (env.os && env.os->get_main_loop()) {
		env.os->get_main_loop()->finish();
	}
	Main::cleanup();
	delete env.os;
	env.os = nullptr;
	if (!env.scratch.empty()) {
		nftw(env.scratch.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
	}
}

void write_file(const std::string &p_path, const char *p_text) {
	FILE *f = fopen(p_path.c_str(), "w");
	FUZZ_CHECK(f);
	fputs(p_text, f);
	fclose(f);
}

// A scratch project two folders down, with HOME and the user data folder inside it, so
// that what the calls write, climbing paths included, stays in it.
std::string make_project() {
	const char *tmp = getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zarvo-fuzz-calls-XXXXXX";
	FUZZ_CHECK(mkdtemp(&pattern[0]));
	env.scratch = pattern;
	const std::string project = pattern + "/w1/w2/project";
	for (const std::string &dir : { pattern + "/w1", pattern + "/w1/w2", project, pattern + "/home" }) {
		mkdir(dir.c_str(), 0755);
	}
	write_file(project + "/project.zarvo",
			"config_version=4\n\n[application]\n\nconfig/name=\"fuzz\"\nrun/main_scene=\"res://main.tscn\"\n");
	write_file(project + "/main.tscn", "[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n");
	setenv("HOME", (pattern + "/home").c_str(), 1);
	setenv("XDG_DATA_HOME", (pattern + "/home").c_str(), 1);
	return project;
}

// A short name of plain characters: an input never names a path outside the project.
String short_name(FuzzBytes &r_in) {
	const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
	const int length = r_in.small(12);
	String name;
	for (int i = 0; i < length; i++) {
		name += CharType(letters[r_in.small(int(sizeof(letters) - 1))]);
	}
	return name;
}

// The value a tag names: one of the sweep's values, or one made from the bytes after it.
Variant value_of(uint8_t p_tag, FuzzBytes &r_in, Object *p_self) {
	const std::vector<sweep::SweepValue> &table = sweep::sweep_values();
	if (p_tag < table.size()) {
		return table[p_tag].value;
	}
	switch (p_tag % 8) {
		case 0:
			return int64_t(int32_t(r_in.word()));
		case 1:
			return double(r_in.lattice_real());
		case 2:
			return short_name(r_in);
		case 3:
			return Vector2(r_in.lattice_real(), r_in.lattice_real());
		case 4:
			return Vector3(r_in.lattice_real(), r_in.lattice_real(), r_in.lattice_real());
		case 5:
			return bool(r_in.byte() & 1);
		case 6:
			return p_self;
		default:
			return int64_t(r_in.small(64));
	}
}

Variant value_from(FuzzBytes &r_in, Object *p_self) {
	return value_of(r_in.byte(), r_in, p_self);
}

// Tags from here on, one a row, name the sweep's rows, which give each position a value
// of its own; the other tags keep their values. The committed inputs that found a fault
// give none of the row tags as a first value, and so still make the calls they made.
const size_t FIRST_ROW_TAG = 128;

// The first arguments of a call: a row, or one value for every position.
std::vector<Variant> arguments_from(FuzzBytes &r_in, Object *p_self, int p_positions) {
	const std::vector<sweep::SweepRow> &rows = sweep::sweep_rows();
	const uint8_t tag = r_in.byte();
	if (tag >= FIRST_ROW_TAG && tag - FIRST_ROW_TAG < rows.size()) {
		return rows[tag - FIRST_ROW_TAG].arguments(p_positions);
	}
	return std::vector<Variant>(size_t(p_positions), value_of(tag, r_in, p_self));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// Objects the calls leave without an owner (a node taken from its parent and never
	// freed) are the script's loss, not the engine's: what this thread allocates is not
	// looked at for leaks, at an input's end or the process's.
	if (__lsan_disable) {
		__lsan_disable();
	}
	env.project = make_project();
	env.os = new OS_Server;
	std::vector<std::string> options = { "--path", env.project, "--fixed-fps", "60", "--quiet" };
	std::vector<char *> argv;
	for (std::string &option : options) {
		argv.push_back(&option[0]);
	}
	argv.push_back(nullptr);
	// Setup enters the project's folder; the fuzzer's own paths (the corpus, the inputs
	// it keeps) are named from where it started.
	char started_in[4096];
	FUZZ_CHECK(getcwd(started_in, sizeof(started_in)));
	FUZZ_CHECK(Main::setup("zarvo", int(options.size()), argv.data()) == OK);
	FUZZ_CHECK(chdir(started_in) == 0);
	FUZZ_CHECK(Main::start() && env.os->get_main_loop());
	env.os->get_main_loop()->init();
	print_errors_flag = false;
	print_lines_flag = false;
	FUZZ_CHECK(sweep::sweep_values(String::utf8(env.project.c_str()) + "/").size() <= FIRST_ROW_TAG);
	FUZZ_CHECK(FIRST_ROW_TAG + sweep::sweep_rows().size() <= 256);
	env.caller = new_object<sweep::Caller>();
	List<StringName> classes;
	ClassDB::get_class_list(&classes);
	for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
		if (ClassDB::can_instance(E->get())) {
			FuzzTarget t;
			t.name = E->get();
			env.targets.push_back(t);
		}
	}
	List<Engine::Singleton> singletons;
	Engine::get_singleton()->get_singletons(&singletons);
	for (const List<Engine::Singleton>::Element *E = singletons.front(); E; E = E->next()) {
		if (E->get().ptr) {
			FuzzTarget t;
			t.name = E->get().name;
			t.singleton = E->get().ptr;
			t.methods = sweep::swept_methods(t.singleton);
			env.targets.push_back(t);
		}
	}
	FUZZ_CHECK(!env.targets.empty());
	atexit(finish);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	FuzzTarget &target = env.targets[(size_t(in.byte()) | size_t(in.byte()) << 8) % env.targets.size()];
	Object *object = target.singleton;
	Variant holder;
	if (!object) {
		object = ClassDB::instance(target.name);
		if (!object) {
			return 0;
		}
		holder = object;
		if (target.methods.empty()) {
			target.methods = sweep::swept_methods(object);
		}
		Node *node = Object::cast_to<Node>(object);
		if (node && SceneTree::get_singleton() && SceneTree::get_singleton()->get_root()) {
			SceneTree::get_singleton()->get_root()->add_child(node);
		}
	}
	const ObjectID id = object->get_instance_id();
	const int calls = 1 + in.small(4);
	for (int c = 0; c < calls && !target.methods.empty() && ObjectDB::get_instance(id) == object; c++) {
		const sweep::SweptMethod &method = target.methods[(size_t(in.byte()) | size_t(in.byte()) << 8) % target.methods.size()];
		// The first value fills every position (a row gives each its own); the input may
		// give the others their own.
		const sweep::ObjectFill fill = sweep::ObjectFill(in.small(3));
		std::vector<Variant> args = arguments_from(in, object, method.positions);
		for (size_t i = 1; i < args.size(); i++) {
			if (in.byte() & 1) {
				args[i] = value_from(in, object);
			}
		}
		env.caller->call(object, method.name, args, fill);
	}
	Main::iteration();
	if (!target.singleton && ObjectDB::get_instance(id) == object && !Object::cast_to<Reference>(object)) {
		holder = Variant();
		Node *node = Object::cast_to<Node>(object);
		if (node && node->get_parent()) {
			node->get_parent()->remove_child(node);
		}
		free_object(object);
	}
	return 0;
}
