// Feeds arbitrary surfaces to the rendering server: the input chooses a format word,
// counts and byte buffers (blend shapes too) for mesh_add_surface, as a resource file
// would give them, then arrays of any kind and length for mesh_add_surface_from_arrays.
// Every surface that is stored is unpacked again with mesh_surface_get_arrays and
// mesh_surface_get_blend_shape_arrays. Each input must give surfaces or reports: no
// crash, no read past a buffer, no sanitizer report and no engine block left behind.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

VisualServer *server = nullptr;

struct Input {
	const uint8_t *data;
	size_t size;
	size_t at = 0;

	uint8_t byte() { return at < size ? data[at++] : 0; }
	uint32_t word() {
		uint32_t w = 0;
		for (int i = 0; i < 4; i++) {
			w |= uint32_t(byte()) << (8 * i);
		}
		return w;
	}
	// Mostly small, now and then negative or past the 16-bit index limit.
	int count() {
		const uint8_t b = byte();
		if (b == 255) {
			return -int(byte());
		}
		if (b == 254) {
			return 65530 + byte() % 12;
		}
		return b % 24;
	}
	// Any float bits, often a plain small value.
	float real() {
		const uint8_t b = byte();
		if (b & 0x80) {
			const uint32_t bits = word();
			float f;
			memcpy(&f, &bits, sizeof(f));
			return f;
		}
		return (int(b) - 64) / 16.0f;
	}
	int integer() {
		const uint8_t b = byte();
		return b & 0x80 ? int(word()) : int(b) - 8;
	}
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

// One slot's value: nil, or a pooled array (or a plain array, or a lone number) of a
// kind and length the input chooses.
Variant make_slot(Input &p_in, int p_vertices) {
	const uint8_t kind = p_in.byte() % 9;
	int length = p_vertices;
	const uint8_t shape = p_in.byte();
	if (shape & 1) {
		length = p_vertices * 4;
	}
	if (shape & 2) {
		length = shape >> 3;
	}
	if (length > 70000 || length < 0) {
		length = 0;
	}
	switch (kind) {
		case 1: {
			PoolVector2Array a;
			a.resize(length);
			PoolVector2Array::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Vector2(p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 2: {
			PoolVector3Array a;
			a.resize(length);
			PoolVector3Array::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Vector3(p_in.real(), p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 3: {
			PoolRealArray a;
			a.resize(length);
			PoolRealArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = p_in.real();
			}
			w.release();
			return a;
		}
		case 4: {
			PoolIntArray a;
			a.resize(length);
			PoolIntArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = p_in.integer();
			}
			w.release();
			return a;
		}
		case 5: {
			PoolColorArray a;
			a.resize(length);
			PoolColorArray::Write w = a.write();
			for (int i = 0; i < length; i++) {
				w[i] = Color(p_in.real(), p_in.real(), p_in.real(), p_in.real());
			}
			w.release();
			return a;
		}
		case 6: {
			Array a;
			for (int i = 0; i < length && i < 64; i++) {
				a.push_back(Vector3(p_in.real(), p_in.real(), p_in.real()));
			}
			return a;
		}
		case 7:
			return p_in.integer();
		default:
			return Variant();
	}
}

Array make_arrays(Input &p_in, int p_slots, int p_vertices) {
	Array arrays;
	arrays.resize(p_slots);
	for (int i = 0; i < p_slots; i++) {
		arrays[i] = make_slot(p_in, p_vertices);
	}
	return arrays;
}

void unpack_all(RID p_mesh, int p_from) {
	const int count = server->mesh_get_surface_count(p_mesh);
	for (int s = p_from; s < count; s++) {
		const Array arrays = server->mesh_surface_get_arrays(p_mesh, s);
		FUZZ_CHECK(arrays.size() == 0 || arrays.size() == VS::ARRAY_MAX);
		const Array shapes = server->mesh_surface_get_blend_shape_arrays(p_mesh, s);
		FUZZ_CHECK(shapes.size() == server->mesh_surface_get_blend_shapes(p_mesh, s).size());
	}
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };
	const RID mesh = server->mesh_create();

	// Raw surfaces, as a resource file hands them over.
	const int raw = in.byte() % 3;
	for (int r = 0; r < raw; r++) {
		const uint32_t format = in.word();
		const int vertices = in.count();
		const int indices = in.count();
		const int stride = int(VisualServer::get_surface_stride(format));
		// Mostly the sizes the word asks for, sometimes a little off.
		const uint8_t skew = in.byte();
		const int vertex_bytes = stride * (vertices > 0 ? vertices : 0) + ((skew & 3) == 3 ? int(skew >> 2) - 32 : 0);
		const int index_bytes = int(VisualServer::get_surface_index_size(vertices)) * (indices > 0 ? indices : 0) + ((skew & 12) == 12 ? 1 : 0);
		Vector<PoolVector<uint8_t>> shapes;
		const int shape_count = in.byte() % 3;
		for (int i = 0; i < shape_count; i++) {
			shapes.push_back(in.bytes(vertex_bytes - (in.byte() & 1)));
		}
		Vector<AABB> bones;
		bones.resize(in.byte() % 3);
		const int before = server->mesh_get_surface_count(mesh);
		server->mesh_add_surface(mesh, format, VS::PrimitiveType(in.byte() % 8), in.bytes(vertex_bytes), vertices,
				in.bytes(index_bytes), indices, AABB(), shapes, bones);
		FUZZ_CHECK(server->mesh_get_surface_count(mesh) - before <= 1);
		unpack_all(mesh, before);
	}

	// Surfaces from arrays, with blend shapes.
	const int from_arrays = in.byte() % 3;
	for (int r = 0; r < from_arrays; r++) {
		const int vertices = in.count();
		const uint8_t slots = in.byte();
		const int slot_count = (slots & 0xF0) == 0xF0 ? slots & 0x0F : VS::ARRAY_MAX;
		const Array arrays = make_arrays(in, slot_count, vertices);
		Array shapes;
		const int shape_count = in.byte() % 3;
		for (int i = 0; i < shape_count; i++) {
			shapes.push_back(make_arrays(in, in.byte() % 10, vertices));
		}
		const uint32_t compression = in.word();
		const int primitive = int(in.byte() % 9) - 1;
		const int before = server->mesh_get_surface_count(mesh);
		server->mesh_add_surface_from_arrays(mesh, VS::PrimitiveType(primitive), arrays, shapes, compression);
		FUZZ_CHECK(server->mesh_get_surface_count(mesh) - before <= 1);
		unpack_all(mesh, before);
	}

	// The layout queries take any word and slot.
	const uint32_t format = in.word();
	const int slot = int(in.byte()) - 4;
	server->mesh_surface_get_format_offset(format, in.count(), in.count(), slot);
	server->mesh_surface_get_format_stride(format, in.count(), in.count());

	server->free(mesh);
}

void release() {
	server->finish();
	free_object(server);
	server = nullptr;
	ClassDB::cleanup();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	ClassDB::class_exists("Object");
	ClassDB::register_virtual_class<VisualServer>();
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
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
