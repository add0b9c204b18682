// Feeds arbitrary bytes to what the script-facing singletons read from outside: the three
// Base64 decoders, value records read back from a file, and both date conversions. Any
// input gives a result or a clear error: no crash, no hang, no engine block outliving
// the call. The first byte picks the reader; the rest is its input.

#include <cstdint>
#include <cstring>

#include "core/bind/core_bind.h"
#include "core/class_db.h"
#include "core/io/file_access_memory.h"
#include "core/io/marshalls.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

const uint8_t *current_data = nullptr;
uint64_t current_size = 0;

// Every path opens the current input as its contents.
class FuzzInputFile : public FileAccessMemory {
protected:
	Error _open(const String &p_path, int p_mode_flags) override {
		(void)p_path;
		if (p_mode_flags != READ) {
			return ERR_UNAVAILABLE;
		}
		return open_custom(current_data, current_size);
	}
};

FileAccess *create_input_file() {
	return new_object<FuzzInputFile>();
}

int64_t read_i64(const uint8_t *p_data, size_t p_size, size_t p_at) {
	uint64_t v = 0;
	for (size_t i = 0; i < 8; i++) {
		v |= uint64_t(p_at + i < p_size ? p_data[p_at + i] : 0) << (8 * i);
	}
	return int64_t(v);
}

void release_classes() {
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, create_input_file);
	// The classes' records are made by their first objects and kept: made here, before
	// any input's blocks are counted. None is creatable by name, so no decoded object is
	// made (and left for a script to free).
	ClassDB::class_exists("Object");
	atexit(release_classes);
	_File::register_class_entry();
	_OS::register_class_entry();
	_Marshalls::register_class_entry();
	// An object id in the input makes an EncodedObjectAsID, whose record is kept too.
	EncodedObjectAsID::register_class();
	{
		uint8_t id_form[12] = { 17, 0, 1, 0, 42, 0, 0, 0, 0, 0, 0, 0 };
		Variant value;
		decode_variant(value, id_form, int(sizeof(id_form)));
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size == 0) {
		return 0;
	}
	const uint8_t kind = p_data[0] % 5;
	const uint8_t *data = p_data + 1;
	const size_t size = p_size - 1;
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		if (kind <= 2) {
			String text;
			text.resize(int(size) + 1);
			CharType *w = text.ptrw();
			for (size_t i = 0; i < size; i++) {
				w[i] = CharType(data[i]);
			}
			w[size] = 0;
			_Marshalls marshalls;
			if (kind == 0) {
				PoolVector<uint8_t> raw = marshalls.base64_to_raw(text);
				// What decodes encodes back to text that decodes to the same bytes.
				PoolVector<uint8_t> again = marshalls.base64_to_raw(marshalls.raw_to_base64(raw));
				FUZZ_CHECK(again.size() == raw.size());
				FUZZ_CHECK(raw.size() == 0 || memcmp(again.read().ptr(), raw.read().ptr(), size_t(raw.size())) == 0);
			} else if (kind == 1) {
				marshalls.base64_to_utf8(text);
			} else {
				marshalls.base64_to_variant(text, (p_data[0] & 8) != 0);
			}
		} else if (kind == 3) {
			current_data = data;
			current_size = size;
			Ref<_File> f;
			f.create_new();
			FUZZ_CHECK(f->open("/fuzz/input", _File::READ) == OK);
			const bool allow_objects = (p_data[0] & 8) != 0;
			for (int i = 0; i < 64 && !f->eof_reached() && f->get_position() < f->get_len(); i++) {
				f->get_var(allow_objects);
			}
			FUZZ_CHECK(f->get_position() <= f->get_len());
			f->close();
		} else {
			_OS os;
			const int64_t t = read_i64(data, size, 0);
			Dictionary dt = os.get_datetime_from_unix_time(t);
			if (!dt.empty() && int64_t(dt["year"]) >= 0) {
				// A date that was given back converts back to the same time (years before
				// 0 read back as unsigned, by design, so they do not).
				FUZZ_CHECK(os.get_unix_time_from_datetime(dt) == t);
			}
			Dictionary in;
			const char *keys[] = { "year", "month", "day", "hour", "minute", "second" };
			for (int i = 0; i < 6; i++) {
				if (size > size_t(8 + i * 8)) {
					in[keys[i]] = read_i64(data, size, 8 + i * 8) >> (i == 0 ? 0 : 56);
				}
			}
			os.get_unix_time_from_datetime(in);
		}
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
