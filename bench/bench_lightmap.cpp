/*
 * Builds a scene of mesh instances around a lightmap node and times gathering them and assigning
 * their lightmaps, through the node and through hand-written equivalents. engine_up starts the
 * engine on first use and leaves it running until process exit, while each benchmark makes and
 * destroys its own Scene. The gather pair fills the same record types and reports how many meshes
 * it found. The assign benchmarks use the same texture size and rectangle, and undo their
 * assignments with the timer stopped.
 */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/baked_lightmap.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/visual/visual_server_raster.h"

// The baked lightmap node against plain references, in the same run:
// - gathering 10,000 mesh instances under a BakedLightmap (find_meshes_and_lights) against
//   a plain recursive walk that calls the same getters and box tests and fills the same
//   records;
// - handing 10,000 users their lightmap when the node enters the tree (its ready) against
//   the same instance_set_use_lightmap calls made directly.
// Ratios: BM_Gather / BM_PlainGather and BM_AssignOnEnter / BM_DirectAssign; beside the
// latter, BM_AssignOnEnter / BM_DirectAssignWithLookup, whose calls also resolve each
// user's path.

namespace {

// settings also serves as the flag for a running engine: engine_up returns early when it is set
// and engine_down when it is null.
ProjectSettings *settings = nullptr;
MessageQueue *message_queue = nullptr;
VisualServer *server = nullptr;

// Takes things down in the reverse of engine_up's order, so the objects are freed while their
// types are still registered. Runs from atexit, after the benchmarks have destroyed their scenes.
void engine_down() {
	if (!settings) {
		return;
	}
	server->finish();
	free_object(server);
	server = nullptr;
	free_object(message_queue);
	message_queue = nullptr;
	free_object(settings);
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
	settings = new_object<ProjectSettings>();
	message_queue = new_object<MessageQueue>();
	// The rasterizer is selected before the visual server is created and initialised; keep this
	// order.
	RasterizerDummy::make_current();
	server = new_object<VisualServerRaster>();
	server->init();
	atexit(engine_down);
}

const int mesh_count = 10000;

// One triangle with normals and a second UV set: a mesh a bake takes in.
Ref<ArrayMesh> bakeable_mesh() {
	Array arrays;
	// The array is indexed by the Mesh::ARRAY_ constants, so it needs a slot for each of them;
	// slots that are not filled stay null.
	arrays.resize(Mesh::ARRAY_MAX);
	PoolVector3Array vertices, normals;
	PoolVector2Array uv2;
	// The triangle is 0.2 wide and high, less than the 0.24 spacing used in Scene, so neighbouring
	// meshes do not overlap. Its second UV set simply repeats x and y.
	const Vector3 corners[] = { Vector3(0, 0, 0), Vector3(0.2f, 0, 0), Vector3(0, 0.2f, 0) };
	for (const Vector3 &v : corners) {
		vertices.push_back(v);
		normals.push_back(Vector3(0, 0, 1));
		uv2.push_back(Vector2(v.x, v.y));
	}
	arrays[Mesh::ARRAY_VERTEX] = vertices;
	arrays[Mesh::ARRAY_NORMAL] = normals;
	arrays[Mesh::ARRAY_TEX_UV2] = uv2;
	Ref<ArrayMesh> mesh;
	mesh.create_new();
	mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays);
	return mesh;
}

// A scene: a root, the lightmap node, and mesh instances in rows of 100 under 100 groups,
// spread over a box larger than the node's, so some lie outside it.
struct Scene {
	SceneTree *tree = nullptr;
	Spatial *root = nullptr;
	BakedLightmap *lightmap = nullptr;
	// Plain pointers to nodes that live under root; they are valid only until the destructor frees
	// root.
	Vector<MeshInstance *> instances;

	// The whole branch is assembled before root joins the tree, so the nodes enter it together in
	// the last step.
	Scene() {
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = new_object<Spatial>();
		root->set_name("Scene");
		lightmap = new_object<BakedLightmap>();
		lightmap->set_name("Lightmap");
		root->add_child(lightmap);
		// The owner is set after add_child, once root is an ancestor. It matters to the
		// measurement: plain_walk skips a child that has no owner.
		lightmap->set_owner(root);
		const Ref<ArrayMesh> mesh = bakeable_mesh();
		for (int g = 0; g < 100; g++) {
			Spatial *group = new_object<Spatial>();
			group->set_name(String("Group") + String::num(g));
			root->add_child(group);
			group->set_owner(root);
			for (int i = 0; i < mesh_count / 100; i++) {
				MeshInstance *mi = new_object<MeshInstance>();
				// Names repeat from group to group but are unique within one, so every instance
				// still has its own path for the lightmap data.
				mi->set_name(String("Mesh") + String::num(i));
				mi->set_mesh(mesh);
				mi->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
				// Both axes run from -12 to 99 * 0.24 - 12 = 11.76; for example i = 50 in group 0
				// lands at (0, -12, 0).
				mi->set_translation(Vector3(float(i % 100) * 0.24f - 12, float(g) * 0.24f - 12, 0));
				group->add_child(mi);
				mi->set_owner(root);
				instances.push_back(mi);
			}
		}
		tree->get_root()->add_child(root);
	}
	// root leaves the tree before it is freed, and the tree is finished only after that. The nodes
	// below root are freed through it, so the lightmap node must be back under root by now.
	~Scene() {
		tree->get_root()->remove_child(root);
		free_object(root);
		tree->finish();
		free_object(tree);
	}
};

// The reference walk: the same getters and box tests, the same records, nothing else.
void plain_walk(const BakedLightmap *p_lightmap, Node *p_node, const AABB &p_bounds, const Transform &p_inverse,
		Vector<BakedLightmap::FoundMesh> &r_meshes, Vector<BakedLightmap::FoundLight> &r_lights) {
	if (MeshInstance *mi = Object::cast_to<MeshInstance>(p_node)) {
		const Ref<Mesh> mesh = mi->get_mesh();
		if (mi->get_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT) && mi->is_visible_in_tree() && mesh.is_valid()) {
			// A mesh qualifies only if it has at least one surface and every surface is made of
			// triangles with normals and a second UV set; a single unsuitable surface rejects the
			// whole mesh.
			bool ok = mesh->get_surface_count() > 0;
			for (int s = 0; s < mesh->get_surface_count(); s++) {
				const uint32_t format = mesh->surface_get_format(s);
				ok = ok && mesh->surface_get_primitive_type(s) == Mesh::PRIMITIVE_TRIANGLES &&
						(format & Mesh::ARRAY_FORMAT_TEX_UV2) && (format & Mesh::ARRAY_FORMAT_NORMAL);
			}
			// p_inverse brings the mesh into the lightmap node's local space, where p_bounds is
			// defined, so the box test still holds when the node is moved or rotated.
			const Transform xf = p_inverse * mi->get_global_transform();
			if (ok && xf.xform(mesh->get_aabb()).intersects(p_bounds)) {
				BakedLightmap::FoundMesh found;
				found.cast_shadows = mi->get_cast_shadows_setting() != GeometryInstance::SHADOW_CASTING_SETTING_OFF;
				found.generate_lightmap = mi->get_generate_lightmap();
				found.xform = xf;
				found.node_path = p_lightmap->get_path_to(mi);
				found.mesh = mesh;
				// The scale setting is used as an exponent: 0 gives 1, 1 gives 2, 2 gives 4.
				found.lightmap_scale = 1 << int(mi->get_lightmap_scale());
				const Ref<Material> override_material = mi->get_material_override();
				for (int s = 0; s < mesh->get_surface_count(); s++) {
					// One entry per surface, in surface order. A material override on the instance
					// replaces the material of all its surfaces.
					found.overrides.push_back(override_material.is_valid() ? override_material : mi->get_surface_material(s));
				}
				r_meshes.push_back(found);
			}
		}
	} else if (Spatial *spatial = Object::cast_to<Spatial>(p_node)) {
		// Spatial nodes that are not mesh instances, such as the groups, are asked by method name
		// for extra meshes. Only the size of the answer is used, to keep the call in the measured
		// work.
		const Array meshes = spatial->call("get_bake_meshes");
		benchmark::DoNotOptimize(meshes.size());
	}
	// Tested separately from the branches above, since a light can also be a Spatial. Scene
	// contains no lights, so r_lights stays empty here.
	if (Light *light = Object::cast_to<Light>(p_node)) {
		r_lights.push_back({ p_inverse * light->get_global_transform(), light });
	}
	for (int i = 0; i < p_node->get_child_count(); i++) {
		Node *child = p_node->get_child(i);
		// A child without an owner is skipped together with everything below it; the node the walk
		// starts from is not tested.
		if (child->get_owner()) {
			plain_walk(p_lightmap, child, p_bounds, p_inverse, r_meshes, r_lights);
		}
	}
}

void BM_Gather(benchmark::State &state) {
	engine_up();
	Scene scene;
	int64_t found = 0;
	for (auto _ : state) {
		Vector<BakedLightmap::FoundMesh> meshes;
		Vector<BakedLightmap::FoundLight> lights;
		scene.lightmap->find_meshes_and_lights(scene.root, meshes, lights);
		found = meshes.size();
		benchmark::DoNotOptimize(meshes.ptr());
	}
	// The count is shown beside the time so it can be compared with BM_PlainGather's; the times
	// are comparable only if both found the same number.
	state.counters["found"] = double(found);
}
BENCHMARK(BM_Gather)->Unit(benchmark::kMillisecond);

void BM_PlainGather(benchmark::State &state) {
	engine_up();
	Scene scene;
	int64_t found = 0;
	for (auto _ : state) {
		Vector<BakedLightmap::FoundMesh> meshes;
		Vector<BakedLightmap::FoundLight> lights;
		// The bounds and the inverse transform are worked out once per walk, inside the timed
		// part.
		plain_walk(scene.lightmap, scene.root, scene.lightmap->get_aabb(),
				scene.lightmap->get_global_transform().affine_inverse(), meshes, lights);
		found = meshes.size();
		benchmark::DoNotOptimize(meshes.ptr());
	}
	state.counters["found"] = double(found);
}
BENCHMARK(BM_PlainGather)->Unit(benchmark::kMillisecond);

Ref<ImageTexture> lightmap_texture() {
	Ref<ImageTexture> texture;
	texture.create_new();
	texture->create(16, 16, Image::FORMAT_RGBA8);
	return texture;
}

void BM_AssignOnEnter(benchmark::State &state) {
	engine_up();
	Scene scene;
	const Ref<ImageTexture> texture = lightmap_texture();
	Ref<BakedLightmapData> data;
	data.create_new();
	for (int i = 0; i < scene.instances.size(); i++) {
		// The paths are relative to the lightmap node, so they are collected while it still shares
		// a tree with the instances, before the removal below.
		data->add_user(scene.lightmap->get_path_to(scene.instances[i]), texture, -1, Rect2(0, 0, 0.5f, 0.5f), -1);
	}
	// With the node outside the tree when it receives its data, the add_child in the loop is the
	// step that assigns the lightmaps.
	scene.root->remove_child(scene.lightmap);
	scene.lightmap->set_light_data(data);
	for (auto _ : state) {
		// Ready hands every user its lightmap.
		scene.root->add_child(scene.lightmap);
		state.PauseTiming();
		scene.root->remove_child(scene.lightmap);
		state.ResumeTiming();
	}
	// Puts the node back under root, so that Scene's destructor frees it with the rest.
	scene.root->add_child(scene.lightmap);
}
BENCHMARK(BM_AssignOnEnter)->Unit(benchmark::kMillisecond);

void BM_DirectAssign(benchmark::State &state) {
	engine_up();
	Scene scene;
	const Ref<ImageTexture> texture = lightmap_texture();
	Ref<BakedLightmapData> data;
	data.create_new();
	scene.lightmap->set_light_data(data); // makes the node's instance a capture, as in the tree
	// Both RIDs are fetched once, leaving only the instance lookup and the server call in the
	// timed loop.
	const RID capture = scene.lightmap->get_instance();
	const RID lightmap = texture->get_rid();
	for (auto _ : state) {
		for (int i = 0; i < scene.instances.size(); i++) {
			server->instance_set_use_lightmap(scene.instances[i]->get_instance(), capture, lightmap, -1,
					Rect2(0, 0, 0.5f, 0.5f));
		}
		state.PauseTiming();
		// Clears the assignment with an empty RID and the full rectangle, so each timed round
		// starts from users without a lightmap.
		for (int i = 0; i < scene.instances.size(); i++) {
			server->instance_set_use_lightmap(scene.instances[i]->get_instance(), capture, RID(), -1, Rect2(0, 0, 1, 1));
		}
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DirectAssign)->Unit(benchmark::kMillisecond);

// A fairer reference beside it: the direct calls, each after looking its node up by the
// same relative path the data stores, as the node must.
void BM_DirectAssignWithLookup(benchmark::State &state) {
	engine_up();
	Scene scene;
	const Ref<ImageTexture> texture = lightmap_texture();
	Ref<BakedLightmapData> data;
	data.create_new();
	scene.lightmap->set_light_data(data);
	const RID capture = scene.lightmap->get_instance();
	const RID lightmap = texture->get_rid();
	// Working out the paths is setup; only resolving them is timed.
	Vector<NodePath> paths;
	for (int i = 0; i < scene.instances.size(); i++) {
		paths.push_back(scene.lightmap->get_path_to(scene.instances[i]));
	}
	for (auto _ : state) {
		for (int i = 0; i < paths.size(); i++) {
			// The result is used without a null check: every path was taken from a VisualInstance
			// in this scene, and the nodes do not move during the loop.
			VisualInstance *vi = Object::cast_to<VisualInstance>(scene.lightmap->get_node(paths[i]));
			server->instance_set_use_lightmap(vi->get_instance(), capture, lightmap, -1, Rect2(0, 0, 0.5f, 0.5f));
		}
		state.PauseTiming();
		for (int i = 0; i < scene.instances.size(); i++) {
			server->instance_set_use_lightmap(scene.instances[i]->get_instance(), capture, RID(), -1, Rect2(0, 0, 1, 1));
		}
		state.ResumeTiming();
	}
}
BENCHMARK(BM_DirectAssignWithLookup)->Unit(benchmark::kMillisecond);

} // namespace
