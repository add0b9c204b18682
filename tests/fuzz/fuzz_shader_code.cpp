// Feeds arbitrary bytes to the shader file loader as the content of a ".shader" file, and
// the same bytes, one character each, to set_code and detect_shader_type. Any input must
// load (a shader file has no invalid form), give a mode that follows the detected type,
// and find a type only inside the text: no crash, no read past the text, no sanitizer
// report and no engine block outliving the shader.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <string>
#include <unistd.h>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/dir_access.h"
#include "core/os/file_access.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/resources/shader.h"
#include "scene/scene_string_names.h"
#include "tests/fuzz/fuzz_check.h"

static std::string work_dir;
static std::string input_path;

static int remove_entry(const char *p_path, const struct stat *, int, struct FTW *) {
	::remove(p_path);
	return 0;
}

static void clean_up() {
	if (!work_dir.empty()) {
		nftw(work_dir.c_str(), remove_entry, 4, FTW_DEPTH | FTW_PHYS);
	}
	ClassDB::cleanup();
}

static Shader::Mode mode_of(const String &p_type) {
	if (p_type == "canvas_item") {
		return Shader::MODE_CANVAS_ITEM;
	}
	if (p_type == "particles") {
		return Shader::MODE_PARTICLES;
	}
	return Shader::MODE_SPATIAL;
}

// The type found is a run of the text itself, after a "shader_type" word.
static void check_type(const String &p_code, const String &p_type) {
	if (p_type.empty()) {
		return;
	}
	// "shader_type", a separator and the type at least.
	FUZZ_CHECK(p_type.length() + 12 <= p_code.length());
	for (int i = 0; i < p_type.length(); i++) {
		FUZZ_CHECK(uint32_t(p_type[i]) > 32 && p_type[i] != ';');
	}
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
	DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

	char templ[] = "/tmp/zarvo-fuzz-shader-XXXXXX";
	const char *made = mkdtemp(templ);
	FUZZ_CHECK(made != nullptr);
	work_dir = made;
	input_path = work_dir + "/input.shader";
	atexit(clean_up);

	// The class records the shader and the loader make with their first objects, kept
	// for the run.
	ClassDB::register_class<Shader>();
	ResourceFormatLoader::register_class_entry();
	{
		Ref<ResourceFormatLoaderShader> loader;
		loader.create_new();
		Ref<Shader> first;
		first.create_new();
		first->set_code("shader_type spatial;");
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	FILE *f = fopen(input_path.c_str(), "wb");
	FUZZ_CHECK(f != nullptr);
	FUZZ_CHECK(fwrite(p_data, 1, p_size, f) == p_size);
	FUZZ_CHECK(fclose(f) == 0);

	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		Ref<ResourceFormatLoaderShader> loader;
		loader.create_new();
		Error err = FAILED;
		const Ref<Shader> shader = loader->load(String::utf8(input_path.c_str()), "", &err);
		FUZZ_CHECK(err == OK);
		FUZZ_CHECK(shader.is_valid());
		const String code = shader->get_code();
		const String type = Shader::detect_shader_type(code);
		check_type(code, type);
		FUZZ_CHECK(shader->get_mode() == mode_of(type));

		// The bytes as characters, zeros and control characters included, with nothing
		// after the last one: a read past the end would be seen by the sanitizer.
		String raw;
		raw.resize(int(p_size) + 1);
		CharType *w = raw.ptrw();
		for (size_t i = 0; i < p_size; i++) {
			w[i] = CharType(p_data[i]);
		}
		w[p_size] = 0;
		const String raw_type = Shader::detect_shader_type(raw);
		check_type(raw, raw_type);
		shader->set_code(raw);
		FUZZ_CHECK(shader->get_mode() == mode_of(raw_type));
		FUZZ_CHECK(shader->get_code() == raw);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
