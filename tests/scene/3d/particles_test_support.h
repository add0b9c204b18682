/*
 * Runs particle nodes against a rendering back end that draws nothing and writes down what it was
 * asked to do. The fixture installs ParticleRasterizer's create function before it makes the
 * visual server, so that the server works with a ParticleStorage the test can reach through
 * storage(). A test then builds nodes with make, and reads calls for the order and arguments of
 * what arrived and uploads for the instance data. TearDown takes the setup down again, tree first,
 * and puts the dummy rasterizer back.
 */
#ifndef ZARVO_TESTS_PARTICLES_TEST_SUPPORT_H
#define ZARVO_TESTS_PARTICLES_TEST_SUPPORT_H

// What the 3D particle tests share: a headless back end that, unlike the dummy, hands
// out multimesh and particle handles and records every multimesh and particle call (the
// uploaded instance buffers kept whole), and a running tree over the logging raster
// server.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "scene/3d/camera.h"
#include "scene/3d/cpu_particles.h"
#include "scene/3d/particles.h"
#include "scene/resources/mesh.h"
#include "scene/resources/particles_material.h"
#include "scene/resources/texture.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/servers/visual/recording_rasterizer.h"

namespace particles_test {

class ParticleStorage : public recording::Storage {
	struct Handle : public RID_Data {
		VS::InstanceKind kind = VS::INSTANCE_NONE;
	};
	// Separate from whatever the base storage owns; mutable so that the const get_base_type can
	// look handles up in it.
	mutable RID_Owner<Handle> owner;

	static std::string str(float p_value) {
		std::ostringstream s;
		// A stream prints 0.5 as 0.5, where std::to_string would give 0.500000 and make the
		// expected text clumsy.
		s << p_value;
		return s.str();
	}

public:
	std::vector<std::string> calls;
	// One entry per bulk upload, in call order, copied so that it outlives the pool array.
	std::vector<std::vector<float>> uploads;
	int freed = 0;

	RID multimesh_create() override {
		calls.push_back("multimesh_create");
		Handle *h = new_object<Handle>();
		// get_base_type later reports this kind, which tells the handle from a particle system.
		h->kind = VS::INSTANCE_MULTIMESH;
		return owner.make_rid(h);
	}
	void multimesh_allocate(RID, int p_instances, VS::MultimeshTransformFormat p_transform,
			VS::MultimeshColorFormat p_color, VS::MultimeshCustomDataFormat p_custom) override {
		calls.push_back("multimesh_allocate " + std::to_string(p_instances) + " " + std::to_string(int(p_transform)) +
				" " + std::to_string(int(p_color)) + " " + std::to_string(int(p_custom)));
	}
	void multimesh_set_mesh(RID, RID p_mesh) override {
		// Just the presence of a mesh is logged, which keeps RID values out of the expected text.
		calls.push_back(std::string("multimesh_mesh ") + (p_mesh.is_valid() ? "set" : "none"));
	}
	void multimesh_set_visible_instances(RID, int p_visible) override {
		calls.push_back("multimesh_visible " + std::to_string(p_visible));
	}
	void multimesh_set_as_bulk_array(RID, const PoolRealArray &p_array) override {
		calls.push_back("multimesh_bulk " + std::to_string(p_array.size()));
		PoolRealArray::Read r = p_array.read();
		uploads.emplace_back(r.ptr(), r.ptr() + p_array.size());
	}

	RID particles_create() override {
		calls.push_back("particles_create");
		Handle *h = new_object<Handle>();
		h->kind = VS::INSTANCE_PARTICLES;
		return owner.make_rid(h);
	}
	// The headless server runs no particles and keeps no state.
	void particles_set_emitting(RID, bool p_on) override { calls.push_back("emitting " + std::to_string(p_on)); }
	void particles_set_amount(RID, int p_amount) override { calls.push_back("amount " + std::to_string(p_amount)); }
	void particles_set_lifetime(RID, float p_time) override { calls.push_back("lifetime " + str(p_time)); }
	// std::to_string takes the bool as an int, so the text ends in 1 or 0.
	void particles_set_one_shot(RID, bool p_on) override { calls.push_back("one_shot " + std::to_string(p_on)); }
	void particles_set_pre_process_time(RID, float p_time) override { calls.push_back("preprocess " + str(p_time)); }
	void particles_set_explosiveness_ratio(RID, float p_ratio) override {
		calls.push_back("explosiveness " + str(p_ratio));
	}
	void particles_set_randomness_ratio(RID, float p_ratio) override { calls.push_back("randomness " + str(p_ratio)); }
	void particles_set_custom_aabb(RID, const AABB &p_aabb) override {
		// x stands for the whole box: position (-4, -4, -4) and size (8, 8, 8) give "aabb -4 8".
		calls.push_back("aabb " + str(p_aabb.position.x) + " " + str(p_aabb.size.x));
	}
	void particles_set_speed_scale(RID, float p_scale) override { calls.push_back("speed " + str(p_scale)); }
	void particles_set_use_local_coordinates(RID, bool p_on) override {
		calls.push_back("local " + std::to_string(p_on));
	}
	void particles_set_process_material(RID, RID p_material) override {
		calls.push_back(std::string("material ") + (p_material.is_valid() ? "set" : "none"));
	}
	void particles_set_fixed_fps(RID, int p_fps) override { calls.push_back("fixed_fps " + std::to_string(p_fps)); }
	void particles_set_fractional_delta(RID, bool p_on) override { calls.push_back("fract " + std::to_string(p_on)); }
	void particles_restart(RID) override { calls.push_back("restart"); }
	// Set by the test to choose the answer below; asking is not logged.
	bool inactive = false;
	bool particles_is_inactive(RID) override { return inactive; }
	void particles_request_process(RID) override { calls.push_back("request_process"); }
	void particles_set_draw_order(RID, VS::ParticlesDrawOrder p_order) override {
		calls.push_back("draw_order " + std::to_string(int(p_order)));
	}
	void particles_set_draw_passes(RID, int p_count) override { calls.push_back("passes " + std::to_string(p_count)); }
	void particles_set_draw_pass_mesh(RID, int p_pass, RID p_mesh) override {
		calls.push_back("pass_mesh " + std::to_string(p_pass) + (p_mesh.is_valid() ? " set" : " none"));
	}

	VS::InstanceKind get_base_type(RID p_rid) const override {
		Handle *h = owner.getornull(p_rid);
		return h ? h->kind : recording::Storage::get_base_type(p_rid);
	}

	bool free(RID p_rid) override {
		// Handles made here leave the owner before their memory goes, so the RID no longer
		// resolves to a deleted object. Other RIDs go to the base storage and do not count in
		// freed.
		if (Handle *h = owner.getornull(p_rid)) {
			owner.free(p_rid);
			free_object(h);
			freed++;
			return true;
		}
		return recording::Storage::free(p_rid);
	}
	~ParticleStorage() override {
		// Releases handles that were not freed one by one, without adding to freed.
		owner.free_all([](Handle *p_h) { free_object(p_h); });
	}
};

class ParticleRasterizer : public recording::Rasterizer {
public:
	ParticleStorage particle_storage;
	// The create function is static and has no test to report to, so the latest rasterizer is left
	// here for storage().
	static inline ParticleRasterizer *current_particles = nullptr;
	static ::Rasterizer *create() {
		current_particles = new_object<ParticleRasterizer>();
		return current_particles;
	}
	RasterizerStorage *get_storage() override { return &particle_storage; }
};

class ParticlesFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	InstanceCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	static void SetUpTestSuite() {
		// Runs once per suite. Base classes come before the classes derived from them.
		ClassDB::register_class<Node>();
		ClassDB::register_class<Spatial>();
		ClassDB::register_class<Camera>();
		ClassDB::register_virtual_class<VisualInstance>();
		ClassDB::register_virtual_class<GeometryInstance>();
		ClassDB::register_class<Particles>();
		ClassDB::register_class<CPUParticles>();
		ClassDB::register_class<Curve>();
		ClassDB::register_class<Gradient>();
		ClassDB::register_virtual_class<Material>();
		ClassDB::register_class<ParticlesMaterial>();
	}

	ParticleStorage &storage() { return ParticleRasterizer::current_particles->particle_storage; }

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// An engine that already exists is used as is; own_engine then stays null and TearDown
		// leaves the engine alone.
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		::Rasterizer::set_create_func(ParticleRasterizer::create);
		vs = new_object<InstanceCallLog>();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		// Queued calls run while the tree and its nodes still exist to receive them.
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
		// After this, storage() must not be called until the next SetUp has created a rasterizer.
		ParticleRasterizer::current_particles = nullptr;
		RasterizerDummy::make_current();
	}

	template <class T>
	T *make(const char *p_name, Node *p_parent = nullptr) {
		// With a parent in the tree, the node goes away with the tree; without a parent, the
		// caller has to free it.
		T *node = new_object<T>();
		node->post_initialize();
		node->set_name(p_name);
		if (p_parent) {
			p_parent->add_child(node);
		}
		return node;
	}
};

} // namespace particles_test

#endif // ZARVO_TESTS_PARTICLES_TEST_SUPPORT_H
