#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <webp/decode.h>
#include <zstd.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/math/polygon_clipper.h"
#include "main/lazy_libraries.h"
#include "main/polygon_clipper_image.gen.h"

// This program links none of the five libraries: every call below goes through the
// functions that open them on first use, as the executable's do (Clipper through the
// polygon clipper's embedded shared object).

namespace {

// A 2 x 1 RGBA image: (10, 20, 30, 255) and (40, 50, 60, 128).
const unsigned char TWO_PIXEL_PNG[] = { 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
	0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4, 0x22, 0x7f, 0x8a, 0x00,
	0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xe0, 0x12, 0x91, 0xfb, 0xaf, 0x61, 0x64, 0xd3, 0x00, 0x00,
	0x08, 0xc2, 0x02, 0x52, 0x06, 0xcb, 0x66, 0xbe, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82 };

bool zstd_round_trip() {
	const std::string text = "lazily opened, lazily opened, lazily opened, lazily opened";
	std::vector<char> packed(text.size() + 64);
	ZSTD_CCtx *cctx = ZSTD_createCCtx();
	ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 3);
	const size_t packed_size = ZSTD_compressCCtx(cctx, packed.data(), packed.size(), text.data(), text.size(), 3);
	ZSTD_freeCCtx(cctx);
	if (packed_size >= text.size()) { // Also every error code, which is near SIZE_MAX.
		return false;
	}
	std::vector<char> unpacked(text.size());
	ZSTD_DCtx *dctx = ZSTD_createDCtx();
	ZSTD_DCtx_setParameter(dctx, ZSTD_d_windowLogMax, 27);
	const size_t unpacked_size = ZSTD_decompressDCtx(dctx, unpacked.data(), unpacked.size(), packed.data(), packed_size);
	ZSTD_freeDCtx(dctx);
	return unpacked_size == text.size() && memcmp(unpacked.data(), text.data(), text.size()) == 0;
}

bool png_decodes() {
	png_image image;
	memset(&image, 0, sizeof(image));
	image.version = PNG_IMAGE_VERSION;
	if (!png_image_begin_read_from_memory(&image, TWO_PIXEL_PNG, sizeof(TWO_PIXEL_PNG))) {
		return false;
	}
	image.format = PNG_FORMAT_RGBA;
	unsigned char pixels[8] = {};
	const bool read = png_image_finish_read(&image, nullptr, pixels, 0, nullptr) != 0;
	png_image_free(&image);
	const unsigned char expected[8] = { 10, 20, 30, 255, 40, 50, 60, 128 };
	return read && image.width == 2 && image.height == 1 && memcmp(pixels, expected, 8) == 0;
}

bool freetype_starts() {
	FT_Library library = nullptr;
	if (FT_Init_FreeType(&library) != 0 || !library) {
		return false;
	}
	return FT_Done_FreeType(library) == 0;
}

// The result paths of a polygon clipper call, flattened as they came.
void collect_path(void *p_paths, const int64_t *p_xy, size_t p_count) {
	static_cast<std::vector<std::vector<int64_t>> *>(p_paths)->emplace_back(p_xy, p_xy + 2 * p_count);
}

// Two overlapping squares in integer units, and what the operations give on them.
const int64_t SQUARE_A[] = { 0, 0, 10, 0, 10, 10, 0, 10 };
const int64_t SQUARE_B[] = { 5, 5, 15, 5, 15, 15, 5, 15 };
const std::vector<std::vector<int64_t>> A_AND_B = { { 10, 10, 5, 10, 5, 5, 10, 5 } };
const std::vector<std::vector<int64_t>> A_OFFSET_BY_2 = { { 12, 12, -2, 12, -2, -2, 12, -2 } };

using BooleanFunction = int (*)(int, const int64_t *, size_t, int, const int64_t *, size_t, PolygonClipperSink, void *);

std::vector<std::vector<int64_t>> intersect_squares(BooleanFunction p_boolean) {
	std::vector<std::vector<int64_t>> paths;
	EXPECT_EQ(p_boolean(POLYGON_CLIPPER_INTERSECTION, SQUARE_A, 4, 0, SQUARE_B, 4, collect_path, &paths), POLYGON_CLIPPER_OK);
	return paths;
}

bool clipper_answers() {
	std::vector<std::vector<int64_t>> offset;
	const bool offset_ok = polygon_clipper_offset(SQUARE_A, 4, POLYGON_CLIPPER_JOIN_MITER, POLYGON_CLIPPER_END_CLOSED_POLYGON, 2.0, 0.25,
								   2.0, collect_path, &offset) == POLYGON_CLIPPER_OK;
	return offset_ok && offset == A_OFFSET_BY_2 && intersect_squares(polygon_clipper_boolean) == A_AND_B;
}

// The names in p_folder, but "." and "..".
std::vector<std::string> folder_entries(const std::string &p_folder) {
	std::vector<std::string> names;
	if (DIR *d = opendir(p_folder.c_str())) {
		while (dirent *e = readdir(d)) {
			if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) {
				names.push_back(e->d_name);
			}
		}
		closedir(d);
	}
	return names;
}

// Runs p_body(folder) with TMPDIR naming a fresh folder, restored afterwards; the folder is
// removed with whatever is left in it.
template <typename Body>
void with_temporary_folder(Body p_body) {
	char folder[] = "/tmp/zarvo-embedded-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	const char *before = getenv("TMPDIR");
	const std::string saved = before ? before : "";
	setenv("TMPDIR", folder, 1);
	p_body(std::string(folder));
	if (before) {
		setenv("TMPDIR", saved.c_str(), 1);
	} else {
		unsetenv("TMPDIR");
	}
	for (const std::string &name : folder_entries(folder)) {
		unlink((std::string(folder) + "/" + name).c_str());
	}
	rmdir(folder);
}

bool webp_refuses_a_png() {
	WebPBitstreamFeatures features;
	return WebPGetFeatures(TWO_PIXEL_PNG, sizeof(TWO_PIXEL_PNG), &features) != VP8_STATUS_OK &&
			WebPDecodeRGBAInto(TWO_PIXEL_PNG, sizeof(TWO_PIXEL_PNG), nullptr, 0, 0) == nullptr;
}

} // namespace

// Each library is loaded by the first call of one of its functions, not before, and the
// call reaches the library's own function with its arguments and result intact.
TEST(LazyLibraries, EachLibraryOpensOnItsFirstCallAndAnswersIt) {
	struct Case {
		const char *soname;
		bool (*use)();
	};
	const Case cases[] = {
		{ ZARVO_ZSTD_SONAME, zstd_round_trip },
		{ ZARVO_PNG_SONAME, png_decodes },
		{ ZARVO_FREETYPE_SONAME, freetype_starts },
		{ ZARVO_WEBP_SONAME, webp_refuses_a_png },
		{ ZARVO_POLYCLIPPING_SONAME, clipper_answers },
	};
	for (const Case &c : cases) {
		EXPECT_FALSE(lazy_library_is_open(c.soname)) << c.soname << " was loaded before its first use";
	}
	for (const Case &c : cases) {
		EXPECT_TRUE(c.use()) << c.soname;
		EXPECT_TRUE(lazy_library_is_open(c.soname)) << c.soname;
		EXPECT_TRUE(c.use()) << c.soname << ", called again through the kept address";
	}
}

// What the dynamic loader reports at start, reported at first use, with its exit code.
TEST(LazyLibraries, AMissingLibraryOrFunctionEndsTheRunAsTheLoaderWould) {
	static LazyLibrary missing("libzarvo-no-such-library.so.0");
	EXPECT_EXIT(lazy_library_function(missing, "anything"), ::testing::ExitedWithCode(127),
			": error while loading shared libraries: libzarvo-no-such-library.so.0: cannot open shared object file");
	static LazyLibrary zstd(ZARVO_ZSTD_SONAME);
	EXPECT_EXIT(lazy_library_function(zstd, "ZSTD_no_such_function"), ::testing::ExitedWithCode(127),
			std::string(": symbol lookup error: ") + ZARVO_ZSTD_SONAME + ": undefined symbol: ZSTD_no_such_function");
}

// Output the run wrote before the failing call still reaches a pipe: it sits in the
// standard output's buffer when the run ends.
TEST(LazyLibraries, OutputWrittenBeforeAMissingLibraryIsKept) {
	int pipe_ends[2];
	ASSERT_EQ(pipe(pipe_ends), 0);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		close(pipe_ends[0]);
		dup2(pipe_ends[1], STDOUT_FILENO);
		close(pipe_ends[1]);
		setvbuf(stdout, nullptr, _IOFBF, 4096);
		fputs("printed before the failing call\n", stdout);
		static LazyLibrary missing("libzarvo-no-such-library.so.0");
		lazy_library_function(missing, "anything");
		_Exit(0);
	}
	close(pipe_ends[1]);
	std::string out;
	char chunk[256];
	ssize_t got;
	while ((got = read(pipe_ends[0], chunk, sizeof(chunk))) > 0) {
		out.append(chunk, size_t(got));
	}
	close(pipe_ends[0]);
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status));
	EXPECT_EQ(WEXITSTATUS(status), 127);
	EXPECT_EQ(out, "printed before the failing call\n");
}

// The embedded polygon clipper opens from a memory file and, as the fallback, from a
// temporary file that is gone once it is open; each copy answers as Clipper does.
TEST(LazyLibraries, TheEmbeddedLibraryOpensFromMemoryOrFromATemporaryFile) {
	static const EmbeddedLibrary clipper("zarvo-polygon-clipper.so", POLYGON_CLIPPER_IMAGE, sizeof(POLYGON_CLIPPER_IMAGE));
	with_temporary_folder([](const std::string &p_folder) {
		for (bool memory_file : { true, false }) {
			char error[512] = "";
			void *handle = embedded_library_open(clipper, memory_file, error, sizeof(error));
			ASSERT_NE(handle, nullptr) << memory_file << ": " << error;
			EXPECT_TRUE(folder_entries(p_folder).empty()) << memory_file << ": the file was left in " << p_folder;
			const auto boolean = reinterpret_cast<BooleanFunction>(dlsym(handle, "polygon_clipper_boolean"));
			ASSERT_NE(boolean, nullptr) << memory_file;
			EXPECT_EQ(intersect_squares(boolean), A_AND_B) << memory_file;
			dlclose(handle);
		}
	});
}

// Bytes the loader refuses fail with its reason, leaving no file; where no temporary file
// can be made either, the memory file's reason is the one reported.
TEST(LazyLibraries, AnEmbeddedLibraryThatCannotOpenEndsTheRunAsTheLoaderWould) {
	static const unsigned char NOT_AN_OBJECT[] = "not a shared object, not even close to one, but long enough to be read";
	static EmbeddedLibrary broken("zarvo-broken.so", NOT_AN_OBJECT, sizeof(NOT_AN_OBJECT));
	with_temporary_folder([](const std::string &p_folder) {
		for (bool memory_file : { true, false }) {
			char error[512] = "";
			EXPECT_EQ(embedded_library_open(broken, memory_file, error, sizeof(error)), nullptr) << memory_file;
			EXPECT_NE(strstr(error, "invalid ELF header"), nullptr) << memory_file << ": " << error;
		}
		EXPECT_TRUE(folder_entries(p_folder).empty()) << p_folder;
		EXPECT_EXIT(lazy_library_function(broken, "anything"), ::testing::ExitedWithCode(127),
				": error while loading shared libraries: .*invalid ELF header");
		setenv("TMPDIR", (p_folder + "/no-such-folder").c_str(), 1);
		char error[512] = "";
		EXPECT_EQ(embedded_library_open(broken, false, error, sizeof(error)), nullptr);
		EXPECT_NE(strstr(error, "cannot make a temporary file: No such file or directory"), nullptr) << error;
		EXPECT_EXIT(lazy_library_function(broken, "anything"), ::testing::ExitedWithCode(127),
				": error while loading shared libraries: .*invalid ELF header");
	});
	static EmbeddedLibrary clipper("zarvo-polygon-clipper.so", POLYGON_CLIPPER_IMAGE, sizeof(POLYGON_CLIPPER_IMAGE));
	EXPECT_EXIT(lazy_library_function(clipper, "polygon_clipper_no_such_function"), ::testing::ExitedWithCode(127),
			": symbol lookup error: zarvo-polygon-clipper.so: undefined symbol: polygon_clipper_no_such_function");
}
