// Feeds arbitrary surface arrays to both surface tools' readers: nine slots (sometimes
// fewer) of any kind and length, indices of any value. SurfaceTool reads them directly
// and through a mesh that hands them over unchecked, then indexes, expands, makes normals
// and tangents and commits; MeshDataTool reads the same surface, edits it and commits.
// Each input must give surfaces or reports: no crash, no read past a buffer, no sanitizer
// report and no engine block left behind.

#include <cstdint>
#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_data_tool.h"
#include "scene/resources/surface_tool.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_surface_input.h"

namespace {

using fuzz_surface::Input;

VisualServer *server = nullptr;

// A triangle surface handed out exactly as the input made it.
class RawMesh : public ArrayMesh {
public:
	Array arrays;
	int primitive = PRIMITIVE_TRIANGLES;
	int get_surface_count() const override { return 1; }
	Array surface_get_arrays(int) const override { return arrays; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return ARRAY_FORMAT_VERTEX; }
	PrimitiveType surface_get_primitive_type(int) const override { return PrimitiveType(primitive); }
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
};

// Index slots mostly in range, so that the work past the checks is reached too.
void tame_indices(Input &p_in, Array &r_arrays, int p_vertices) {
	if (r_arrays.size() != Mesh::ARRAY_MAX || !(p_in.byte() & 1) || p_vertices <= 0) {
		return;
	}
	const int count = (p_in.byte() % 8) * 3;
	PoolIntArray indices;
	for (int i = 0; i < count; i++) {
		indices.push_back(p_in.byte() % (p_vertices + (p_in.byte() == 0xFF)));
	}
	r_arrays[Mesh::ARRAY_INDEX] = indices;
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	const int vertices = in.count();
	const uint8_t slots = in.byte();
	const int slot_count = (slots & 0xF0) == 0xF0 ? slots & 0x0F : Mesh::ARRAY_MAX;
	Array arrays = fuzz_surface::make_arrays(in, slot_count, vertices);
	tame_indices(in, arrays, vertices);

	Ref<RawMesh> raw;
	raw.create_new();
	raw->arrays = arrays;
	raw->primitive = in.byte() % 8 == 0 ? in.byte() % 8 : Mesh::PRIMITIVE_TRIANGLES;

	Ref<SurfaceTool> st;
	st.create_new();
	st->create_from(raw, 0);
	const uint8_t ops = in.byte();
	if (ops & 1) {
		st->index();
	}
	if (ops & 2) {
		st->deindex();
	}
	if (ops & 4) {
		st->generate_normals(ops & 8);
	}
	st->generate_tangents();
	st->append_from(raw, 0, Transform());
	const Array committed = st->commit_to_arrays();
	FUZZ_CHECK(committed.size() == Mesh::ARRAY_MAX);
	Ref<ArrayMesh> target;
	target.create_new();
	st->commit(target, in.word());
	FUZZ_CHECK(target->get_surface_count() <= 1);

	Ref<MeshDataTool> mdt;
	mdt.create_new();
	if (mdt->create_from_surface(raw, 0) == OK) {
		FUZZ_CHECK(mdt->get_face_count() * 3 >= mdt->get_edge_count());
		for (int f = 0; f < mdt->get_face_count(); f++) {
			mdt->get_face_normal(f);
			for (int k = 0; k < 3; k++) {
				const int e = mdt->get_face_edge(f, k);
				FUZZ_CHECK(e >= 0 && e < mdt->get_edge_count());
			}
		}
		if (mdt->get_vertex_count()) {
			mdt->set_vertex_bones(0, Vector<int>());
			mdt->set_vertex_weights(0, Vector<float>());
		}
		mdt->commit_to_surface(target);
	}
	// What the tools committed is read back by both of them.
	for (int s = 0; s < target->get_surface_count(); s++) {
		st->create_from(target, s);
		mdt->create_from_surface(target, s);
	}
}

void release() {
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
	ClassDB::register_class<TriangleMesh>();
	ClassDB::register_virtual_class<Mesh>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_class<SurfaceTool>();
	ClassDB::register_class<MeshDataTool>();
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	server->free(server->mesh_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
