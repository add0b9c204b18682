#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/os/memory.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

// Counted setters and queries through the visual server singleton (a virtual call, the
// change count, the storage's handle look-up and its record) against a plain loop that
// stores the same values in records found in a std::unordered_map, in the same run.

namespace {

const int TEXTURES = 1024;

struct Rig {
	VisualServer *vs = nullptr;
	std::vector<RID> textures;
};

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		CoreNameTable::create();
		ClassDB::register_class<Object>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		RasterizerDummy::make_current();
		Rig *r = new Rig;
		r->vs = new_object<VisualServerRaster>();
		r->vs->init();
		for (int i = 0; i < TEXTURES; i++) {
			r->textures.push_back(r->vs->texture_create());
		}
		return r;
	}();
	return *instance;
}

struct PlainTexture {
	uint32_t flags = 0;
	String path;
};

} // namespace

static void BM_VisualServerSetAndGetFlags(benchmark::State &state) {
	Rig &r = rig();
	VisualServer *vs = VisualServer::get_singleton();
	uint32_t sum = 0;
	for (auto _ : state) {
		for (int i = 0; i < TEXTURES; i++) {
			vs->texture_set_flags(r.textures[i], uint32_t(i));
			sum += vs->texture_get_flags(r.textures[i]);
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(int64_t(state.iterations()) * TEXTURES * 2);
}
BENCHMARK(BM_VisualServerSetAndGetFlags);

static void BM_PlainMapSetAndGetFlags(benchmark::State &state) {
	std::unordered_map<uint64_t, PlainTexture> records;
	std::vector<uint64_t> ids;
	for (int i = 0; i < TEXTURES; i++) {
		ids.push_back(uint64_t(i) * 2654435761u + 1);
		records[ids.back()] = PlainTexture();
	}
	int32_t changes = 0;
	uint32_t sum = 0;
	for (auto _ : state) {
		for (int i = 0; i < TEXTURES; i++) {
			changes++;
			records.find(ids[i])->second.flags = uint32_t(i);
			sum += records.find(ids[i])->second.flags;
		}
		benchmark::DoNotOptimize(changes);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(int64_t(state.iterations()) * TEXTURES * 2);
}
BENCHMARK(BM_PlainMapSetAndGetFlags);
