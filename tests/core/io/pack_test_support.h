#ifndef ZARVO_TESTS_PACK_TEST_SUPPORT_H
#define ZARVO_TESTS_PACK_TEST_SUPPORT_H

// A pack registry of the tests' own with both sources, files in a temporary folder, pack
// bytes built by hand, and the standard-library Python tool that builds and reads packs and
// archives independently of the engine.

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/project_settings.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "tests/core/os/temp_dir.h"

inline std::string text_of(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

inline String str(const std::string &p_text) {
	return String::utf8(p_text.c_str(), int(p_text.size()));
}

// Runs a shell command; its standard output, or "<failed>" when it exits non-zero.
inline std::string run_command(const std::string &p_command) {
	std::string out;
	FILE *p = popen(p_command.c_str(), "r");
	if (!p) {
		return "<failed>";
	}
	char buf[4096];
	size_t n;
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
		out.append(buf, n);
	}
	return pclose(p) == 0 ? out : "<failed>";
}

inline std::string pack_tool(const std::string &p_args) {
	return run_command("python3 " ZARVO_TEST_SOURCE_DIR "/tools/pack_tool.py " + p_args);
}

// Little-endian pack bytes, written field by field so that tests can damage any of them.
struct PackBytes {
	std::string bytes;

	void u32(uint32_t p_v) {
		for (int i = 0; i < 4; i++) {
			bytes += char((p_v >> (8 * i)) & 0xFF);
		}
	}
	void u64(uint64_t p_v) {
		for (int i = 0; i < 8; i++) {
			bytes += char((p_v >> (8 * i)) & 0xFF);
		}
	}
	void header(uint32_t p_version, uint32_t p_major, uint32_t p_minor, int32_t p_count) {
		bytes += "ZVPC";
		u32(p_version);
		u32(p_major);
		u32(p_minor);
		u32(7); // Patch: not checked.
		for (int i = 0; i < 16; i++) {
			u32(0);
		}
		u32(uint32_t(p_count));
	}
	void record(const std::string &p_path, uint64_t p_pos, uint64_t p_size) {
		u32(uint32_t(p_path.size()));
		bytes += p_path;
		u64(p_pos);
		u64(p_size);
		bytes += std::string(16, '\0');
	}

	// A whole pack of (path, data) files with data after the table, positions counted from
	// the pack's start plus p_base.
	static std::string make(const std::vector<std::pair<std::string, std::string>> &p_files, uint64_t p_base = 0,
			uint32_t p_major = 3, uint32_t p_minor = 4, uint32_t p_version = 1) {
		PackBytes pb;
		pb.header(p_version, p_major, p_minor, int32_t(p_files.size()));
		uint64_t pos = 88;
		for (const auto &f : p_files) {
			pos += 4 + f.first.size() + 32;
		}
		std::string data;
		for (const auto &f : p_files) {
			pb.record(f.first, p_base + pos + data.size(), f.second.size());
			data += f.second;
		}
		return pb.bytes + data;
	}
};

class PackFixture : public ::testing::Test {
protected:
	TempDir dir;
	ProjectSettings *settings = nullptr;
	PackRegistry *registry = nullptr;

	void SetUp() override {
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
			DirAccess::make_default<DirAccessUnix>(DirAccess::AccessType(i));
		}
		settings = new_object<ProjectSettings>();
		// Loose "res://" files live in their own folder, apart from the packs.
		dir.mkdir("project");
		settings->set_resource_path(str(dir / "project"));
		registry = new_object<PackRegistry>();
		registry->add_pack_source(ZipArchive::get_or_create());
	}

	void TearDown() override {
		if (registry) {
			free_object(registry);
		}
		free_object(settings);
	}

	String path(const std::string &p_name) const { return str(dir / p_name); }

	bool mount(const std::string &p_name, bool p_replace = false, uint64_t p_offset = 0) {
		return registry->add_pack(path(p_name), p_replace, p_offset);
	}

	// The whole file as read through FileAccess::open, or "<none>".
	static std::string read_all(const String &p_path) {
		FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
		if (!f) {
			return "<none>";
		}
		std::string out(size_t(f->get_len()), '\0');
		uint64_t got = out.empty() ? 0 : f->get_buffer(reinterpret_cast<uint8_t *>(&out[0]), out.size());
		out.resize(size_t(got));
		free_object(f);
		return out;
	}
};

#endif // ZARVO_TESTS_PACK_TEST_SUPPORT_H
