// What an idle server costs: the real zarvo running a main scene of one Node at the default
// pacing, against a process that only sleeps at the same pacing (a main thread sleeping to
// the frame delay's deadlines and a second thread sleeping to the silent driver's mix
// deadlines). Both run side by side for 20 s after a second of start-up; their time on a
// core is read from the kernel's per-thread scheduler counters (nanoseconds), so the
// counters also split the server's time into its main loop and its other threads (the
// mix thread).
//
// Counters of each repetition: server_pct and floor_pct (percent of one core), ratio
// (server / floor), main_pct and threads_pct (the server's main thread and the rest).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

// The pacing the headless server uses by default: it cannot draw, so each frame sleeps to
// "application/run/low_processor_mode_sleep_usec" (6900 us); the silent driver mixes 512
// frames at 44,100 Hz ("audio/output_latency" 15 ms rounded to a power of two).
const long FRAME_DELAY_USEC = 6900;
const long MIX_FRAMES = 512;
const long MIX_RATE = 44100;
const int WARM_UP_SECONDS = 1;
const int MEASURED_SECONDS = 20;

long long monotonic_usec() {
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

void sleep_until_usec(long long p_target) {
	const long long now = monotonic_usec();
	if (p_target > now) {
		const long long left = p_target - now;
		timespec ts = { time_t(left / 1000000), long((left % 1000000) * 1000) };
		while (nanosleep(&ts, &ts) == -1) {
		}
	}
}

// The floor: sleeps only, with the server's two rhythms, until it is killed.
[[noreturn]] void run_floor() {
	std::thread mixer([]() {
		const long long base = monotonic_usec();
		for (long long turns = 1;; turns++) {
			sleep_until_usec(base + turns * MIX_FRAMES * 1000000 / MIX_RATE);
		}
	});
	long long target = monotonic_usec();
	for (;;) {
		target += FRAME_DELAY_USEC;
		sleep_until_usec(target);
		const long long now = monotonic_usec();
		// As the frame delay keeps its target within one interval of now.
		if (target < now - FRAME_DELAY_USEC) {
			target = now - FRAME_DELAY_USEC;
		}
	}
}

// Nanoseconds on a core of one thread, from its scheduler counters.
unsigned long long thread_ns(pid_t p_pid, const std::string &p_tid) {
	std::ifstream in("/proc/" + std::to_string(p_pid) + "/task/" + p_tid + "/schedstat");
	unsigned long long ns = 0;
	in >> ns;
	return ns;
}

struct CpuTimes {
	unsigned long long main = 0;
	unsigned long long others = 0;
};

CpuTimes cpu_of(pid_t p_pid) {
	CpuTimes t;
	DIR *d = opendir(("/proc/" + std::to_string(p_pid) + "/task").c_str());
	if (!d) {
		return t;
	}
	while (dirent *e = readdir(d)) {
		if (e->d_name[0] == '.') {
			continue;
		}
		const unsigned long long ns = thread_ns(p_pid, e->d_name);
		if (std::to_string(p_pid) == e->d_name) {
			t.main += ns;
		} else {
			t.others += ns;
		}
	}
	closedir(d);
	return t;
}

std::string make_project() {
	char dir[] = "/tmp/zarvo_bench_idle_XXXXXX";
	if (!mkdtemp(dir)) {
		return std::string();
	}
	std::ofstream(std::string(dir) + "/project.zarvo")
			<< "config_version=4\n\n[application]\n\nrun/main_scene=\"res://main.tscn\"\n";
	std::ofstream(std::string(dir) + "/main.tscn") << "[zv_scene format=2]\n\n[node name=\"Main\" type=\"Node\"]\n";
	return dir;
}

void stop(pid_t p_pid) {
	kill(p_pid, SIGKILL);
	int status = 0;
	waitpid(p_pid, &status, 0);
}

void BM_IdleServerAgainstSleepingFloor(benchmark::State &state) {
	const std::string project = make_project();
	if (project.empty()) {
		state.SkipWithError("no temporary project");
		return;
	}
	const char *other = std::getenv("ZARVO_BENCH_EXECUTABLE");
	const std::string zarvo = other && *other ? other : ZARVO_EXECUTABLE;
	for (auto _ : state) {
		const pid_t server = fork();
		if (server == 0) {
			const int null_fd = open("/dev/null", O_WRONLY);
			dup2(null_fd, 1);
			dup2(null_fd, 2);
			execl(zarvo.c_str(), zarvo.c_str(), "--path", project.c_str(), (char *)nullptr);
			_exit(127);
		}
		const pid_t floor = fork();
		if (floor == 0) {
			run_floor();
		}
		std::this_thread::sleep_for(std::chrono::seconds(WARM_UP_SECONDS));
		const CpuTimes server_start = cpu_of(server);
		const CpuTimes floor_start = cpu_of(floor);
		const long long begin = monotonic_usec();
		std::this_thread::sleep_for(std::chrono::seconds(MEASURED_SECONDS));
		const CpuTimes server_end = cpu_of(server);
		const CpuTimes floor_end = cpu_of(floor);
		const double wall_ns = double(monotonic_usec() - begin) * 1000.0;
		stop(server);
		stop(floor);

		const double main_ns = double(server_end.main - server_start.main);
		const double threads_ns = double(server_end.others - server_start.others);
		const double floor_ns = double(floor_end.main + floor_end.others - floor_start.main - floor_start.others);
		state.SetIterationTime(wall_ns / 1e9);
		state.counters["server_pct"] = (main_ns + threads_ns) / wall_ns * 100.0;
		state.counters["main_pct"] = main_ns / wall_ns * 100.0;
		state.counters["threads_pct"] = threads_ns / wall_ns * 100.0;
		state.counters["floor_pct"] = floor_ns / wall_ns * 100.0;
		state.counters["ratio"] = floor_ns > 0 ? (main_ns + threads_ns) / floor_ns : 0.0;
	}
	// The server writes its logs/ folder into the project too.
	std::error_code ignored;
	std::filesystem::remove_all(project, ignored);
}

} // namespace

BENCHMARK(BM_IdleServerAgainstSleepingFloor)->Iterations(1)->Repetitions(7)->UseManualTime()->Unit(benchmark::kSecond);
