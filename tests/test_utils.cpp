/*
 * Helpers for tests that need to catch engine reports, run short of memory or make threads
 * collide. A capture registers itself as an error handler for its lifetime, and its mutex lets one
 * thread report while another searches. The thread helpers spin on atomics and join their threads
 * before returning.
 */
#include "tests/test_utils.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "core/print_string.h"

bool limit_address_space(size_t p_headroom) {
	FILE *f = fopen("/proc/self/statm", "r");
	if (!f) {
		return false;
	}
	unsigned long pages = 0;
	bool ok = fscanf(f, "%lu", &pages) == 1;
	fclose(f);
	if (!ok) {
		return false;
	}
	rlimit limit;
	// The first statm field is the total mapped size in pages, the quantity RLIMIT_AS bounds: 1000
	// pages of 4096 bytes plus 1000000 of headroom gives 5096000.
	limit.rlim_cur = pages * size_t(sysconf(_SC_PAGESIZE)) + p_headroom;
	limit.rlim_max = RLIM_INFINITY;
	return setrlimit(RLIMIT_AS, &limit) == 0;
}

ReportCapture::ReportCapture(bool p_silence) {
	saved_errors_flag = print_errors_flag;
	if (p_silence) {
		print_errors_flag = false;
	}
	entry.errfunc = handler;
	entry.userdata = this;
	add_error_handler(&entry);
}

ReportCapture::~ReportCapture() {
	// The entry points into this object, so it is unregistered before the members go.
	remove_error_handler(&entry);
	print_errors_flag = saved_errors_flag;
}

bool ReportCapture::has_condition(const std::string &p_text) const {
	std::lock_guard<std::mutex> guard(reports_mutex);
	for (const Report &r : reports) {
		if (r.condition == p_text) {
			return true;
		}
	}
	return false;
}

void ReportCapture::handler(void *p_userdata, const char *p_function, const char *p_file, int p_line,
		const char *p_condition, const char *p_message, ErrorKind p_kind) {
	ReportCapture *self = static_cast<ReportCapture *>(p_userdata);
	Report r;
	r.function = p_function;
	r.file = p_file;
	r.line = p_line;
	r.condition = p_condition;
	r.message = p_message ? p_message : "";
	r.kind = p_kind;
	// The report is built before locking, so the mutex covers only the append.
	std::lock_guard<std::mutex> guard(self->reports_mutex);
	self->reports.push_back(r);
}

RemovedAtScopeEnd::~RemovedAtScopeEnd() {
	std::remove(path.c_str());
}

void run_together(int p_count, const std::function<void(int)> &p_body) {
	std::atomic<int> ready{ 0 };
	std::vector<std::thread> threads;
	for (int i = 0; i < p_count; i++) {
		// The index is copied because the loop changes it while threads run.
		threads.emplace_back([&, i]() {
			ready++;
			while (ready.load() < p_count) {
				std::this_thread::yield();
			}
			p_body(i);
		});
	}
	for (std::thread &thread : threads) {
		thread.join();
	}
}

void first_on_a_worker(const std::function<void()> &p_first, const std::function<void()> &p_then) {
	std::atomic<bool> done{ false };
	std::thread worker([&]() {
		p_first();
		done.store(true, std::memory_order_relaxed);
	});
	while (!done.load(std::memory_order_relaxed)) {
		std::this_thread::yield();
	}
	// Joining first would order p_first's memory before p_then and hide races.
	p_then();
	worker.join();
}
