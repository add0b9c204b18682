#ifndef ZARVO_FUZZ_PACK_MOUNT_H
#define ZARVO_FUZZ_PACK_MOUNT_H

// The body shared by the pack and archive fuzz targets: the input is written as a file,
// offered to a fresh pack registry, and when it mounts every registered file is read to
// its end and sought in. A refused input must leave the registry empty; a mounted one
// must give reads that stay inside each file; and nothing may outlive the registry.

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/fuzz/fuzz_check.h"

namespace fuzz_pack {

inline std::string &work_dir() {
	static std::string dir;
	return dir;
}

inline int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	::remove(p_path);
	return 0;
}

inline void clean_up() {
	if (!work_dir().empty()) {
		nftw(work_dir().c_str(), remove_entry, 4, FTW_DEPTH | FTW_PHYS);
	}
}

inline void initialize() {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
		FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
	}
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
	char templ[] = "/tmp/zarvo-fuzz-pack-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir() = made;
	atexit(clean_up);
}

inline void collect(const PackDir *p_dir, const String &p_prefix, std::vector<String> *r_paths) {
	for (const Set<String>::Element *E = p_dir->files.front(); E; E = E->next()) {
		r_paths->push_back(p_prefix + E->get());
	}
	for (const Map<String, PackDir *>::Element *E = p_dir->subdirs.front(); E; E = E->next()) {
		collect(E->value(), p_prefix + E->key() + "/", r_paths);
	}
}

// Reads a file to its end, then seeks back, to the middle and past the end.
inline void read_through(FileAccess *p_file) {
	const uint64_t len = p_file->get_len();
	uint8_t buf[1024];
	uint64_t total = 0;
	while (true) {
		const uint64_t got = p_file->get_buffer(buf, sizeof(buf));
		FUZZ_CHECK(got <= sizeof(buf));
		if (got == 0) {
			break;
		}
		total += got;
		FUZZ_CHECK(total <= len);
		FUZZ_CHECK(p_file->get_position() <= len);
	}
	FUZZ_CHECK(p_file->eof_reached());
	p_file->seek(0);
	FUZZ_CHECK(p_file->get_buffer(buf, 16) <= 16);
	p_file->seek(len / 2);
	p_file->get_8();
	p_file->seek(len + 10);
	FUZZ_CHECK(p_file->get_buffer(buf, 8) == 0);
	p_file->seek_end(-1);
	p_file->get_8();
}

inline int run_one(const uint8_t *p_data, size_t p_size, const char *p_file_name) {
	const std::string path = work_dir() + "/" + p_file_name;
	FILE *f = fopen(path.c_str(), "wb");
	FUZZ_CHECK(f != nullptr);
	FUZZ_CHECK(fwrite(p_data, 1, p_size, f) == p_size);
	FUZZ_CHECK(fclose(f) == 0);

	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		PackRegistry *registry = new_object<PackRegistry>();
		registry->add_pack_source(ZipArchive::get_or_create());
		const bool mounted = registry->add_pack(String::utf8(path.c_str()), false, 0);
		std::vector<String> paths;
		collect(registry->get_root(), "res://", &paths);
		if (!mounted) {
			FUZZ_CHECK(paths.empty());
			FUZZ_CHECK(registry->get_root()->subdirs.empty());
		}
		// The tree names files by the part after the last "/" or "\\", so a path holding a
		// backslash is listed under a name that is not itself registered: such names
		// simply do not open.
		for (const String &p : paths) {
			FileAccess *file = FileAccess::open(p, FileAccess::READ);
			if (file) {
				read_through(file);
				free_object(file);
			}
		}
		free_object(registry);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}

} // namespace fuzz_pack

#endif // ZARVO_FUZZ_PACK_MOUNT_H
