#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/curve.h"
#include "scene/resources/gradient.h"
#include "scene/resources/material.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/shader.h"
#include "servers/visual/visual_server_raster.h"

// Shaders and shader materials against plain references, in the same run:
// - the detection of the shader type in a 64 KiB text that opens with a comment, against
//   a plain scan of the same text (std::u32string) for its first token;
// - 1,000 "shader_param/" values written and read through Object::set and Object::get,
//   against std::unordered_map<std::string, Variant> insert and find of the same names;
// - loading and saving a 256 KiB ".shader" file, against python3 reading and writing
//   the same file as UTF-8 text (python times its own loop; see BM_ShaderFilePython).
// Spatial materials, on the headless visual server:
// - one flush of 10,000 new materials over 16 distinct keys, against a plain loop that
//   computes the same keys into a std::map and builds the 16 texts by concatenation;
// - the text of a material with every feature on, against std::string concatenation of
//   the same fragments;
// - 1,000 value setters (albedo, roughness, uv1_scale, ...), against the same
//   material_set_param calls made directly.
// Ratios are read from the output: BM_DetectShaderType / BM_PlainFirstToken,
// BM_ShaderParamSetGet / BM_UnorderedMapSetGet, BM_ShaderFileLoadSave / BM_ShaderFilePython,
// BM_SpatialFlush / BM_PlainKeysAndTexts, BM_SpatialFullText / BM_ConcatenatedFragments,
// BM_SpatialValueSetters / BM_DirectSetParam.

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

// ---- SpatialMaterial ----

// A headless visual server for the spatial benchmarks only: the shader material
// benchmarks above run without one, as they always did.
struct ScopedServer {
	VisualServer *vs = nullptr;
	ScopedServer() {
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}
	~ScopedServer() {
		vs->finish();
		free_object(vs);
	}
};

const int FLUSH_MATERIALS = 10000;
const int DISTINCT_KEYS = 16;
const SpatialMaterial::Feature VARIANT_FEATURES[4] = { SpatialMaterial::FEATURE_EMISSION,
	SpatialMaterial::FEATURE_NORMAL_MAPPING, SpatialMaterial::FEATURE_RIM, SpatialMaterial::FEATURE_DETAIL };

void apply_variant(SpatialMaterial *p_material, int p_variant) {
	for (int bit = 0; bit < 4; bit++) {
		p_material->set_feature(VARIANT_FEATURES[bit], (p_variant >> bit) & 1);
	}
}

// A text cut into its lines, the fragments a concatenation puts back together.
std::vector<std::string> fragments_of(const String &p_text) {
	const std::string text = p_text.utf8().get_data();
	std::vector<std::string> out;
	size_t from = 0;
	while (from < text.size()) {
		const size_t nl = text.find('\n', from);
		const size_t to = nl == std::string::npos ? text.size() : nl + 1;
		out.push_back(text.substr(from, to - from));
		from = to;
	}
	return out;
}

// Makes every material of p_materials anew, material i with variant i % p_variants.
template <class M, class F>
void make_materials(std::vector<Ref<M>> &r_materials, F &&p_apply, int p_variants) {
	for (size_t i = 0; i < r_materials.size(); i++) {
		r_materials[i].create_new();
		p_apply(r_materials[i].ptr(), int(i) % p_variants);
	}
}

void BM_SpatialFlush(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<Ref<SpatialMaterial>> materials(FLUSH_MATERIALS);
	for (auto _ : state) {
		state.PauseTiming();
		make_materials(materials, apply_variant, DISTINCT_KEYS);
		state.ResumeTiming();
		SpatialMaterial::flush_dirty_materials();
		state.PauseTiming();
		if (SpatialMaterial::get_cache_size() != DISTINCT_KEYS) {
			state.SkipWithError("unexpected number of shaders");
		}
		for (Ref<SpatialMaterial> &m : materials) {
			m.unref();
		}
		state.ResumeTiming();
	}
}
// Each iteration builds 10,000 materials with the timer stopped: a fixed count keeps the run short.
BENCHMARK(BM_SpatialFlush)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The reference: the same keys packed from plain settings, counted in a std::map, and
// each new key's text concatenated from its fragments.
void BM_PlainKeysAndTexts(benchmark::State &state) {
	engine_up();
	struct Settings {
		bool features[SpatialMaterial::FEATURE_MAX] = {};
		bool flags[SpatialMaterial::FLAG_MAX] = {};
		int detail_uv = 0, blend = 0, depth_draw = 0, cull = 0, detail_blend = 0, diffuse = 0, specular = 0;
		int billboard = 0, distance_fade = 0, emission_op = 0;
		bool deep_parallax = false, grow = false, proximity = false, metallic_texture = false;
		bool roughness_texture = false, force_vertex_shading = false;
	};
	std::vector<Settings> settings(FLUSH_MATERIALS);
	std::vector<std::vector<std::string>> fragments(DISTINCT_KEYS);
	{
		ScopedServer server;
		for (int v = 0; v < DISTINCT_KEYS; v++) {
			Ref<SpatialMaterial> m;
			m.create_new();
			apply_variant(m.ptr(), v);
			fragments[size_t(v)] = fragments_of(m->generate_shader_code(true));
			m.unref();
		}
		SpatialMaterial::flush_dirty_materials();
	}
	for (int i = 0; i < FLUSH_MATERIALS; i++) {
		for (int bit = 0; bit < 4; bit++) {
			settings[size_t(i)].features[VARIANT_FEATURES[bit]] = ((i % DISTINCT_KEYS) >> bit) & 1;
		}
	}
	std::vector<uint64_t> applied(FLUSH_MATERIALS);
	for (auto _ : state) {
		std::map<uint64_t, std::pair<std::string, int>> cache;
		for (int i = 0; i < FLUSH_MATERIALS; i++) {
			const Settings &s = settings[size_t(i)];
			uint64_t key = 0;
			for (int f = 0; f < SpatialMaterial::FEATURE_MAX; f++) {
				key |= uint64_t(s.features[f]) << f;
			}
			for (int f = 0; f < SpatialMaterial::FLAG_MAX; f++) {
				key |= uint64_t(s.flags[f]) << (19 + f);
			}
			key |= uint64_t(s.detail_uv & 1) << 12;
			key |= uint64_t(s.blend & 3) << 13;
			key |= uint64_t(s.depth_draw & 3) << 15;
			key |= uint64_t(s.cull & 3) << 17;
			key |= uint64_t(s.detail_blend & 3) << 38;
			key |= uint64_t(s.diffuse & 7) << 40;
			key |= uint64_t(s.specular & 7) << 43;
			key |= uint64_t(s.deep_parallax) << 47;
			key |= uint64_t(s.billboard & 3) << 48;
			key |= uint64_t(s.grow) << 50;
			key |= uint64_t(s.proximity) << 51;
			key |= uint64_t(s.distance_fade & 3) << 52;
			key |= uint64_t(s.emission_op & 1) << 54;
			key |= uint64_t(s.metallic_texture) << 55;
			key |= uint64_t(s.roughness_texture) << 56;
			key |= uint64_t(s.force_vertex_shading) << 57;
			key |= uint64_t(1) << 58; // reduced
			auto it = cache.find(key);
			if (it == cache.end()) {
				std::string text;
				for (const std::string &piece : fragments[size_t(i % DISTINCT_KEYS)]) {
					text += piece;
				}
				it = cache.emplace(key, std::make_pair(std::move(text), 0)).first;
			}
			it->second.second++;
			applied[size_t(i)] = key;
		}
		benchmark::DoNotOptimize(cache);
		benchmark::DoNotOptimize(applied.data());
	}
}
BENCHMARK(BM_PlainKeysAndTexts)->Unit(benchmark::kMicrosecond);

Ref<SpatialMaterial> everything_on() {
	Ref<SpatialMaterial> m;
	m.create_new();
	for (int f = 0; f < SpatialMaterial::FEATURE_MAX; f++) {
		m->set_feature(SpatialMaterial::Feature(f), true);
	}
	for (int f = 0; f < SpatialMaterial::FLAG_MAX; f++) {
		m->set_flag(SpatialMaterial::Flags(f), true);
	}
	m->set_billboard_mode(SpatialMaterial::BILLBOARD_PARTICLES);
	m->set_distance_fade(SpatialMaterial::DISTANCE_FADE_OBJECT_DITHER);
	m->set_proximity_fade(true);
	m->set_grow_enabled(true);
	m->set_depth_deep_parallax(true);
	m->set_detail_uv(SpatialMaterial::DETAIL_UV_2);
	return m;
}

void BM_SpatialFullText(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<SpatialMaterial> m = everything_on();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m->generate_shader_code(false));
	}
	state.counters["bytes"] = double(m->generate_shader_code(false).length());
	m.unref();
	SpatialMaterial::flush_dirty_materials();
}
BENCHMARK(BM_SpatialFullText);

void BM_ConcatenatedFragments(benchmark::State &state) {
	engine_up();
	std::vector<std::string> fragments;
	{
		ScopedServer server;
		Ref<SpatialMaterial> m = everything_on();
		fragments = fragments_of(m->generate_shader_code(false));
		m.unref();
		SpatialMaterial::flush_dirty_materials();
	}
	for (auto _ : state) {
		std::string text;
		for (const std::string &piece : fragments) {
			text += piece;
		}
		benchmark::DoNotOptimize(text);
	}
	state.counters["fragments"] = double(fragments.size());
}
BENCHMARK(BM_ConcatenatedFragments);

const int SETTER_CALLS = 1000;

void BM_SpatialValueSetters(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<SpatialMaterial> m;
	m.create_new();
	for (auto _ : state) {
		for (int i = 0; i < SETTER_CALLS; i += 4) {
			m->set_albedo(Color(float(i), 0.5f, 0.25f));
			m->set_roughness(float(i));
			m->set_uv1_scale(Vector3(float(i), 1, 1));
			m->set_metallic(float(i));
		}
	}
	m.unref();
	SpatialMaterial::flush_dirty_materials();
}
BENCHMARK(BM_SpatialValueSetters);

void BM_DirectSetParam(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<SpatialMaterial> m;
	m.create_new();
	const RID rid = m->get_rid();
	const SpatialMaterial::ShaderParamNames *names = SpatialMaterial::shader_param_names();
	for (auto _ : state) {
		for (int i = 0; i < SETTER_CALLS; i += 4) {
			server.vs->material_set_param(rid, names->albedo, Color(float(i), 0.5f, 0.25f));
			server.vs->material_set_param(rid, names->roughness, float(i));
			server.vs->material_set_param(rid, names->uv1_scale, Vector3(float(i), 1, 1));
			server.vs->material_set_param(rid, names->metallic, float(i));
		}
	}
	m.unref();
	SpatialMaterial::flush_dirty_materials();
}
BENCHMARK(BM_DirectSetParam);

// ---- ParticlesMaterial ----

const int PARTICLES_KEYS = 12;

// Six emission shapes, each in 3D and in 2D: twelve keys.
void apply_particles_variant(ParticlesMaterial *p_material, int p_variant) {
	p_material->set_emission_shape(ParticlesMaterial::EmissionShape(p_variant % 6));
	p_material->set_flag(ParticlesMaterial::FLAG_DISABLE_Z, p_variant >= 6);
}

void BM_ParticlesFlush(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<Ref<ParticlesMaterial>> materials(FLUSH_MATERIALS);
	for (auto _ : state) {
		state.PauseTiming();
		make_materials(materials, apply_particles_variant, PARTICLES_KEYS);
		state.ResumeTiming();
		ParticlesMaterial::flush_dirty_materials();
		state.PauseTiming();
		if (ParticlesMaterial::get_cache_size() != PARTICLES_KEYS) {
			state.SkipWithError("unexpected number of shaders");
		}
		for (Ref<ParticlesMaterial> &m : materials) {
			m.unref();
		}
		state.ResumeTiming();
	}
}
BENCHMARK(BM_ParticlesFlush)->Unit(benchmark::kMicrosecond)->Iterations(40);

// The same flush with every key's shader already cached (one material of each key kept
// alive across iterations): no text is generated, so this is the flush's per-material
// work alone (not a target).
void BM_ParticlesFlushCachedKeys(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<Ref<ParticlesMaterial>> keepers(PARTICLES_KEYS);
	make_materials(keepers, apply_particles_variant, PARTICLES_KEYS);
	ParticlesMaterial::flush_dirty_materials();
	std::vector<Ref<ParticlesMaterial>> materials(FLUSH_MATERIALS);
	for (auto _ : state) {
		state.PauseTiming();
		make_materials(materials, apply_particles_variant, PARTICLES_KEYS);
		state.ResumeTiming();
		ParticlesMaterial::flush_dirty_materials();
		state.PauseTiming();
		if (ParticlesMaterial::get_cache_size() != PARTICLES_KEYS) {
			state.SkipWithError("unexpected number of shaders");
		}
		for (Ref<ParticlesMaterial> &m : materials) {
			m.unref();
		}
		state.ResumeTiming();
	}
	keepers.clear();
	ParticlesMaterial::flush_dirty_materials();
}
BENCHMARK(BM_ParticlesFlushCachedKeys)->Unit(benchmark::kMicrosecond)->Iterations(40);

// What the reference leaves out, measured apart (not targets): the same flush when no
// material's key changed, which only walks and empties the list; one plain read of each
// material (BM_ParticlesVisitEach), which a flush that kept its fields in the materials
// would have to make, where the flush now walks its small records instead; and the
// 10,000 material_set_shader calls a flush must make.
void BM_ParticlesRequeueFlush(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<Ref<ParticlesMaterial>> materials(FLUSH_MATERIALS);
	make_materials(materials, apply_particles_variant, PARTICLES_KEYS);
	ParticlesMaterial::flush_dirty_materials();
	std::vector<Ref<ParticlesMaterial>> others(FLUSH_MATERIALS);
	for (auto _ : state) {
		state.PauseTiming();
		// As many other materials made and freed in between as in the flush benchmark, so
		// the queued ones are no nearer in the caches than there.
		for (Ref<ParticlesMaterial> &m : others) {
			m.create_new();
		}
		ParticlesMaterial::flush_dirty_materials();
		for (Ref<ParticlesMaterial> &m : others) {
			m.unref();
		}
		for (int i = 0; i < FLUSH_MATERIALS; i++) {
			apply_particles_variant(materials[size_t(i)].ptr(), i % PARTICLES_KEYS);
		}
		state.ResumeTiming();
		ParticlesMaterial::flush_dirty_materials();
	}
	for (Ref<ParticlesMaterial> &m : materials) {
		m.unref();
	}
	ParticlesMaterial::flush_dirty_materials();
}
BENCHMARK(BM_ParticlesRequeueFlush)->Unit(benchmark::kMicrosecond)->Iterations(40);

// Reaching every new material once: set up as for BM_ParticlesFlush, then one read of
// each, newest first, with every address known beforehand.
void BM_ParticlesVisitEach(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<Ref<ParticlesMaterial>> materials(FLUSH_MATERIALS);
	int sum = 0;
	for (auto _ : state) {
		state.PauseTiming();
		make_materials(materials, apply_particles_variant, PARTICLES_KEYS);
		state.ResumeTiming();
		for (int i = FLUSH_MATERIALS - 1; i >= 0; i--) {
			sum += int(materials[size_t(i)]->get_emission_shape());
		}
		state.PauseTiming();
		ParticlesMaterial::flush_dirty_materials();
		for (Ref<ParticlesMaterial> &m : materials) {
			m.unref();
		}
		state.ResumeTiming();
	}
	benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ParticlesVisitEach)->Unit(benchmark::kMicrosecond)->Iterations(40);

void BM_ParticlesDirectSetShader(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	std::vector<RID> materials(FLUSH_MATERIALS);
	for (RID &rid : materials) {
		rid = server.vs->material_create();
	}
	const RID shader = server.vs->shader_create();
	for (auto _ : state) {
		for (const RID &rid : materials) {
			server.vs->material_set_shader(rid, shader);
		}
	}
	for (const RID &rid : materials) {
		server.vs->free(rid);
	}
	server.vs->free(shader);
}
BENCHMARK(BM_ParticlesDirectSetShader)->Unit(benchmark::kMicrosecond);

// The reference: the same keys packed from plain settings, counted in a std::map, and
// each new key's text concatenated from its fragments.
void BM_ParticlesPlainKeysAndTexts(benchmark::State &state) {
	engine_up();
	struct Settings {
		bool textures[ParticlesMaterial::PARAM_MAX] = {};
		bool flags[ParticlesMaterial::FLAG_MAX] = {};
		bool ramp = false, trail_size = false, trail_color = false, colors = false;
		int shape = 0;
	};
	std::vector<Settings> settings(FLUSH_MATERIALS);
	std::vector<std::vector<std::string>> fragments(PARTICLES_KEYS);
	{
		ScopedServer server;
		for (int v = 0; v < PARTICLES_KEYS; v++) {
			Ref<ParticlesMaterial> m;
			m.create_new();
			apply_particles_variant(m.ptr(), v);
			fragments[size_t(v)] = fragments_of(m->generate_shader_code());
			m.unref();
		}
		ParticlesMaterial::flush_dirty_materials();
	}
	for (int i = 0; i < FLUSH_MATERIALS; i++) {
		settings[size_t(i)].shape = (i % PARTICLES_KEYS) % 6;
		settings[size_t(i)].flags[ParticlesMaterial::FLAG_DISABLE_Z] = (i % PARTICLES_KEYS) >= 6;
	}
	std::vector<uint32_t> applied(FLUSH_MATERIALS);
	for (auto _ : state) {
		std::map<uint32_t, std::pair<std::string, int>> cache;
		for (int i = 0; i < FLUSH_MATERIALS; i++) {
			const Settings &s = settings[size_t(i)];
			uint32_t key = 0;
			for (int t = 0; t < ParticlesMaterial::PARAM_MAX; t++) {
				key |= uint32_t(s.textures[t]) << t;
			}
			key |= uint32_t(s.ramp) << 16;
			for (int f = 0; f < ParticlesMaterial::FLAG_MAX; f++) {
				key |= uint32_t(s.flags[f]) << (17 + f);
			}
			key |= uint32_t(s.shape & 7) << 21;
			key |= uint32_t(s.trail_size) << 24;
			key |= uint32_t(s.trail_color) << 25;
			key |= uint32_t(s.shape >= 3 && s.colors) << 27;
			auto it = cache.find(key);
			if (it == cache.end()) {
				std::string text;
				for (const std::string &piece : fragments[size_t(i % PARTICLES_KEYS)]) {
					text += piece;
				}
				it = cache.emplace(key, std::make_pair(std::move(text), 0)).first;
			}
			it->second.second++;
			applied[size_t(i)] = key;
		}
		benchmark::DoNotOptimize(cache);
		benchmark::DoNotOptimize(applied.data());
	}
}
BENCHMARK(BM_ParticlesPlainKeysAndTexts)->Unit(benchmark::kMicrosecond);

Ref<ParticlesMaterial> particles_everything_set() {
	Ref<ParticlesMaterial> m;
	m.create_new();
	for (int i = 0; i < ParticlesMaterial::PARAM_MAX; i++) {
		Ref<CurveTexture> t;
		t.create_new();
		m->set_param_texture(ParticlesMaterial::Parameter(i), t);
	}
	Ref<GradientTexture> ramp;
	ramp.create_new();
	m->set_color_ramp(ramp);
	Ref<CurveTexture> size;
	size.create_new();
	m->set_trail_size_modifier(size);
	Ref<GradientTexture> color;
	color.create_new();
	m->set_trail_color_modifier(color);
	return m;
}

void BM_ParticlesFullText(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<ParticlesMaterial> m = particles_everything_set();
	for (auto _ : state) {
		benchmark::DoNotOptimize(m->generate_shader_code());
	}
	state.counters["bytes"] = double(m->generate_shader_code().length());
	m.unref();
	ParticlesMaterial::flush_dirty_materials();
}
BENCHMARK(BM_ParticlesFullText);

void BM_ParticlesConcatenatedFragments(benchmark::State &state) {
	engine_up();
	std::vector<std::string> fragments;
	{
		ScopedServer server;
		Ref<ParticlesMaterial> m = particles_everything_set();
		fragments = fragments_of(m->generate_shader_code());
		m.unref();
		ParticlesMaterial::flush_dirty_materials();
	}
	for (auto _ : state) {
		std::string text;
		for (const std::string &piece : fragments) {
			text += piece;
		}
		benchmark::DoNotOptimize(text);
	}
	state.counters["fragments"] = double(fragments.size());
}
BENCHMARK(BM_ParticlesConcatenatedFragments);

void BM_ParticlesValueSetters(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<ParticlesMaterial> m;
	m.create_new();
	for (auto _ : state) {
		for (int i = 0; i < SETTER_CALLS; i += 4) {
			m->set_spread(float(i));
			m->set_gravity(Vector3(0, float(i), 0));
			m->set_param(ParticlesMaterial::PARAM_DAMPING, float(i));
			m->set_param_randomness(ParticlesMaterial::PARAM_SCALE, float(i));
		}
	}
	m.unref();
	ParticlesMaterial::flush_dirty_materials();
}
BENCHMARK(BM_ParticlesValueSetters);

void BM_ParticlesDirectSetParam(benchmark::State &state) {
	engine_up();
	ScopedServer server;
	Ref<ParticlesMaterial> m;
	m.create_new();
	const RID rid = m->get_rid();
	const ParticlesMaterial::ShaderParamNames *names = ParticlesMaterial::shader_param_names();
	for (auto _ : state) {
		for (int i = 0; i < SETTER_CALLS; i += 4) {
			server.vs->material_set_param(rid, names->spread, float(i));
			server.vs->material_set_param(rid, names->gravity, Vector3(0, float(i), 0));
			server.vs->material_set_param(rid, names->param_names[ParticlesMaterial::PARAM_DAMPING], float(i));
			server.vs->material_set_param(rid, names->param_randomness_names[ParticlesMaterial::PARAM_SCALE], float(i));
		}
	}
	m.unref();
	ParticlesMaterial::flush_dirty_materials();
}
BENCHMARK(BM_ParticlesDirectSetParam);

} // namespace
