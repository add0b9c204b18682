// Feeds arbitrary meshes to the voxel baker of GI probes: the bytes choose the octree
// depth and the probe box, then surfaces whose arrays may disagree in length, hold
// indices outside the vertices, values of the wrong type, huge, infinite or NaN
// coordinates, placed by arbitrary transforms and coloured by a material. Each mesh goes
// through add_mesh, then the bake is finished, encoded and drawn as debug cubes. Every
// input must give a bake or reports: no crash, no hang, no sanitizer report and no engine
// block left behind; the encoded words always match the octree.

#include <cstdint>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/voxel_octree_baker.h"
#include "scene/resources/material.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

VisualServer *server = nullptr;

// Mostly small steps inside a probe (a twelfth of a unit), now and then any bit pattern.
float real(FuzzBytes &p_in) {
	const uint8_t b = p_in.byte();
	if (b >= 0xF0) {
		const uint32_t bits = p_in.word();
		float f;
		memcpy(&f, &bits, sizeof(f));
		return f;
	}
	return (int(b) - 120) / 12.0f;
}

Vector3 vector(FuzzBytes &p_in) {
	const float x = real(p_in);
	const float y = real(p_in);
	return Vector3(x, y, real(p_in));
}

// A mesh that hands out whatever arrays it was given.
class FuzzBakeMesh : public Mesh {
	ZARVO_CLASS(FuzzBakeMesh, Mesh);

public:
	Vector<Array> surfaces;
	Vector<int> primitives;

	int get_surface_count() const override { return surfaces.size(); }
	int surface_get_array_len(int) const override { return 0; }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int p_surface) const override { return surfaces[p_surface]; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return ARRAY_FORMAT_VERTEX; }
	PrimitiveType surface_get_primitive_type(int p_idx) const override { return PrimitiveType(primitives[p_idx]); }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return AABB(); }
};

Array surface(FuzzBytes &p_in) {
	Array a;
	const uint8_t shape = p_in.byte();
	// Now and then an array of the wrong length.
	a.resize((shape & 0x80) ? int(shape % 12) : Mesh::ARRAY_MAX);
	if (a.size() < Mesh::ARRAY_MAX) {
		return a;
	}
	const int vertices = p_in.byte() % 48;
	PoolVector3Array v;
	for (int i = 0; i < vertices; i++) {
		v.push_back(vector(p_in));
	}
	a[Mesh::ARRAY_VERTEX] = v;
	if (shape & 1) {
		PoolVector3Array n;
		const int count = (shape & 2) ? vertices : p_in.byte() % 48;
		for (int i = 0; i < count; i++) {
			n.push_back(vector(p_in));
		}
		a[Mesh::ARRAY_NORMAL] = n;
	}
	if (shape & 4) {
		PoolVector2Array uv;
		const int count = (shape & 8) ? vertices : p_in.byte() % 48;
		for (int i = 0; i < count; i++) {
			const float u = real(p_in);
			uv.push_back(Vector2(u, real(p_in)));
		}
		a[Mesh::ARRAY_TEX_UV] = uv;
	}
	if (shape & 16) {
		PoolIntArray index;
		const int count = p_in.byte() % 64;
		for (int i = 0; i < count; i++) {
			const uint8_t b = p_in.byte();
			index.push_back(b >= 250 ? int(p_in.word()) : int(b % (vertices + 2)));
		}
		a[Mesh::ARRAY_INDEX] = index;
	}
	if (shape & 32) {
		a[Mesh::ARRAY_NORMAL] = String("not normals");
	}
	return a;
}

Ref<Material> material(FuzzBytes &p_in) {
	const uint8_t kind = p_in.byte();
	if (kind & 1) {
		return Ref<Material>();
	}
	Ref<SpatialMaterial> m;
	m.create_new();
	const float r = real(p_in);
	const float g = real(p_in);
	m->set_albedo(Color(r, g, real(p_in), 1));
	if (kind & 2) {
		m->set_feature(SpatialMaterial::FEATURE_EMISSION, true);
		const float er = real(p_in);
		m->set_emission(Color(er, real(p_in), real(p_in), 1));
		m->set_emission_energy(real(p_in));
		m->set_emission_operator(SpatialMaterial::EmissionOperator((kind >> 2) & 1));
	}
	return m;
}

void run(const uint8_t *p_data, size_t p_size) {
	FuzzBytes in{ p_data, p_size };
	// Depths 7 and 8 keep a full grid small enough for a fuzzer's time limit; the deeper
	// ones only add levels of the same walk.
	const int depth = 7 + (in.byte() & 1);
	Vector3 extents = vector(in);
	const AABB box(-extents, extents * 2);

	VoxelOctreeBaker baker;
	baker.begin(depth, box);
	for (int i = 0; i < 3; i++) {
		FUZZ_CHECK(baker.get_cells_per_axis()[i] >= 1 && baker.get_cells_per_axis()[i] <= (1 << (depth - 1)));
	}

	for (int m = 0; m < 3 && !in.done(); m++) {
		Ref<FuzzBakeMesh> mesh;
		mesh.create_new();
		const int surfaces = in.byte() % 3 + 1;
		for (int s = 0; s < surfaces; s++) {
			mesh->primitives.push_back((in.byte() % 8) ? int(Mesh::PRIMITIVE_TRIANGLES) : int(in.byte() % 7));
			mesh->surfaces.push_back(surface(in));
		}
		Transform xform;
		if (in.byte() & 1) {
			xform.basis = Basis(vector(in), vector(in), vector(in));
			xform.origin = vector(in);
		}
		Vector<Ref<Material>> materials;
		const int count = in.byte() % 3;
		for (int k = 0; k < count; k++) {
			materials.push_back(material(in));
		}
		baker.add_mesh(xform, mesh, materials, material(in));
	}
	baker.finish();

	const PoolIntArray words = baker.encode_probe_data();
	const int cells = int(baker.get_cells().size());
	FUZZ_CHECK(words.size() == 16 + 12 * cells);
	FUZZ_CHECK(words[5] == cells);
	FUZZ_CHECK(words[6] == baker.get_leaf_count());
	// Every child reference points at a later cell of the array.
	for (int k = 0; k < cells; k++) {
		for (int i = 0; i < 8; i++) {
			const uint32_t child = uint32_t(words[16 + 12 * k + i]);
			FUZZ_CHECK(child == VoxelOctreeBaker::CHILD_NONE || (int64_t(child) > k && int64_t(child) < cells));
		}
	}
	const Ref<MultiMesh> cubes = baker.build_debug_multimesh();
	FUZZ_CHECK(cubes->get_instance_count() == baker.get_leaf_count());
	baker.prepare_lights();
	baker.assign_light_positions(0, 0, 0, 0, 0);
	int listed = 0;
	for (int32_t leaf = baker.get_first_leaf(); leaf != -1 && listed <= cells; leaf = baker.get_lights()[uint32_t(leaf)].next_leaf) {
		listed++;
	}
	FUZZ_CHECK(listed == baker.get_leaf_count());
}

void release() {
	SpatialMaterial::finish_shader_names();
	server->finish();
	free_object(server);
	server = nullptr;
	ClassDB::cleanup();
	SceneStringNames::release();
	CoreNameTable::release();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	SceneStringNames::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_virtual_class<Mesh>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_class<MultiMesh>();
	ClassDB::register_virtual_class<Material>();
	ClassDB::register_class<SpatialMaterial>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	SpatialMaterial::init_shader_names();
	// The handle tables and the class records take their first blocks with the first bake
	// and keep them.
	static const uint8_t warm[] = { 0, 60, 60, 60 };
	run(warm, sizeof(warm));
	// So does the first report (a surface with an index past its vertices).
	static const uint8_t reported[] = { 0, 180, 180, 180, 0, 1, 16, 3, 126, 126, 126, 138, 126, 126, 126, 138, 126, 3, 0, 1, 9, 0, 0, 1 };
	run(reported, sizeof(reported));
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 4096) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
