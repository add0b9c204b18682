// Turns bytes into a GI probe's voxel octree, a light that touches it and a lightmap
// capture's octree, then runs the probe set-up, one bake on the bake thread and the capture
// sampling of a mesh inside the capture. Bad data must leave the probe invalid with a
// report: no crash, hang, read past a buffer, sanitizer report or engine block left.

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/os/memory.h"
#include "core/pool_vector.h"
#include "core/print_string.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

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
	float real() {
		const uint8_t b = byte();
		if (b & 0x80) {
			const uint32_t bits = word();
			float f;
			memcpy(&f, &bits, sizeof(f));
			return f;
		}
		return (int(b) - 32) / 8.0f;
	}
};

struct FuzzStorage : public RasterizerStorageDummy {
	RID_Owner<RID_Data> owner;
	RID_Data records[4];
	std::map<RID, VS::InstanceKind> kinds;
	PoolIntArray gi_data;
	PoolVector<LightmapCaptureOctree> capture;
	int capture_levels = 1;
	int range = 1;
	float propagation = 0;
	float light_params[VS::LIGHT_PARAM_MAX] = {};
	VS::LightType light_type = VS::LIGHT_OMNI;
	RID gi, light, mesh, capture_base;

	FuzzStorage() {
		gi = owner.make_rid(&records[0]);
		light = owner.make_rid(&records[1]);
		mesh = owner.make_rid(&records[2]);
		capture_base = owner.make_rid(&records[3]);
		kinds[gi] = VS::INSTANCE_GI_PROBE;
		kinds[light] = VS::INSTANCE_LIGHT;
		kinds[mesh] = VS::INSTANCE_MESH;
		kinds[capture_base] = VS::INSTANCE_LIGHTMAP_CAPTURE;
	}
	VS::InstanceKind get_base_type(RID p_rid) const override {
		auto it = kinds.find(p_rid);
		return it == kinds.end() ? VS::INSTANCE_NONE : it->second;
	}
	AABB box() const { return AABB(Vector3(-1, -1, -1), Vector3(70, 70, 70)); }
	AABB mesh_get_aabb(RID, RID) const override { return box(); }
	int mesh_get_surface_count(RID) const override { return 1; }
	int mesh_get_blend_shape_count(RID) const override { return 0; }
	AABB light_get_aabb(RID) const override { return box(); }
	AABB gi_probe_get_bounds(RID) const override { return box(); }
	AABB lightmap_capture_get_bounds(RID) const override { return box(); }
	VS::LightType light_get_type(RID) const override { return light_type; }
	float light_get_param(RID, VS::LightParam p_param) override { return light_params[p_param]; }
	Color light_get_color(RID) override { return Color(1, 0.5f, 0.25f); }
	PoolIntArray gi_probe_get_dynamic_data(RID) const override { return gi_data; }
	int gi_probe_get_dynamic_range(RID) const override { return range; }
	float gi_probe_get_propagation(RID) const override { return propagation; }
	float gi_probe_get_cell_size(RID) const override { return 1; }
	Transform gi_probe_get_to_cell_xform(RID) const override { return Transform(); }
	const PoolVector<LightmapCaptureOctree> *lightmap_capture_get_octree_ptr(RID) const override { return &capture; }
	int lightmap_capture_get_octree_cell_subdiv(RID) const override { return capture_levels; }
	Transform lightmap_capture_get_octree_cell_transform(RID) const override { return Transform(); }
	float lightmap_capture_get_energy(RID) const override { return 1; }
	bool lightmap_capture_is_interior(RID) const override { return false; }
};

struct FuzzScene : public VisualServerScene {
	Instance *instance(RID p_rid) { return instance_owner.getornull(p_rid); }
	void setup(Instance *p_probe) { _setup_gi_probe(p_probe); }
	void frame() { _update_gi_probes(); }
};

FuzzStorage *storage = nullptr;
RasterizerSceneDummy *render = nullptr;
FuzzScene *scene = nullptr;

void release() {
	free_object(scene);
	delete render;
	delete storage;
}

void run(const uint8_t *p_data, size_t p_size) {
	Input in{ p_data, p_size };

	// The probe octree: a header of small, sometimes wrong numbers, then cells of raw words.
	const int levels = int(in.byte() % 20) - 1;
	const int cells = in.byte() % 40;
	std::vector<int> ints(16, 0);
	ints[1] = levels;
	for (int i = 2; i <= 4; i++) {
		ints[i] = int(in.byte() % 70) - 2;
	}
	ints[5] = int(in.byte() % 48) - 2;
	for (int c = 0; c < cells * 12 && in.at < in.size; c++) {
		const uint8_t kind = in.byte();
		// Children: mostly none or a near index, so that real trees come up often.
		if (c % 12 < 8) {
			ints.push_back(kind & 1 ? -1 : int(kind >> 1) % 48);
		} else {
			ints.push_back(int(in.word()));
		}
	}
	storage->gi_data.resize(int(ints.size()));
	{
		PoolIntArray::Write w = storage->gi_data.write();
		memcpy(w.ptr(), ints.data(), ints.size() * sizeof(int));
	}
	storage->range = int(in.byte()) - 8;
	storage->propagation = in.real();
	storage->light_type = VS::LightType(in.byte() % 4);
	for (int i = 0; i < VS::LIGHT_PARAM_MAX; i++) {
		storage->light_params[i] = in.real();
	}
	const Vector3 light_at(in.real(), in.real(), in.real());

	// The capture octree: raw cells.
	storage->capture_levels = int(in.byte() % 20) - 1;
	const int capture_cells = in.byte() % 12;
	storage->capture.resize(capture_cells);
	{
		PoolVector<RasterizerStorage::LightmapCaptureOctree>::Write w = storage->capture.write();
		for (int c = 0; c < capture_cells; c++) {
			RasterizerStorage::LightmapCaptureOctree &cell = w.ptr()[c];
			for (int k = 0; k < 6; k++) {
				for (int j = 0; j < 3; j++) {
					cell.light[k][j] = uint16_t(in.word());
				}
			}
			cell.alpha = in.real();
			for (int k = 0; k < 8; k++) {
				const uint8_t b = in.byte();
				cell.children[k] = b & 1 ? 0xFFFFFFFF : uint32_t(b >> 1) % 16;
			}
		}
	}

	const RID scenario = scene->scenario_create();
	RID instances[4];
	const RID bases[4] = { storage->gi, storage->light, storage->mesh, storage->capture_base };
	for (int i = 0; i < 4; i++) {
		instances[i] = scene->instance_create();
		scene->instance_set_base(instances[i], bases[i]);
		scene->instance_set_scenario(instances[i], scenario);
	}
	scene->instance_set_transform(instances[1], Transform(Basis(), light_at));
	scene->instance_set_transform(instances[2], Transform(Basis(), Vector3(in.real(), in.real(), in.real())));
	scene->update_dirty_instances(); // pairs, and samples the mesh's captures

	VisualServerScene::Instance *probe = scene->instance(instances[0]);
	VisualServerScene::InstanceGIProbeData *gi = static_cast<VisualServerScene::InstanceGIProbeData *>(probe->kind_data);
	scene->setup(probe);
	if (!gi->invalid) {
		FUZZ_CHECK(gi->enabled);
		// The frame's check hands the probe to the bake thread; freeing it below waits
		// for that bake.
		scene->frame();
	}
	for (int i = 0; i < 4; i++) {
		scene->free(instances[i]);
	}
	scene->free(scenario);
	storage->gi_data = PoolIntArray();
	storage->capture = PoolVector<RasterizerStorage::LightmapCaptureOctree>();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	print_errors_flag = false;
	print_lines_flag = false;
	StringName::setup();
	PoolAllocationTable::create();
	storage = new FuzzStorage;
	render = new RasterizerSceneDummy;
	VSG::storage = storage;
	VSG::scene_render = render;
	scene = new_object<FuzzScene>();
	// The handle tables take their first blocks with the first records and keep them.
	scene->free(scene->instance_create());
	scene->free(scene->scenario_create());
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	if (p_size > 16384) {
		return 0;
	}
	// The index's pools and the handle tables keep the blocks of their first use.
	static bool warmed = false;
	if (!warmed) {
		run(p_data, p_size);
		warmed = true;
	}
	const uint64_t blocks_before = Memory::get_live_blocks();
	run(p_data, p_size);
	FUZZ_CHECK(Memory::get_live_blocks() == blocks_before);
	return 0;
}
