#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include <unistd.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/variant_parser.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/png/image_loader_png.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/skin.h"
#include "servers/visual/visual_server_raster.h"

// Meshes against plain references, in the same run:
// - get_faces of 200,000 indexed triangles (the triangle mesh already built), against a
//   plain loop gathering the same corners through the indices into a std::vector;
// - create_outline of 100,000 triangles, against a weld of the same arrays through a
//   plain std::unordered_map from position to accumulated normal;
// - saving and loading a mesh of 100,000 vertices as a text resource (".tres"), against
//   the binary resource format (".res") of the same mesh.
// - the text of the mesh's 100,489 vertices read as a PoolVector3Array, against the same
//   numbers through std::from_chars into a std::vector;
// - the mesh's packed bytes as one PoolByteArray text, against the same numbers through
//   std::from_chars into a std::vector;
// - the file work alone of that text (written, renamed over the last, read back), against
//   the binary format's save and load;
// - "transform_array" set and read back through the property of a MultiMesh of 100,000
//   3D instances, against a plain loop copying the same transforms into and out of a
//   std::vector;
// - the property list and a text save of a MeshLibrary of 10,000 items, against the
//   same with the binary format;
// - a Skin of 1,000 binds filled through its bind paths, as a loader does, against the
//   direct set_bind_* calls.
// Ratios are read from the output: BM_GetFaces / BM_PlainGatherCorners,
// BM_CreateOutline / BM_PlainUnorderedWeld, BM_MeshFile/1 / BM_MeshFile/0
// (its halves: BM_MeshFileSave and BM_MeshFileLoad, /1 over /0),
// BM_ParseRealList / BM_PlainFromChars, BM_ParseByteList / BM_PlainByteFromChars,
// BM_PlainTextFileIO / BM_MeshFile/0,
// BM_MultiMeshTransformArray / BM_PlainTransformVector, BM_MeshLibraryFile/1 /
// BM_MeshLibraryFile/0, BM_SkinBindPaths / BM_SkinDirectCalls.

namespace {

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;
std::string temp_dir;

void remove_temp_dir() {
	if (!temp_dir.empty()) {
		for (const char *name : { "/mesh.tres", "/mesh.res", "/library.tres", "/library.res", "/plain.txt", "/plain.tmp" }) {
			::remove((temp_dir + name).c_str());
		}
		::rmdir(temp_dir.c_str());
		temp_dir.clear();
	}
}

struct Grid {
	PoolVector3Array vertices;
	PoolIntArray indices;
};

// A bumpy grid of side x side vertices and 2 (side - 1)^2 indexed triangles.
Grid grid(int p_side) {
	Grid g;
	g.vertices.resize(p_side * p_side);
	{
		PoolVector3Array::Write w = g.vertices.write();
		for (int y = 0; y < p_side; y++) {
			for (int x = 0; x < p_side; x++) {
				w[y * p_side + x] = Vector3(real_t(x), real_t((x * 7 + y * 13) % 5) * 0.25f, real_t(y));
			}
		}
	}
	const int cells = (p_side - 1) * (p_side - 1);
	g.indices.resize(cells * 6);
	{
		PoolIntArray::Write w = g.indices.write();
		int at = 0;
		for (int y = 0; y + 1 < p_side; y++) {
			for (int x = 0; x + 1 < p_side; x++) {
				const int a = y * p_side + x;
				const int quad[6] = { a, a + 1, a + p_side, a + p_side, a + 1, a + p_side + 1 };
				for (int k : quad) {
					w[at++] = k;
				}
			}
		}
	}
	return g;
}

Ref<ArrayMesh> mesh_of(const Grid &p_grid) {
	Array arrays;
	arrays.resize(Mesh::ARRAY_MAX);
	arrays[Mesh::ARRAY_VERTEX] = p_grid.vertices;
	arrays[Mesh::ARRAY_INDEX] = p_grid.indices;
	Ref<ArrayMesh> m;
	m.create_new();
	m->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return m;
}

// 318 x 318 vertices: 200,978 triangles. 225 x 225: 100,352 triangles. 317 x 317: 100,489 vertices.
const int FACES_SIDE = 318;
const int OUTLINE_SIDE = 225;
const int FILE_SIDE = 317;

void engine_down() {
	if (!settings) {
		return;
	}
	server->finish();
	free_object(server);
	server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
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
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	char templ[] = "/tmp/zarvo-bench-XXXXXX";
	const char *made = mkdtemp(templ);
	temp_dir = made ? made : "";
	settings->set_resource_path(String::utf8(temp_dir.c_str()));
	atexit(remove_temp_dir);
	atexit(engine_down);
}

// ---- get_faces ----

void BM_GetFaces(benchmark::State &state) {
	engine_up();
	{
		const Ref<ArrayMesh> m = mesh_of(grid(FACES_SIDE));
		m->generate_triangle_mesh();
		for (auto _ : state) {
			PoolVector<Face3> faces = m->get_faces();
			benchmark::DoNotOptimize(faces);
		}
	}
}
BENCHMARK(BM_GetFaces)->Unit(benchmark::kMillisecond);

void BM_PlainGatherCorners(benchmark::State &state) {
	engine_up();
	const Grid g = grid(FACES_SIDE);
	const std::vector<Vector3> vertices(g.vertices.read().ptr(), g.vertices.read().ptr() + g.vertices.size());
	const std::vector<int> indices(g.indices.read().ptr(), g.indices.read().ptr() + g.indices.size());
	for (auto _ : state) {
		std::vector<Face3> faces(indices.size() / 3);
		for (size_t t = 0; t < faces.size(); t++) {
			faces[t] = Face3(vertices[indices[t * 3]], vertices[indices[t * 3 + 1]], vertices[indices[t * 3 + 2]]);
		}
		benchmark::DoNotOptimize(faces.data());
	}
}
BENCHMARK(BM_PlainGatherCorners)->Unit(benchmark::kMillisecond);

// ---- create_outline ----

void BM_CreateOutline(benchmark::State &state) {
	engine_up();
	{
		const Ref<ArrayMesh> m = mesh_of(grid(OUTLINE_SIDE));
		for (auto _ : state) {
			Ref<Mesh> outline = m->create_outline(0.1f);
			benchmark::DoNotOptimize(outline.ptr());
		}
	}
}
BENCHMARK(BM_CreateOutline)->Unit(benchmark::kMillisecond);

struct PositionHash {
	size_t operator()(const Vector3 &p_v) const {
		const std::hash<float> h;
		return h(p_v.x) * 73856093u ^ h(p_v.y) * 19349663u ^ h(p_v.z) * 83492791u;
	}
};

// The same weld, accumulation and push as the outline, over std::unordered_map, then the
// reversed index list.
void BM_PlainUnorderedWeld(benchmark::State &state) {
	engine_up();
	const Grid g = grid(OUTLINE_SIDE);
	const std::vector<Vector3> vertices(g.vertices.read().ptr(), g.vertices.read().ptr() + g.vertices.size());
	const std::vector<int> indices(g.indices.read().ptr(), g.indices.read().ptr() + g.indices.size());
	for (auto _ : state) {
		std::unordered_map<Vector3, Vector3, PositionHash> normals;
		for (size_t i = 0; i < indices.size(); i += 3) {
			const Vector3 &p = vertices[indices[i]];
			const Vector3 &q = vertices[indices[i + 1]];
			const Vector3 &r = vertices[indices[i + 2]];
			const Vector3 n = Face3(p, q, r).get_plane().normal;
			for (const Vector3 *c : { &p, &q, &r }) {
				auto found = normals.find(*c);
				if (found == normals.end()) {
					normals.emplace(*c, n);
				} else {
					const float d = n.dot(found->second);
					if (d < 1.0f) {
						found->second += n * (1.0f - d);
					}
				}
			}
		}
		std::vector<Vector3> moved(vertices);
		for (Vector3 &v : moved) {
			Vector3 n = normals[v];
			n.normalize();
			v += n * 0.1f;
		}
		std::vector<int> reversed(indices);
		for (size_t i = 0; i < reversed.size(); i += 3) {
			std::swap(reversed[i + 1], reversed[i + 2]);
		}
		benchmark::DoNotOptimize(moved.data());
		benchmark::DoNotOptimize(reversed.data());
	}
}
BENCHMARK(BM_PlainUnorderedWeld)->Unit(benchmark::kMillisecond);

// ---- Saving and loading (argument 1: text, 0: binary) ----

const char *mesh_path(const benchmark::State &p_state) {
	return p_state.range(0) ? "res://mesh.tres" : "res://mesh.res";
}

// One save, or the run skipped with the reason.
bool save_mesh(benchmark::State &p_state, const Ref<ArrayMesh> &p_mesh) {
	if (ResourceSaver::save(mesh_path(p_state), p_mesh) != OK) {
		p_state.SkipWithError("save failed");
		return false;
	}
	return true;
}

// One load of the saved mesh, or the run skipped with the reason.
bool load_mesh(benchmark::State &p_state) {
	const Ref<ArrayMesh> loaded = ResourceLoader::load(mesh_path(p_state), "", true);
	if (loaded.is_null() || loaded->get_surface_count() != 1) {
		p_state.SkipWithError("load failed");
		return false;
	}
	return true;
}

void BM_MeshFile(benchmark::State &state) {
	engine_up();
	const Ref<ArrayMesh> m = mesh_of(grid(FILE_SIDE));
	for (auto _ : state) {
		if (!save_mesh(state, m) || !load_mesh(state)) {
			break;
		}
	}
}
BENCHMARK(BM_MeshFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same two halves apart: saving alone, and loading a file saved once.
void BM_MeshFileSave(benchmark::State &state) {
	engine_up();
	const Ref<ArrayMesh> m = mesh_of(grid(FILE_SIDE));
	for (auto _ : state) {
		if (!save_mesh(state, m)) {
			break;
		}
	}
}
BENCHMARK(BM_MeshFileSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MeshFileLoad(benchmark::State &state) {
	engine_up();
	if (!save_mesh(state, mesh_of(grid(FILE_SIDE)))) {
		return;
	}
	for (auto _ : state) {
		if (!load_mesh(state)) {
			break;
		}
	}
}
BENCHMARK(BM_MeshFileLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- A list of reals in text ----

// A text held whole in the stream's window, as the file reader holds a block of a file.
struct WholeTextStream : public VariantParser::Stream {
	std::string bytes;
	bool eof = false;
	CharType get_char() override {
		eof = true;
		return 0;
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }
	explicit WholeTextStream(const std::string &p_bytes) :
			bytes(p_bytes) {
		window_pos = reinterpret_cast<const uint8_t *>(bytes.data());
		window_end = window_pos + bytes.size();
	}
};

// The text of the grid's vertices, as the writer gives it.
const std::string &vertex_text() {
	static std::string text;
	if (text.empty()) {
		String written;
		VariantTextWriter::write_to_string(grid(FILE_SIDE).vertices, written);
		text = written.utf8().get_data();
	}
	return text;
}

void BM_ParseRealList(benchmark::State &state) {
	engine_up();
	const std::string &text = vertex_text();
	for (auto _ : state) {
		WholeTextStream stream(text);
		Variant value;
		String err;
		int line = 0;
		if (VariantParser::parse(&stream, value, err, line) != OK || PoolVector3Array(value).size() != FILE_SIDE * FILE_SIDE) {
			state.SkipWithError("parse failed");
			break;
		}
		benchmark::DoNotOptimize(value);
	}
}
BENCHMARK(BM_ParseRealList)->Unit(benchmark::kMillisecond);

// The reference: the same numbers through std::from_chars into a std::vector.
void BM_PlainFromChars(benchmark::State &state) {
	engine_up();
	const std::string &text = vertex_text();
	for (auto _ : state) {
		std::vector<float> numbers;
		const char *p = text.data() + text.find('(') + 1;
		const char *const end = text.data() + text.size();
		while (p < end) {
			while (p < end && (*p == ' ' || *p == ',')) {
				p++;
			}
			double value = 0.0;
			const std::from_chars_result res = std::from_chars(p, end, value);
			if (res.ec != std::errc()) {
				break;
			}
			numbers.push_back(float(value));
			p = res.ptr;
		}
		if (numbers.size() != size_t(FILE_SIDE * FILE_SIDE * 3)) {
			state.SkipWithError("gather failed");
			break;
		}
		benchmark::DoNotOptimize(numbers.data());
	}
}
BENCHMARK(BM_PlainFromChars)->Unit(benchmark::kMillisecond);

// ---- A list of bytes in text ----

// The text of the file mesh's packed vertex and index bytes as one PoolByteArray, as the
// writer gives it, and the bytes themselves.
struct ByteText {
	std::string text;
	int count = 0;
};

const ByteText &byte_text() {
	static ByteText bytes;
	if (bytes.text.empty()) {
		const Ref<ArrayMesh> m = mesh_of(grid(FILE_SIDE));
		PoolByteArray all = server->mesh_surface_get_array(m->get_rid(), 0);
		all.append_array(server->mesh_surface_get_index_array(m->get_rid(), 0));
		String written;
		VariantTextWriter::write_to_string(all, written);
		bytes.text = written.utf8().get_data();
		bytes.count = all.size();
	}
	return bytes;
}

// A text read in place, held whole in the stream's window.
struct TextViewStream : public VariantParser::Stream {
	bool eof = false;
	CharType get_char() override {
		eof = true;
		return 0;
	}
	bool is_utf8() const override { return true; }
	bool is_eof() const override { return eof; }
	explicit TextViewStream(const std::string &p_bytes) {
		window_pos = reinterpret_cast<const uint8_t *>(p_bytes.data());
		window_end = window_pos + p_bytes.size();
	}
};

void BM_ParseByteList(benchmark::State &state) {
	engine_up();
	const ByteText &bytes = byte_text();
	for (auto _ : state) {
		TextViewStream stream(bytes.text);
		Variant value;
		String err;
		int line = 0;
		if (VariantParser::parse(&stream, value, err, line) != OK || PoolByteArray(value).size() != bytes.count) {
			state.SkipWithError("parse failed");
			break;
		}
		benchmark::DoNotOptimize(value);
	}
}
BENCHMARK(BM_ParseByteList)->Unit(benchmark::kMillisecond);

// The reference: the same bytes through std::from_chars into a std::vector.
void BM_PlainByteFromChars(benchmark::State &state) {
	engine_up();
	const ByteText &bytes = byte_text();
	for (auto _ : state) {
		std::vector<uint8_t> values;
		const char *p = bytes.text.data() + bytes.text.find('(') + 1;
		const char *const end = bytes.text.data() + bytes.text.size();
		while (p < end) {
			while (p < end && (*p == ' ' || *p == ',')) {
				p++;
			}
			unsigned value = 0;
			const std::from_chars_result res = std::from_chars(p, end, value);
			if (res.ec != std::errc()) {
				break;
			}
			values.push_back(uint8_t(value));
			p = res.ptr;
		}
		if (values.size() != size_t(bytes.count)) {
			state.SkipWithError("gather failed");
			break;
		}
		benchmark::DoNotOptimize(values.data());
	}
}
BENCHMARK(BM_PlainByteFromChars)->Unit(benchmark::kMillisecond);

// The file work any text form of those bytes needs, against BM_MeshFile/0: the text
// written with one fwrite to a file beside the target, renamed over it, and read back
// in 16 KiB blocks, with no formatting or parsing at all.
std::string plain_path(const char *p_name) {
	return temp_dir + p_name;
}

bool plain_write(const uint8_t *p_text, size_t p_length) {
	FILE *f = fopen(plain_path("/plain.tmp").c_str(), "wb");
	if (!f) {
		return false;
	}
	const bool written = fwrite(p_text, 1, p_length, f) == p_length;
	return (fclose(f) == 0) && written && rename(plain_path("/plain.tmp").c_str(), plain_path("/plain.txt").c_str()) == 0;
}

// The size of the text file, read in blocks.
size_t plain_read() {
	FILE *f = fopen(plain_path("/plain.txt").c_str(), "rb");
	if (!f) {
		return 0;
	}
	static uint8_t block[16384];
	size_t total = 0;
	size_t got = 0;
	while ((got = fread(block, 1, sizeof(block), f)) > 0) {
		total += got;
	}
	fclose(f);
	return total;
}

void BM_PlainTextFileIO(benchmark::State &state) {
	engine_up();
	const ByteText &bytes = byte_text();
	for (auto _ : state) {
		if (!plain_write(reinterpret_cast<const uint8_t *>(bytes.text.data()), bytes.text.size()) ||
				plain_read() != bytes.text.size()) {
			state.SkipWithError("plain file failed");
			break;
		}
	}
}
BENCHMARK(BM_PlainTextFileIO)->Unit(benchmark::kMillisecond);

// ---- MultiMesh transform array ----

const int MULTIMESH_INSTANCES = 100000;

// Four vectors per instance: basis rows 0 to 2, then the origin.
PoolVector3Array instance_vectors() {
	PoolVector3Array a;
	a.resize(MULTIMESH_INSTANCES * 4);
	PoolVector3Array::Write w = a.write();
	for (int i = 0; i < MULTIMESH_INSTANCES * 4; i++) {
		w[i] = Vector3(real_t(i % 97), real_t(i % 13) * 0.5f, real_t(i) * 0.001f);
	}
	return a;
}

void BM_MultiMeshTransformArray(benchmark::State &state) {
	engine_up();
	{
		Ref<MultiMesh> mm;
		mm.create_new();
		mm->set_transform_format(MultiMesh::TRANSFORM_3D);
		mm->set_instance_count(MULTIMESH_INSTANCES);
		const Variant in = instance_vectors();
		const StringName property("transform_array");
		for (auto _ : state) {
			mm->set(property, in);
			const Variant out = mm->get(property);
			benchmark::DoNotOptimize(out);
		}
		if (PoolVector3Array(mm->get(property)).size() != MULTIMESH_INSTANCES * 4) {
			state.SkipWithError("the array did not come back");
		}
	}
}
BENCHMARK(BM_MultiMeshTransformArray)->Unit(benchmark::kMillisecond);

void BM_PlainTransformVector(benchmark::State &state) {
	engine_up();
	const PoolVector3Array pool = instance_vectors();
	const std::vector<Vector3> in(pool.read().ptr(), pool.read().ptr() + pool.size());
	std::vector<Transform> store(MULTIMESH_INSTANCES);
	for (auto _ : state) {
		for (int i = 0; i < MULTIMESH_INSTANCES; i++) {
			Transform &t = store[i];
			t.basis.elements[0] = in[i * 4];
			t.basis.elements[1] = in[i * 4 + 1];
			t.basis.elements[2] = in[i * 4 + 2];
			t.origin = in[i * 4 + 3];
		}
		benchmark::ClobberMemory();
		std::vector<Vector3> out(MULTIMESH_INSTANCES * 4);
		for (int i = 0; i < MULTIMESH_INSTANCES; i++) {
			out[i * 4] = store[i].basis.elements[0];
			out[i * 4 + 1] = store[i].basis.elements[1];
			out[i * 4 + 2] = store[i].basis.elements[2];
			out[i * 4 + 3] = store[i].origin;
		}
		benchmark::DoNotOptimize(out.data());
	}
}
BENCHMARK(BM_PlainTransformVector)->Unit(benchmark::kMillisecond);

// ---- MeshLibrary property list and save (argument 1: text, 0: binary) ----

const int LIBRARY_ITEMS = 10000;

void BM_MeshLibraryFile(benchmark::State &state) {
	engine_up();
	const String path = state.range(0) ? "res://library.tres" : "res://library.res";
	{
		Ref<MeshLibrary> lib;
		lib.create_new();
		const Ref<ArrayMesh> mesh = mesh_of(grid(3));
		Ref<BoxShape> box;
		box.create_new();
		for (int id = 0; id < LIBRARY_ITEMS; id++) {
			lib->create_item(id);
			lib->set_item_name(id, "item " + String::from_int64(id));
			lib->set_item_mesh(id, mesh);
			Vector<MeshLibrary::ShapeData> shapes;
			MeshLibrary::ShapeData sd;
			sd.shape = box;
			sd.transform.origin = Vector3(real_t(id), 0, 0);
			shapes.push_back(sd);
			lib->set_item_shapes(id, shapes);
			lib->set_item_navmesh_transform(id, Transform(Basis(), Vector3(0, real_t(id), 0)));
		}
		for (auto _ : state) {
			List<PropertyInfo> list;
			lib->get_property_list(&list);
			benchmark::DoNotOptimize(list.size());
			if (ResourceSaver::save(path, lib) != OK) {
				state.SkipWithError("save failed");
				break;
			}
		}
	}
}
BENCHMARK(BM_MeshLibraryFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- Skin bind paths ----

const int SKIN_BINDS = 1000;

struct BindPaths {
	std::vector<StringName> name, bone, pose;
	std::vector<StringName> names;
	std::vector<Transform> poses;

	BindPaths() {
		for (int i = 0; i < SKIN_BINDS; i++) {
			const String prefix = "bind/" + String::from_int64(i) + "/";
			name.push_back(StringName(prefix + "name"));
			bone.push_back(StringName(prefix + "bone"));
			pose.push_back(StringName(prefix + "pose"));
			names.push_back(StringName("bone_" + String::from_int64(i)));
			poses.push_back(Transform(Basis(), Vector3(real_t(i), 1, 2)));
		}
	}
};

void BM_SkinBindPaths(benchmark::State &state) {
	engine_up();
	{
		const BindPaths paths;
		const StringName count("bind_count");
		// Values as a loader holds them.
		std::vector<Variant> names, poses;
		for (int i = 0; i < SKIN_BINDS; i++) {
			names.push_back(String(paths.names[i]));
			poses.push_back(paths.poses[i]);
		}
		for (auto _ : state) {
			Ref<Skin> skin;
			skin.create_new();
			skin->set(count, SKIN_BINDS);
			for (int i = 0; i < SKIN_BINDS; i++) {
				skin->set(paths.name[i], names[i]);
				skin->set(paths.bone[i], i);
				skin->set(paths.pose[i], poses[i]);
			}
			benchmark::DoNotOptimize(skin->get_bind_count());
		}
	}
}
BENCHMARK(BM_SkinBindPaths)->Unit(benchmark::kMicrosecond);

void BM_SkinDirectCalls(benchmark::State &state) {
	engine_up();
	{
		const BindPaths paths;
		for (auto _ : state) {
			Ref<Skin> skin;
			skin.create_new();
			skin->set_bind_count(SKIN_BINDS);
			for (int i = 0; i < SKIN_BINDS; i++) {
				skin->set_bind_name(i, paths.names[i]);
				skin->set_bind_bone(i, i);
				skin->set_bind_pose(i, paths.poses[i]);
			}
			benchmark::DoNotOptimize(skin->get_bind_count());
		}
	}
}
BENCHMARK(BM_SkinDirectCalls)->Unit(benchmark::kMicrosecond);

} // namespace
