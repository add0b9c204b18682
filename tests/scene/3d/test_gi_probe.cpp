// The GI probe node and its data resource: what a new probe holds, the bake from a subtree
// (which meshes are collected, the order the data is filled in, debug cubes), the settings
// forwarded to the held data, the data's saved values on a server that keeps none, and the
// baked words accepted by the server's own probe set-up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "scene/3d/gi_probe.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/resources/multimesh.h"
#include "servers/visual/visual_server_scene.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/3d/light_probe_test_support.h"
#include "tests/test_utils.h"

using light_probe_test::BakeTestMesh;

namespace {

using Sends = std::vector<std::string>;

// A node that offers meshes by name, as grid-like nodes do.
class MeshOfferingNode : public Spatial {
	ZARVO_CLASS(MeshOfferingNode, Spatial);

public:
	// Read as a flat list in which a Transform is followed by the mesh it places. Tests push
	// entries straight into it, malformed ones included.
	Array offered;
	Array get_meshes() const { return offered; }

protected:
	// The binding is what makes get_meshes callable by its string name. Without it the node would
	// offer nothing to a caller that knows it only as a Spatial.
	static void register_methods() { ClassDB::bind_method("get_meshes", &MeshOfferingNode::get_meshes); }
};

// Copies into a std::vector so that EXPECT_EQ compares two word lists element by element and
// prints them when they differ.
std::vector<int> words_of(const PoolIntArray &p_words) {
	std::vector<int> out;
	for (int i = 0; i < p_words.size(); i++) {
		out.push_back(p_words[i]);
	}
	return out;
}

// Builds one right triangle with legs of 0.1, lying flat in z. The box is set by hand and must be
// kept in step with the vertices; its depth of 0.01 keeps it from having zero volume.
Ref<BakeTestMesh> small_mesh(const Vector3 &p_at) {
	Ref<BakeTestMesh> mesh;
	mesh.create_new();
	mesh->add({ p_at, p_at + Vector3(0.1f, 0, 0), p_at + Vector3(0, 0.1f, 0) });
	mesh->box = AABB(p_at, Vector3(0.1f, 0.1f, 0.01f));
	return mesh;
}

class GIProbeTest : public LightProbeFixture {
protected:
	static void SetUpTestSuite() {
		BakeTestMesh::register_class_entry();
		MeshOfferingNode::register_class_entry();
		ClassDB::register_class<GIProbe>();
		ClassDB::register_class<GIProbeData>();
	}

	// p_at goes into the mesh's vertices, not into the node's transform, so the instance itself
	// stays at its parent's origin. A test that needs a moved node sets the translation
	// afterwards.
	MeshInstance *mesh_instance(const char *p_name, Node *p_parent, const Vector3 &p_at, bool p_baked = true) {
		MeshInstance *mi = make<MeshInstance>(p_name, p_parent);
		mi->set_mesh(small_mesh(p_at));
		mi->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, p_baked);
		return mi;
	}
	// Word 6 of the baked data is compared with the number of filled leaf cells. The data must
	// already be baked, because the index is read without a size check.
	static int leaves(const Ref<GIProbeData> &p_data) { return p_data->get_dynamic_data()[6]; }
};

TEST_F(GIProbeTest, ANewProbeHoldsItsDefaultsAndNoBase) {
	vs->calls.clear();
	GIProbe *probe = new_object<GIProbe>();
	EXPECT_EQ(storage->sends, (Sends{ "gi_probe_create gi0" }));
	// Creating the probe makes its server object but attaches no base to the instance; that waits
	// until there is data to show.
	EXPECT_TRUE(vs->with("base").empty());
	EXPECT_TRUE(probe->get_probe_data().is_null());
	EXPECT_EQ(probe->get_subdiv(), GIProbe::SUBDIV_128);
	EXPECT_EQ(probe->get_extents(), Vector3(10, 10, 10));
	EXPECT_EQ(probe->get_dynamic_range(), 4);
	EXPECT_EQ(probe->get_bias(), 1.5f);
	EXPECT_EQ(probe->get_propagation(), 0.7f);
	EXPECT_TRUE(probe->is_scale_disabled());
	// Extents are half sizes: 10 on each axis gives a box that starts at -10 and is 20 long.
	EXPECT_EQ(probe->get_aabb(), AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)));
	EXPECT_EQ(probe->get_configuration_warning(), String());
	probe->set_compress(true);
	EXPECT_EQ(probe->get_configuration_warning(), String()); // only a separator could show

	ReportCapture capture;
	// SUBDIV_MAX is the count of choices, so it is the first value out of range. Both it and -1
	// must be reported and leave the earlier setting untouched.
	probe->set_subdiv(GIProbe::SUBDIV_MAX);
	EXPECT_EQ(capture.last().condition, "Index p_subdiv = 4 is out of bounds (SUBDIV_MAX = 4).");
	probe->set_subdiv(GIProbe::Subdiv(-1));
	EXPECT_EQ(capture.count(), 2u);
	EXPECT_EQ(probe->get_subdiv(), GIProbe::SUBDIV_128);

	// Without a node and without a parent there is nothing to bake.
	probe->bake();
	EXPECT_EQ(capture.last().condition, "Parameter \"p_from_node\" is null.");
	EXPECT_EQ(capture.last().function, "bake");
	EXPECT_TRUE(probe->get_probe_data().is_null());

	storage->sends.clear();
	free_object(probe);
	EXPECT_EQ(storage->sends, (Sends{ "free gi0" }));
}

TEST_F(GIProbeTest, BakingFillsTheDataInOrderAndShowsIt) {
	Spatial *scene = make<Spatial>("scene", root);
	GIProbe *probe = make<GIProbe>("probe", scene);
	probe->set_subdiv(GIProbe::SUBDIV_64);
	probe->set_energy(2.0f); // no data yet: the node only
	mesh_instance("mesh", scene, Vector3(1.1f, 1.1f, 1.1f));
	storage->sends.clear();
	vs->calls.clear();
	// With no argument the bake starts from the probe's parent, here the scene that also holds the
	// mesh.
	probe->bake();
	const Ref<GIProbeData> data = probe->get_probe_data();
	ASSERT_TRUE(data.is_valid());
	const std::string gi = storage->name(data->get_rid());
	// The whole log is compared, so a changed order fails as well as a changed value. The cell
	// size is 20 / 64 = 0.3125, and the box centre, 10 units from the corner, lands on cell 10 /
	// 0.3125 = 32. The energy of 2 set before the bake arrives here for the first time.
	EXPECT_EQ(storage->sends, (Sends{ "gi_probe_create " + gi, "gi_bounds " + gi + " (-10 -10 -10) (20 20 20)",
										 "gi_cell_size " + gi + " 0.3125", "gi_data " + gi + " 100", "gi_range " + gi + " 4",
										 "gi_energy " + gi + " 2", "gi_bias " + gi + " 1.5", "gi_normal_bias " + gi + " 0",
										 "gi_propagation " + gi + " 0.7", "gi_interior " + gi + " false",
										 "gi_compress " + gi + " false", "gi_to_cell " + gi + " (32 32 32)" }));
	EXPECT_EQ(vs->with("base").size(), 1u);
	EXPECT_EQ(leaves(data), 1);
	// Word 1 follows the subdivision as a count of levels with the root included: 64 is 2 to the
	// 6th, giving 7, and the later bake at 128 gives 8.
	EXPECT_EQ(data->get_dynamic_data()[1], 7);
	EXPECT_EQ(data->get_cell_size(), 0.3125f);

	// The held data is updated in place; the node's settings reach it at once.
	probe->set_subdiv(GIProbe::SUBDIV_128);
	probe->bake(scene);
	// The same object must survive a second bake, so that anything else holding a reference to it
	// sees the new contents.
	EXPECT_EQ(probe->get_probe_data(), data);
	EXPECT_EQ(data->get_dynamic_data()[1], 8);
	storage->sends.clear();
	probe->set_bias(0.5f);
	probe->set_interior(true);
	probe->set_extents(Vector3(1, 1, 1));
	probe->set_dynamic_range(8);
	// Four setters ran but only two sends are expected: the extents and the dynamic range do not
	// reach the held data from the node's setters.
	EXPECT_EQ(storage->sends, (Sends{ "gi_bias " + gi + " 0.5", "gi_interior " + gi + " true" }));
	EXPECT_EQ(data->get_bounds().size, Vector3(20, 20, 20)); // extents wait for the next bake
	EXPECT_EQ(probe->get_aabb().size, Vector3(2, 2, 2));

	vs->calls.clear();
	probe->set_probe_data(Ref<GIProbeData>());
	// Clearing the data must detach the base, which the log shows as an empty id.
	EXPECT_EQ(vs->calls, (Sends{ "base #-" }));
	root->remove_child(scene);
	free_object(scene);
}

TEST_F(GIProbeTest, OnlyVisibleBakedMeshesInsideTheBoxAreCollected) {
	Spatial *scene = make<Spatial>("scene", root);
	GIProbe *probe = make<GIProbe>("probe", scene);
	probe->set_subdiv(GIProbe::SUBDIV_64); // leaves of 0.3125: the mesh at 0.5 fills one
	// Each case builds its own small subtree under the given node and states how many leaves
	// baking it should fill.
	struct Case {
		const char *what;
		std::function<void(Node *)> build;
		int leaves;
	};
	const Case cases[] = {
		{ "baked mesh", [&](Node *p) { mesh_instance("m", p, Vector3(0.5f, 0.5f, 0.5f)); }, 1 },
		{ "not for baking", [&](Node *p) { mesh_instance("m", p, Vector3(0.5f, 0.5f, 0.5f), false); }, 0 },
		{ "hidden itself", [&](Node *p) { mesh_instance("m", p, Vector3(0.5f, 0.5f, 0.5f))->hide(); }, 0 },
		{ "under a hidden parent", [&](Node *p) {
			 Spatial *hidden = make<Spatial>("hidden", p);
			 // Only the parent is hidden; the mesh's own visible flag stays on. The case passes
			 // only if visibility is judged through the whole chain of ancestors.
			 hidden->hide();
			 mesh_instance("m", hidden, Vector3(0.5f, 0.5f, 0.5f));
		 },
				0 },
		{ "touching the box face", [&](Node *p) {
			 MeshInstance *m = mesh_instance("m", p, Vector3(0.5f, 0.5f, 0.5f));
			 Ref<BakeTestMesh> mesh = m->get_mesh();
			 // The vertices stay at 0.5, well inside the probe, while the box is moved to begin
			 // exactly at the face x = 10. So the box alone decides, and sharing a face does not
			 // count as being inside.
			 mesh->box = AABB(Vector3(10, 0, 0), Vector3(1, 1, 1));
		 },
				0 },
		{ "moved into the box", [&](Node *p) {
			 MeshInstance *m = mesh_instance("m", p, Vector3(12, 0.5f, 0.5f));
			 // The triangle starts at x = 12, outside the box, and 12 - 11.5 = 0.5 brings it in.
			 // The node's transform must therefore be applied before the box test.
			 m->set_translation(Vector3(-11.5f, 0, 0));
		 },
				1 },
		{ "offered pairs", [&](Node *p) {
			 MeshOfferingNode *n = make<MeshOfferingNode>("n", p);
			 n->offered.push_back(Transform());
			 // This is the only complete pair, hence the single leaf. The string in the second
			 // pair and the last transform without a partner must be skipped without spoiling it.
			 n->offered.push_back(small_mesh(Vector3(0.5f, 0.5f, 0.5f)));
			 n->offered.push_back(Transform(Basis(), Vector3(-1, -1, -1)));
			 n->offered.push_back(String("not a mesh"));
			 n->offered.push_back(Transform(Basis(), Vector3(-1, -1, -1))); // no mesh after it
		 },
				1 },
		{ "offered by a hidden node", [&](Node *p) {
			 MeshOfferingNode *n = make<MeshOfferingNode>("n", p);
			 n->offered.push_back(Transform());
			 n->offered.push_back(small_mesh(Vector3(0.5f, 0.5f, 0.5f)));
			 n->hide();
		 },
				0 },
	};
	for (const Case &c : cases) {
		Spatial *group = make<Spatial>("group", scene);
		c.build(group);
		// One probe serves all the cases and its data is reused, so an expected 0 after a 1 also
		// shows that a bake replaces the earlier words.
		probe->bake(group);
		// This has to be an ASSERT, since the next line reads through the reference.
		ASSERT_TRUE(probe->get_probe_data().is_valid()) << c.what;
		EXPECT_EQ(leaves(probe->get_probe_data()), c.leaves) << c.what;
		scene->remove_child(group);
		free_object(group);
	}
	root->remove_child(scene);
	free_object(scene);
}

TEST_F(GIProbeTest, DebugBakesAddCubesAndLeaveTheDataAlone) {
	Node *owner = make<Node>("owner", root);
	Spatial *scene = make<Spatial>("scene", owner);
	GIProbe *probe = make<GIProbe>("probe", scene);
	// The owner is set so that the cubes added later can be checked for inheriting it.
	probe->set_owner(owner);
	mesh_instance("a", scene, Vector3(1.1f, 1.1f, 1.1f));
	mesh_instance("b", scene, Vector3(-3.1f, 1.1f, 1.1f));
	probe->bake();
	const Ref<GIProbeData> data = probe->get_probe_data();
	const PoolIntArray words = data->get_dynamic_data();

	probe->debug_bake();
	probe->debug_bake();
	ASSERT_EQ(probe->get_child_count(), 2);
	for (int i = 0; i < 2; i++) {
		MultiMeshInstance *cubes = Object::cast_to<MultiMeshInstance>(probe->get_child(i));
		ASSERT_NE(cubes, nullptr);
		EXPECT_EQ(cubes->get_owner(), owner);
		ASSERT_TRUE(cubes->get_multimesh().is_valid());
		// One cube for each filled leaf. At the default 128 a cell is 0.15625 wide: the first
		// triangle spans x cells 71.04 to 71.68 and the second 44.16 to 44.8, so each stays within
		// a single cell.
		EXPECT_EQ(cubes->get_multimesh()->get_instance_count(), 2);
	}
	EXPECT_EQ(probe->get_probe_data(), data);
	EXPECT_EQ(words_of(data->get_dynamic_data()), words_of(words));

	// An empty subtree gives no cubes.
	Spatial *empty = make<Spatial>("empty", scene);
	// Passing true asks for cubes instead of data. Debug bakes add a child each time and do not
	// replace earlier ones, so this one is found at index 2.
	probe->bake(empty, true);
	MultiMeshInstance *none = Object::cast_to<MultiMeshInstance>(probe->get_child(2));
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->get_multimesh()->get_instance_count(), 0);
	root->remove_child(owner);
	free_object(owner);
}

TEST_F(GIProbeTest, BakedWordsPassTheServerProbeSetUp) {
	Spatial *scene = make<Spatial>("scene", root);
	GIProbe *probe = make<GIProbe>("probe", scene);
	probe->set_subdiv(GIProbe::SUBDIV_64);
	mesh_instance("a", scene, Vector3(1.1f, 1.1f, 1.1f));
	mesh_instance("b", scene, Vector3(-3.1f, 7.1f, 1.1f));
	// Capturing starts before the bake, so a report from either the bake or the server's set-up
	// fails the count below.
	ReportCapture capture;
	probe->bake();
	// The scene is stepped by hand: changed instances are brought up to date first, then the
	// probes left pending are processed.
	VSG::scene->update_dirty_instances();
	VSG::scene->render_pending_probes();
	EXPECT_EQ(capture.count(), 0u);
	// The set-up read the header and asked for the light texture of the grid.
	EXPECT_EQ(storage->textures, (std::vector<std::string>{ "64x64x64" }));
	root->remove_child(scene);
	free_object(scene);
}

// ---- GIProbeData on the headless storage, which keeps nothing ----

class GIProbeDataTest : public SpatialNodeFixture {
protected:
	TempDir dir;
	Ref<ResourceFormatLoaderBinary> loader;
	Ref<ResourceFormatSaverBinary> saver;

	static void SetUpTestSuite() { ClassDB::register_class<GIProbeData>(); }
	void SetUp() override {
		SpatialNodeFixture::SetUp();
		settings->set_resource_path(dir.path().c_str());
		loader.create_new();
		saver.create_new();
		ResourceLoader::add_resource_format_loader(loader);
		ResourceSaver::add_resource_format_saver(saver);
	}
	void TearDown() override {
		// The loader and saver lists are global, so both entries must be taken out again or they
		// would stay registered for later tests.
		ResourceLoader::remove_resource_format_loader(loader);
		ResourceSaver::remove_resource_format_saver(saver);
		// The fixture's members live on until after TearDown, so the references are dropped here
		// by hand, before the base fixture shuts down.
		loader.unref();
		saver.unref();
		ClassDB::cleanup_defaults();
		SpatialNodeFixture::TearDown();
	}
};

TEST_F(GIProbeDataTest, ValuesSurviveASaveAndLoad) {
	Ref<GIProbeData> data;
	data.create_new();
	PoolIntArray words;
	for (int i = 0; i < 28; i++) {
		// The words run 0, 3, 6 up to 81, all different, so a lost, repeated or swapped word shows
		// up in the comparison.
		words.push_back(i * 3);
	}
	const Transform xform(Basis(Vector3(2, 0, 0), Vector3(0, 2, 0), Vector3(0, 0, 2)), Vector3(1, 2, 3));
	data->set_bounds(AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	data->set_cell_size(0.25f);
	data->set_to_cell_xform(xform);
	data->set_dynamic_data(words);
	data->set_dynamic_range(6);
	data->set_energy(1.5f);
	data->set_bias(0.5f);
	data->set_normal_bias(0.2f);
	data->set_propagation(0.9f);
	data->set_interior(true);
	data->set_compress(true);
	ASSERT_EQ(ResourceSaver::save("res://probe.res", data), OK);
	// Dropping the last reference here means the load below has to rebuild the values from the
	// file and cannot hand back the live object.
	data.unref();

	const Ref<GIProbeData> loaded = ResourceLoader::load("res://probe.res");
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_bounds(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	EXPECT_EQ(loaded->get_cell_size(), 0.25f);
	EXPECT_EQ(loaded->get_to_cell_xform(), xform);
	EXPECT_EQ(words_of(loaded->get_dynamic_data()), words_of(words));
	EXPECT_EQ(loaded->get_dynamic_range(), 6);
	EXPECT_EQ(loaded->get_energy(), 1.5f);
	EXPECT_EQ(loaded->get_bias(), 0.5f);
	EXPECT_EQ(loaded->get_normal_bias(), 0.2f);
	EXPECT_EQ(loaded->get_propagation(), 0.9f);
	EXPECT_TRUE(loaded->is_interior());
	EXPECT_TRUE(loaded->is_compressed());

	// Stored and sent, never shown in an editor; the class's category comes first.
	List<PropertyInfo> list;
	loaded->get_property_list(&list);
	std::vector<std::string> own;
	bool in_class = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		// Category entries act as headings: each one switches collecting on or off for the
		// properties after it, which keeps inherited properties out of the list.
		if (E->get().usage == PROPERTY_USAGE_CATEGORY) {
			in_class = E->get().name == "GIProbeData";
			continue;
		}
		if (in_class && E->get().name != "script") {
			own.push_back(std::string(E->get().name.utf8().get_data()));
			EXPECT_EQ(E->get().usage, 5u);
		}
	}
	// The comparison covers names and order, so adding, renaming or moving a property must be
	// matched here. A renamed property would also no longer match the name stored in files saved
	// earlier.
	EXPECT_EQ(own, (std::vector<std::string>{ "bounds", "cell_size", "to_cell_xform", "dynamic_data", "dynamic_range",
						   "energy", "bias", "normal_bias", "propagation", "interior", "compress" }));
}

} // namespace
