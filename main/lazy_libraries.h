#ifndef ZARVO_LAZY_LIBRARIES_H
#define ZARVO_LAZY_LIBRARIES_H

// Opening a shared library on the first call of one of its functions (see
// lazy_libraries.cpp, which defines the functions the executable calls this way).

#include <atomic>
#include <mutex>

struct LazyLibrary {
	const char *soname;
	std::atomic<void *> handle{ nullptr };
	std::mutex lock;
	constexpr explicit LazyLibrary(const char *p_soname) :
			soname(p_soname) {}
};

// The address of p_function in the library, which is opened on the first call. A library
// or function that cannot be found ends the process with the dynamic loader's kind of
// message and exit code 127.
void *lazy_library_function(LazyLibrary &p_library, const char *p_function);
// Whether the library is loaded in this process now.
bool lazy_library_is_open(const char *p_soname);

#endif // ZARVO_LAZY_LIBRARIES_H
