#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/zvscript_programs.h"

// The script interpreter against Lua 5.4 and Python 3 (the interpreter binary itself, not
// a wrapper on the path) on the same programs. Each run is a process of its own, timed by
// the CPU time it used; the time of an empty program in the same language is taken off,
// so start-up does not count. Each language runs seven times, interleaved with the others,
// and the medians count. The reported time is the engine's; the counters give the
// references and the ratios (engine time / reference time).

namespace {

struct Measured {
	double seconds = 0.0;
	std::string output;
};

// The folder the programs are written to and run in: made on first use, removed with
// everything in it when the benchmark exits.
struct WorkDir {
	std::string path;
	~WorkDir() {
		if (!path.empty()) {
			std::error_code ignored;
			std::filesystem::remove_all(path, ignored);
		}
	}
};

std::string work_dir() {
	static WorkDir dir;
	static std::string used;
	if (used.empty()) {
		char tmpl[] = "/tmp/zarvo_bench_zvscript_XXXXXX";
		const char *made = mkdtemp(tmpl);
		if (made) {
			dir.path = made;
		}
		used = made ? made : "/tmp";
		std::ofstream(used + "/project.zarvo") << "config_version=4\n\n[application]\n\nrun/main_loop_type=\"SceneTree\"\n";
	}
	return used;
}

double children_cpu_seconds() {
	rusage usage;
	getrusage(RUSAGE_CHILDREN, &usage);
	return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

Measured run_command(const std::string &p_command) {
	Measured m;
	const double start = children_cpu_seconds();
	FILE *pipe = popen(p_command.c_str(), "r");
	if (!pipe) {
		return m;
	}
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) {
		m.output.append(buf, n);
	}
	pclose(pipe);
	m.seconds = children_cpu_seconds() - start;
	return m;
}

// The last non-empty line of the output: the checksum.
std::string checksum(const std::string &p_output) {
	size_t end = p_output.find_last_not_of(" \n");
	if (end == std::string::npos) {
		return std::string();
	}
	size_t begin = p_output.rfind('\n', end);
	begin = begin == std::string::npos ? 0 : begin + 1;
	return p_output.substr(begin, end - begin + 1);
}

// The fourth runs the Lua text under LuaJIT with its compiler off (reported only: it has
// no integer division, so two of the programs do not run there).
const char *const LANGS[4] = { "zv", "lua", "py", "lua" };

Measured run_program(int p_lang, const std::string &p_name, const std::string &p_text) {
	const std::string dir = work_dir();
	const std::string file = p_name + "." + LANGS[p_lang];
	std::ofstream(dir + "/" + file) << p_text;
	std::string command = "cd " + dir + " && ";
	if (p_lang == 0) {
		// ZARVO_BENCH_ZARVO names another build of the engine to measure (e.g. before a change).
		const char *other = getenv("ZARVO_BENCH_ZARVO");
		command += std::string(other && *other ? other : ZARVO_EXECUTABLE) + " -s " + file + " 2>/dev/null";
	} else if (p_lang == 1) {
		command += "lua5.4 " + file;
	} else if (p_lang == 3) {
		command += "luajit -joff " + file + " 2>/dev/null";
	} else {
		command += "/usr/bin/python3 " + file;
	}
	return run_command(command);
}

// The time a language takes to start and stop with no work, measured once.
double startup_seconds(int p_lang) {
	static double cached[4] = { -1.0, -1.0, -1.0, -1.0 };
	if (cached[p_lang] < 0.0) {
		const char *empty[4] = { "extends SceneTree\n\nfunc _init():\n\tprint(0)\n\tquit()\n", "print(0)\n", "print(0)\n", "print(0)\n" };
		double best = 1e9;
		for (int i = 0; i < 5; i++) {
			Measured m = run_program(p_lang, "empty", empty[p_lang]);
			best = m.seconds < best ? m.seconds : best;
		}
		cached[p_lang] = best;
	}
	return cached[p_lang];
}

void run_script_program(benchmark::State &p_state, int p_index, long p_n) {
	const ScriptProgram &program = SCRIPT_PROGRAMS[p_index];
	const char *texts[4] = { program.zv, program.lua, program.py, program.lua };
	std::vector<double> times[4];
	std::string sums[4];
	for (auto _ : p_state) {
		for (int lang = 0; lang < 4; lang++) {
			Measured m = run_program(lang, program.name, script_program_text(texts[lang], p_n));
			double work = m.seconds - startup_seconds(lang);
			times[lang].push_back(work > 1e-6 ? work : 1e-6);
			sums[lang] = checksum(m.output);
		}
		p_state.SetIterationTime(times[0].back());
	}
	double median[4];
	for (int lang = 0; lang < 4; lang++) {
		std::vector<double> &t = times[lang];
		std::sort(t.begin(), t.end());
		median[lang] = t.empty() ? 1e-6 : t.size() % 2 ? t[t.size() / 2] : 0.5 * (t[t.size() / 2 - 1] + t[t.size() / 2]);
	}
	p_state.counters["zv_median_ms"] = median[0] * 1000.0;
	p_state.counters["lua_ms"] = median[1] * 1000.0;
	p_state.counters["python_ms"] = median[2] * 1000.0;
	p_state.counters["ratio_lua"] = median[0] / median[1];
	p_state.counters["ratio_python"] = median[0] / median[2];
	if (sums[3] == sums[0]) {
		p_state.counters["luajit_joff_ms"] = median[3] * 1000.0;
		p_state.counters["ratio_luajit_joff"] = median[0] / median[3];
	}
	bool same = !sums[0].empty() && sums[0] == sums[1] && sums[0] == sums[2];
	p_state.counters["checksums_match"] = same ? 1 : 0;
	if (!same) {
		p_state.SetLabel("checksums differ: zv '" + sums[0] + "' lua '" + sums[1] + "' python '" + sums[2] + "'");
	}
}

void BM_ZVScriptFib(benchmark::State &p_state) {
	run_script_program(p_state, 0, 30);
}
void BM_ZVScriptNumericLoop(benchmark::State &p_state) {
	run_script_program(p_state, 1, 5000000);
}
void BM_ZVScriptStringBuilding(benchmark::State &p_state) {
	run_script_program(p_state, 2, 100000);
}
void BM_ZVScriptDictionaryChurn(benchmark::State &p_state) {
	run_script_program(p_state, 3, 300000);
}
void BM_ZVScriptMethodCalls(benchmark::State &p_state) {
	run_script_program(p_state, 4, 2000000);
}

void BM_ZVScriptNBody(benchmark::State &p_state) {
	run_script_program(p_state, 5, 100000);
}
void BM_ZVScriptQuicksort(benchmark::State &p_state) {
	run_script_program(p_state, 6, 1000000);
}
void BM_ZVScriptSmallInstances(benchmark::State &p_state) {
	run_script_program(p_state, 7, 800000);
}
void BM_ZVScriptGridWalk(benchmark::State &p_state) {
	run_script_program(p_state, 8, 150);
}

// An empty project started on a script that quits in _init, against "python3 -c pass":
// whole processes, start-up included, interleaved.
void BM_ZVScriptStartUp(benchmark::State &p_state) {
	const std::string dir = work_dir();
	std::ofstream(dir + "/quit.zv") << "extends SceneTree\n\nfunc _init():\n\tquit()\n";
	const char *other = getenv("ZARVO_BENCH_ZARVO");
	const std::string zarvo = "cd " + dir + " && " + std::string(other && *other ? other : ZARVO_EXECUTABLE) + " -s quit.zv >/dev/null 2>&1";
	const std::string python = "/usr/bin/python3 -c pass";
	std::vector<double> times[2];
	for (auto _ : p_state) {
		times[0].push_back(run_command(zarvo).seconds);
		times[1].push_back(run_command(python).seconds);
		p_state.SetIterationTime(times[0].back() > 1e-6 ? times[0].back() : 1e-6);
	}
	double median[2];
	for (int i = 0; i < 2; i++) {
		std::sort(times[i].begin(), times[i].end());
		median[i] = times[i].empty() ? 1e-6 : times[i][times[i].size() / 2];
	}
	p_state.counters["zv_median_ms"] = median[0] * 1000.0;
	p_state.counters["python_ms"] = median[1] * 1000.0;
	p_state.counters["ratio_python"] = median[0] / (median[1] > 1e-6 ? median[1] : 1e-6);
}

} // namespace

BENCHMARK(BM_ZVScriptFib)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptNumericLoop)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptStringBuilding)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptDictionaryChurn)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptMethodCalls)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptNBody)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptQuicksort)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptSmallInstances)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptGridWalk)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZVScriptStartUp)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
