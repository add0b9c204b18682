/*
 * Times a skeleton's pose update and a mesh's software skinning through the engine, and beside
 * each a hand-written loop fed with the same data. What they share sits in one Rig, which rig()
 * builds on its first call, outside the timed loops, and keeps for the rest of the run. The build
 * brings up the core tables, the classes and a visual server over a dummy rasterizer that stores
 * bones, then makes the skeletons and the mesh. Once the message queue is flushed, the stored
 * surface arrays and server bones are copied into Eigen types for the skinning reference.
 */
#include <benchmark/benchmark.h>

#include <Eigen/Core>

#include <random>
#include <vector>

#include "core/class_db.h"
#include "core/core_string_names.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "core/string_name.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/skeleton.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "scene/scene_string_names.h"
#include "servers/visual/visual_server_raster.h"

// A skeleton update of 128 bones with 8 overrides, against a plain loop composing the
// same transforms (rest * pose onto the parent, the overrides blended in); and one
// processor skinning pass over 100,000 vertices with four weights each, positions and
// normals, against an Eigen linear-blend loop over the same data. Run with
// --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true and compare the
// medians of each pair.

namespace {

const int BONES = 128;
const int OVERRIDES = 8;
const int VERTICES = 100000;

// The dummy back end drops server skeletons; skinning reads its bones from one.
class SkeletonStorage : public RasterizerStorageDummy {
	struct ServerSkeleton : public RID_Data {
		std::vector<Transform> bones;
	};
	// Mutable because the const readers below look their record up through it.
	mutable RID_Owner<ServerSkeleton> owner;

public:
	RID skeleton_create() override { return owner.make_rid(new_object<ServerSkeleton>()); }
	// Gives the record its bones, all at the default transform. It has to come before the calls
	// that set or read a bone, which index the vector directly and expect a RID made here and a
	// bone within the count.
	void skeleton_allocate(RID p_skeleton, int p_bones, bool) override { owner.getornull(p_skeleton)->bones.assign(size_t(p_bones), Transform()); }
	int skeleton_get_bone_count(RID p_skeleton) const override {
		ServerSkeleton *s = owner.getornull(p_skeleton);
		return s ? int(s->bones.size()) : 0;
	}
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {
		owner.getornull(p_skeleton)->bones[size_t(p_bone)] = p_transform;
	}
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const override {
		return owner.getornull(p_skeleton)->bones[size_t(p_bone)];
	}
};

class SkeletonRasterizer : public RasterizerDummy {
public:
	SkeletonStorage skeleton_storage;
	static ::Rasterizer *create() { return new_object<SkeletonRasterizer>(); }
	RasterizerStorage *get_storage() override { return &skeleton_storage; }
};

struct BoneData {
	int parent;
	Transform rest;
	Transform pose;
	// Zero means that the bone has no override; override_pose is then drawn but not used.
	float amount;
	Transform override_pose;
};

struct Rig {
	std::vector<BoneData> bones;
	std::vector<Transform> globals;
	Skeleton *skeleton = nullptr;

	MeshInstance *mesh_instance = nullptr;
	Skeleton *skin_skeleton = nullptr;
	std::vector<Eigen::Vector3f> positions, normals, out_positions, out_normals;
	std::vector<Eigen::Vector4f> weights;
	std::vector<Eigen::Matrix<uint8_t, 4, 1>> indices;
	// Columns 0 to 2 hold the basis and column 3 the origin, so a point is transformed as the left
	// 3x3 part times the point, plus the last column.
	std::vector<Eigen::Matrix<float, 3, 4>> skin_bones;
};

Transform random_transform(std::mt19937 &p_rng) {
	std::uniform_real_distribution<float> u(-1.0f, 1.0f);
	// The axis has a z of 1 before it is normalised, so its length cannot be zero; the angle is at
	// most one radian either way.
	return Transform(Basis().rotated(Vector3(u(p_rng), u(p_rng), 1.0f).normalized(), u(p_rng)),
			Vector3(u(p_rng), u(p_rng), u(p_rng)));
}

Rig &rig() {
	static Rig *instance = []() {
		StringName::setup();
		PoolAllocationTable::create();
		CoreNameTable::create();
		SceneStringNames::create();
		ClassDB::register_class<Object>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Skeleton>();
		ClassDB::register_virtual_class<SkinReference>();
		ClassDB::register_class<Skin>();
		ClassDB::register_virtual_class<VisualInstance>();
		ClassDB::register_virtual_class<GeometryInstance>();
		ClassDB::register_class<MeshInstance>();
		ClassDB::register_virtual_class<Mesh>();
		ClassDB::register_class<ArrayMesh>();
		ClassDB::register_class<SceneTree>();
		ClassDB::register_class<Viewport>();
		ClassDB::register_class<World>();
		ClassDB::register_virtual_class<VisualServer>();
		new_object<ProjectSettings>();
		new_object<MessageQueue>();
		new_object<Engine>();
		::Rasterizer::set_create_func(SkeletonRasterizer::create);
		// The create function is in place before the server is made, so that the server can get
		// the rasterizer that keeps bones.
		VisualServer *vs = new_object<VisualServerRaster>();
		vs->init();
		// Set before the mesh instance is made, so that it skins on the processor, which is the
		// path measured here.
		ProjectSettings::get_singleton()->set_setting("rendering/quality/skinning/force_software_skinning", true);
		SceneTree *tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();

		Rig *r = new Rig;
		std::mt19937 rng(3);
		// A body-like tree: every bone hangs below one of the previous eight.
		r->skeleton = new_object<Skeleton>();
		r->skeleton->post_initialize();
		for (int i = 0; i < BONES; i++) {
			BoneData b;
			// A parent always has a lower index than its child, which lets the reference loop
			// compute the globals in one pass. Bone 10 gets a parent from 2 to 9; near the start
			// the result is held at 0, so bone 3 with a draw of 5 hangs below bone 0.
			b.parent = i == 0 ? -1 : std::max(0, i - 1 - int(rng() % 8));
			b.rest = random_transform(rng);
			b.pose = random_transform(rng);
			// BONES / OVERRIDES is 16, so bones 3, 19 and so on up to 115 are overridden, eight in
			// all, each blended halfway.
			b.amount = (i % (BONES / OVERRIDES) == 3) ? 0.5f : 0.0f;
			b.override_pose = random_transform(rng);
			r->bones.push_back(b);
			r->skeleton->add_bone("b" + String::from_int64(i));
			r->skeleton->set_bone_parent(i, b.parent);
			r->skeleton->set_bone_rest(i, b.rest);
			r->skeleton->set_bone_pose(i, b.pose);
			if (b.amount > 0) {
				r->skeleton->set_bone_global_pose_override(i, b.override_pose, b.amount, true);
			}
		}
		r->globals.resize(BONES);

		// The skinned mesh, under a skeleton of eight bones in the tree.
		r->skin_skeleton = new_object<Skeleton>();
		r->skin_skeleton->post_initialize();
		r->skin_skeleton->set_name("skin_skeleton");
		const int skin_bones = 8;
		for (int i = 0; i < skin_bones; i++) {
			r->skin_skeleton->add_bone("s" + String::from_int64(i));
			r->skin_skeleton->set_bone_rest(i, random_transform(rng));
			r->skin_skeleton->set_bone_pose(i, random_transform(rng));
		}
		tree->get_root()->add_child(r->skin_skeleton);
		PoolVector3Array verts, norms;
		PoolIntArray bones;
		PoolRealArray weights;
		std::uniform_real_distribution<float> u(0.0f, 1.0f);
		for (int v = 0; v < VERTICES; v++) {
			verts.push_back(Vector3(u(rng), u(rng), u(rng)));
			norms.push_back(Vector3(u(rng), u(rng), 1.0f).normalized());
			float w[4] = { u(rng), u(rng), u(rng), u(rng) };
			const float sum = w[0] + w[1] + w[2] + w[3];
			for (int k = 0; k < 4; k++) {
				bones.push_back(int(rng() % skin_bones));
				// Dividing by the sum makes the four weights add up to 1: draws of 0.2, 0.4, 0.6
				// and 0.8 become 0.1, 0.2, 0.3 and 0.4.
				weights.push_back(w[k] / sum);
			}
		}
		Array arrays;
		arrays.resize(Mesh::ARRAY_MAX);
		arrays[Mesh::ARRAY_VERTEX] = verts;
		arrays[Mesh::ARRAY_NORMAL] = norms;
		arrays[Mesh::ARRAY_BONES] = bones;
		arrays[Mesh::ARRAY_WEIGHTS] = weights;
		Ref<ArrayMesh> mesh;
		mesh.create_new();
		mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
		r->mesh_instance = new_object<MeshInstance>();
		r->mesh_instance->post_initialize();
		r->mesh_instance->set_name("skinned");
		r->mesh_instance->set_mesh(mesh);
		r->skin_skeleton->add_child(r->mesh_instance);
		MessageQueue::get_singleton()->flush(); // uploads the binds and runs one pass

		// The reference reads the mesh's own stored data and the same server bones.
		const Array stored = mesh->surface_get_arrays(0);
		const PoolVector3Array sv = stored[Mesh::ARRAY_VERTEX];
		const PoolVector3Array sn = stored[Mesh::ARRAY_NORMAL];
		const PoolIntArray sb = stored[Mesh::ARRAY_BONES];
		const PoolRealArray sw = stored[Mesh::ARRAY_WEIGHTS];
		for (int v = 0; v < VERTICES; v++) {
			r->positions.emplace_back(sv[v].x, sv[v].y, sv[v].z);
			r->normals.emplace_back(sn[v].x, sn[v].y, sn[v].z);
			// Weights and bone indices are flat, four for each vertex: vertex 2 owns entries 8 to
			// 11.
			r->weights.emplace_back(sw[v * 4], sw[v * 4 + 1], sw[v * 4 + 2], sw[v * 4 + 3]);
			Eigen::Matrix<uint8_t, 4, 1> idx;
			for (int k = 0; k < 4; k++) {
				idx[k] = uint8_t(sb[v * 4 + k]);
			}
			r->indices.push_back(idx);
		}
		r->out_positions.resize(VERTICES);
		r->out_normals.resize(VERTICES);
		// The server bones are copied once, after the flush, so skin_skeleton must keep its pose
		// for the two skinning loops to go on using the same data.
		const RID server_skeleton = r->mesh_instance->get_skin_reference()->get_skeleton();
		for (int b = 0; b < skin_bones; b++) {
			const Transform t = vs->skeleton_bone_get_transform(server_skeleton, b);
			Eigen::Matrix<float, 3, 4> m;
			for (int row = 0; row < 3; row++) {
				m(row, 0) = t.basis[row][0];
				m(row, 1) = t.basis[row][1];
				m(row, 2) = t.basis[row][2];
			}
			m(0, 3) = t.origin.x;
			m(1, 3) = t.origin.y;
			m(2, 3) = t.origin.z;
			r->skin_bones.push_back(m);
		}
		return r;
	}();
	return *instance;
}

} // namespace

static void BM_SkeletonUpdate(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		// Bone 0 is the ancestor of the other bones, and it is given the pose it already has, so
		// each update works on the same input.
		r.skeleton->set_bone_pose(0, r.bones[0].pose);
		r.skeleton->notification(Skeleton::NOTIFICATION_UPDATE_SKELETON);
		benchmark::DoNotOptimize(r.skeleton);
	}
	benchmark::DoNotOptimize(r.skeleton->get_bone_global_pose(BONES - 1));
}
BENCHMARK(BM_SkeletonUpdate)->Unit(benchmark::kMicrosecond);

static void BM_SkeletonUpdateReferenceLoop(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (int i = 0; i < BONES; i++) {
			const BoneData &b = r.bones[size_t(i)];
			const Transform local = b.rest * b.pose;
			Transform g = b.parent < 0 ? local : r.globals[size_t(b.parent)] * local;
			if (b.amount > 0) {
				// The blended transform is what goes into globals, so the children of an
				// overridden bone follow the override too.
				g = g.interpolate_with(b.override_pose, b.amount);
			}
			r.globals[size_t(i)] = g;
		}
		benchmark::DoNotOptimize(r.globals.data());
		// Makes the compiler treat the results as read, so it cannot drop the writes or move them
		// out of the iteration.
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_SkeletonUpdateReferenceLoop)->Unit(benchmark::kMicrosecond);

static void BM_SoftwareSkinning(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		r.mesh_instance->_update_skinning();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
}
BENCHMARK(BM_SoftwareSkinning)->Unit(benchmark::kMillisecond);

static void BM_SoftwareSkinningEigenReference(benchmark::State &state) {
	Rig &r = rig();
	for (auto _ : state) {
		for (int v = 0; v < VERTICES; v++) {
			const Eigen::Vector4f &w = r.weights[size_t(v)];
			const Eigen::Matrix<uint8_t, 4, 1> &idx = r.indices[size_t(v)];
			// The blend is stored in a matrix, not in an auto variable, because Eigen would
			// otherwise keep an expression and work the sum out again for each use below.
			const Eigen::Matrix<float, 3, 4> m = w[0] * r.skin_bones[idx[0]] + w[1] * r.skin_bones[idx[1]] +
					w[2] * r.skin_bones[idx[2]] + w[3] * r.skin_bones[idx[3]];
			r.out_positions[size_t(v)] = m.leftCols<3>() * r.positions[size_t(v)] + m.col(3);
			// A normal is a direction, so the translation column is left out.
			r.out_normals[size_t(v)] = m.leftCols<3>() * r.normals[size_t(v)];
		}
		benchmark::DoNotOptimize(r.out_positions.data());
		benchmark::DoNotOptimize(r.out_normals.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * VERTICES);
}
BENCHMARK(BM_SoftwareSkinningEigenReference)->Unit(benchmark::kMillisecond);
