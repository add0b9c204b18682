#ifndef ZARVO_LAZY_LIBRARIES_H
#define ZARVO_LAZY_LIBRARIES_H

// Opening a shared library on the first call of one of its functions (see
// lazy_libraries.cpp, which defines the functions the executable calls this way).

#include <atomic>
#include <cstddef>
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

// A shared object of our own whose bytes the executable carries (so that a copy of the
// program run from any folder has it), opened from an anonymous memory file on the first
// call of one of its functions, or from a private temporary file where no memory file
// can be made or opened.
struct EmbeddedLibrary {
	const char *name; // Names the memory or temporary file, and the library in reports.
	const unsigned char *image;
	size_t size;
	std::atomic<void *> handle{ nullptr };
	std::mutex lock;
	constexpr EmbeddedLibrary(const char *p_name, const unsigned char *p_image, size_t p_size) :
			name(p_name), image(p_image), size(p_size) {}
};

// As lazy_library_function, for an embedded library.
void *lazy_library_function(EmbeddedLibrary &p_library, const char *p_function);
// Opens a new copy of the image (from a memory file when p_memory_file, else from a
// temporary file), or returns null with the reason in r_error (of p_error_size bytes).
// No file is left behind either way; a loaded memory file keeps its descriptor.
void *embedded_library_open(const EmbeddedLibrary &p_library, bool p_memory_file, char *r_error, size_t p_error_size);

// Defines the C function m_name of the library m_library (a LazyLibrary or an
// EmbeddedLibrary): each keeps the address its first call found, and racing first calls
// find the same one.
#define ZARVO_LAZY_FUNCTION(m_library, m_return, m_name, m_params, m_args)                    \
	extern "C" m_return m_name m_params {                                                     \
		using Function = m_return(*) m_params;                                                \
		static std::atomic<Function> resolved{ nullptr };                                     \
		Function function = resolved.load(std::memory_order_acquire);                         \
		if (!function) {                                                                      \
			function = reinterpret_cast<Function>(lazy_library_function(m_library, #m_name)); \
			resolved.store(function, std::memory_order_release);                              \
		}                                                                                     \
		return function m_args;                                                               \
	}

#endif // ZARVO_LAZY_LIBRARIES_H
