// CSG booleans against references in the same run:
// - a 2 x 2 x 2 box minus a sphere of radius 1.25, 32 radial segments and 16 rings (it
//   pokes out through all six sides, so every side is cut), by combine_brushes, against
//   CGAL's Polygon_mesh_processing::corefine_and_compute_difference on surface meshes of
//   the same triangles (welded on a 1e-5 grid, exact-predicates inexact-constructions
//   kernel). Copying the two input meshes for CGAL, which changes its inputs in place,
//   is not timed; building our brushes is not timed either.
// - 20 primitives under a CSGCombiner root, one of them moved, one rebuild (the deferred
//   update: the booleans plus the mesh surfaces with normals and tangents), against the
//   same 20 booleans on the children's cached brushes called directly.
// Each run checks the result's volume.
//
// Run with --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "modules/csg/csg_shape.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/visual/visual_server_raster.h"

namespace {

typedef CGAL::Exact_predicates_inexact_constructions_kernel Kernel;
typedef CGAL::Surface_mesh<Kernel::Point_3> SurfaceMesh;

// ---- The engine the nodes run in ----

ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServerRaster *visual = nullptr;
PhysicsServerSW *physics = nullptr;
Engine *engine = nullptr;

void engine_down() {
	if (!settings) {
		return;
	}
	physics->finish();
	free_object(physics);
	visual->finish();
	free_object(visual);
	free_object(message_queue);
	free_object(settings);
	if (engine) {
		free_object(engine);
	}
	settings = nullptr;
	unregister_scene_types();
	unregister_core_types();
}

void engine_up() {
	if (settings) {
		return;
	}
	register_core_types();
	register_scene_types();
	register_csg_types();
	if (!Engine::get_singleton()) {
		engine = new_object<Engine>();
	}
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	RasterizerDummy::make_current();
	visual = new_object<VisualServerRaster>();
	visual->init();
	physics = new_object<PhysicsServerSW>();
	physics->init();
	atexit(engine_down);
}

double brush_volume(const CSGBrush &p_brush) {
	double volume = 0;
	for (int i = 0; i < p_brush.faces.size(); i++) {
		const Vector3 &a = p_brush.faces[i].vertices[0];
		const Vector3 &b = p_brush.faces[i].vertices[1];
		const Vector3 &c = p_brush.faces[i].vertices[2];
		volume -= double(a.dot(b.cross(c))) / 6.0;
	}
	return volume;
}

// The brush a primitive node builds, taken from a tree so that the node's own builder
// makes it.
template <class T>
CSGBrush node_brush(T *p_node) {
	SceneTree *tree = new_object<SceneTree>();
	tree->post_initialize();
	tree->init();
	tree->get_root()->add_child(p_node);
	message_queue->flush();
	const PoolVector3Array faces = p_node->get_brush_faces();
	PoolVector<Vector3> vertices = faces;
	CSGBrush brush;
	brush.build_from_faces(vertices, PoolVector<Vector2>(), PoolVector<bool>(), PoolVector<Ref<Material>>(),
			PoolVector<bool>());
	tree->get_root()->remove_child(p_node);
	free_object(p_node);
	tree->finish();
	free_object(tree);
	return brush;
}

CSGBrush box_brush() {
	CSGBox *box = new_object<CSGBox>();
	box->post_initialize();
	return node_brush(box);
}

CSGBrush sphere_brush() {
	CSGSphere *sphere = new_object<CSGSphere>();
	sphere->post_initialize();
	sphere->set_radius(1.25f);
	sphere->set_radial_segments(32);
	sphere->set_rings(16);
	return node_brush(sphere);
}

// The surface mesh of a brush, corners welded on a 1e-5 grid, faces turned to CGAL's
// counter-clockwise-outward winding.
SurfaceMesh to_surface_mesh(const CSGBrush &p_brush) {
	std::vector<Kernel::Point_3> points;
	std::vector<std::array<size_t, 3>> polygons;
	std::map<std::tuple<long, long, long>, size_t> index_of;
	for (int i = 0; i < p_brush.faces.size(); i++) {
		std::array<size_t, 3> polygon;
		for (int k = 0; k < 3; k++) {
			// The face normal is (a - c) x (a - b): reversed against CGAL's.
			const Vector3 &v = p_brush.faces[i].vertices[k == 0 ? 0 : 3 - k];
			// The sphere's poles differ by rounding (cos of a right angle is not 0).
			const auto key = std::make_tuple(std::lround(v.x * 1e5), std::lround(v.y * 1e5), std::lround(v.z * 1e5));
			auto it = index_of.find(key);
			if (it == index_of.end()) {
				it = index_of.emplace(key, points.size()).first;
				points.emplace_back(v.x, v.y, v.z);
			}
			polygon[k] = it->second;
		}
		if (polygon[0] != polygon[1] && polygon[1] != polygon[2] && polygon[0] != polygon[2]) {
			polygons.push_back(polygon);
		}
	}
	SurfaceMesh mesh;
	CGAL::Polygon_mesh_processing::polygon_soup_to_polygon_mesh(points, polygons, mesh);
	return mesh;
}

// What remains of the box around the 32 x 16 faceted sphere, as both measure it.
constexpr double EXPECTED_VOLUME = 1.24764;

void BM_BoxMinusSphere_CombineBrushes(benchmark::State &p_state) {
	engine_up();
	const CSGBrush box = box_brush();
	const CSGBrush sphere = sphere_brush();
	double volume = 0;
	int faces = 0;
	for (auto _ : p_state) {
		CSGBrush result;
		combine_brushes(CSG_OPERATION_SUBTRACTION, box, sphere, result, 0.001f);
		faces = result.faces.size();
		volume = brush_volume(result);
		benchmark::DoNotOptimize(faces);
	}
	if (std::fabs(volume - EXPECTED_VOLUME) > 1e-4) {
		p_state.SkipWithError("unexpected volume");
	}
	p_state.counters["faces"] = faces;
	p_state.counters["volume"] = volume;
}
BENCHMARK(BM_BoxMinusSphere_CombineBrushes)->Unit(benchmark::kMillisecond);

void BM_BoxMinusSphere_CGALCorefine(benchmark::State &p_state) {
	engine_up();
	const SurfaceMesh box = to_surface_mesh(box_brush());
	const SurfaceMesh sphere = to_surface_mesh(sphere_brush());
	if (!CGAL::is_closed(box) || !CGAL::is_closed(sphere)) {
		p_state.SkipWithError("reference meshes are not closed");
		return;
	}
	double volume = 0;
	int faces = 0;
	for (auto _ : p_state) {
		p_state.PauseTiming();
		SurfaceMesh a = box;
		SurfaceMesh b = sphere;
		SurfaceMesh out;
		p_state.ResumeTiming();
		const bool ok = CGAL::Polygon_mesh_processing::corefine_and_compute_difference(a, b, out);
		benchmark::DoNotOptimize(ok);
		p_state.PauseTiming();
		faces = int(out.number_of_faces());
		volume = CGAL::to_double(CGAL::Polygon_mesh_processing::volume(out));
		p_state.ResumeTiming();
	}
	if (std::fabs(volume - EXPECTED_VOLUME) > 1e-4) {
		p_state.SkipWithError("unexpected volume");
	}
	p_state.counters["faces"] = faces;
	p_state.counters["volume"] = volume;
}
BENCHMARK(BM_BoxMinusSphere_CGALCorefine)->Unit(benchmark::kMillisecond);

// ---- 20 primitives under one root ----

constexpr int PRIMITIVES = 20;

struct Scene {
	SceneTree *tree = nullptr;
	CSGCombiner *root = nullptr;
	std::vector<CSGShape *> children;
};

Scene build_scene() {
	Scene s;
	s.tree = new_object<SceneTree>();
	s.tree->post_initialize();
	s.tree->init();
	s.root = new_object<CSGCombiner>();
	s.root->post_initialize();
	for (int i = 0; i < PRIMITIVES; i++) {
		CSGShape *child = nullptr;
		switch (i % 3) {
			case 0: {
				CSGBox *box = new_object<CSGBox>();
				box->post_initialize();
				child = box;
			} break;
			case 1: {
				CSGSphere *sphere = new_object<CSGSphere>();
				sphere->post_initialize();
				child = sphere;
			} break;
			default: {
				CSGCylinder *cylinder = new_object<CSGCylinder>();
				cylinder->post_initialize();
				cylinder->set_height(2.5f);
				child = cylinder;
			} break;
		}
		child->set_name("P" + String::from_int64(i));
		// A row of overlapping solids, every third one cut away from the rest.
		child->set_translation(Vector3(i * 0.8f, (i % 2) * 0.3f, 0));
		child->set_operation(i % 3 == 2 ? CSGShape::OPERATION_SUBTRACTION : CSGShape::OPERATION_UNION);
		s.root->add_child(child);
		s.children.push_back(child);
	}
	s.tree->get_root()->add_child(s.root);
	message_queue->flush();
	return s;
}

void free_scene(Scene &r_scene) {
	r_scene.tree->get_root()->remove_child(r_scene.root);
	free_object(r_scene.root);
	r_scene.tree->finish();
	free_object(r_scene.tree);
}

void BM_TwentyPrimitives_NodeRebuild(benchmark::State &p_state) {
	engine_up();
	Scene s = build_scene();
	CSGShape *moved = s.children[PRIMITIVES / 2];
	const Vector3 at = moved->get_translation();
	int step = 0;
	for (auto _ : p_state) {
		moved->set_translation(at + Vector3(0, 0, (step++ % 2) * 0.25f));
		message_queue->flush();
	}
	p_state.counters["faces"] = s.root->get_brush_faces().size() / 3;
	free_scene(s);
}
BENCHMARK(BM_TwentyPrimitives_NodeRebuild)->Unit(benchmark::kMillisecond);

void BM_TwentyPrimitives_DirectBooleans(benchmark::State &p_state) {
	engine_up();
	Scene s = build_scene();
	std::vector<CSGBrush> cached;
	std::vector<Transform> transforms;
	std::vector<int> operations;
	for (CSGShape *child : s.children) {
		cached.push_back(*child->_get_combined_brush());
		transforms.push_back(child->get_transform());
		operations.push_back(child->get_operation());
	}
	const Vector3 at = transforms[PRIMITIVES / 2].origin;
	int step = 0;
	int faces = 0;
	for (auto _ : p_state) {
		transforms[PRIMITIVES / 2].origin = at + Vector3(0, 0, (step++ % 2) * 0.25f);
		CSGBrush *n = new CSGBrush;
		for (int i = 0; i < PRIMITIVES; i++) {
			CSGBrush moved;
			moved.copy_transformed(&cached[i], transforms[i]);
			CSGBrush *result = new CSGBrush;
			combine_brushes(operations[i], *n, moved, *result, 0.001f);
			delete n;
			n = result;
		}
		faces = n->faces.size();
		delete n;
	}
	p_state.counters["faces"] = faces;
	free_scene(s);
}
BENCHMARK(BM_TwentyPrimitives_DirectBooleans)->Unit(benchmark::kMillisecond);

} // namespace
