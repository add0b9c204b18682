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
#include "tests/fuzz/fuzz_surface_input.h"

namespace {

using fuzz_surface::Input;
using fuzz_surface::make_arrays;

VisualServer *server = nullptr;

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
