// Two brushes, a snap distance and an operation from the input, combined as a CSG node
// combines its children, then a mesh's raw arrays from the input converted as a CSGMesh
// converts them. Input: a byte for the operation, a byte for the snap (most values a
// plain small snap, the rest zero, negative, not-a-number or any bit pattern), then for
// each brush a face count below 17 and per face nine coordinates and a flags byte
// (smooth, invert, material), then the mesh: vertex, index, normal and UV counts and
// their values. Every input must end with a brush or a report: no crash, no hang, an
// output bounded by the input, material indices inside the table, and no engine block
// outliving the call.

#include <cstdlib>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "modules/csg/csg_shape.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// A mesh answering with whatever arrays the input gave.
class FuzzCSGRawMesh : public Mesh {
	ZARVO_CLASS(FuzzCSGRawMesh, Mesh);

public:
	Array arrays;
	PrimitiveType type = PRIMITIVE_TRIANGLES;

	int get_surface_count() const override { return 1; }
	int surface_get_array_len(int) const override { return 0; }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int) const override { return arrays; }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	uint32_t surface_get_format(int) const override { return 0; }
	PrimitiveType surface_get_primitive_type(int) const override { return type; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	AABB get_aabb() const override { return AABB(); }
};

Ref<ShaderMaterial> fuzz_materials[2];

void clean_up() {
	fuzz_materials[0].unref();
	fuzz_materials[1].unref();
	ClassDB::cleanup();
}

void check_brush(const CSGBrush &p_brush) {
	for (int i = 0; i < p_brush.faces.size(); i++) {
		const int m = p_brush.faces[i].material;
		FUZZ_CHECK(m >= -1 && m < p_brush.materials.size());
	}
	for (int i = 0; i < p_brush.materials.size(); i++) {
		FUZZ_CHECK(p_brush.materials[i].is_valid());
	}
}

CSGBrush read_brush(FuzzBytes &r_in) {
	const int count = r_in.small(17);
	PoolVector<Vector3> vertices;
	PoolVector<bool> smooth;
	PoolVector<bool> invert;
	PoolVector<Ref<Material>> materials;
	for (int f = 0; f < count; f++) {
		for (int k = 0; k < 3; k++) {
			const float x = r_in.lattice_real();
			const float y = r_in.lattice_real();
			const float z = r_in.lattice_real();
			vertices.push_back(Vector3(x, y, z));
		}
		const uint8_t flags = r_in.byte();
		smooth.push_back((flags & 1) != 0);
		invert.push_back((flags & 2) != 0);
		materials.push_back((flags & 4) ? Ref<Material>(fuzz_materials[(flags >> 3) & 1]) : Ref<Material>());
	}
	CSGBrush brush;
	brush.build_from_faces(vertices, PoolVector<Vector2>(), smooth, materials, invert);
	return brush;
}

void run(FuzzBytes &r_in) {
	const int operation = r_in.byte() % 4;
	const uint8_t snap_byte = r_in.byte();
	const float snap = snap_byte < 200 ? (snap_byte + 1) * 0.0005f : r_in.number(100);
	const CSGBrush a = read_brush(r_in);
	const CSGBrush b = read_brush(r_in);
	CSGBrush result;
	combine_brushes(operation, a, b, result, snap);
	check_brush(result);
	// No face is cut into more than a split face's limit of pieces (and a few more from
	// the last cut that reached it).
	const int inputs = a.faces.size() + b.faces.size();
	FUZZ_CHECK(result.faces.size() <= inputs * (SplitFace2D::MAX_TRIANGLES + 64));
	FUZZ_CHECK(result.materials.size() <= 2);

	// The result combined again, as a parent combines its child's combined brush.
	CSGBrush again;
	combine_brushes(CSG_OPERATION_UNION, result, a, again, 0.001f);
	check_brush(again);

	Ref<FuzzCSGRawMesh> mesh;
	mesh.create_new();
	const int vertex_count = r_in.small(20);
	const int index_count = r_in.small(30);
	const int normal_count = r_in.small(20);
	const int uv_count = r_in.small(20);
	PoolVector<Vector3> vertices;
	PoolVector<int> indices;
	PoolVector<Vector3> normals;
	PoolVector<Vector2> uvs;
	for (int i = 0; i < vertex_count; i++) {
		vertices.push_back(Vector3(r_in.lattice_real(), r_in.lattice_real(), r_in.lattice_real()));
	}
	for (int i = 0; i < index_count; i++) {
		indices.push_back(int(r_in.byte()) - 8);
	}
	for (int i = 0; i < normal_count; i++) {
		normals.push_back(Vector3(r_in.lattice_real(), 0, 1));
	}
	for (int i = 0; i < uv_count; i++) {
		uvs.push_back(Vector2(r_in.lattice_real(), 0));
	}
	const uint8_t shape = r_in.byte();
	if ((shape & 7) != 7) {
		mesh->arrays.resize(Mesh::ARRAY_MAX);
		mesh->arrays[Mesh::ARRAY_VERTEX] = vertices;
		mesh->arrays[Mesh::ARRAY_NORMAL] = normals;
		mesh->arrays[Mesh::ARRAY_TEX_UV] = uvs;
		mesh->arrays[Mesh::ARRAY_INDEX] = indices;
	}
	if (shape & 8) {
		mesh->type = Mesh::PRIMITIVE_LINES;
	}
	CSGBrush *converted = CSGMesh::brush_from_mesh(mesh, Ref<Material>(), (shape & 16) != 0);
	if (converted) {
		check_brush(*converted);
		const int most = index_count > 0 ? index_count / 3 : vertex_count / 3;
		FUZZ_CHECK(converted->faces.size() <= most);
		delete converted;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	CoreNameTable::create();
	ClassDB::register_class<Object>();
	ClassDB::register_class<Reference>();
	ClassDB::register_class<FuzzCSGRawMesh>();
	ClassDB::register_class<ShaderMaterial>();
	fuzz_materials[0].create_new();
	fuzz_materials[1].create_new();
	atexit(clean_up);
	// What the first run makes once.
	const uint8_t warm[] = { 0, 1, 1, 0 };
	FuzzBytes in{ warm, sizeof(warm) };
	run(in);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const uint64_t blocks_before = Memory::get_live_blocks();
	{
		FuzzBytes in{ p_data, p_size };
		run(in);
	}
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
