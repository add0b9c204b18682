#ifndef ZARVO_TEST_UTILS_H
#define ZARVO_TEST_UTILS_H

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_macros.h"

// Collects every report made while it lives, through a real error handler, so tests can
// check the exact texts the engine reports.
class ReportCapture {
public:
	struct Report {
		std::string function;
		std::string file;
		int line = 0;
		std::string condition;
		std::string message;
		ErrorKind kind = ERR_KIND_ERROR;
	};

	// Read it directly once the threads that report have ended; count and has_condition
	// may be asked while another thread reports.
	std::vector<Report> reports;

	// p_silence: keep the reports off stderr while capturing.
	explicit ReportCapture(bool p_silence = true);
	~ReportCapture();

	size_t count() const {
		std::lock_guard<std::mutex> guard(reports_mutex);
		return reports.size();
	}
	bool has_condition(const std::string &p_text) const;
	const Report &last() const { return reports.back(); }

private:
	mutable std::mutex reports_mutex;
	ErrorHandlerEntry entry;
	bool saved_errors_flag;
	static void handler(void *p_userdata, const char *p_function, const char *p_file, int p_line,
			const char *p_condition, const char *p_message, ErrorKind p_kind);
};

// Leaves the process only p_headroom bytes of further address space, so that a larger
// allocation fails while small ones still come from memory the heap already holds. Meant
// for a death test's child process; false when the limit could not be set.
bool limit_address_space(size_t p_headroom);

// Removes a scratch file when the scope ends, also when an assertion leaves it early, so
// runs do not pile files up in the temporary directory.
struct RemovedAtScopeEnd {
	std::string path;
	~RemovedAtScopeEnd();
};

// Runs p_body(index) on p_count threads that all start it at the same moment (each waits
// until every one is running), and waits for them to end.
void run_together(int p_count, const std::function<void(int)> &p_body);

// Runs p_first on a thread of its own, then p_then on the calling thread once p_first has
// returned. The wait is on a relaxed flag, which orders no memory: only what the two do
// orders them, as between a game's worker and its frames, so a ThreadSanitizer build
// reports any access of p_first that nothing it does orders before p_then.
void first_on_a_worker(const std::function<void()> &p_first, const std::function<void()> &p_then);

#endif // ZARVO_TEST_UTILS_H
