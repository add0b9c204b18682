/*
 * Turns calls to the visual server into lines of text that a test can compare with an expected
 * list. InstanceCallLog writes each overridden call down and then passes it to VisualServerRaster,
 * so the server's own state stays in step with the log. SpatialNodeFixture builds settings, queue,
 * engine, server and tree in that order, because the later ones run on top of the earlier, and
 * takes them down in reverse. Tests make nodes with make() and read the outcome from vs.
 */
#ifndef ZARVO_TESTS_SPATIAL_TEST_SUPPORT_H
#define ZARVO_TESTS_SPATIAL_TEST_SUPPORT_H

// What the 3D node tests share: the raster visual server on the dummy back end with the
// instance and immediate calls logged as text, settings, a message queue, and a running
// tree whose root has a 3D world.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/message_queue.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/world.h"
#include "servers/visual/visual_server_raster.h"

class InstanceCallLog : public VisualServerRaster {
	// Default stream precision gives six significant digits, so 1.0f becomes "1" and 0.1f becomes
	// "0.1". This keeps expected strings short but hides small differences.
	static std::string str(float p_value) {
		std::ostringstream s;
		s << p_value;
		return s.str();
	}
	static std::string str(const Vector3 &p_v) { return "(" + str(p_v.x) + " " + str(p_v.y) + " " + str(p_v.z) + ")"; }

public:
	// The lines leave out which instance or immediate was addressed, so calls for two objects look
	// alike. Clear the list before the step under test to tell them apart.
	std::vector<std::string> calls;
	std::vector<Vector3> vertices; // exact, beside their rounded text
	Transform last_transform; // the whole of the last transform sent, exact

	// The text is built from the address of the RID's data, so it differs between runs. Compare it
	// with rid() of the expected RID, not with a fixed string; an invalid RID gives "#-".
	static std::string rid(const RID &p_rid) {
		return p_rid.is_valid() ? "#" + std::to_string(uintptr_t(p_rid.get_data())) : "#-";
	}
	// The calls whose text starts with p_prefix, in order.
	std::vector<std::string> with(const std::string &p_prefix) const {
		std::vector<std::string> out;
		for (const std::string &c : calls) {
			// Only the start of the line counts: "material" finds "material #-" but not
			// "surface_material 0 #-". A line shorter than the prefix does not match, and an empty
			// prefix returns the whole log.
			if (c.compare(0, p_prefix.size(), p_prefix) == 0) {
				out.push_back(c);
			}
		}
		return out;
	}

	void instance_set_transform(RID p_instance, const Transform &p_transform) override {
		// The line shows the origin alone, so a change of rotation or scale can be seen only in
		// last_transform.
		calls.push_back("transform " + str(p_transform.origin));
		last_transform = p_transform;
		VisualServerRaster::instance_set_transform(p_instance, p_transform);
	}
	void instance_set_visible(RID p_instance, bool p_visible) override {
		calls.push_back(std::string("visible ") + (p_visible ? "true" : "false"));
		VisualServerRaster::instance_set_visible(p_instance, p_visible);
	}
	void instance_set_scenario(RID p_instance, RID p_scenario) override {
		calls.push_back("scenario " + rid(p_scenario));
		VisualServerRaster::instance_set_scenario(p_instance, p_scenario);
	}
	void instance_attach_skeleton(RID p_instance, RID p_skeleton) override {
		calls.push_back("skeleton " + rid(p_skeleton));
		VisualServerRaster::instance_attach_skeleton(p_instance, p_skeleton);
	}
	void instance_set_layer_mask(RID p_instance, uint32_t p_mask) override {
		calls.push_back("layers " + std::to_string(p_mask));
		VisualServerRaster::instance_set_layer_mask(p_instance, p_mask);
	}
	void instance_geometry_set_flag(RID p_instance, InstanceFlags p_flag, bool p_enabled) override {
		// The flag is logged as its enum number, so value 1 switched on reads "flag 1 true".
		calls.push_back("flag " + std::to_string(int(p_flag)) + (p_enabled ? " true" : " false"));
		VisualServerRaster::instance_geometry_set_flag(p_instance, p_flag, p_enabled);
	}
	void instance_geometry_set_draw_range(RID p_instance, float p_min, float p_max, float p_min_margin,
			float p_max_margin) override {
		// Both distances come before both margins: 1, 10, 0.5 and 2 give "range 1 10 0.5 2".
		calls.push_back("range " + str(p_min) + " " + str(p_max) + " " + str(p_min_margin) + " " + str(p_max_margin));
		VisualServerRaster::instance_geometry_set_draw_range(p_instance, p_min, p_max, p_min_margin, p_max_margin);
	}
	void instance_geometry_set_material_override(RID p_instance, RID p_material) override {
		calls.push_back("material " + rid(p_material));
		VisualServerRaster::instance_geometry_set_material_override(p_instance, p_material);
	}
	void instance_set_extra_visibility_margin(RID p_instance, float p_margin) override {
		calls.push_back("margin " + str(p_margin));
		VisualServerRaster::instance_set_extra_visibility_margin(p_instance, p_margin);
	}
	void instance_set_base(RID p_instance, RID p_base) override {
		calls.push_back("base " + rid(p_base));
		VisualServerRaster::instance_set_base(p_instance, p_base);
	}
	void immediate_begin(RID p_immediate, PrimitiveType p_primitive, RID p_texture) override {
		calls.push_back("begin " + std::to_string(int(p_primitive)) + " " + rid(p_texture));
		VisualServerRaster::immediate_begin(p_immediate, p_primitive, p_texture);
	}
	void immediate_vertex(RID p_immediate, const Vector3 &p_vertex) override {
		calls.push_back("vertex " + str(p_vertex));
		// Collected across all immediates and surfaces in the order sent.
		vertices.push_back(p_vertex);
		VisualServerRaster::immediate_vertex(p_immediate, p_vertex);
	}
	void immediate_normal(RID p_immediate, const Vector3 &p_normal) override {
		calls.push_back("normal " + str(p_normal));
		VisualServerRaster::immediate_normal(p_immediate, p_normal);
	}
	void immediate_tangent(RID p_immediate, const Plane &p_tangent) override {
		// The plane's normal holds the tangent direction and d follows it, as in "tangent (1 0 0)
		// -1".
		calls.push_back("tangent " + str(p_tangent.normal) + " " + str(p_tangent.d));
		VisualServerRaster::immediate_tangent(p_immediate, p_tangent);
	}
	void immediate_uv(RID p_immediate, const Vector2 &p_uv) override {
		calls.push_back("uv " + str(p_uv.x) + " " + str(p_uv.y));
		VisualServerRaster::immediate_uv(p_immediate, p_uv);
	}
	void immediate_clear(RID p_immediate) override {
		// Only the call is noted: the vertices gathered so far stay in the list, so a test that
		// redraws has to empty it itself.
		calls.push_back("clear");
		VisualServerRaster::immediate_clear(p_immediate);
	}
};

class SpatialNodeFixture : public ::testing::Test {
protected:
	ProjectSettings *settings = nullptr;
	MessageQueue *queue = nullptr;
	Engine *own_engine = nullptr;
	InstanceCallLog *vs = nullptr;
	SceneTree *tree = nullptr;
	Viewport *root = nullptr;

	// A fixture that logs more of the server's calls hands out its own kind here.
	virtual InstanceCallLog *make_server() { return new_object<InstanceCallLog>(); }

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		queue = new_object<MessageQueue>();
		// The engine is a singleton that may exist already. own_engine stays null in that case,
		// and TearDown then leaves the engine alone.
		if (!Engine::get_singleton()) {
			own_engine = new_object<Engine>();
		}
		// The back end is chosen before the server is made, so one left current by another fixture
		// is not picked up.
		RasterizerDummy::make_current();
		// Called from SetUp and not from a constructor, where a derived fixture's override would
		// not be reached yet.
		vs = make_server();
		vs->init();
		tree = new_object<SceneTree>();
		tree->post_initialize();
		tree->init();
		root = tree->get_root();
	}
	void TearDown() override {
		// The tree goes first, while the server and queue its nodes may call are still there.
		tree->finish();
		free_object(tree);
		vs->finish();
		free_object(vs);
		if (own_engine) {
			free_object(own_engine);
		}
		free_object(queue);
		free_object(settings);
	}

	// Initialises the node before using it and names it before adding it, so the name is in place
	// when the node enters the tree. Without a parent the node remains the caller's to add or
	// free.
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

#endif // ZARVO_TESTS_SPATIAL_TEST_SUPPORT_H
