#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <unistd.h>
#include <vector>

#include <minizip/unzip.h>

#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/pck_packer.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

// Files read from packs and archives against the same bytes read without them, in the
// same run:
//  - BM_ZipMemberFileAccess opens each member of an archive by its "res://" path and reads
//    it whole; BM_ZipMemberMinizip does the same with minizip called directly on the same
//    archive (open, go to the member's place found once beforehand, read, close).
//  - BM_PackMemberRead opens and reads one packed file; BM_LooseFileRead the same bytes from
//    a loose file through the same file back end.
// Sizes run as arguments (bytes per file).

namespace {

const int MEMBER_COUNT = 32;

struct Fixture {
	std::string dir;
	PackRegistry *registry = nullptr;
	std::vector<std::string> names;
	int size = -1;

	static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
		::remove(p_path);
		return 0;
	}

	static std::string content(int p_index, int p_size) {
		std::string s;
		s.reserve(size_t(p_size));
		unsigned x = 2166136261u + unsigned(p_index);
		while (int(s.size()) < p_size) {
			// Text-like bytes that deflate to about a third.
			x = x * 1103515245u + 12345u;
			s += "word" + std::to_string((x >> 16) % 97) + ' ';
		}
		s.resize(size_t(p_size));
		return s;
	}

	void write(const std::string &p_path, const std::string &p_bytes) {
		FILE *f = fopen(p_path.c_str(), "wb");
		fwrite(p_bytes.data(), 1, p_bytes.size(), f);
		fclose(f);
	}

	void build(int p_size) {
		if (size == p_size) {
			return;
		}
		tear_down();
		size = p_size;
		// The pack writer is an object, whose class names are interned.
		StringName::setup();
		char templ[] = "/tmp/zarvo-bench-packs-XXXXXX";
		dir = mkdtemp(templ);
		for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
			FileAccess::make_default<FileAccessUnix>(FileAccess::AccessType(i));
		}
		DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

		mkdir((dir + "/src").c_str(), 0755);
		names.clear();
		std::string list;
		for (int i = 0; i < MEMBER_COUNT; i++) {
			names.push_back("m" + std::to_string(i) + ".txt");
			write(dir + "/src/" + names.back(), content(i, p_size));
			list += " " + names.back();
		}
		const std::string cmd = "cd " + dir + "/src && zip -q -6 ../game.zip" + list;
		if (system(cmd.c_str()) != 0) {
			fprintf(stderr, "zip failed\n");
		}

		registry = new_object<PackRegistry>();
		registry->add_pack_source(ZipArchive::get_or_create());
		registry->add_pack(String::utf8((dir + "/game.zip").c_str()), false, 0);

		PCKPacker packer;
		packer.pck_start(String::utf8((dir + "/game.pck").c_str()), 4096);
		for (const std::string &n : names) {
			packer.add_file(String::utf8(("res://pck/" + n).c_str()), String::utf8((dir + "/src/" + n).c_str()));
		}
		packer.flush();
		// Written again in one go, as the loose files were: the page cache keeps a file
		// written in small chunks in small pages, which are slower to read from, and that
		// would be measured instead of the reading.
		const std::string pack_path = dir + "/game.pck";
		std::string pack_bytes;
		{
			FILE *f = fopen(pack_path.c_str(), "rb");
			char chunk[65536];
			size_t n;
			while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) {
				pack_bytes.append(chunk, n);
			}
			fclose(f);
		}
		::remove(pack_path.c_str());
		write(pack_path, pack_bytes);
		registry->add_pack(String::utf8((dir + "/game.pck").c_str()), false, 0);
	}

	void tear_down() {
		if (registry) {
			free_object(registry);
			registry = nullptr;
		}
		if (!dir.empty()) {
			nftw(dir.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
			dir.clear();
		}
		if (size != -1) {
			StringName::cleanup();
		}
		size = -1;
	}

	~Fixture() { tear_down(); }
};

Fixture fixture;

uint64_t read_whole(const String &p_path, std::vector<uint8_t> &r_buf) {
	FileAccess *f = FileAccess::open(p_path, FileAccess::READ);
	if (!f) {
		return 0;
	}
	const uint64_t len = f->get_len();
	r_buf.resize(size_t(len));
	const uint64_t got = len ? f->get_buffer(r_buf.data(), len) : 0;
	free_object(f);
	return got;
}

} // namespace

static void BM_ZipMemberFileAccess(benchmark::State &state) {
	fixture.build(int(state.range(0)));
	std::vector<String> paths;
	for (const std::string &n : fixture.names) {
		paths.push_back(String::utf8(("res://" + n).c_str()));
	}
	std::vector<uint8_t> buf;
	uint64_t bytes = 0;
	for (auto _ : state) {
		for (const String &p : paths) {
			bytes += read_whole(p, buf);
		}
	}
	state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ZipMemberFileAccess)->Arg(4096)->Arg(262144);

static void BM_ZipMemberMinizip(benchmark::State &state) {
	fixture.build(int(state.range(0)));
	const std::string zip = fixture.dir + "/game.zip";
	// Each member's place in the directory, found once, as the engine does at mounting.
	std::vector<unz64_file_pos> places;
	{
		unzFile z = unzOpen64(zip.c_str());
		for (const std::string &n : fixture.names) {
			unz64_file_pos fp = {};
			if (!z || unzLocateFile(z, n.c_str(), 1) != UNZ_OK || unzGetFilePos64(z, &fp) != UNZ_OK) {
				state.SkipWithError("minizip could not find the member");
				return;
			}
			places.push_back(fp);
		}
		unzClose(z);
	}
	std::vector<uint8_t> buf;
	uint64_t bytes = 0;
	for (auto _ : state) {
		for (const unz64_file_pos &fp : places) {
			unzFile z = unzOpen64(zip.c_str());
			if (!z || unzGoToFilePos64(z, &fp) != UNZ_OK || unzOpenCurrentFile(z) != UNZ_OK) {
				state.SkipWithError("minizip could not open the member");
				return;
			}
			unz_file_info64 info;
			unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0);
			buf.resize(size_t(info.uncompressed_size));
			const int got = unzReadCurrentFile(z, buf.data(), unsigned(buf.size()));
			bytes += got > 0 ? uint64_t(got) : 0;
			unzCloseCurrentFile(z);
			unzClose(z);
		}
	}
	state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ZipMemberMinizip)->Arg(4096)->Arg(262144);

static void BM_PackMemberRead(benchmark::State &state) {
	fixture.build(int(state.range(0)));
	std::vector<String> paths;
	for (const std::string &n : fixture.names) {
		paths.push_back(String::utf8(("res://pck/" + n).c_str()));
	}
	std::vector<uint8_t> buf;
	uint64_t bytes = 0;
	for (auto _ : state) {
		for (const String &p : paths) {
			bytes += read_whole(p, buf);
		}
	}
	state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_PackMemberRead)->Arg(4096)->Arg(262144);

static void BM_LooseFileRead(benchmark::State &state) {
	fixture.build(int(state.range(0)));
	std::vector<String> paths;
	for (const std::string &n : fixture.names) {
		paths.push_back(String::utf8((fixture.dir + "/src/" + n).c_str()));
	}
	std::vector<uint8_t> buf;
	uint64_t bytes = 0;
	for (auto _ : state) {
		for (const String &p : paths) {
			bytes += read_whole(p, buf);
		}
	}
	state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_LooseFileRead)->Arg(4096)->Arg(262144);
