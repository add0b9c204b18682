/*
 * The first benchmark to run builds one mesh on the dummy rasterizer, and the others share it
 * through rig(). Surface 0 is the lasting packed copy that unpacking reads, while packing adds and
 * removes a second surface beside it. All three benchmarks report throughput over the same packed
 * size, so their rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

// Packing a surface of 65536 vertices (positions, compressed normals and UVs, 32-bit
// indices) from arrays and unpacking it again, against copying the packed bytes with
// memcpy in the same run: the floor any single pass over the buffer has.

namespace {

const int VERTICES = 65536;

struct Rig {
	VisualServer *vs = nullptr;
	RID mesh;
	Array arrays;
	// Vertex plus index bytes of surface 0, known only once rig() has packed it.
	int packed_bytes = 0;
};

// Built on the first call and kept for the rest of the process. That call comes before the timing
// loop in each benchmark, so setup is not measured.
Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		r->mesh = r->vs->mesh_create();
		PoolVector3Array positions, normals;
		PoolVector2Array uvs;
		PoolIntArray indices;
		positions.resize(VERTICES);
		normals.resize(VERTICES);
		uvs.resize(VERTICES);
		indices.resize(VERTICES);
		{
			// The write accessors live only in this block, so they are released before the arrays
			// are stored and packed.
			PoolVector3Array::Write p = positions.write();
			PoolVector3Array::Write n = normals.write();
			PoolVector2Array::Write u = uvs.write();
			PoolIntArray::Write i = indices.write();
			for (int k = 0; k < VERTICES; k++) {
				p[k] = Vector3(float(k % 97), float(k % 89) * 0.5f, float(k) * 0.001f);
				// Already unit length: 0.36 + 0.64 = 1.
				n[k] = Vector3(0.6f, -0.8f, 0.0f);
				u[k] = Vector2(float(k % 64) / 64.0f, 0.25f);
				// Indices run backwards from 65535 to 0, so each vertex is used exactly once.
				i[k] = VERTICES - 1 - k;
			}
		}
		r->arrays.resize(VS::ARRAY_MAX);
		r->arrays[VS::ARRAY_VERTEX] = positions;
		r->arrays[VS::ARRAY_NORMAL] = normals;
		r->arrays[VS::ARRAY_TEX_UV] = uvs;
		r->arrays[VS::ARRAY_INDEX] = indices;
		r->vs->mesh_add_surface_from_arrays(r->mesh, VS::PRIMITIVE_TRIANGLES, r->arrays);
		r->packed_bytes = r->vs->mesh_surface_get_array(r->mesh, 0).size() + r->vs->mesh_surface_get_index_array(r->mesh, 0).size();
		return r;
	}();
	return *instance;
}

} // namespace

static void BM_MeshSurfacePack(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		r.vs->mesh_add_surface_from_arrays(r.mesh, VS::PRIMITIVE_TRIANGLES, r.arrays);
		// The new surface lands at index 1 because surface 0 stays in place. Removing it returns
		// the mesh to one surface, so iterations do not pile up data; the removal is timed too.
		r.vs->mesh_remove_surface(r.mesh, 1);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * r.packed_bytes);
}
BENCHMARK(BM_MeshSurfacePack);

static void BM_MeshSurfaceUnpack(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		Array back = r.vs->mesh_surface_get_arrays(r.mesh, 0);
		benchmark::DoNotOptimize(back);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * r.packed_bytes);
}
BENCHMARK(BM_MeshSurfaceUnpack);

// The reference: the packed bytes copied once into a fresh buffer.
static void BM_MeshSurfaceReferenceMemcpy(benchmark::State &state) {
	Rig &r = rig();
	std::vector<uint8_t> source(size_t(r.packed_bytes), 1);
	for (auto _ : state) {
		std::vector<uint8_t> copy(source.size());
		memcpy(copy.data(), source.data(), source.size());
		benchmark::DoNotOptimize(copy.data());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * r.packed_bytes);
}
BENCHMARK(BM_MeshSurfaceReferenceMemcpy);
