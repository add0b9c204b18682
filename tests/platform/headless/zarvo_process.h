#ifndef ZARVO_TESTS_ZARVO_PROCESS_H
#define ZARVO_TESTS_ZARVO_PROCESS_H

// Runs the real zarvo executable as a child process in a directory of its own, with its
// own HOME and XDG directories, and collects its standard output, standard error and
// exit code separately. A child that runs longer than the time limit is killed and
// reported as exit code -1, so a hang fails the test instead of stalling the suite.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/core/os/temp_dir.h"

struct ZarvoRun {
	std::string out;
	std::string err;
	int code = -1;
};

inline ZarvoRun run_zarvo(const std::vector<std::string> &p_args, const std::string &p_cwd,
		const std::map<std::string, std::string> &p_env, int p_timeout_ms = 30000,
		const std::string &p_executable = ZARVO_EXECUTABLE, const std::string &p_stdin_path = std::string()) {
	ZarvoRun result;

	// Everything the child needs is built before the fork: it only changes directory
	// and executes.
	std::vector<std::string> argv_store;
	argv_store.push_back(p_executable);
	for (const std::string &a : p_args) {
		argv_store.push_back(a);
	}
	std::vector<char *> argv;
	for (std::string &a : argv_store) {
		argv.push_back(&a[0]);
	}
	argv.push_back(nullptr);

	std::vector<std::string> env_store;
	env_store.push_back("PATH=/usr/bin:/bin");
	for (const auto &kv : p_env) {
		env_store.push_back(kv.first + "=" + kv.second);
	}
	std::vector<char *> envp;
	for (std::string &e : env_store) {
		envp.push_back(&e[0]);
	}
	envp.push_back(nullptr);

	int out_pipe[2];
	int err_pipe[2];
	if (pipe2(out_pipe, O_CLOEXEC) != 0) {
		return result;
	}
	if (pipe2(err_pipe, O_CLOEXEC) != 0) {
		close(out_pipe[0]);
		close(out_pipe[1]);
		return result;
	}

	pid_t pid = fork();
	if (pid == 0) {
		dup2(out_pipe[1], 1);
		dup2(err_pipe[1], 2);
		// Standard input is the given file, or nothing at all.
		int input = open(p_stdin_path.empty() ? "/dev/null" : p_stdin_path.c_str(), O_RDONLY);
		if (input >= 0) {
			dup2(input, 0);
		}
		if (chdir(p_cwd.c_str()) != 0) {
			_exit(126);
		}
		execve(argv[0], argv.data(), envp.data());
		_exit(127);
	}
	close(out_pipe[1]);
	close(err_pipe[1]);
	if (pid < 0) {
		close(out_pipe[0]);
		close(err_pipe[0]);
		return result;
	}

	struct timespec start;
	clock_gettime(CLOCK_MONOTONIC, &start);
	bool killed = false;
	struct pollfd fds[2] = { { out_pipe[0], POLLIN, 0 }, { err_pipe[0], POLLIN, 0 } };
	int open_fds = 2;
	while (open_fds > 0) {
		struct timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
		if (elapsed_ms > p_timeout_ms) {
			kill(pid, SIGKILL);
			killed = true;
			break;
		}
		int ready = poll(fds, 2, 100);
		if (ready < 0 && errno != EINTR) {
			break;
		}
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
				continue;
			}
			char buf[4096];
			ssize_t n = read(fds[i].fd, buf, sizeof(buf));
			if (n > 0) {
				(i == 0 ? result.out : result.err).append(buf, size_t(n));
			} else if (n == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1;
				open_fds--;
			}
		}
	}
	for (int i = 0; i < 2; i++) {
		if (fds[i].fd >= 0) {
			close(fds[i].fd);
		}
	}
	int status = 0;
	waitpid(pid, &status, 0);
	if (!killed && WIFEXITED(status)) {
		result.code = WEXITSTATUS(status);
	} else if (!killed && WIFSIGNALED(status)) {
		result.code = 128 + WTERMSIG(status);
	}
	return result;
}

// A temporary folder with a home of its own ("home") for the child: user data and logs
// land there and nowhere else.
class ZarvoSandbox {
public:
	TempDir dir;

	ZarvoSandbox() {
		mkdir((dir / "home").c_str(), 0755);
	}

	std::map<std::string, std::string> env() const {
		return {
			{ "HOME", dir / "home" },
			{ "XDG_DATA_HOME", dir / "home/.local/share" },
			{ "XDG_CONFIG_HOME", dir / "home/.config" },
			{ "XDG_CACHE_HOME", dir / "home/.cache" },
		};
	}

	// The same, with the sanitizer options this process was given: a child of a sanitizer
	// build then reports (and suppresses) as this process is told to.
	std::map<std::string, std::string> env_with_sanitizer_options() const {
		std::map<std::string, std::string> e = env();
		for (const char *name : { "TSAN_OPTIONS", "ASAN_OPTIONS", "UBSAN_OPTIONS" }) {
			if (const char *options = getenv(name)) {
				e[name] = options;
			}
		}
		return e;
	}

	void mkdirs(const std::string &p_rel) const {
		std::string path;
		size_t pos = 0;
		while (pos != std::string::npos) {
			pos = p_rel.find('/', pos + 1);
			path = p_rel.substr(0, pos);
			mkdir((dir / path).c_str(), 0755);
		}
	}

	// A project that runs a bare MainLoop; p_extra adds text to its settings file.
	void write_project(const std::string &p_rel_dir, const std::string &p_extra = std::string()) const {
		mkdirs(p_rel_dir);
		dir.write(p_rel_dir + "/project.zarvo",
				"config_version=4\n\n[application]\n\nrun/main_loop_type=\"MainLoop\"\n"
				"run/main_scene=\"res://main.tscn\"\n" +
						p_extra);
	}

	ZarvoRun run(const std::vector<std::string> &p_args, const std::string &p_rel_cwd = std::string()) const {
		return run_zarvo(p_args, p_rel_cwd.empty() ? dir.path() : dir / p_rel_cwd, env());
	}
};

#endif // ZARVO_TESTS_ZARVO_PROCESS_H
