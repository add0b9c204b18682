// Libraries the runtime loads the first time it calls them.
//
// FreeType (outline fonts), libpng and libwebp (packed images) and Zstandard (compression)
// serve features many runs never touch, yet the dynamic loader would map, relocate and bind
// each of them, eagerly for most Debian builds, before main. The executable is therefore not
// linked against them: each function it calls is defined here, and its first call opens the
// library and looks the function up; later calls go straight through the kept address.
//
// A library or function that cannot be found ends the process as the dynamic loader would
// have at start, with its kind of message on the error output and exit code 127.
//
// Only the executable takes this file; the test programs and benchmarks link the libraries
// themselves. The build defines the sonames it found at configure time.

#include "main/lazy_libraries.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <png.h>
#include <webp/decode.h>
#include <zstd.h>

namespace {

[[noreturn]] void fail_loading(const char *p_kind, const char *p_detail) {
	fprintf(stderr, "%s: %s: %s\n", program_invocation_name, p_kind, p_detail);
	// Output already written by the run stays: _Exit flushes nothing itself.
	fflush(nullptr);
	_Exit(127);
}

// The handle kept in p_handle, which the first call sets from p_open (never null: a
// library that cannot be opened ends the run) while racing first calls wait.
template <typename Open>
void *open_once(std::atomic<void *> &p_handle, std::mutex &p_lock, Open p_open) {
	void *handle = p_handle.load(std::memory_order_acquire);
	if (handle) {
		return handle;
	}
	std::lock_guard<std::mutex> hold(p_lock);
	handle = p_handle.load(std::memory_order_relaxed);
	if (!handle) {
		handle = p_open();
		p_handle.store(handle, std::memory_order_release);
	}
	return handle;
}

void *library_handle(LazyLibrary &p_library) {
	return open_once(p_library.handle, p_library.lock, [&p_library]() {
		void *handle = dlopen(p_library.soname, RTLD_NOW | RTLD_LOCAL);
		if (!handle) {
			const char *error = dlerror();
			fail_loading("error while loading shared libraries", error ? error : p_library.soname);
		}
		return handle;
	});
}

void *library_function(void *p_handle, const char *p_library, const char *p_function) {
	dlerror();
	void *function = dlsym(p_handle, p_function);
	if (!function) {
		char detail[512];
		snprintf(detail, sizeof(detail), "%s: undefined symbol: %s", p_library, p_function);
		fail_loading("symbol lookup error", detail);
	}
	return function;
}

bool write_all(int p_fd, const unsigned char *p_data, size_t p_size) {
	while (p_size > 0) {
		const ssize_t written = write(p_fd, p_data, p_size);
		if (written < 0 && errno == EINTR) {
			continue;
		}
		if (written <= 0) {
			return false;
		}
		p_data += written;
		p_size -= size_t(written);
	}
	return true;
}

// An anonymous memory file holding p_size bytes of p_data, or -1. Kernels that seal new
// memory files against execution by default are asked for an executable one.
int memory_file(const char *p_name, const unsigned char *p_data, size_t p_size) {
#ifndef MFD_EXEC
	constexpr unsigned int MFD_EXEC = 0x0010U;
#endif
	int fd = memfd_create(p_name, MFD_CLOEXEC | MFD_EXEC);
	if (fd < 0 && errno == EINVAL) { // Kernels older than the flag.
		fd = memfd_create(p_name, MFD_CLOEXEC);
	}
	if (fd >= 0 && !write_all(fd, p_data, p_size)) {
		close(fd);
		fd = -1;
	}
	return fd;
}

void keep_error(char *r_error, size_t p_error_size, const char *p_what, const char *p_detail) {
	if (p_error_size > 0) {
		snprintf(r_error, p_error_size, "%s%s%s", p_what, p_detail ? ": " : "", p_detail ? p_detail : "");
	}
}

void *embedded_library_handle(EmbeddedLibrary &p_library) {
	return open_once(p_library.handle, p_library.lock, [&p_library]() {
		char error[512];
		void *handle = embedded_library_open(p_library, true, error, sizeof(error));
		if (!handle) {
			// A library the object needs that is missing fails the same way from a file:
			// the first reason is the one reported where the file cannot be made either.
			char file_error[512];
			handle = embedded_library_open(p_library, false, file_error, sizeof(file_error));
			if (!handle && strncmp(file_error, "cannot make", 11) != 0) {
				memcpy(error, file_error, sizeof(error));
			}
		}
		if (!handle) {
			fail_loading("error while loading shared libraries", error);
		}
		return handle;
	});
}

} // namespace

void *lazy_library_function(LazyLibrary &p_library, const char *p_function) {
	return library_function(library_handle(p_library), p_library.soname, p_function);
}

void *lazy_library_function(EmbeddedLibrary &p_library, const char *p_function) {
	return library_function(embedded_library_handle(p_library), p_library.name, p_function);
}

void *embedded_library_open(const EmbeddedLibrary &p_library, bool p_memory_file, char *r_error, size_t p_error_size) {
	char path[4096];
	int fd = -1;
	if (p_memory_file) {
		fd = memory_file(p_library.name, p_library.image, p_library.size);
		if (fd < 0) {
			keep_error(r_error, p_error_size, "cannot make a memory file", strerror(errno));
			return nullptr;
		}
		snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
	} else {
		const char *folder = getenv("TMPDIR");
		if (!folder || !*folder) {
			folder = "/tmp";
		}
		if (snprintf(path, sizeof(path), "%s/%s.XXXXXX", folder, p_library.name) >= int(sizeof(path))) {
			keep_error(r_error, p_error_size, "cannot make a temporary file", "its path is too long");
			return nullptr;
		}
		fd = mkostemp(path, O_CLOEXEC);
		if (fd < 0) {
			keep_error(r_error, p_error_size, "cannot make a temporary file", strerror(errno));
			return nullptr;
		}
		const bool written = write_all(fd, p_library.image, p_library.size);
		const int saved_errno = errno;
		close(fd);
		if (!written) {
			unlink(path);
			keep_error(r_error, p_error_size, "cannot make a temporary file", strerror(saved_errno));
			return nullptr;
		}
	}
	void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
	if (!handle) {
		const char *error = dlerror();
		keep_error(r_error, p_error_size, error ? error : p_library.name, nullptr);
	}
	if (!p_memory_file) {
		unlink(path); // The mapping keeps the object.
	} else if (!handle) {
		close(fd);
	}
	// A loaded memory file stays open: the loader knows the object by its path, and would
	// take a later file given the same descriptor number for this one.
	return handle;
}

bool lazy_library_is_open(const char *p_soname) {
	void *handle = dlopen(p_soname, RTLD_NOW | RTLD_NOLOAD);
	if (handle) {
		dlclose(handle); // Drops only the reference RTLD_NOLOAD took.
	}
	return handle != nullptr;
}

namespace {

// Constant-initialised: a static constructor may already call into them.
LazyLibrary freetype_library(ZARVO_FREETYPE_SONAME);
LazyLibrary png_library(ZARVO_PNG_SONAME);
LazyLibrary webp_library(ZARVO_WEBP_SONAME);
LazyLibrary zstd_library(ZARVO_ZSTD_SONAME);

} // namespace

// ---- FreeType ----
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Init_FreeType, (FT_Library * alibrary), (alibrary))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Done_FreeType, (FT_Library library), (library))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Open_Face, (FT_Library library, const FT_Open_Args *args, FT_Long face_index, FT_Face *aface),
		(library, args, face_index, aface))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Select_Size, (FT_Face face, FT_Int strike_index), (face, strike_index))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Set_Pixel_Sizes, (FT_Face face, FT_UInt pixel_width, FT_UInt pixel_height),
		(face, pixel_width, pixel_height))
ZARVO_LAZY_FUNCTION(freetype_library, FT_UInt, FT_Get_Char_Index, (FT_Face face, FT_ULong charcode), (face, charcode))
ZARVO_LAZY_FUNCTION(freetype_library, FT_ULong, FT_Get_First_Char, (FT_Face face, FT_UInt *agindex), (face, agindex))
ZARVO_LAZY_FUNCTION(freetype_library, FT_ULong, FT_Get_Next_Char, (FT_Face face, FT_ULong char_code, FT_UInt *agindex), (face, char_code, agindex))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Load_Char, (FT_Face face, FT_ULong char_code, FT_Int32 load_flags), (face, char_code, load_flags))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Render_Glyph, (FT_GlyphSlot slot, FT_Render_Mode render_mode), (slot, render_mode))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Get_Glyph, (FT_GlyphSlot slot, FT_Glyph *aglyph), (slot, aglyph))
ZARVO_LAZY_FUNCTION(freetype_library, void, FT_Done_Glyph, (FT_Glyph glyph), (glyph))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Glyph_To_Bitmap, (FT_Glyph * the_glyph, FT_Render_Mode render_mode, const FT_Vector *origin, FT_Bool destroy),
		(the_glyph, render_mode, origin, destroy))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Glyph_Stroke, (FT_Glyph * pglyph, FT_Stroker stroker, FT_Bool destroy), (pglyph, stroker, destroy))
ZARVO_LAZY_FUNCTION(freetype_library, FT_Error, FT_Stroker_New, (FT_Library library, FT_Stroker *astroker), (library, astroker))
ZARVO_LAZY_FUNCTION(freetype_library, void, FT_Stroker_Set, (FT_Stroker stroker, FT_Fixed radius, FT_Stroker_LineCap line_cap, FT_Stroker_LineJoin line_join, FT_Fixed miter_limit),
		(stroker, radius, line_cap, line_join, miter_limit))
ZARVO_LAZY_FUNCTION(freetype_library, void, FT_Stroker_Done, (FT_Stroker stroker), (stroker))

// ---- libpng ----
ZARVO_LAZY_FUNCTION(png_library, int, png_image_begin_read_from_memory, (png_imagep image, png_const_voidp memory, size_t size),
		(image, memory, size))
ZARVO_LAZY_FUNCTION(png_library, int, png_image_finish_read, (png_imagep image, png_const_colorp background, void *buffer, png_int_32 row_stride, void *colormap),
		(image, background, buffer, row_stride, colormap))
ZARVO_LAZY_FUNCTION(png_library, void, png_image_free, (png_imagep image), (image))

// ---- libwebp ----
ZARVO_LAZY_FUNCTION(webp_library, VP8StatusCode, WebPGetFeaturesInternal, (const uint8_t *data, size_t data_size, WebPBitstreamFeatures *features, int version),
		(data, data_size, features, version))
ZARVO_LAZY_FUNCTION(webp_library, uint8_t *, WebPDecodeRGBAInto, (const uint8_t *data, size_t data_size, uint8_t *output_buffer, size_t output_buffer_size, int output_stride),
		(data, data_size, output_buffer, output_buffer_size, output_stride))
ZARVO_LAZY_FUNCTION(webp_library, uint8_t *, WebPDecodeRGBInto, (const uint8_t *data, size_t data_size, uint8_t *output_buffer, size_t output_buffer_size, int output_stride),
		(data, data_size, output_buffer, output_buffer_size, output_stride))

// ---- Zstandard ----
ZARVO_LAZY_FUNCTION(zstd_library, ZSTD_CCtx *, ZSTD_createCCtx, (void), ())
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_freeCCtx, (ZSTD_CCtx * cctx), (cctx))
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_CCtx_setParameter, (ZSTD_CCtx * cctx, ZSTD_cParameter param, int value), (cctx, param, value))
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_compressCCtx, (ZSTD_CCtx * cctx, void *dst, size_t dstCapacity, const void *src, size_t srcSize, int compressionLevel),
		(cctx, dst, dstCapacity, src, srcSize, compressionLevel))
ZARVO_LAZY_FUNCTION(zstd_library, ZSTD_DCtx *, ZSTD_createDCtx, (void), ())
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_freeDCtx, (ZSTD_DCtx * dctx), (dctx))
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_DCtx_setParameter, (ZSTD_DCtx * dctx, ZSTD_dParameter param, int value), (dctx, param, value))
ZARVO_LAZY_FUNCTION(zstd_library, size_t, ZSTD_decompressDCtx, (ZSTD_DCtx * dctx, void *dst, size_t dstCapacity, const void *src, size_t srcSize),
		(dctx, dst, dstCapacity, src, srcSize))
