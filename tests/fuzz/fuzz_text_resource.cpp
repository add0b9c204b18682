// Feeds arbitrary bytes to the text reader as the content of a scene or resource file
// (the first byte's low bit picks ".tscn" or ".tres"), and instances a scene that loads.
// Any input must load or fail with an error: no crash, no hang, no sanitizer report, and
// no engine block outliving the load and the instance.

#include <cstring>

#include "core/os/file_access.h"

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_scene_support.h"

namespace {

// A read-only file over the input bytes.
class FuzzFile : public FileAccess {
	const uint8_t *data = nullptr;
	uint64_t length = 0;
	mutable uint64_t pos = 0;
	mutable bool eof = false;

protected:
	uint32_t _get_unix_permissions(const String &) override { return 0; }
	Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
	Error _open(const String &, int) override { return ERR_UNAVAILABLE; }
	uint64_t _get_modified_time(const String &) override { return 0; }

public:
	FuzzFile(const uint8_t *p_data, uint64_t p_length) :
			data(p_data), length(p_length) {}

	void close() override { data = nullptr; }
	bool is_open() const override { return data != nullptr; }
	void seek(uint64_t p_position) override {
		pos = p_position;
		eof = false;
	}
	void seek_end(int64_t p_position) override { seek(uint64_t(int64_t(length) + p_position)); }
	uint64_t get_position() const override { return pos; }
	uint64_t get_len() const override { return length; }
	bool eof_reached() const override { return eof; }
	uint8_t get_8() const override {
		if (pos >= length) {
			eof = true;
			return 0;
		}
		return data[pos++];
	}
	Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
	void flush() override {}
	void store_8(uint8_t) override {}
	bool file_exists(const String &) override { return false; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	fuzz_scene::setup();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		// An exact copy of the input, so that a read past it is caught.
		uint8_t *bytes = (uint8_t *)Memory::alloc_static(p_size ? p_size : 1);
		memcpy(bytes, p_data, p_size);
		{
			Ref<ResourceInteractiveLoaderText> loader;
			loader.create_new();
			loader->set_localized_path(p_size && (p_data[0] & 1) ? "res://fuzz.tres" : "res://fuzz.tscn");
			loader->open(new_object<FuzzFile>(bytes, uint64_t(p_size)));
			int polls = 0;
			Error err = OK;
			while ((err = loader->poll()) == OK) {
				// Each poll reads at least one tag: the file cannot hold more than that.
				FUZZ_CHECK(++polls <= int(p_size));
			}
			FUZZ_CHECK(loader->poll() == err);
			const Ref<PackedScene> scene = loader->get_resource();
			if (err == ERR_FILE_EOF && scene.is_valid()) {
				Node *root = scene->instance();
				if (root) {
					free_object(root);
				}
			}
		}
		Memory::free_static(bytes);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
