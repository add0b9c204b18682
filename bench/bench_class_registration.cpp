#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "main/main.h"

// Two costs of class registration against references in the same run (one thread; run
// with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare
// the CPU-time medians):
// - after a whole start-up, one round creates and frees one object of every class that
//   can be created by name (the scene classes and those of the core and modules), through
//   the registry; the reference makes the same objects with the same constructors
//   through a std::unordered_map from class name to factory;
// - an empty project's start and "--quit" in the real executable, and examples/hello run
//   to its own end, against /usr/bin/python3 running "pass"; the CPU time of the child
//   process is what counts. Beside them, the
//   work such a start cannot avoid: a program linked with exactly the shared objects the
//   executable names, doing nothing, and the same program building and taking down only
//   the world the default 3D physics server makes for the root viewport, and the same
//   again with, in plain C++, a class registry holding every member the classes enter as
//   they register (the members of a whole start-up, every class bound), or only the
//   class records with their parents.

namespace {

// A project with nothing in it but its settings file and a main scene of one node.
void write_empty_project(const std::string &p_dir) {
	std::ofstream(p_dir + "/project.zarvo") << "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n";
	std::ofstream(p_dir + "/main.tscn") << "[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n";
}

// A whole start-up on an empty project, as the runtime makes one: every server is up.
struct EngineSetup {
	std::vector<StringName> names;
	std::vector<std::string> texts;
	std::unordered_map<std::string, ClassDB::CreationFunc> factories;

	EngineSetup() {
		char path[] = "/tmp/zarvo_bench_classes_XXXXXX";
		if (!mkdtemp(path)) {
			return;
		}
		const std::string dir = path;
		write_empty_project(dir);
		std::vector<std::string> options = { "--path", dir, "--quiet" };
		std::vector<char *> argv;
		for (std::string &option : options) {
			argv.push_back(&option[0]);
		}
		argv.push_back(nullptr);
		if (Main::setup("zarvo", int(options.size()), argv.data()) != OK) {
			return;
		}
		// Every class that can be made by name: the scene classes, and those of the core
		// and the modules beside them.
		List<StringName> classes;
		ClassDB::get_class_list(&classes);
		for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
			const ClassDB::ClassRecord *record = ClassDB::get_class_record(E->get());
			if (!ClassDB::can_instance(E->get()) || !record) {
				continue;
			}
			names.push_back(E->get());
			texts.push_back(String(E->get()).utf8().get_data());
			factories[texts.back()] = record->creation_func;
		}
	}
};

EngineSetup &engine_setup() {
	static EngineSetup setup;
	return setup;
}

void free_made(Object *p_object) {
	if (Reference *r = Object::cast_to<Reference>(p_object)) {
		r->init_ref();
		if (!r->unreference()) {
			return;
		}
	}
	free_object(p_object);
}

void BM_EveryClassByName(benchmark::State &state) {
	EngineSetup &setup = engine_setup();
	for (auto _ : state) {
		for (const StringName &name : setup.names) {
			Object *o = ClassDB::instance(name);
			benchmark::DoNotOptimize(o);
			free_made(o);
		}
	}
	state.counters["classes"] = double(setup.names.size());
}
BENCHMARK(BM_EveryClassByName)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_EveryClassByNameReferenceFactoryMap(benchmark::State &state) {
	EngineSetup &setup = engine_setup();
	for (auto _ : state) {
		for (const std::string &name : setup.texts) {
			Object *o = setup.factories.find(name)->second();
			benchmark::DoNotOptimize(o);
			free_made(o);
		}
	}
	state.counters["classes"] = double(setup.texts.size());
}
BENCHMARK(BM_EveryClassByNameReferenceFactoryMap)->Iterations(100)->Unit(benchmark::kMillisecond);

std::string empty_project() {
	static std::string dir;
	if (dir.empty()) {
		char path[] = "/tmp/zarvo_bench_registration_XXXXXX";
		if (!mkdtemp(path)) {
			return std::string();
		}
		dir = path;
		write_empty_project(dir);
	}
	return dir;
}

// Runs the program to its end, its output discarded; the child's CPU time in seconds, or
// a negative value when it did not run or did not end well.
double child_cpu_seconds(const std::vector<std::string> &p_args) {
	const pid_t child = fork();
	if (child == 0) {
		const int null_fd = open("/dev/null", O_WRONLY);
		dup2(null_fd, 1);
		dup2(null_fd, 2);
		std::vector<char *> argv;
		for (const std::string &a : p_args) {
			argv.push_back(const_cast<char *>(a.c_str()));
		}
		argv.push_back(nullptr);
		execv(argv[0], argv.data());
		_exit(127);
	}
	int status = 0;
	rusage usage = {};
	if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
		return -1.0;
	}
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void run_child(benchmark::State &state, const std::vector<std::string> &p_args) {
	for (auto _ : state) {
		const double seconds = child_cpu_seconds(p_args);
		if (seconds < 0) {
			state.SkipWithError("the program did not run to its end");
			return;
		}
		state.SetIterationTime(seconds);
	}
}

void BM_EmptyProjectStartAndQuit(benchmark::State &state) {
	const std::string project = empty_project();
	const char *other = std::getenv("ZARVO_BENCH_EXECUTABLE");
	const std::string zarvo = other && *other ? other : ZARVO_EXECUTABLE;
	run_child(state, { zarvo, "--path", project, "--quit" });
}
BENCHMARK(BM_EmptyProjectStartAndQuit)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A folder removed with everything in it when the benchmark exits.
struct TemporaryFolder {
	std::string path;
	~TemporaryFolder() {
		if (!path.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
	}
};

// The smallest example game: its main scene runs three frames and quits. Run from a copy,
// as the runtime writes its logs into the project.
void BM_HelloExampleStartAndQuit(benchmark::State &state) {
	static TemporaryFolder folder;
	std::string &copy = folder.path;
	if (copy.empty()) {
		char path[] = "/tmp/zarvo_bench_hello_XXXXXX";
		if (!mkdtemp(path)) {
			state.SkipWithError("no temporary folder");
			return;
		}
		std::error_code failed;
		std::filesystem::copy(ZARVO_EXAMPLES_DIR "/hello", path, std::filesystem::copy_options::recursive, failed);
		if (failed) {
			std::filesystem::remove_all(path, failed);
			state.SkipWithError("examples/hello could not be copied");
			return;
		}
		copy = path;
	}
	const char *other = std::getenv("ZARVO_BENCH_EXECUTABLE");
	const std::string zarvo = other && *other ? other : ZARVO_EXECUTABLE;
	run_child(state, { zarvo, "--path", copy });
}
BENCHMARK(BM_HelloExampleStartAndQuit)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmptyProjectStartReferencePythonPass(benchmark::State &state) {
	run_child(state, { "/usr/bin/python3", "-c", "pass" });
}
BENCHMARK(BM_EmptyProjectStartReferencePythonPass)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmptyProjectStartRequiredLinking(benchmark::State &state) {
	run_child(state, { ZARVO_STARTUP_REFERENCE });
}
BENCHMARK(BM_EmptyProjectStartRequiredLinking)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmptyProjectStartRequiredLinkingAnd3DWorld(benchmark::State &state) {
	run_child(state, { ZARVO_STARTUP_REFERENCE, "--with-3d-world" });
}
BENCHMARK(BM_EmptyProjectStartRequiredLinkingAnd3DWorld)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmptyProjectStartRequiredLinking3DWorldAndClassRegistry(benchmark::State &state) {
	run_child(state, { ZARVO_STARTUP_REFERENCE, "--with-3d-world", "--with-class-registry" });
}
BENCHMARK(BM_EmptyProjectStartRequiredLinking3DWorldAndClassRegistry)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_EmptyProjectStartRequiredLinking3DWorldAndClassRecords(benchmark::State &state) {
	run_child(state, { ZARVO_STARTUP_REFERENCE, "--with-3d-world", "--with-class-records" });
}
BENCHMARK(BM_EmptyProjectStartRequiredLinking3DWorldAndClassRecords)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
