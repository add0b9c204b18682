// Feeds arbitrary stored forms to an ArrayMesh through its property handler, as a
// resource file would: "surfaces/i" dictionaries in the packed layout (format word,
// counts and byte buffers, some keys missing) and in the older layout of plain arrays,
// at the expected index or another one, mixed with blend-shape names and modes. Then
// everything derived from the surfaces is asked for: faces, the triangle mesh, an
// outline, the convex shape, every surface's arrays and its stored dictionary. Each
// input must give surfaces or reports: no crash, no read past a buffer, no sanitizer
// report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/mesh.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Builds surfaces from bytes, hands them to a mesh and checks what comes back against the visual
// server. The server is created once by the initializer, shared by each run and cleared at exit by
// release. plain_arrays and surface_dictionary shape the input into the two layouts, and run sets
// up to eight properties before asking for derived data. The mesh is local to run, so its
// server-side storage has to be gone when the entry point compares block counts.
VisualServer *server = nullptr;

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	bool done() const { return at >= size; }
	uint8_t byte() { return at < size ? data[at++] : 0; }
	uint32_t word() {
		uint32_t w = 0;
		for (int i = 0; i < 4; i++) {
			w |= uint32_t(byte()) << (8 * i);
		}
		return w;
	}
	// Mostly small, now and then negative or large.
	int count() {
		// Bytes up to 253 give 0 to 23, so 30 gives 6. 254 gives 1000 to 1255, and 255 gives 0
		// down to -255; these two take a second byte.
		const uint8_t b = byte();
		if (b == 255) {
			return -int(byte());
		}
		if (b == 254) {
			return 1000 + byte();
		}
		return b % 24;
	}
	float real() {
		// With the top bit set, the next four bytes become a raw float, NaN included. Otherwise
		// the value lies between -4 and 3.9375 in sixteenths: 80 gives 1.0. An exhausted input
		// gives -4, not zero.
		const uint8_t b = byte();
		if (b & 0x80) {
			const uint32_t bits = word();
			float f;
			memcpy(&f, &bits, sizeof(f));
			return f;
		}
		return (int(b) - 64) / 16.0f;
	}
	// A size of zero or less gives an empty buffer, which callers rely on because their size sums
	// can go negative. Bytes beyond the end of the input are filled with zeros.
	PoolByteArray bytes(int p_size) {
		PoolByteArray out;
		if (p_size <= 0) {
			return out;
		}
		out.resize(p_size);
		PoolByteArray::Write w = out.write();
		for (int i = 0; i < p_size; i++) {
			w[i] = byte();
		}
		return out;
	}
};

Array plain_arrays(Input &p_in) {
	Array arrays;
	// Only when the top four bits are all set does the array get an odd length, from 0 to 11. That
	// is why each slot below is written only after a size check.
	arrays.resize((p_in.byte() & 0xF0) == 0xF0 ? int(p_in.byte() % 12) : int(Mesh::ARRAY_MAX));
	const int vertices = p_in.count();
	const uint8_t kind = p_in.byte();
	// The limit of 200 drops the large counts that count() can return, so the vertex slot then
	// stays unset while indices may still be added. In kind, bit 1 chooses 2D or 3D vertices, bit
	// 2 adds indices and bit 4 adds colours.
	if (arrays.size() > Mesh::ARRAY_VERTEX && vertices > 0 && vertices < 200) {
		if (kind & 1) {
			PoolVector2Array v;
			for (int i = 0; i < vertices; i++) {
				v.push_back(Vector2(p_in.real(), p_in.real()));
			}
			arrays[Mesh::ARRAY_VERTEX] = v;
		} else {
			PoolVector3Array v;
			for (int i = 0; i < vertices; i++) {
				v.push_back(Vector3(p_in.real(), p_in.real(), p_in.real()));
			}
			arrays[Mesh::ARRAY_VERTEX] = v;
		}
	}
	if (arrays.size() > Mesh::ARRAY_INDEX && (kind & 2)) {
		PoolIntArray idx;
		const int n = p_in.count();
		for (int i = 0; i < n && i < 200; i++) {
			// Gives -4 to 251, so an index can be negative or beyond the vertices.
			idx.push_back(int(p_in.byte()) - 4);
		}
		arrays[Mesh::ARRAY_INDEX] = idx;
	}
	if (arrays.size() > Mesh::ARRAY_COLOR && (kind & 4)) {
		PoolColorArray c;
		c.resize(vertices > 0 && vertices < 200 ? vertices : 0);
		arrays[Mesh::ARRAY_COLOR] = c;
	}
	return arrays;
}

Dictionary surface_dictionary(Input &p_in) {
	Dictionary d;
	// The top bit selects the older layout. In the packed one the low four bits each leave a key
	// out, while 16, 32 and 64 add one, so a zero byte gives the full set of basic keys.
	const uint8_t keys = p_in.byte();
	if (keys & 0x80) {
		// The older layout.
		d["primitive"] = int(p_in.byte() % 9) - 1;
		d["arrays"] = plain_arrays(p_in);
		if (keys & 1) {
			Array morph;
			const int n = p_in.byte() % 3;
			for (int i = 0; i < n; i++) {
				morph.push_back(plain_arrays(p_in));
			}
			d["morph_arrays"] = morph;
		}
	} else {
		const uint32_t format = p_in.word();
		const int vertices = p_in.count();
		const int indices = p_in.count();
		// The stride comes from the server's own rule for this format, so buffers normally fit the
		// counts and get past size checks. Purely random sizes would rarely do so.
		const int stride = int(VisualServer::get_surface_stride(format));
		const uint8_t skew = p_in.byte();
		// When both low bits of skew are set, the size is off by -32 to 31 bytes: skew 3 gives -32
		// and 255 gives +31. The index buffer below gets one extra byte when bits 4 and 8 are both
		// set.
		const int vertex_bytes = stride * (vertices > 0 ? vertices : 0) + ((skew & 3) == 3 ? int(skew >> 2) - 32 : 0);
		const int index_bytes =
				int(VisualServer::get_surface_index_size(vertices)) * (indices > 0 ? indices : 0) + ((skew & 12) == 12 ? 1 : 0);
		if (!(keys & 1)) {
			d["primitive"] = int(p_in.byte() % 9);
		}
		d["array_data"] = p_in.bytes(vertex_bytes);
		if (!(keys & 2)) {
			// Stored as 64 bits so that a format with its top bit set stays a positive number.
			d["format"] = int64_t(format);
		}
		if (!(keys & 4)) {
			d["vertex_count"] = vertices;
		}
		if (!(keys & 8)) {
			d["aabb"] = AABB(Vector3(p_in.real(), 0, 0), Vector3(1, 1, 1));
		}
		d["array_index_data"] = p_in.bytes(index_bytes);
		d["index_count"] = indices;
		if (keys & 16) {
			Array shapes;
			const int n = p_in.byte() % 3;
			for (int i = 0; i < n; i++) {
				// Each shape buffer is as long as the vertex buffer or one byte shorter.
				shapes.push_back(p_in.bytes(vertex_bytes - (p_in.byte() & 1)));
			}
			d["blend_shape_data"] = shapes;
		}
		if (keys & 32) {
			Array bones;
			bones.push_back(AABB());
			// A string among the boxes tests a list whose elements are not all of one type.
			bones.push_back(String("not a box"));
			d["skeleton_aabb"] = bones;
		}
	}
	if (keys & 64) {
		d["name"] = String("s");
	}
	return d;
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	Ref<ArrayMesh> mesh;
	mesh.create_new();

	for (int step = 0; step < 8 && !in.done(); step++) {
		const uint8_t op = in.byte() % 6;
		if (op == 0) {
			PoolStringArray names;
			const int n = in.byte() % 4;
			for (int i = 0; i < n; i++) {
				// Only "0", "1" and "2" are possible, so duplicates are common among up to three
				// names.
				names.push_back(String::from_int64(in.byte() % 3));
			}
			mesh->set("blend_shape/names", names);
		} else if (op == 1) {
			mesh->set("blend_shape/mode", int(in.byte() % 3));
		} else {
			const uint8_t where = in.byte();
			// Below 200 the surface goes to the next free index, as a loader would do it. From 200
			// up the index runs from -20 to 35, so it can be negative, already in use or leave a
			// gap.
			const int index = where < 200 ? mesh->get_surface_count() : int(where) - 220;
			const int before = mesh->get_surface_count();
			mesh->set("surfaces/" + String::from_int64(index), surface_dictionary(in));
			// One property write may add at most one surface, and afterwards the mesh and the
			// server must agree on the count even when the surface was refused.
			FUZZ_CHECK(mesh->get_surface_count() - before <= 1);
			FUZZ_CHECK(mesh->get_surface_count() == server->mesh_get_surface_count(mesh->get_rid()));
		}
	}

	const PoolVector<Face3> faces = mesh->get_faces();
	const Ref<TriangleMesh> triangles = mesh->generate_triangle_mesh();
	// If the mesh reports any faces, a triangle mesh must have been built from them.
	FUZZ_CHECK(faces.size() == 0 || triangles.is_valid());
	const Ref<Mesh> outline = mesh->create_outline(in.real());
	FUZZ_CHECK(outline.is_null() || outline->get_surface_count() <= 1);
	mesh->create_convex_shape();
	for (int i = 0; i < mesh->get_surface_count(); i++) {
		const Array arrays = mesh->surface_get_arrays(i);
		// A surface gives either no arrays or the full set of slots, even if it was loaded from a
		// shorter list.
		FUZZ_CHECK(arrays.size() == 0 || arrays.size() == Mesh::ARRAY_MAX);
		mesh->surface_get_blend_shape_arrays(i);
		const Dictionary stored = mesh->get("surfaces/" + String::from_int64(i));
		FUZZ_CHECK(stored.has("array_data"));
	}
}

// Runs at process exit. The server finishes and is freed while the class and name tables still
// exist, and the names go last because the steps before may use them.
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
	// Selects the dummy rasterizer before the server is made, since the server creates its
	// rasterizer through the current choice.
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	// The server's handle tables take their first block with the first mesh and keep it.
	server->free(server->mesh_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	// There is no warm-up run here: the initializer has already made the lasting allocations, so
	// the first input is measured like the others.
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
