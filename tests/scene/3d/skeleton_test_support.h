/*
 * Lets a test watch skinning from two sides: the text log of the visual server shows which calls
 * arrive, and the storage beneath it keeps the bones and vertex bytes they lead to. The fixture
 * installs SkinRasterizer::create before it builds the server, the factory publishes its object in
 * current_skin, and storage() reaches the kept data through that pointer. Logged calls are passed
 * on to the base class, so the server still acts on them.
 */
#ifndef ZARVO_TESTS_SKELETON_TEST_SUPPORT_H
#define ZARVO_TESTS_SKELETON_TEST_SUPPORT_H

// What the skeleton, skinning and mesh instance tests share: a headless back end that,
// unlike the dummy, keeps server skeletons and the vertex regions sent to meshes, a
// raster visual server over it that logs the instance calls, and a running tree.

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/engine.h"
#include "core/message_queue.h"
#include "core/project_settings.h"
#include "scene/3d/bone_attachment.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/skeleton.h"
#include "scene/animation/skeleton_ik.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace skeleton_test {

class SkinStorage : public recording::Storage {
	struct ServerSkeleton : public RID_Data {
		std::vector<Transform> bones;
	};
	// Mutable because the const getters below look skeletons up through it.
	mutable RID_Owner<ServerSkeleton> skeleton_owner;

public:
	struct Region {
		RID mesh;
		int surface = 0;
		int offset = 0;
		std::vector<uint8_t> bytes;
	};
	// Grows in order of arrival and is not emptied here, so a test clears it before the step it
	// wants to look at.
	std::vector<Region> regions;
	int skeletons_freed = 0;

	RID skeleton_create() override { return skeleton_owner.make_rid(new_object<ServerSkeleton>()); }
	// Assigning replaces the whole list, so allocating again resets bones that were already set,
	// even when the count stays the same.
	void skeleton_allocate(RID p_skeleton, int p_bones, bool) override {
		ServerSkeleton *s = skeleton_owner.getornull(p_skeleton);
		if (s) {
			s->bones.assign(size_t(p_bones), Transform());
		}
	}
	int skeleton_get_bone_count(RID p_skeleton) const override {
		ServerSkeleton *s = skeleton_owner.getornull(p_skeleton);
		return s ? int(s->bones.size()) : 0;
	}
	// The sign is tested before the cast, as -1 would become a huge size_t. With 3 bones, 0 to 2
	// are stored, while -1 and 3 are dropped silently.
	void skeleton_bone_set_transform(RID p_skeleton, int p_bone, const Transform &p_transform) override {
		ServerSkeleton *s = skeleton_owner.getornull(p_skeleton);
		if (s && p_bone >= 0 && size_t(p_bone) < s->bones.size()) {
			s->bones[size_t(p_bone)] = p_transform;
		}
	}
	// An unknown skeleton or index gives a default Transform, which looks the same as a bone that
	// was allocated but not set.
	Transform skeleton_bone_get_transform(RID p_skeleton, int p_bone) const override {
		ServerSkeleton *s = skeleton_owner.getornull(p_skeleton);
		if (s && p_bone >= 0 && size_t(p_bone) < s->bones.size()) {
			return s->bones[size_t(p_bone)];
		}
		return Transform();
	}
	void mesh_surface_update_region(RID p_mesh, int p_surface, int p_offset, const PoolByteArray &p_data) override {
		Region r;
		r.mesh = p_mesh;
		r.surface = p_surface;
		r.offset = p_offset;
		PoolByteArray::Read read = p_data.read();
		// Copied while the read access is held, so the region keeps the bytes as they were at the
		// time of the call.
		r.bytes.assign(read.ptr(), read.ptr() + p_data.size());
		regions.push_back(r);
	}
	bool free(RID p_rid) override {
		// Skeletons live in this class's own owner, so that is asked first and other RIDs go to
		// the base. The counter leaves out skeletons that only the destructor cleans up.
		if (ServerSkeleton *s = skeleton_owner.getornull(p_rid)) {
			skeleton_owner.free(p_rid);
			free_object(s);
			skeletons_freed++;
			return true;
		}
		return recording::Storage::free(p_rid);
	}
	~SkinStorage() override {
		skeleton_owner.free_all([](ServerSkeleton *p_s) { free_object(p_s); });
	}
};

class SkinRasterizer : public recording::Rasterizer {
public:
	SkinStorage skin_storage;
	// Does not own the rasterizer: the factory sets it and the fixture's TearDown clears it.
	static inline SkinRasterizer *current_skin = nullptr;
	static ::Rasterizer *create() {
		current_skin = new_object<SkinRasterizer>();
		return current_skin;
	}
	RasterizerStorage *get_storage() override { return &skin_storage; }
};

// The instance log with the per-surface and blend-shape calls as well.
class SkinCallLog : public InstanceCallLog {
public:
	void instance_set_surface_material(RID p_instance, int p_surface, RID p_material) override {
		calls.push_back("surface_material " + std::to_string(p_surface) + " " + rid(p_material));
		InstanceCallLog::instance_set_surface_material(p_instance, p_surface, p_material);
	}
	void instance_set_blend_shape_weight(RID p_instance, int p_shape, float p_weight) override {
		// A stream writes the weight without padding: shape 0 at 0.5 logs as "blend 0 0.5", where
		// std::to_string would give 0.500000.
		std::ostringstream s;
		s << "blend " << p_shape << " " << p_weight;
		calls.push_back(s.str());
		InstanceCallLog::instance_set_blend_shape_weight(p_instance, p_shape, p_weight);
	}
};

inline void register_skeleton_classes() {
	ClassDB::register_class<Node>();
	ClassDB::register_class<Spatial>();
	ClassDB::register_virtual_class<VisualInstance>();
	ClassDB::register_virtual_class<GeometryInstance>();
	ClassDB::register_class<Skin>();
	ClassDB::register_class<Skeleton>();
	ClassDB::register_virtual_class<SkinReference>();
	ClassDB::register_class<BoneAttachment>();
	ClassDB::register_class<SkeletonIK>();
	ClassDB::register_class<MeshInstance>();
	ClassDB::register_class<MultiMeshInstance>();
	ClassDB::register_virtual_class<Mesh>();
	ClassDB::register_class<ArrayMesh>();
	ClassDB::register_virtual_class<Material>();
	ClassDB::register_class<SpatialMaterial>();
	ClassDB::register_class<MultiMesh>();
}

class SkeletonFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	SkinCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	static void SetUpTestSuite() { register_skeleton_classes(); }

	// Valid only once the factory has run and until TearDown, since current_skin is dereferenced
	// unchecked.
	SkinStorage &storage() { return SkinRasterizer::current_skin->skin_storage; }

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		::Rasterizer::set_create_func(SkinRasterizer::create);
		// The create function has to be set before this point, or the server would come up on
		// another back end and storage() would have nothing to return.
		vs = new_object<SkinCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
		MeshInstance::reset_software_skinning_switch();
	}
	void TearDown() override {
		// Deferred calls run while the tree and its nodes still exist; later they would have no
		// live target.
		queue->flush();
		tree->finish();
		free_object(tree);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
		// Reset here as well as in SetUp, so a test that changes the switch affects neither its
		// successor nor other suites.
		MeshInstance::reset_software_skinning_switch();
		SkinRasterizer::current_skin = nullptr;
		RasterizerDummy::make_current();
	}

	// The node is named before it is added, so handlers that run on entering the tree see the
	// final name. Without a parent it stays outside the tree and is the caller's to add or free.
	template <class T>
	T *make(const char *p_name, Node *p_parent = nullptr) {
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}
};

// Counts the emissions of a signal.
class SkeletonSignalCounter : public Object {
	ZARVO_CLASS(SkeletonSignalCounter, Object);

public:
	int count = 0;
	void on_signal() { count++; }

protected:
	static void register_methods() { ClassDB::bind_method("on_signal", &SkeletonSignalCounter::on_signal); }
};

// Transforms as text for numpy: basis rows then origin, 12 numbers.
inline std::string transform_text(const Transform &p_t) {
	std::ostringstream s;
	// Nine significant digits are enough to read a 32-bit float back exactly: 0.1f is written as
	// 0.100000001.
	s.precision(9);
	for (int r = 0; r < 3; r++) {
		for (int c = 0; c < 3; c++) {
			s << double(p_t.basis[r][c]) << " ";
		}
	}
	s << double(p_t.origin.x) << " " << double(p_t.origin.y) << " " << double(p_t.origin.z);
	return s.str();
}

} // namespace skeleton_test

#endif // ZARVO_TESTS_SKELETON_TEST_SUPPORT_H
