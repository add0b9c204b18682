// GridMap against references in the same run:
// - 32³ cells of 4 box items set, then one octant update, on the Bullet server; against
//   raw Bullet building the same static compound bodies of boxes (one per octant, added
//   to a collision world) plus a plain loop writing the same multimesh transforms;
// - 1,000,000 set_cell_item calls without an update; against std::map inserts of the same
//   64-bit keys;
// - one cell edited in a filled map, then one update; against rebuilding that octant's
//   body shapes and multimeshes by direct server calls;
// - 1,000 set_cell_item calls a frame from a script's _process for 60 frames; against the
//   same calls from C++ between the same frames.
// Building and freeing what each iteration measures is not timed.
//
// Run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <map>
#include <memory>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/gridmap/grid_map.h"
#include "modules/zvscript/zvscript.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/world.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

// With 32 cells an edge and 8 cells an octant edge, the map has 4 octants per axis, 64 in all, of
// 512 cells each.
constexpr int EDGE = 32;
constexpr int ITEMS = 4;
constexpr int OCTANT = 8;
constexpr float STEP = 1.0f / 60.0f;

// ---- The engine the benchmarks run in ----

ProjectSettings *settings = nullptr;
// World3D and the benchmarks flush this queue by hand; the flush is the point where updates
// deferred by a GridMap run, so its place decides what is timed.
MessageQueue *message_queue = nullptr;
// Stays null when an Engine singleton already exists, so that engine_down frees only an instance
// made here.
Engine *own_engine = nullptr;
VisualServerRaster *visual_server = nullptr;

// Largely the reverse of engine_up. A non-null settings marks the engine as up, so when several
// atexit registrations have piled up, the first call does the work and the later ones return at
// once.
void engine_down() {
	if (!settings) {
		return;
	}
	visual_server->finish();
	free_object(visual_server);
	visual_server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	unregister_zvscript_types();
	free_object(settings);
	settings = nullptr;
	if (own_engine) {
		free_object(own_engine);
		own_engine = nullptr;
	}
	unregister_scene_types();
	unregister_core_types();
}

// Can be called at the start of each benchmark: once settings is set, further calls do nothing and
// the engine stays up between benchmarks. The core types are registered before the scene types and
// GridMap, which build on them.
void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	ClassDB::register_class<GridMap>();
	settings = new_object<ProjectSettings>();
	if (!Engine::get_singleton()) {
		own_engine = new_object<Engine>();
	}
	register_zvscript_types();
	ZVScriptLanguage::get_singleton()->init();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual_server = new_object<VisualServerRaster>();
	visual_server->init();
}

// Benchmarks call this instead of engine_down because later benchmarks still use the same engine.
// By the time the handler runs, the World3D local to each benchmark has been destroyed, which its
// destructor needs, as it uses message_queue.
void schedule_engine_down() {
	atexit(engine_down);
}

// The physics server and a tree whose root world lives in it.
struct World3D {
	PhysicsServer *physics = nullptr;
	SceneTree *tree = nullptr;

	// True picks the Bullet server, false the engine's own software server. Both are cast to the
	// base class to give the conditional one type. The server is initialised before the tree is
	// made, since the tree's world takes its space from it.
	explicit World3D(bool p_bullet) {
		physics = p_bullet ? static_cast<PhysicsServer *>(new_object<BulletPhysicsServer>()) :
							 static_cast<PhysicsServer *>(new_object<PhysicsServerSW>());
		physics->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
	}
	~World3D() {
		// Queued calls may refer to nodes of the tree, so they run while the tree and the server
		// still exist. The tree goes next, and the server last because the tree's world lives in
		// it.
		message_queue->flush();
		tree->finish();
		free_object(tree);
		physics->finish();
		free_object(physics);
	}
	Node *root() const { return tree->get_root(); }
};

// Fills only the vertex slot of the surface arrays, with one triangle in the plane y = 0. The mesh
// is kept this small so that the benchmarks measure cells and instances, not geometry.
Ref<ArrayMesh> triangle_mesh() {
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

// ITEMS items, each a mesh and a box of half extent 1.
Ref<MeshLibrary> box_library() {
	// The items share one box shape, but each gets a mesh of its own, so cells of different items
	// cannot share a multimesh.
	Ref<MeshLibrary> lib;
	lib.create_new();
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(Vector3(1, 1, 1));
	for (int i = 0; i < ITEMS; i++) {
		lib->create_item(i);
		lib->set_item_mesh(i, triangle_mesh());
		Vector<MeshLibrary::ShapeData> shapes;
		MeshLibrary::ShapeData sd;
		sd.shape = box;
		shapes.push_back(sd);
		lib->set_item_shapes(i, shapes);
	}
	return lib;
}

// Stepping by one cell along x, y or z changes the sum by 1, 3 or 7, all odd, so four cells in a
// row hold all four items and a full octant holds 128 of each. For (9, 9, 9) the sum is 9 + 27 +
// 63 = 99, giving item 3. Coordinates must not be negative, or the remainder could be too.
int item_at(int p_x, int p_y, int p_z) {
	return (p_x + p_y * 3 + p_z * 7) % ITEMS;
}

// The library is set before the grid enters the tree. The caller gets a plain pointer and frees
// the grid with free_object before the world is destroyed.
GridMap *new_grid(Node *p_parent, const Ref<MeshLibrary> &p_lib) {
	GridMap *g = new_object<GridMap>();
	g->post_initialize();
	g->set_mesh_library(p_lib);
	p_parent->add_child(g);
	return g;
}

void fill(GridMap *p_grid) {
	for (int z = 0; z < EDGE; z++) {
		for (int y = 0; y < EDGE; y++) {
			for (int x = 0; x < EDGE; x++) {
				p_grid->set_cell_item(x, y, z, item_at(x, y, z));
			}
		}
	}
}

// ---- 32³ cells set, then one update ----

void BM_GridMapFillAndUpdate(benchmark::State &p_state) {
	// The benchmark argument chooses the server: 1 for Bullet, 0 for the software server.
	engine_up();
	World3D world(p_state.range(0) != 0);
	const Ref<MeshLibrary> lib = box_library();
	for (auto _ : p_state) {
		GridMap *g = new_grid(world.root(), lib);
		fill(g);
		// fill only sets the cells; this flush runs the deferred octant update, and the physics
		// step after it makes the server take in the new bodies.
		message_queue->flush();
		world.physics->flush_queries();
		world.physics->step(STEP);
		p_state.PauseTiming();
		// Cells 0 to 31 fall in octants 0 to 3 on each axis, so 4 x 4 x 4 = 64 are expected. Any
		// other count means the update did not do the work being timed.
		if (g->get_octant_count() != (EDGE / OCTANT) * (EDGE / OCTANT) * (EDGE / OCTANT)) {
			p_state.SkipWithError("no octants");
		}
		free_object(g);
		// Whatever freeing the grid queued is run here, with the timer stopped, so that it does
		// not leak into the next iteration.
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * EDGE * EDGE * EDGE);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapFillAndUpdate)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The same octants in raw Bullet: one static object per octant with a compound of the
// cells' boxes, in a collision world; and per octant and item the cell transforms written
// into a flat buffer, as a multimesh holds them.
void BM_GridMapFillReferenceBullet(benchmark::State &p_state) {
	// Declaration order matters: locals are destroyed in reverse, so the collision world goes
	// before the broadphase, dispatcher and configuration it points to.
	btDefaultCollisionConfiguration config;
	btCollisionDispatcher dispatcher(&config);
	btDbvtBroadphase broadphase;
	btCollisionWorld collision_world(&dispatcher, &broadphase, &config);
	btBoxShape box(btVector3(1, 1, 1));
	const int octants = EDGE / OCTANT + 1; // octant 0 holds 0 .. 7, the others 8 each
	for (auto _ : p_state) {
		std::vector<std::unique_ptr<btCompoundShape>> compounds;
		std::vector<std::unique_ptr<btCollisionObject>> objects;
		std::vector<std::vector<float>> buffers;
		std::map<int, std::map<int, std::vector<float>>> per_octant; // octant, item: 12 floats a cell
		std::map<int, btCompoundShape *> octant_shapes;
		for (int z = 0; z < EDGE; z++) {
			for (int y = 0; y < EDGE; y++) {
				for (int x = 0; x < EDGE; x++) {
					// Flattens the octant coordinates into one number. They reach only 31 / 8 = 3,
					// below the stride of 5, so no two octants share a key. Cell (9, 9, 9) is in
					// octant (1, 1, 1), whose key is 1 + 5 + 25 = 31.
					const int key = (x / OCTANT) + (y / OCTANT) * octants + (z / OCTANT) * octants * octants;
					// A new map entry starts as a null pointer, which marks the first cell of an
					// octant. Binding by reference lets the assignment below fill the entry, while
					// compounds keeps ownership of the shape.
					btCompoundShape *&compound = octant_shapes[key];
					if (!compound) {
						compounds.emplace_back(new btCompoundShape());
						compound = compounds.back().get();
					}
					// The centre of a cell 2 units wide, which the box of half extent 1 fills
					// exactly: cell 9 spans 18 to 20 and has its centre at 19.
					const btVector3 origin(x * 2.0f + 1, y * 2.0f + 1, z * 2.0f + 1);
					compound->addChildShape(btTransform(btMatrix3x3::getIdentity(), origin), &box);
					std::vector<float> &buffer = per_octant[key][item_at(x, y, z)];
					// Three rows of four floats, each a row of the identity basis followed by one
					// component of the origin.
					const float xform[12] = { 1, 0, 0, origin.x(), 0, 1, 0, origin.y(), 0, 0, 1, origin.z() };
					buffer.insert(buffer.end(), xform, xform + 12);
				}
			}
		}
		for (auto &entry : octant_shapes) {
			objects.emplace_back(new btCollisionObject());
			objects.back()->setCollisionShape(entry.second);
			// The child shapes already carry their full positions, so the object itself stays at
			// the origin.
			objects.back()->setWorldTransform(btTransform::getIdentity());
			collision_world.addCollisionObject(objects.back().get(), btBroadphaseProxy::StaticFilter,
					btBroadphaseProxy::AllFilter);
		}
		// Copies each list into its final buffer: 64 octants x 4 items make 256 buffers, each of
		// 128 cells x 12 = 1536 floats.
		for (auto &octant : per_octant) {
			for (auto &item : octant.second) {
				buffers.emplace_back(item.second);
			}
		}
		collision_world.updateAabbs();
		benchmark::DoNotOptimize(buffers.data());
		p_state.PauseTiming();
		// The world and the objects hold plain pointers, so teardown goes from user to used:
		// objects leave the world, then are deleted, and only then the compounds they refer to.
		for (auto &object : objects) {
			collision_world.removeCollisionObject(object.get());
		}
		objects.clear();
		compounds.clear();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * EDGE * EDGE * EDGE);
}
BENCHMARK(BM_GridMapFillReferenceBullet)->Unit(benchmark::kMillisecond);

// ---- 1,000,000 set_cell_item calls, no update ----

constexpr int MILLION_EDGE = 100;

void BM_GridMapSetCellsMillion(benchmark::State &p_state) {
	engine_up();
	World3D world(false);
	const Ref<MeshLibrary> lib = box_library();
	for (auto _ : p_state) {
		// The grid is made with the timer stopped, and the queue is not flushed until the timer is
		// stopped again and the grid freed, so the timed part is the million calls alone.
		p_state.PauseTiming();
		GridMap *g = new_grid(world.root(), lib);
		p_state.ResumeTiming();
		for (int z = 0; z < MILLION_EDGE; z++) {
			for (int y = 0; y < MILLION_EDGE; y++) {
				for (int x = 0; x < MILLION_EDGE; x++) {
					g->set_cell_item(x, y, z, item_at(x, y, z));
				}
			}
		}
		p_state.PauseTiming();
		free_object(g);
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * MILLION_EDGE * MILLION_EDGE * MILLION_EDGE);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapSetCellsMillion)->Unit(benchmark::kMillisecond);

void BM_GridMapSetCellsMillionReferenceStdMap(benchmark::State &p_state) {
	for (auto _ : p_state) {
		std::map<uint64_t, uint32_t> cells;
		for (int z = 0; z < MILLION_EDGE; z++) {
			for (int y = 0; y < MILLION_EDGE; y++) {
				for (int x = 0; x < MILLION_EDGE; x++) {
					// Packs 16 bits per axis, x lowest: (1, 2, 3) becomes 0x000300020001. Each
					// value is widened to 64 bits before its shift, as a shift by 32 would not fit
					// an int. With z outermost in the loops, the keys arrive in ascending order.
					const uint64_t key = uint64_t(uint16_t(x)) | (uint64_t(uint16_t(y)) << 16) |
							(uint64_t(uint16_t(z)) << 32);
					cells[key] = uint32_t(item_at(x, y, z));
				}
			}
		}
		benchmark::DoNotOptimize(cells.size());
		p_state.PauseTiming();
		// Emptied here so that freeing a million tree nodes is not timed.
		cells.clear();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * MILLION_EDGE * MILLION_EDGE * MILLION_EDGE);
}
BENCHMARK(BM_GridMapSetCellsMillionReferenceStdMap)->Unit(benchmark::kMillisecond);

// ---- One cell edited in a filled map, one update ----

void BM_GridMapEditOneCell(benchmark::State &p_state) {
	engine_up();
	World3D world(false);
	const Ref<MeshLibrary> lib = box_library();
	GridMap *g = new_grid(world.root(), lib);
	fill(g);
	// Builds the whole map before timing starts, so that each iteration's flush has only the
	// edited octant to update.
	message_queue->flush();
	// The loop steps this through 1, 2, 3, 0, so each pass writes an item other than the one in
	// the cell. The first pass differs too: fill put item 3 there and the loop begins with 1.
	int item = 0;
	for (auto _ : p_state) {
		// Cell (9, 9, 9) lies in octant (1, 1, 1), which holds 512 cells.
		item = (item + 1) % ITEMS;
		g->set_cell_item(9, 9, 9, item);
		message_queue->flush();
	}
	free_object(g);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapEditOneCell)->Unit(benchmark::kMicrosecond);

// The same octant rebuilt by direct server calls: its body's shapes cleared and added
// again, its multimeshes freed and made again with the cells' transforms.
void BM_GridMapEditOneCellReferenceServers(benchmark::State &p_state) {
	engine_up();
	World3D world(false);
	PhysicsServer *ps = world.physics;
	VisualServer *vs = visual_server;
	Ref<BoxShape> box;
	box.create_new();
	box->set_extents(Vector3(1, 1, 1));
	std::vector<Ref<ArrayMesh>> meshes;
	for (int i = 0; i < ITEMS; i++) {
		meshes.push_back(triangle_mesh());
	}
	// The body needs this world's physics space and the instances need its scenario; both come
	// from the world of the root viewport.
	const Ref<World> w = Object::cast_to<Viewport>(world.root())->find_world();
	const RID body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
	ps->body_set_space(body, w->get_space());
	// Each pair holds the instance first and its multimesh second.
	std::vector<std::pair<RID, RID>> multimeshes;
	int item = 0;
	std::vector<int> items(OCTANT * OCTANT * OCTANT);
	for (int i = 0; i < int(items.size()); i++) {
		// Index i runs x fastest, then y, then z, over cells 8 to 15 of each axis, with the same
		// items that fill gives them.
		items[i] = item_at(8 + i % 8, 8 + (i / 8) % 8, 8 + i / 64);
	}
	for (auto _ : p_state) {
		item = (item + 1) % ITEMS;
		// Index 73 is cell (9, 9, 9): 73 % 8 = 1, (73 / 8) % 8 = 1 and 73 / 64 = 1, each added to
		// 8.
		items[1 + 8 + 64] = item;
		ps->body_clear_shapes(body);
		for (auto &mm : multimeshes) {
			// The instance goes before the multimesh it shows. On the first pass the list is
			// empty.
			vs->free(mm.first);
			vs->free(mm.second);
		}
		multimeshes.clear();
		// A multimesh draws a single mesh, so the transforms are grouped by item. Group sizes
		// shift with the edit: after the first pass item 1 has 129 cells and item 3 has 127.
		std::vector<std::vector<Transform>> per_item(ITEMS);
		for (int i = 0; i < int(items.size()); i++) {
			const int x = 8 + i % 8, y = 8 + (i / 8) % 8, z = 8 + i / 64;
			const Transform xform(Basis(), Vector3(x * 2.0f + 1, y * 2.0f + 1, z * 2.0f + 1));
			ps->body_add_shape(body, box->get_rid(), xform, false);
			per_item[items[i]].push_back(xform);
		}
		for (int i = 0; i < ITEMS; i++) {
			const RID mm = vs->multimesh_create();
			// Allocation fixes the instance count, so it comes before the transforms are written
			// by index.
			vs->multimesh_allocate(mm, int(per_item[i].size()), VS::MULTIMESH_TRANSFORM_3D, VS::MULTIMESH_COLOR_NONE,
					VS::MULTIMESH_CUSTOM_DATA_NONE);
			vs->multimesh_set_mesh(mm, meshes[i]->get_rid());
			for (int k = 0; k < int(per_item[i].size()); k++) {
				vs->multimesh_instance_set_transform(mm, k, per_item[i][k]);
			}
			const RID inst = vs->instance_create();
			vs->instance_set_base(inst, mm);
			vs->instance_set_scenario(inst, w->get_scenario());
			// The cell transforms already hold full positions, so the instance adds none.
			vs->instance_set_transform(inst, Transform());
			multimeshes.emplace_back(inst, mm);
		}
	}
	for (auto &mm : multimeshes) {
		vs->free(mm.first);
		vs->free(mm.second);
	}
	// Freed by hand while the server still exists; world destroys it at the end of this function.
	ps->free_rid(body);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapEditOneCellReferenceServers)->Unit(benchmark::kMicrosecond);

// ---- 1,000 calls a frame from a script's _process, 60 frames ----

constexpr int FRAMES = 60;
// The script below repeats this count and the item count as literals, so a change here must be
// made there too.
constexpr int CALLS = 1000;

const char *const PROCESS_SCRIPT = R"(extends GridMap

var frame = 0

func _process(delta):
	var z = frame % 8
	for i in range(1000):
		set_cell_item(i % 10, (i / 10) % 10, z + i / 100, (i + frame) % 4)
	frame += 1
)";

// One physics step and one idle step per frame; _process is called in the idle step. Sixty frames
// simulate one second.
void run_frames(SceneTree *p_tree) {
	for (int f = 0; f < FRAMES; f++) {
		p_tree->iteration(STEP);
		p_tree->idle(STEP);
	}
}

void BM_GridMapScriptProcessCalls(benchmark::State &p_state) {
	engine_up();
	World3D world(false);
	const Ref<MeshLibrary> lib = box_library();
	Ref<ZVScript> script;
	script.create_new();
	script->set_source_code(String(PROCESS_SCRIPT));
	// Compiled once, outside the timing. The grids share the script, but each has its own frame
	// variable starting at 0, so every iteration does the same work.
	if (script->reload() != OK) {
		p_state.SkipWithError("the script does not compile");
		return;
	}
	for (auto _ : p_state) {
		p_state.PauseTiming();
		GridMap *g = new_object<GridMap>();
		g->post_initialize();
		g->set_mesh_library(lib);
		// The script is attached before the node enters the tree, so that its _process is found
		// and turned on when the node becomes ready.
		g->set_script(RefPtr::share(script.ptr()));
		world.root()->add_child(g);
		p_state.ResumeTiming();
		run_frames(world.tree);
		p_state.PauseTiming();
		// A frame fills a 10 x 10 x 10 block starting at z = frame % 8. Over 60 frames the start
		// runs from 0 to 7, so layers 0 to 16 are covered: 17 x 100 = 1700 cells.
		if (g->get_used_cells().size() != 1700) {
			p_state.SkipWithError("the script did not set its cells");
		}
		free_object(g);
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * FRAMES * CALLS);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapScriptProcessCalls)->Unit(benchmark::kMillisecond);

// The same calls from C++, made in the same place: the node's process notification.
class ProcessingGridMap : public GridMap {
	ZARVO_CLASS(ProcessingGridMap, GridMap);

public:
	// Starts at 0 in each new grid, like the script's variable.
	int frame = 0;

protected:
	void _notification(int p_what) {
		if (p_what != NOTIFICATION_PROCESS) {
			return;
		}
		// The arithmetic must match PROCESS_SCRIPT for the comparison to hold. In frame 59, z is
		// 3, and the last call, i = 999, sets cell (9, 9, 12) to item 1058 % 4 = 2.
		const int z = frame % 8;
		for (int i = 0; i < CALLS; i++) {
			set_cell_item(i % 10, (i / 10) % 10, z + i / 100, (i + frame) % 4);
		}
		frame++;
	}
};

void BM_GridMapScriptProcessCallsReferenceCpp(benchmark::State &p_state) {
	engine_up();
	World3D world(false);
	const Ref<MeshLibrary> lib = box_library();
	for (auto _ : p_state) {
		p_state.PauseTiming();
		ProcessingGridMap *g = new_object<ProcessingGridMap>();
		g->post_initialize();
		g->set_mesh_library(lib);
		// No script with a _process is there to turn processing on, so it is asked for directly;
		// without it no cell would be set.
		g->set_process(true);
		world.root()->add_child(g);
		p_state.ResumeTiming();
		run_frames(world.tree);
		p_state.PauseTiming();
		// The same 1700 cells as in the script version, which shows that both made equivalent
		// calls.
		if (g->get_used_cells().size() != 1700) {
			p_state.SkipWithError("the calls did not set their cells");
		}
		free_object(g);
		message_queue->flush();
		p_state.ResumeTiming();
	}
	p_state.SetItemsProcessed(int64_t(p_state.iterations()) * FRAMES * CALLS);
	schedule_engine_down();
}
BENCHMARK(BM_GridMapScriptProcessCallsReferenceCpp)->Unit(benchmark::kMillisecond);

} // namespace
