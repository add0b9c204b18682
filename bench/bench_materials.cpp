#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/material.h"
#include "scene/resources/shader.h"

// Shaders and shader materials against plain references, in the same run:
// - the detection of the shader type in a 64 KiB text that opens with a comment, against
//   a plain scan of the same text (std::u32string) for its first token;
// - 1,000 "shader_param/" values written and read through Object::set and Object::get,
//   against std::unordered_map<std::string, Variant> insert and find of the same names;
// - loading and saving a 256 KiB ".shader" file, against python3 reading and writing
//   the same file as UTF-8 text (python times its own loop; see BM_ShaderFilePython).
// Ratios are read from the output: BM_DetectShaderType / BM_PlainFirstToken,
// BM_ShaderParamSetGet / BM_UnorderedMapSetGet, BM_ShaderFileLoadSave / BM_ShaderFilePython.

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
std::string temp_dir;

void remove_temp_dir() {
	if (!temp_dir.empty()) {
		for (const char *name : { "/big.shader", "/big_saved.shader", "/python_saved.shader", "/time.py" }) {
			::remove((temp_dir + name).c_str());
		}
		::rmdir(temp_dir.c_str());
		temp_dir.clear();
	}
}

void engine_down() {
	if (!settings) {
		return;
	}
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

// A comment header of about 64 KiB (or p_size bytes of code), then a declaration.
std::string shader_text(size_t p_size, bool p_comment) {
	std::string text;
	if (p_comment) {
		text = "/*\n";
		while (text.size() < p_size) {
			text += " * Licence and notes, line after line of them, as shader headers carry.\n";
		}
		text += " */\nshader_type canvas_item;\n";
		return text;
	}
	text = "shader_type canvas_item;\nuniform vec4 tint;\n";
	while (text.size() < p_size) {
		text += "void fragment() { COLOR = texture(TEXTURE, UV) * tint; } // d\xc3\xa9j\xc3\xa0 vu\n";
	}
	return text;
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_png_memory_loader();
	register_scene_types();
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	char templ[] = "/tmp/zarvo-bench-XXXXXX";
	const char *made = mkdtemp(templ);
	temp_dir = made ? made : "";
	settings->set_resource_path(String::utf8(temp_dir.c_str()));
	atexit(remove_temp_dir);
	atexit(engine_down);

	const std::string big = shader_text(256 * 1024, false);
	FILE *f = fopen((temp_dir + "/big.shader").c_str(), "wb");
	if (f) {
		fwrite(big.data(), 1, big.size(), f);
		fclose(f);
	}
}

// ---- detect_shader_type ----

// The reference: the first token after comments and white space, found by the plainest
// scan of a standard string.
std::u32string plain_first_token(const std::u32string &p_text) {
	size_t i = 0;
	const size_t n = p_text.size();
	while (i < n) {
		if (p_text.compare(i, 2, U"/*") == 0) {
			const size_t end = p_text.find(U"*/", i + 2);
			if (end == std::u32string::npos) {
				return std::u32string();
			}
			i = end + 2;
		} else if (p_text.compare(i, 2, U"//") == 0) {
			const size_t end = p_text.find(U'\n', i + 2);
			if (end == std::u32string::npos) {
				return std::u32string();
			}
			i = end + 1;
		} else if (p_text[i] <= U' ') {
			i++;
		} else {
			break;
		}
	}
	size_t end = i;
	while (end < n && p_text[end] > U' ' && p_text[end] != U';') {
		end++;
	}
	return p_text.substr(i, end - i);
}

void BM_PlainFirstToken(benchmark::State &state) {
	const std::string bytes = shader_text(64 * 1024, true);
	const std::u32string text(bytes.begin(), bytes.end());
	for (auto _ : state) {
		std::u32string token = plain_first_token(text);
		benchmark::DoNotOptimize(token);
	}
}
BENCHMARK(BM_PlainFirstToken);

void BM_DetectShaderType(benchmark::State &state) {
	engine_up();
	const std::string bytes = shader_text(64 * 1024, true);
	const String text = String::utf8(bytes.c_str());
	for (auto _ : state) {
		String type = Shader::detect_shader_type(text);
		benchmark::DoNotOptimize(type);
	}
	if (Shader::detect_shader_type(text) != "canvas_item") {
		state.SkipWithError("wrong type");
	}
}
BENCHMARK(BM_DetectShaderType);

// ---- "shader_param/" values ----

const int PARAM_COUNT = 1000;

void BM_UnorderedMapSetGet(benchmark::State &state) {
	std::vector<std::string> names;
	for (int i = 0; i < PARAM_COUNT; i++) {
		names.push_back("shader_param/p" + std::to_string(i));
	}
	for (auto _ : state) {
		std::unordered_map<std::string, Variant> values;
		for (int i = 0; i < PARAM_COUNT; i++) {
			values[names[size_t(i)]] = Variant(i);
		}
		int64_t sum = 0;
		for (int i = 0; i < PARAM_COUNT; i++) {
			sum += int64_t(values.find(names[size_t(i)])->second);
		}
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_UnorderedMapSetGet);

void BM_ShaderParamSetGet(benchmark::State &state) {
	engine_up();
	std::vector<StringName> names;
	for (int i = 0; i < PARAM_COUNT; i++) {
		names.push_back(StringName("shader_param/p" + String::from_int64(i)));
	}
	Ref<Shader> shader;
	shader.create_new();
	shader->set_code("shader_type spatial;");
	for (auto _ : state) {
		Ref<ShaderMaterial> material;
		material.create_new();
		material->set_shader(shader);
		for (int i = 0; i < PARAM_COUNT; i++) {
			material->set(names[size_t(i)], Variant(i));
		}
		int64_t sum = 0;
		for (int i = 0; i < PARAM_COUNT; i++) {
			sum += int64_t(material->get(names[size_t(i)]));
		}
		benchmark::DoNotOptimize(sum);
		if (sum != int64_t(PARAM_COUNT) * (PARAM_COUNT - 1) / 2) {
			state.SkipWithError("values lost");
			break;
		}
	}
}
BENCHMARK(BM_ShaderParamSetGet);

// ---- Files ----

void BM_ShaderFileLoadSave(benchmark::State &state) {
	engine_up();
	for (auto _ : state) {
		const Ref<Shader> shader = ResourceLoader::load("res://big.shader", "", true);
		if (shader.is_null() || ResourceSaver::save("res://big_saved.shader", shader) != OK) {
			state.SkipWithError("load or save failed");
			break;
		}
	}
}
BENCHMARK(BM_ShaderFileLoadSave)->Unit(benchmark::kMicrosecond);

// python3 reads the same file as UTF-8 text and writes it back, 200 times in its own
// loop, and reports the CPU time of one read and write; interpreter start-up is not
// counted.
void BM_ShaderFilePython(benchmark::State &state) {
	engine_up();
	const std::string script = temp_dir + "/time.py";
	FILE *f = fopen(script.c_str(), "wb");
	if (!f) {
		state.SkipWithError("no script");
		return;
	}
	const char *program = "import sys, time\n"
						  "src, dst = sys.argv[1], sys.argv[2]\n"
						  "n = 200\n"
						  "t = time.process_time()\n"
						  "for _ in range(n):\n"
						  "    with open(src, 'r', encoding='utf-8', newline='') as f:\n"
						  "        text = f.read()\n"
						  "    with open(dst, 'w', encoding='utf-8', newline='') as f:\n"
						  "        f.write(text)\n"
						  "print((time.process_time() - t) / n)\n";
	fputs(program, f);
	fclose(f);
	const std::string command = "/usr/bin/python3 '" + script + "' '" + temp_dir + "/big.shader' '" + temp_dir + "/python_saved.shader'";
	for (auto _ : state) {
		FILE *p = popen(command.c_str(), "r");
		double seconds = -1;
		if (!p || fscanf(p, "%lf", &seconds) != 1) {
			if (p) {
				pclose(p);
			}
			state.SkipWithError("python3 failed");
			break;
		}
		pclose(p);
		state.SetIterationTime(seconds);
	}
}
BENCHMARK(BM_ShaderFilePython)->UseManualTime()->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
