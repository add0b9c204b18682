// A grid map's stored properties from arbitrary bytes: "data" with a "cells" array of any
// length and any words (keys with every bit pattern, items and orientations beyond their
// fields), and "baked_meshes" arrays mixing meshes with other values; then the used cells,
// an octant update and a save. Any input must end without a crash or a hang; refused
// lengths leave the cells as they were, and the saved data loads back equal.

#include <cstdint>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/dictionary.h"
#include "core/message_queue.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/gridmap/grid_map.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/scene_string_names.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/fuzz/fuzz_bytes.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

VisualServerRaster *visual = nullptr;
PhysicsServerSW *physics = nullptr;
MessageQueue *queue = nullptr;
Ref<MeshLibrary> *library = nullptr;

Ref<ArrayMesh> triangle() {
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	Array arrays;
	arrays.resize(VS::ARRAY_MAX);
	PoolVector3Array vertices;
	vertices.push_back(Vector3());
	vertices.push_back(Vector3(1, 0, 0));
	vertices.push_back(Vector3(0, 0, 1));
	arrays[VS::ARRAY_VERTEX] = vertices;
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

// A word that is mostly a key or cell near the origin, sometimes any pattern.
int32_t cell_word(FuzzBytes &r) {
	const uint8_t kind = r.byte();
	if (kind < 160) {
		const int16_t a = int16_t(int(r.byte() % 24) - 12);
		const int16_t b = int16_t(int(r.byte() % 24) - 12);
		return int32_t(uint32_t(uint16_t(a)) | (uint32_t(uint16_t(b)) << 16));
	}
	if (kind < 200) {
		return int32_t(uint32_t(r.byte() % 4) | (uint32_t(r.byte() % 32) << 16));
	}
	return int32_t(r.word());
}

PoolIntArray cells_of(const Variant &p_data) {
	const Dictionary d = p_data;
	return d.get("cells");
}

void release() {
	if (library) {
		delete library;
		library = nullptr;
	}
	physics->finish();
	free_object(physics);
	visual->finish();
	free_object(visual);
	free_object(queue);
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
	ClassDB::register_class<GridMap>();
	ClassDB::register_class<MeshLibrary>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_class<BoxShape>();
	queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual = new_object<VisualServerRaster>();
	visual->init();
	physics = new_object<PhysicsServerSW>();
	physics->init();
	library = new Ref<MeshLibrary>();
	library->create_new();
	Ref<BoxShape> box;
	box.create_new();
	for (int i = 0; i < 3; i++) {
		(*library)->create_item(i);
		(*library)->set_item_mesh(i, triangle());
		Vector<MeshLibrary::ShapeData> shapes;
		MeshLibrary::ShapeData sd;
		sd.shape = box;
		shapes.push_back(sd);
		(*library)->set_item_shapes(i, shapes);
	}
	atexit(release);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	print_errors_flag = false;
	print_lines_flag = false;
	FuzzBytes r{ p_data, p_size };

	GridMap *g = new_object<GridMap>();
	g->post_initialize();
	g->set_mesh_library(*library);
	const uint8_t octant = r.byte();
	if (octant & 0x80) {
		g->set_octant_size(int(int8_t(octant)) / 8);
	}
	for (int round = 0; round < 4 && !r.done(); round++) {
		const uint8_t what = r.byte();
		if (what % 3 == 2) {
			Array meshes;
			const int n = r.small(5);
			for (int i = 0; i < n; i++) {
				const uint8_t k = r.byte() % 3;
				meshes.push_back(k == 0 ? Variant(triangle()) : (k == 1 ? Variant(int(r.byte())) : Variant()));
			}
			g->set("baked_meshes", meshes);
			continue;
		}
		const PoolIntArray before = cells_of(g->get("data"));
		PoolIntArray cells;
		const int n = r.small(40);
		for (int i = 0; i < n; i++) {
			cells.push_back(cell_word(r));
		}
		Dictionary d;
		if (what % 3 == 0) {
			d["cells"] = cells;
		}
		bool valid = false;
		g->set("data", d, &valid);
		if (n % 3 != 0 && what % 3 == 0) {
			// Refused: the cells are as they were.
			const PoolIntArray after = cells_of(g->get("data"));
			FUZZ_CHECK(!valid);
			FUZZ_CHECK(after.size() == before.size());
			for (int i = 0; i < after.size(); i++) {
				FUZZ_CHECK(after[i] == before[i]);
			}
		}
		const Array used = g->get_used_cells();
		FUZZ_CHECK(used.size() * 3 == cells_of(g->get("data")).size());
		queue->flush();
	}

	const Variant saved = g->get("data");
	GridMap *again = new_object<GridMap>();
	again->post_initialize();
	again->set_mesh_library(*library);
	again->set("data", saved);
	const PoolIntArray a = cells_of(saved);
	const PoolIntArray b = cells_of(again->get("data"));
	FUZZ_CHECK(a.size() == b.size());
	for (int i = 0; i < a.size(); i++) {
		FUZZ_CHECK(a[i] == b[i]);
	}
	queue->flush();
	free_object(again);
	free_object(g);
	queue->flush();
	return 0;
}
