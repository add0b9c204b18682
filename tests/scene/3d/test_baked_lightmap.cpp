// Baked lightmaps: the data resource (settings sent to its capture, users and their stored
// forms, the octree kept across a save on a server that keeps none), the node (settings,
// shown properties, lightmaps handed to the users while in the tree), the bake entry with
// its save paths, the gathering of meshes and lights, and the finishing of a baked image.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "platform/headless/os_server.h"
#include "scene/3d/baked_lightmap.h"
#include "scene/3d/light.h"
#include "scene/3d/mesh_instance.h"
#include "scene/resources/resource_format_text.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/3d/spatial_test_support.h"
#include "tests/test_utils.h"

namespace {

using Calls = std::vector<std::string>;

// The buffer from utf8() is a temporary that lasts until the end of the expression, so the
// characters are copied into the returned string before it goes.
std::string text(const String &p_string) {
	return std::string(p_string.utf8().get_data());
}

// The server with the capture settings and the lightmap hand-over logged as well.
class LightmapCallLog : public InstanceCallLog {
public:
	// The base call comes first here, unlike in the other overrides, because the logged line needs
	// the RID that the call returns.
	RID lightmap_capture_create() override {
		RID capture = InstanceCallLog::lightmap_capture_create();
		calls.push_back("capture_create " + rid(capture));
		return capture;
	}
	// Logs any RID freed through the server, textures included. A test that compares the whole log
	// must therefore keep its own reference to a texture whose release would add a line.
	void free(RID p_rid) override {
		calls.push_back("free " + rid(p_rid));
		InstanceCallLog::free(p_rid);
	}
	// Of the box only the x size reaches the log, so a test that checks bounds here sees neither
	// their position nor the other two sizes.
	void lightmap_capture_set_bounds(RID p_capture, const AABB &p_bounds) override {
		calls.push_back("capture_bounds " + rid(p_capture) + " " + std::to_string(p_bounds.size.x));
		InstanceCallLog::lightmap_capture_set_bounds(p_capture, p_bounds);
	}
	void lightmap_capture_set_octree(RID p_capture, const PoolByteArray &p_octree) override {
		calls.push_back("capture_octree " + rid(p_capture) + " " + std::to_string(p_octree.size()));
		InstanceCallLog::lightmap_capture_set_octree(p_capture, p_octree);
	}
	// Only origin.x is logged. The basis and the other two coordinates leave no trace in the line.
	void lightmap_capture_set_octree_cell_transform(RID p_capture, const Transform &p_xform) override {
		calls.push_back("capture_cell_transform " + rid(p_capture) + " " + std::to_string(p_xform.origin.x));
		InstanceCallLog::lightmap_capture_set_octree_cell_transform(p_capture, p_xform);
	}
	void lightmap_capture_set_octree_cell_subdiv(RID p_capture, int p_subdiv) override {
		calls.push_back("capture_subdiv " + rid(p_capture) + " " + std::to_string(p_subdiv));
		InstanceCallLog::lightmap_capture_set_octree_cell_subdiv(p_capture, p_subdiv);
	}
	// std::to_string writes a float with six decimals, so an energy of 2 is logged as "2.000000",
	// and the expected strings must spell it that way.
	void lightmap_capture_set_energy(RID p_capture, float p_energy) override {
		calls.push_back("capture_energy " + rid(p_capture) + " " + std::to_string(p_energy));
		InstanceCallLog::lightmap_capture_set_energy(p_capture, p_energy);
	}
	void lightmap_capture_set_interior(RID p_capture, bool p_interior) override {
		calls.push_back("capture_interior " + rid(p_capture) + (p_interior ? " true" : " false"));
		InstanceCallLog::lightmap_capture_set_interior(p_capture, p_interior);
	}
	// Logs the instance, the lightmap node's instance, the lightmap, the slice and the width of
	// the rectangle, in that order. A null RID shows as "#-", so a detached user reads "#- -1
	// 1.000000" at the end of its line.
	void instance_set_use_lightmap(RID p_instance, RID p_lightmap_instance, RID p_lightmap, int p_lightmap_slice,
			const Rect2 &p_lightmap_uv_rect) override {
		calls.push_back("use_lightmap " + rid(p_instance) + " " + rid(p_lightmap_instance) + " " + rid(p_lightmap) + " " +
				std::to_string(p_lightmap_slice) + " " + std::to_string(p_lightmap_uv_rect.size.x));
		InstanceCallLog::instance_set_use_lightmap(p_instance, p_lightmap_instance, p_lightmap, p_lightmap_slice,
				p_lightmap_uv_rect);
	}
};

// A mesh whose surfaces have the primitive and format a test gives, and a box it sets.
class LightmapTestMesh : public Mesh {
	ZARVO_CLASS(LightmapTestMesh, Mesh);

public:
	struct Surface {
		PrimitiveType primitive;
		uint32_t format;
	};
	std::vector<Surface> surfaces;
	AABB box = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2));

	// The arrays a triangle surface has to carry to be gathered. The gathering tests leave out the
	// normals or the second UV set to show that either gap keeps the mesh out.
	static constexpr uint32_t bakeable = ARRAY_FORMAT_VERTEX | ARRAY_FORMAT_NORMAL | ARRAY_FORMAT_TEX_UV2;

	// The count follows the vector, so a test shapes the mesh by filling surfaces, and a mesh with
	// an empty vector has no surface at all.
	int get_surface_count() const override { return int(surfaces.size()); }
	int surface_get_array_len(int) const override { return 0; }
	int surface_get_array_index_len(int) const override { return 0; }
	Array surface_get_arrays(int) const override { return Array(); }
	Array surface_get_blend_shape_arrays(int) const override { return Array(); }
	// The index is used unchecked, so callers have to stay below get_surface_count().
	uint32_t surface_get_format(int p_idx) const override { return surfaces[size_t(p_idx)].format; }
	PrimitiveType surface_get_primitive_type(int p_idx) const override { return surfaces[size_t(p_idx)].primitive; }
	void surface_set_material(int, const Ref<Material> &) override {}
	Ref<Material> surface_get_material(int) const override { return Ref<Material>(); }
	int get_blend_shape_count() const override { return 0; }
	StringName get_blend_shape_name(int) const override { return StringName(); }
	void set_blend_shape_name(int, const StringName &) override {}
	// The box is in the mesh's own space; the transform of the node that carries the mesh moves
	// it. With the default box, a node at x = 6 covers 5 to 7.
	AABB get_aabb() const override { return box; }
};

// The default box repeats the one in the class: a cube of side 2 around the origin, reaching 1 to
// each side.
Ref<LightmapTestMesh> test_mesh(std::vector<LightmapTestMesh::Surface> p_surfaces,
		const AABB &p_box = AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2))) {
	Ref<LightmapTestMesh> mesh;
	mesh.create_new();
	mesh->surfaces = p_surfaces;
	mesh->box = p_box;
	return mesh;
}

// One triangle surface with all the arrays a bake needs. Tests combine it with other surfaces to
// see which of them spoil the mesh.
const LightmapTestMesh::Surface triangles = { Mesh::PRIMITIVE_TRIANGLES, LightmapTestMesh::bakeable };

// A node that carries several meshes, as a grid of cells does, each with its own instance.
class BakeMeshCarrier : public Spatial {
	ZARVO_CLASS(BakeMeshCarrier, Spatial);

public:
	// A flat list of pairs, a mesh followed by its Transform. Tests also fill it with an odd
	// number of entries, or with something that is no mesh, to see how the gathering copes.
	Array meshes;
	// The index matches the instance number stored with a lightmap user. The carrier holds bare
	// RIDs and does not free them, so the test that creates an instance must free it.
	Vector<RID> instances;
	Array get_bake_meshes() const { return meshes; }
	// An index outside the list gives a null RID, just like a slot that was filled with one; the
	// lightmap hand-over passes over such a user.
	RID get_bake_mesh_instance(int p_index) const {
		return p_index >= 0 && p_index < instances.size() ? instances[p_index] : RID();
	}

protected:
	// Binding makes the two methods callable by name, so code that holds a plain node can use them
	// without knowing this class.
	static void register_methods() {
		ClassDB::bind_method("get_bake_meshes", &BakeMeshCarrier::get_bake_meshes);
		ClassDB::bind_method("get_bake_mesh_instance", &BakeMeshCarrier::get_bake_mesh_instance);
	}
};

class BakedLightmapTest : public SpatialNodeFixture {
protected:
	// The same object make_server gives to the base fixture, kept under its full type so that
	// tests can read and clear its calls.
	LightmapCallLog *log = nullptr;

	// googletest runs this once for each suite that inherits it, so the same registrations are
	// repeated within one process. The classes have to be registered before a resource file that
	// names them can be loaded.
	static void SetUpTestSuite() {
		LightmapTestMesh::register_class_entry();
		BakeMeshCarrier::register_class_entry();
		ClassDB::register_class<BakedLightmap>();
		ClassDB::register_class<BakedLightmapData>();
		ClassDB::register_class<ImageTexture>();
		ClassDB::register_class<TextureArray>();
	}
	InstanceCallLog *make_server() override {
		log = new_object<LightmapCallLog>();
		return log;
	}

	// A plain texture, the kind that goes with slice -1.
	static Ref<ImageTexture> texture() {
		Ref<ImageTexture> t;
		t.create_new();
		t->create(4, 4, Image::FORMAT_RGBA8);
		return t;
	}
	// Four layers of 4 by 4 pixels, so the slices 0 to 3 used in the tests all exist. The type
	// casts to TextureLayered and not to Texture, which the checks in add_user depend on.
	static Ref<TextureArray> atlas() {
		Ref<TextureArray> t;
		t.create_new();
		t->create(4, 4, 4, Image::FORMAT_RGBA8);
		return t;
	}
	static Ref<BakedLightmapData> new_data() {
		Ref<BakedLightmapData> d;
		d.create_new();
		return d;
	}
	// Picks the lightmap hand-overs from the log in the order they were made. Tests clear
	// log->calls first when earlier calls must not count.
	Calls use_lightmap_calls() const { return log->with("use_lightmap"); }
	static std::string rid(const RID &p_rid) { return InstanceCallLog::rid(p_rid); }
};

// ---- BakedLightmapData ----

TEST_F(BakedLightmapTest, ANewDataResourceHoldsItsDefaults) {
	// Cleared before the resource is made, so whatever its constructor sends to the server is in
	// the comparison below.
	log->calls.clear();
	Ref<BakedLightmapData> data = new_data();
	EXPECT_TRUE(data->get_rid().is_valid());
	// The capture is made, and none of the local settings is sent to it.
	EXPECT_EQ(log->calls, (Calls{ "capture_create " + rid(data->get_rid()) }));
	EXPECT_EQ(data->get_bounds(), AABB());
	EXPECT_EQ(data->get_cell_space_transform(), Transform());
	EXPECT_EQ(data->get_cell_subdiv(), 1);
	EXPECT_EQ(data->get_energy(), 1.0f);
	EXPECT_FALSE(data->is_interior());
	EXPECT_EQ(data->get_user_count(), 0);
	EXPECT_EQ(text(data->get_class()), "BakedLightmapData");
	EXPECT_TRUE(data->is_class("Resource"));
	EXPECT_EQ(text(data->base_extension()), "lmbake");
}

// Setters forward without comparing with the stored value, while clear_data replaces the capture
// and drops the users but leaves the settings readable on the resource.
TEST_F(BakedLightmapTest, SettersSendOnEveryCallAndClearDataKeepsThem) {
	Ref<BakedLightmapData> data = new_data();
	// Kept because clear_data gives the resource another RID, and the expected "free" line has to
	// name the old one.
	const RID first = data->get_rid();
	const std::string capture = rid(first);
	log->calls.clear();
	data->set_energy(2.0f);
	// The same value a second time must reach the server again; a setter that skipped unchanged
	// values would log one line too few.
	data->set_energy(2.0f);
	data->set_interior(true);
	data->set_cell_subdiv(4);
	data->set_bounds(AABB(Vector3(), Vector3(3, 3, 3)));
	data->set_cell_space_transform(Transform(Basis(), Vector3(5, 0, 0)));
	EXPECT_EQ(log->calls, (Calls{ "capture_energy " + capture + " 2.000000", "capture_energy " + capture + " 2.000000", "capture_interior " + capture + " true", "capture_subdiv " + capture + " 4", "capture_bounds " + capture + " 3.000000", "capture_cell_transform " + capture + " 5.000000" }));

	const Ref<ImageTexture> lightmap = texture(); // kept here, so clearing the users frees nothing else
	data->add_user(NodePath("a"), lightmap, -1, Rect2(0, 0, 1, 1), -1);
	log->calls.clear();
	data->clear_data();
	// Read again after the call. A RID taken before clear_data belongs to a freed capture and must
	// not be used any more.
	const RID renewed = data->get_rid();
	// The old capture is freed and a new one made; no setting is sent again.
	EXPECT_EQ(log->calls, (Calls{ "free " + capture, "capture_create " + rid(renewed) }));
	EXPECT_EQ(data->get_user_count(), 0);
	EXPECT_EQ(data->get_energy(), 2.0f);
	EXPECT_TRUE(data->is_interior());
	EXPECT_EQ(data->get_cell_subdiv(), 4);
	EXPECT_EQ(data->get_bounds(), AABB(Vector3(), Vector3(3, 3, 3)));
}

// The slice decides which type is needed: -1 goes with a Texture, another value with a
// TextureLayered. Users that pass are appended in call order.
TEST_F(BakedLightmapTest, AddUserChecksTheLightmapAgainstTheSlice) {
	Ref<BakedLightmapData> data = new_data();
	// Each row breaks one rule: no lightmap at all, a layered texture without a slice, and a
	// single texture with slice 2.
	const struct {
		Ref<Resource> lightmap;
		int slice;
		const char *report;
	} refused[] = {
		{ Ref<Resource>(), -1, "Condition \"p_lightmap.is_null()\" is true." },
		{ atlas(), -1, "Condition \"p_lightmap_slice == -1 && !Object::cast_to<Texture>(p_lightmap.ptr())\" is true." },
		{ texture(), 2, "Condition \"p_lightmap_slice != -1 && !Object::cast_to<TextureLayered>(p_lightmap.ptr())\" is true." },
	};
	for (const auto &c : refused) {
		// A new capture in each round, so the count starts from zero for that row.
		ReportCapture capture;
		data->add_user(NodePath("x"), c.lightmap, c.slice, Rect2(0, 0, 1, 1), -1);
		ASSERT_EQ(capture.count(), 1u) << c.report;
		EXPECT_EQ(capture.last().condition, c.report);
	}
	EXPECT_EQ(data->get_user_count(), 0);

	const Ref<ImageTexture> single = texture();
	const Ref<TextureArray> layered = atlas();
	// The arguments are path, lightmap, slice, rectangle within the lightmap, and instance number.
	// An instance of -1 means the node itself; 0 and above picks one of the instances the node
	// carries.
	data->add_user(NodePath("one"), single, -1, Rect2(0, 0, 0.5f, 0.5f), -1);
	data->add_user(NodePath("two"), layered, 3, Rect2(0.5f, 0, 0.5f, 0.5f), 2);
	data->add_user(NodePath("one"), single, -1, Rect2(0, 0, 1, 1), -1); // no duplicate test
	// Three users from two paths: the second "one" is a further entry and does not replace the
	// first.
	ASSERT_EQ(data->get_user_count(), 3);
	EXPECT_EQ(data->get_user_lightmap(0), Ref<Resource>(single));
	EXPECT_EQ(data->get_user_lightmap(1), Ref<Resource>(layered));
	EXPECT_EQ(data->get_user_lightmap_slice(1), 3);
	EXPECT_EQ(data->get_user_lightmap_uv_rect(1), Rect2(0.5f, 0, 0.5f, 0.5f));
	EXPECT_EQ(data->get_user_instance(1), 2);
	EXPECT_EQ(text(String(data->get_user_path(1))), "two");
}

TEST_F(BakedLightmapTest, UserIndexesOutsideTheListAreReported) {
	Ref<BakedLightmapData> data = new_data();
	data->add_user(NodePath("one"), texture(), -1, Rect2(0, 0, 1, 1), -1);
	// With one user the sole valid index is 0, so -1 and 1 are the nearest values outside on
	// either side.
	for (int index : { -1, 1 }) {
		ReportCapture capture;
		EXPECT_TRUE(data->get_user_path(index).is_empty());
		EXPECT_TRUE(data->get_user_lightmap(index).is_null());
		EXPECT_EQ(data->get_user_lightmap_slice(index), -1);
		EXPECT_EQ(data->get_user_lightmap_uv_rect(index), Rect2(0, 0, 1, 1));
		EXPECT_EQ(data->get_user_instance(index), -1);
		// Five getters, one report from each. Every one of them also returns a fallback that reads
		// as "whole texture, no instance", so a caller that goes on works with harmless values.
		ASSERT_EQ(capture.count(), 5u);
		// Searched for fragments instead of the full text, so what counts is that the report names
		// the index and the list size.
		for (const ReportCapture::Report &r : capture.reports) {
			EXPECT_NE(r.condition.find("p_user"), std::string::npos) << r.condition;
			EXPECT_NE(r.condition.find("users.size()"), std::string::npos) << r.condition;
		}
	}
}

// The stored array is flat, with no mark of its form, so the reader has to tell the two forms
// apart by length and entry types.
TEST_F(BakedLightmapTest, UserDataReadsBothStoredFormsAndAppends) {
	const Ref<ImageTexture> single = texture();
	const Ref<TextureArray> layered = atlas();
	Ref<BakedLightmapData> data = new_data();
	data->add_user(NodePath("a"), single, -1, Rect2(0, 0, 0.25f, 0.25f), -1);
	data->add_user(NodePath("b"), layered, 1, Rect2(0.25f, 0, 0.25f, 0.25f), 4);
	const Array stored = data->_get_user_data();
	// Two users of five entries: path, lightmap, slice, rectangle, instance. Entries 2 and 3 are
	// thus the first user's slice and rectangle.
	ASSERT_EQ(stored.size(), 10);
	EXPECT_EQ(stored[2].get_type(), Variant::INT);
	EXPECT_EQ(stored[3].get_type(), Variant::RECT2);

	// Reading appends: the two users twice over.
	data->_set_user_data(stored);
	// Two users from add_user and two from the array. Index 3 is the second copy of "b".
	ASSERT_EQ(data->get_user_count(), 4);
	EXPECT_EQ(data->get_user_lightmap(3), Ref<Resource>(layered));
	EXPECT_EQ(data->get_user_lightmap_slice(3), 1);
	EXPECT_EQ(data->get_user_lightmap_uv_rect(3), Rect2(0.25f, 0, 0.25f, 0.25f));
	EXPECT_EQ(data->get_user_instance(3), 4);

	// The older form: (path, lightmap, instance) triples, whole textures with the full rectangle.
	Ref<BakedLightmapData> old = new_data();
	// Three triples give nine entries. Nine is no multiple of five, so this array cannot be taken
	// for the newer form.
	Array triples;
	for (int i = 0; i < 3; i++) {
		triples.push_back(NodePath(("n" + std::to_string(i)).c_str()));
		triples.push_back(single);
		// The instances run 5, 6, 7, so a reader that mixed up positions or order would give a
		// wrong number below.
		triples.push_back(i + 5);
	}
	old->_set_user_data(triples);
	ASSERT_EQ(old->get_user_count(), 3);
	for (int i = 0; i < 3; i++) {
		// The triples carry neither slice nor rectangle, so the reader has to fill in -1 and the
		// full rectangle for each user.
		EXPECT_EQ(old->get_user_lightmap_slice(i), -1);
		EXPECT_EQ(old->get_user_lightmap_uv_rect(i), Rect2(0, 0, 1, 1));
		EXPECT_EQ(old->get_user_instance(i), i + 5);
	}

	// Fifteen entries in the five-entry form: the second triple does not match, so five it is.
	Ref<BakedLightmapData> five = new_data();
	// Fifteen divides by three and by five, so the length alone does not settle the form. Read as
	// triples, entry 3 would have to be a path, but here it is the first user's rectangle.
	Array fifteen;
	for (int i = 0; i < 3; i++) {
		fifteen.push_back(NodePath("p"));
		fifteen.push_back(single);
		fifteen.push_back(-1);
		fifteen.push_back(Rect2(0, 0, 0.5f, 0.5f));
		// The instance differs from group to group, so the value 2 read back for the last user
		// shows that the groups were cut at the right places.
		fifteen.push_back(i);
	}
	five->_set_user_data(fifteen);
	ASSERT_EQ(five->get_user_count(), 3);
	EXPECT_EQ(five->get_user_lightmap_uv_rect(2), Rect2(0, 0, 0.5f, 0.5f));
	EXPECT_EQ(five->get_user_instance(2), 2);
}

TEST_F(BakedLightmapTest, UserDataOfAWrongShapeIsRefused) {
	Ref<BakedLightmapData> data = new_data();
	// Seven is a multiple of neither three nor five, so neither form fits; 7 % 5 leaves 2, and the
	// report comes from the five-entry check.
	Array seven;
	for (int i = 0; i < 7; i++) {
		seven.push_back(i);
	}
	{
		ReportCapture capture;
		data->_set_user_data(seven);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"(p_data.size() % 5) != 0\" is true.");
	}
	{
		ReportCapture capture;
		// An empty array is reported as well, although zero passes both divisions without a
		// remainder.
		data->_set_user_data(Array());
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_data.size() <= 0\" is true.");
	}
	EXPECT_EQ(data->get_user_count(), 0);

	// A group add_user refuses is passed over; the groups after it are still read, and a
	// rectangle of another type reads as the zero rectangle.
	Array groups;
	// Two groups of five: the first has an empty Variant where the lightmap belongs, the second a
	// string in place of the rectangle.
	const Variant entries[] = { NodePath("a"), Variant(), -1, Rect2(0, 0, 1, 1), -1, NodePath("b"), texture(), -1,
		String("not a rect"), 7 };
	for (const Variant &v : entries) {
		groups.push_back(v);
	}
	ReportCapture capture;
	data->_set_user_data(groups);
	ASSERT_EQ(data->get_user_count(), 1);
	// The refusal of the first group is still the last report, so the odd rectangle in the second
	// group was accepted without one.
	EXPECT_EQ(capture.last().condition, "Condition \"p_lightmap.is_null()\" is true.");
	EXPECT_EQ(data->get_user_lightmap_uv_rect(0), Rect2());
	EXPECT_EQ(data->get_user_instance(0), 7);
}

// The headless capture keeps no octree: the resource keeps what it sent.
TEST_F(BakedLightmapTest, TheOctreeIsKeptByTheResource) {
	Ref<BakedLightmapData> data = new_data();
	PoolByteArray bytes;
	for (int i = 0; i < 40; i++) {
		// The product wraps at 256: for i = 39 it is 273, stored as 17. The check below applies
		// the same cast.
		bytes.push_back(uint8_t(i * 7));
	}
	data->set_octree(bytes);
	// The server answers with nothing, so the forty bytes read next can only come from the
	// resource's own copy. Without that copy, saving the resource would lose the octree.
	EXPECT_EQ(log->lightmap_capture_get_octree(data->get_rid()).size(), 0);
	const PoolByteArray back = data->get_octree();
	ASSERT_EQ(back.size(), 40);
	EXPECT_EQ(back[39], uint8_t(39 * 7));
	// The kept copy has to go together with the capture, or the resource would return an octree
	// that its new capture was never given.
	data->clear_data();
	EXPECT_EQ(data->get_octree().size(), 0);
}

class BakedLightmapStorageTest : public BakedLightmapTest {
protected:
	// A member, so it is destroyed with the fixture after TearDown has run, and the files exist as
	// long as anything in the test may read them.
	TempDir dir;
	Ref<ResourceFormatLoaderText> loader;
	Ref<ResourceFormatSaverText> saver;

	void SetUp() override {
		BakedLightmapTest::SetUp();
		// Needs the settings object from the base fixture, which is why the base SetUp has to run
		// first.
		settings->set_resource_path(dir.path().c_str());
		loader.create_new();
		saver.create_new();
		ResourceLoader::add_resource_format_loader(loader);
		ResourceSaver::add_resource_format_saver(saver);
	}
	// Undoes SetUp from the top down. The formats are taken off the global lists before the
	// references to them are dropped, and the base goes last.
	void TearDown() override {
		ResourceLoader::remove_resource_format_loader(loader);
		ResourceSaver::remove_resource_format_saver(saver);
		loader.unref();
		saver.unref();
		// Done ahead of the base TearDown, while what the base fixture set up is still in place.
		ClassDB::cleanup_defaults();
		BakedLightmapTest::TearDown();
	}
};

TEST_F(BakedLightmapStorageTest, ATextRoundTripKeepsUsersSettingsAndOctree) {
	Ref<BakedLightmapData> data = new_data();
	PoolByteArray bytes;
	for (int i = 0; i < 12; i++) {
		// The values run from 200 to 211, above 127, so a byte that was stored as signed would not
		// come back equal.
		bytes.push_back(uint8_t(200 + i));
	}
	data->set_octree(bytes);
	data->set_energy(3.5f);
	data->set_interior(true);
	data->set_cell_subdiv(6);
	data->set_bounds(AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	data->add_user(NodePath("Floor"), texture(), -1, Rect2(0, 0, 0.5f, 1), -1);
	data->add_user(NodePath("Grid"), atlas(), 2, Rect2(0.5f, 0, 0.5f, 1), 3);
	ASSERT_EQ(ResourceSaver::save("res://light.tres", data), OK);
	// The users have to be written to the file even though their property is kept out of editors.
	EXPECT_NE(dir.read("light.tres").find("user_data"), std::string::npos);
	// The first object is let go before the load, so that the values checked below come from the
	// file.
	data.unref();

	const Ref<BakedLightmapData> loaded = ResourceLoader::load("res://light.tres");
	ASSERT_TRUE(loaded.is_valid());
	EXPECT_EQ(loaded->get_energy(), 3.5f);
	EXPECT_TRUE(loaded->is_interior());
	EXPECT_EQ(loaded->get_cell_subdiv(), 6);
	EXPECT_EQ(loaded->get_bounds(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
	const PoolByteArray octree = loaded->get_octree();
	ASSERT_EQ(octree.size(), 12);
	EXPECT_EQ(octree[11], 211);
	// One user of each kind, so both the plain and the layered texture have to survive as embedded
	// resources, with their slice, rectangle and instance.
	ASSERT_EQ(loaded->get_user_count(), 2);
	EXPECT_EQ(text(String(loaded->get_user_path(1))), "Grid");
	EXPECT_TRUE(Object::cast_to<TextureLayered>(loaded->get_user_lightmap(1).ptr()));
	EXPECT_EQ(loaded->get_user_lightmap_slice(1), 2);
	EXPECT_EQ(loaded->get_user_lightmap_uv_rect(1), Rect2(0.5f, 0, 0.5f, 1));
	EXPECT_EQ(loaded->get_user_instance(1), 3);
	EXPECT_TRUE(Object::cast_to<Texture>(loaded->get_user_lightmap(0).ptr()));

	// The stored properties, in their order, with "user_data" kept out of editors.
	List<PropertyInfo> list;
	loaded->get_property_list(&list);
	std::vector<std::string> own;
	// The list runs through the whole class chain. A category entry opens the section of one
	// class, so this flag is set or reset at each category, and other properties count while it is
	// true.
	bool in_class = false;
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().usage == PROPERTY_USAGE_CATEGORY) {
			in_class = E->get().name == "BakedLightmapData";
			continue;
		}
		if (in_class && E->get().name != "script") {
			own.push_back(text(E->get().name) + " " + std::to_string(E->get().usage));
		}
	}
	// The number after each name is the usage bit mask. 5 and 7 differ in the bit of value 2,
	// which "energy" and "interior" have, and 1048581 is 5 plus the bit 1 << 20. A changed flag or
	// order fails here.
	EXPECT_EQ(own, (std::vector<std::string>{ "bounds 5", "cell_space_transform 5", "cell_subdiv 5", "energy 7", "interior 7", "octree 5", "user_data 1048581" }));
}

// ---- BakedLightmap: settings ----

TEST_F(BakedLightmapTest, ANewNodeHoldsItsDefaults) {
	BakedLightmap *node = make<BakedLightmap>("Lightmap");
	EXPECT_EQ(node->get_extents(), Vector3(10, 10, 10));
	// Extents are half sizes: 10 on each axis gives a box that starts at -10 and is 20 long.
	EXPECT_EQ(node->get_aabb(), AABB(Vector3(-10, -10, -10), Vector3(20, 20, 20)));
	EXPECT_EQ(node->get_bake_quality(), BakedLightmap::BAKE_QUALITY_MEDIUM);
	EXPECT_EQ(node->get_bounces(), 3);
	EXPECT_EQ(node->get_bias(), 0.005f);
	EXPECT_EQ(node->get_default_texels_per_unit(), 16.0f);
	EXPECT_TRUE(node->is_generate_atlas_enabled());
	EXPECT_EQ(node->get_max_atlas_size(), 4096);
	EXPECT_TRUE(node->get_capture_enabled());
	EXPECT_EQ(node->get_capture_cell_size(), 0.5f);
	EXPECT_EQ(node->get_capture_quality(), BakedLightmap::BAKE_QUALITY_MEDIUM);
	EXPECT_EQ(node->get_capture_propagation(), 1.0f);
	EXPECT_TRUE(node->is_using_denoiser() && node->is_using_hdr() && node->is_using_color());
	EXPECT_EQ(node->get_environment_mode(), BakedLightmap::ENVIRONMENT_MODE_DISABLED);
	EXPECT_EQ(node->get_environment_custom_color(), Color(0.2f, 0.7f, 1.0f, 1.0f));
	EXPECT_EQ(node->get_environment_custom_energy(), 1.0f);
	EXPECT_EQ(node->get_environment_min_light(), Color(0, 0, 0, 1));
	EXPECT_TRUE(node->get_image_path().empty());
	EXPECT_TRUE(node->get_light_data().is_null());
	EXPECT_TRUE(node->is_class("VisualInstance"));

	// Scale is kept out of the node's global transform.
	node->set_scale(Vector3(2, 2, 2));
	root->add_child(node);
	EXPECT_EQ(node->get_global_transform().basis, Basis());
	root->remove_child(node);
	free_object(node);
}

// Two policies side by side: bounces, bias and atlas size report a bad value and keep the old one,
// while cell size and texels per unit move it to the nearest allowed value without a report.
TEST_F(BakedLightmapTest, SettersRefuseOrClampOutOfRangeValues) {
	BakedLightmap *node = make<BakedLightmap>("Lightmap");
	const struct {
		int bounces;
		int stored;
		bool reported;
	} bounces[] = { { 17, 3, true }, { -1, 3, true }, { 16, 16, false }, { 0, 0, false } };
	for (const auto &c : bounces) {
		// Put back to 3 before the capture starts, so a refused value is seen to leave 3 in place
		// and the reset cannot add to the count.
		node->set_bounces(3);
		ReportCapture capture;
		node->set_bounces(c.bounces);
		EXPECT_EQ(node->get_bounces(), c.stored) << c.bounces;
		EXPECT_EQ(capture.count(), c.reported ? 1u : 0u) << c.bounces;
		if (c.reported) {
			EXPECT_EQ(capture.last().condition, "Condition \"p_bounces < 0 || p_bounces > 16\" is true.");
		}
	}
	{
		ReportCapture capture;
		// A tenth of the smallest allowed bias, so the default of 0.005 has to stay.
		node->set_bias(0.000001f);
		EXPECT_EQ(node->get_bias(), 0.005f);
		node->set_max_atlas_size(2047);
		EXPECT_EQ(node->get_max_atlas_size(), 4096);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_bias < 0.00001f\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"p_size < 2048\" is true.");
	}
	// The lower limits themselves must pass, since both checks refuse strictly smaller values.
	node->set_bias(0.00001f);
	EXPECT_EQ(node->get_bias(), 0.00001f);
	node->set_max_atlas_size(2048);
	EXPECT_EQ(node->get_max_atlas_size(), 2048);
	// Half the minimum: it is raised to 0.1, where a refusal would have left the default of 0.5.
	node->set_capture_cell_size(0.05f);
	EXPECT_EQ(node->get_capture_cell_size(), 0.1f);
	// The float nearest 0.1 lies above it in double, and is kept as it is.
	node->set_capture_cell_size(0.1f);
	EXPECT_EQ(node->get_capture_cell_size(), 0.1f);
	// Just below the minimum, so this one is raised and must read back as exactly 0.1f.
	node->set_capture_cell_size(0.0999999f);
	EXPECT_EQ(node->get_capture_cell_size(), 0.1f);
	node->set_default_texels_per_unit(-3);
	EXPECT_EQ(node->get_default_texels_per_unit(), 0.0f);
	free_object(node);
}

TEST_F(BakedLightmapTest, ThePropertyListHidesWhatTheModeDoesNotUse) {
	BakedLightmap *node = make<BakedLightmap>("Lightmap");
	// Collects the names with one of the two prefixes, 12 and 8 characters long, in list order. A
	// hidden property stays in the list with usage 0, so the usage has to be tested and not just
	// the presence.
	const auto shown = [node]() {
		std::vector<std::string> names;
		List<PropertyInfo> list;
		node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			const std::string name = text(E->get().name);
			if (E->get().usage != 0 && (name.compare(0, 12, "environment_") == 0 || name.compare(0, 8, "capture_") == 0)) {
				names.push_back(name);
			}
		}
		return names;
	};
	// In scene mode the custom colour, sky and energy have no effect and disappear, while the
	// minimum light stays in all three modes tried here.
	node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_SCENE);
	EXPECT_EQ(shown(), (std::vector<std::string>{ "environment_mode", "environment_min_light", "capture_enabled", "capture_cell_size", "capture_quality", "capture_propagation" }));
	node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_CUSTOM_COLOR);
	// With capture off its three settings vanish, but "capture_enabled" has to stay or it could
	// not be switched on again.
	node->set_capture_enabled(false);
	EXPECT_EQ(shown(), (std::vector<std::string>{ "environment_mode", "environment_custom_color", "environment_custom_energy", "environment_min_light", "capture_enabled" }));
	// The sky brings its rotation along and shares the custom energy with the colour mode; the
	// custom colour itself goes.
	node->set_environment_mode(BakedLightmap::ENVIRONMENT_MODE_CUSTOM_SKY);
	EXPECT_EQ(shown(), (std::vector<std::string>{ "environment_mode", "environment_custom_sky", "environment_custom_sky_rotation_degrees", "environment_custom_energy", "environment_min_light", "capture_enabled" }));

	// "image_path" is neither stored nor shown.
	List<PropertyInfo> list;
	node->get_property_list(&list);
	for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
		if (E->get().name == "image_path") {
			EXPECT_EQ(E->get().usage, 0u);
			EXPECT_EQ(E->get().hint, PROPERTY_HINT_DIR);
		}
	}
	free_object(node);
}

// ---- BakedLightmap: lightmaps handed to the users ----

TEST_F(BakedLightmapTest, UsersGetTheirLightmapsWhileTheNodeIsInTheTree) {
	Spatial *scene = make<Spatial>("Scene");
	BakedLightmap *node = make<BakedLightmap>("Lightmap", scene);
	MeshInstance *floor = make<MeshInstance>("Floor", scene);
	BakeMeshCarrier *grid = make<BakeMeshCarrier>("Grid", scene);
	// Made directly on the server and owned by this test, so it is freed by hand at the end.
	const RID cell = vs->instance_create();
	// Slot 0 is null on purpose, so that a user naming it has a node but no instance to assign to.
	grid->instances.push_back(RID());
	grid->instances.push_back(cell);

	const Ref<ImageTexture> single = texture();
	const Ref<TextureArray> layered = atlas();
	Ref<BakedLightmapData> data = new_data();
	// The paths start at the lightmap node, so its siblings are reached through "..".
	data->add_user(NodePath("../Floor"), single, -1, Rect2(0, 0, 0.5f, 1), -1);
	data->add_user(NodePath("../Grid"), layered, 2, Rect2(0, 0, 0.25f, 1), 1);
	data->add_user(NodePath("../Grid"), layered, 1, Rect2(0, 0, 1, 1), 0); // no instance: passed over
	data->add_user(NodePath("../Gone"), single, -1, Rect2(0, 0, 1, 1), 0); // no node: passed over

	log->calls.clear();
	node->set_light_data(data);
	// Outside the tree only the base changes.
	EXPECT_EQ(log->with("base"), (Calls{ "base " + rid(data->get_rid()) }));
	EXPECT_TRUE(use_lightmap_calls().empty());

	const std::string self = rid(node->get_instance());
	// The calls expected on entering the tree, in the order the users were added. Of the four
	// users two remain, since the other two have no instance or no node.
	const Calls assigned = { "use_lightmap " + rid(floor->get_instance()) + " " + self + " " + rid(single->get_rid()) +
				" -1 0.500000",
		"use_lightmap " + rid(cell) + " " + self + " " + rid(layered->get_rid()) + " 2 0.250000" };
	// Detaching goes to the same instances with a null lightmap, slice -1 and the full rectangle,
	// so nothing of the old assignment is left on them.
	const Calls cleared = { "use_lightmap " + rid(floor->get_instance()) + " " + self + " #- -1 1.000000",
		"use_lightmap " + rid(cell) + " " + self + " #- -1 1.000000" };
	{
		ReportCapture capture; // the missing node is reported by the lookup
		root->add_child(scene);
	}
	EXPECT_EQ(use_lightmap_calls(), assigned);

	log->calls.clear();
	{
		ReportCapture capture;
		root->remove_child(scene);
	}
	EXPECT_EQ(use_lightmap_calls(), cleared);

	// Entering again is a new ready: the lightmaps are handed over again.
	log->calls.clear();
	{
		ReportCapture capture;
		root->add_child(scene);
	}
	EXPECT_EQ(use_lightmap_calls(), assigned);

	// Replacing the data inside the tree detaches the old users first.
	log->calls.clear();
	{
		ReportCapture capture;
		// The old users must be detached while their data is still at hand; once it is replaced,
		// the node no longer knows whom to clear.
		node->set_light_data(Ref<BakedLightmapData>());
	}
	EXPECT_EQ(use_lightmap_calls(), cleared);
	EXPECT_EQ(log->with("base"), (Calls{ "base #-" }));

	// No capture is needed this time: the node has no data left, so the missing path is not looked
	// up again.
	root->remove_child(scene);
	free_object(scene);
	// Freed after the scene, because the carrier kept just the RID and did not free it.
	vs->free(cell);
}

TEST_F(BakedLightmapTest, AUserThatIsNoVisualInstanceIsReportedAndTheRestAssigned) {
	Spatial *scene = make<Spatial>("Scene");
	BakedLightmap *node = make<BakedLightmap>("Lightmap", scene);
	make<Spatial>("Plain", scene);
	MeshInstance *floor = make<MeshInstance>("Floor", scene);
	// The scene enters the tree before the data is set, so set_light_data itself performs the
	// hand-over that the checks look at.
	root->add_child(scene);

	Ref<BakedLightmapData> data = new_data();
	data->add_user(NodePath("../Plain"), texture(), -1, Rect2(0, 0, 1, 1), -1);
	data->add_user(NodePath("../Floor"), texture(), -1, Rect2(0, 0, 1, 1), -1);
	log->calls.clear();
	ReportCapture capture;
	node->set_light_data(data);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!vi\" is true. Continuing.");
	const Calls calls = use_lightmap_calls();
	ASSERT_EQ(calls.size(), 1u);
	// Compares the start of the line: "use_lightmap " is 13 characters, followed by the RID of the
	// floor. The random parts after it are left out.
	EXPECT_EQ(calls[0].compare(0, 13 + rid(floor->get_instance()).size(), "use_lightmap " + rid(floor->get_instance())), 0);

	root->remove_child(scene);
	free_object(scene);
}

// The platform reports the GLES2 driver, which has no layered textures. The platform
// object is replaced in a child process, so the rest of the run keeps its own.
class GLES2OS : public OS_Server {
public:
	int get_current_video_driver() const override { return 1; }
};

// Finalizes and frees the current platform object, starts the GLES2 one and turns the case's
// result into an exit code, 0 for success. Nothing is put back, so this must run in a process that
// ends right afterwards.
int run_under_gles2(const std::function<bool()> &p_case) {
	OS_Server *engine_os = static_cast<OS_Server *>(OS::get_singleton());
	engine_os->finalize_core();
	free_object(engine_os);
	GLES2OS *os = new_object<GLES2OS>();
	os->initialize_core();
	return p_case() ? 0 : 1;
}

TEST_F(BakedLightmapTest, LayeredLightmapsUnderGLES2AreAssignedAndReportedOnce) {
	// EXPECT_EXIT runs the statement in a child process, and the parent learns nothing but the
	// exit code. The case therefore gathers its checks into one bool, because a failed EXPECT
	// inside the child would not reach the parent.
	EXPECT_EXIT(std::exit(run_under_gles2([this]() {
		Spatial *scene = make<Spatial>("Scene");
		BakedLightmap *node = make<BakedLightmap>("Lightmap", scene);
		make<MeshInstance>("A", scene);
		make<MeshInstance>("B", scene);
		Ref<BakedLightmapData> data = new_data();
		data->add_user(NodePath("../A"), atlas(), 2, Rect2(0, 0, 1, 1), -1);
		data->add_user(NodePath("../B"), atlas(), 0, Rect2(0, 0, 1, 1), -1);
		node->set_light_data(data);
		// Started after the data is set, so the one report counted below stems from entering the
		// tree, where two layered users are handed over.
		ReportCapture capture;
		root->add_child(scene);
		const bool assigned = use_lightmap_calls().size() == 2;
		const bool reported_once = capture.count() == 1 &&
				capture.last().condition == "GLES2 doesn't support layered textures, so lightmap atlassing is not "
											"supported. Please re-bake the lightmap or switch to GLES3.";
		// The atlas settings are stored but not offered for editing.
		bool atlas_hidden = true;
		List<PropertyInfo> list;
		node->get_property_list(&list);
		for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
			if (E->get().name == "atlas_generate" || E->get().name == "atlas_max_size") {
				atlas_hidden = atlas_hidden && E->get().usage == PROPERTY_USAGE_NOEDITOR;
			}
		}
		return assigned && reported_once && atlas_hidden;
	})),
			::testing::ExitedWithCode(0), "");
}

// ---- bake ----

class BakedLightmapBakeTest : public BakedLightmapTest {
protected:
	TempDir dir;
	BakedLightmap *node = nullptr;

	void SetUp() override {
		BakedLightmapTest::SetUp();
		settings->set_resource_path(dir.path().c_str());
		mkdir((dir / "maps").c_str(), 0700);
		mkdir((dir / "lm").c_str(), 0700);
		node = make<BakedLightmap>("Lightmap");
	}
	void TearDown() override {
		// The node was never added to a parent, so the fixture has to free it, and does so before
		// the base takes down what the node relies on.
		free_object(node);
		BakedLightmapTest::TearDown();
	}

	struct Outcome {
		BakedLightmap::BakeError result;
		std::vector<std::string> reports;
	};
	// Runs one bake and returns the result with its reports in order. They are copied out because
	// the capture ends with this function.
	Outcome bake(const String &p_path) {
		ReportCapture capture;
		Outcome out;
		out.result = node->bake(nullptr, p_path);
		for (const ReportCapture::Report &r : capture.reports) {
			out.reports.push_back(r.condition);
		}
		return out;
	}
};

// These texts are compared in full, and in sequence, so they also show how far a bake got:
// no_lightmapper means that the save path had already been accepted.
const std::string no_lightmapper = "Condition \"lightmapper.is_null()\" is true. Returned: BAKE_ERROR_NO_LIGHTMAPPER";
const std::string no_folder = "Method failed. Returning: BAKE_ERROR_NO_SAVE_PATH";
const std::string deprecated = "Using the deprecated property \"image_path\" as a save path, consider providing a "
							   "better save path via the \"data_save_path\" parameter";

// The path comes from the argument, else from the file of the data, else from the image path. Its
// folder must exist, and the lightmapper is looked for after that.
TEST_F(BakedLightmapBakeTest, TheSavePathIsSettledThenTheMissingLightmapperEndsTheBake) {
	// The folder exists and the file does not, which is enough for the path to be accepted.
	Outcome o = bake("res://maps/out.lmbake");
	EXPECT_EQ(o.result, BakedLightmap::BAKE_ERROR_NO_LIGHTMAPPER);
	EXPECT_EQ(o.reports, (std::vector<std::string>{ no_lightmapper }));

	o = bake("res://missing/out.lmbake");
	EXPECT_EQ(o.result, BakedLightmap::BAKE_ERROR_NO_SAVE_PATH);
	EXPECT_EQ(o.reports, (std::vector<std::string>{ no_folder }));

	// No argument, no data, no image path: nothing to say.
	o = bake("");
	EXPECT_EQ(o.result, BakedLightmap::BAKE_ERROR_NO_SAVE_PATH);
	EXPECT_TRUE(o.reports.empty());

	// The data's own file decides where the result goes.
	Ref<BakedLightmapData> data = new_data();
	// set_path just names the resource here; no such file is written, and the bake looks at the
	// folder.
	data->set_path("res://maps/level.lmbake");
	node->set_light_data(data);
	o = bake("");
	EXPECT_EQ(o.reports, (std::vector<std::string>{ no_lightmapper }));
	data->set_path("res://nowhere/level.lmbake");
	EXPECT_EQ(bake("").reports, (std::vector<std::string>{ no_folder }));

	// A sub-resource of a scene has no file: the image path decides.
	data->set_path("res://level.tscn::3");
	// The part after "::" marks a resource inside a scene file. With no image path set either, the
	// bake ends without a report, as it does with no data.
	EXPECT_TRUE(bake("").reports.empty());
	node->set_image_path("res://lm");
	o = bake("");
	EXPECT_EQ(o.result, BakedLightmap::BAKE_ERROR_NO_LIGHTMAPPER);
	// The deprecation notice comes before the path check, so it also appears when the folder turns
	// out to be missing.
	EXPECT_EQ(o.reports, (std::vector<std::string>{ deprecated, no_lightmapper }));
	node->set_image_path("res://lm/gone");
	EXPECT_EQ(bake("").reports, (std::vector<std::string>{ deprecated, no_folder }));

	// Nothing reached the disk or the node.
	EXPECT_EQ(dir.read("maps/out.lmbake"), "");
	EXPECT_EQ(dir.read("lm/BakedLightmap.lmbake"), "");
	EXPECT_EQ(node->get_light_data(), data);
	EXPECT_EQ(data->get_user_count(), 0);
}

// ---- Gathering ----

class BakedLightmapGatherTest : public BakedLightmapTest {
protected:
	Spatial *scene = nullptr;
	BakedLightmap *node = nullptr;

	void SetUp() override {
		BakedLightmapTest::SetUp();
		scene = make<Spatial>("Scene");
		node = make<BakedLightmap>("Lightmap", scene);
		node->set_owner(scene);
		// Extents of 5 make a box from -5 to 5 on each axis around the node, which the positions
		// in the tests are chosen against.
		node->set_extents(Vector3(5, 5, 5));
		root->add_child(scene);
	}
	void TearDown() override {
		root->remove_child(scene);
		free_object(scene);
		BakedLightmapTest::TearDown();
	}

	// Creates the node under its parent first and then names the scene as owner, which works
	// because the scene is already an ancestor by then.
	template <class T>
	T *owned(const char *p_name, Node *p_parent, const Vector3 &p_at = Vector3()) {
		T *n = make<T>(p_name, p_parent);
		n->set_owner(scene);
		n->set_translation(p_at);
		return n;
	}
	// Produces an instance ready for gathering; tests switch off the flag or the visibility
	// afterwards to exclude it.
	MeshInstance *mesh_instance(const char *p_name, Node *p_parent, const Ref<Mesh> &p_mesh,
			const Vector3 &p_at = Vector3()) {
		MeshInstance *mi = owned<MeshInstance>(p_name, p_parent, p_at);
		mi->set_mesh(p_mesh);
		mi->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
		return mi;
	}
	// Gathers from the scene root and writes every mesh as its path from the lightmap node plus
	// its subindex, -1 for a mesh instance. Light names are added only when the caller passes a
	// vector.
	std::vector<std::string> gathered(std::vector<std::string> *r_lights = nullptr) {
		Vector<BakedLightmap::FoundMesh> meshes;
		Vector<BakedLightmap::FoundLight> lights;
		node->find_meshes_and_lights(scene, meshes, lights);
		std::vector<std::string> out;
		for (int i = 0; i < meshes.size(); i++) {
			out.push_back(text(String(meshes[i].node_path)) + " " + std::to_string(meshes[i].subindex));
		}
		if (r_lights) {
			for (int i = 0; i < lights.size(); i++) {
				r_lights->push_back(text(lights[i].light->get_name()));
			}
		}
		return out;
	}
};

TEST_F(BakedLightmapGatherTest, MeshInstancesNeedTheFlagVisibilityAndBakeableSurfaces) {
	// The line surface has neither normals nor a second UV set, yet the mesh counts as good:
	// surfaces that are not triangles are not held to the requirement.
	const Ref<Mesh> good = test_mesh({ triangles, { Mesh::PRIMITIVE_LINES, Mesh::ARRAY_FORMAT_VERTEX } });
	mesh_instance("Good", scene, good);
	// One bakeable triangle surface is not enough; a second one without UV2 keeps the whole mesh
	// out.
	mesh_instance("NoUV2", scene,
			test_mesh({ triangles, { Mesh::PRIMITIVE_TRIANGLES, Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_NORMAL } }));
	mesh_instance("NoNormals", scene,
			test_mesh({ { Mesh::PRIMITIVE_TRIANGLES, Mesh::ARRAY_FORMAT_VERTEX | Mesh::ARRAY_FORMAT_TEX_UV2 } }));
	// The surface has all the arrays, but a mesh without a single triangle surface has nothing to
	// bake.
	mesh_instance("OnlyLines", scene, test_mesh({ { Mesh::PRIMITIVE_LINES, LightmapTestMesh::bakeable } }));
	mesh_instance("NoMesh", scene, Ref<Mesh>());
	mesh_instance("Hidden", scene, good)->hide();
	mesh_instance("Unflagged", scene, good)->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, false);
	// The node's box reaches to 5: a mesh box from 6 to 8 only touches it when at 5 + 1.
	mesh_instance("Touching", scene, good, Vector3(6, 0, 0));
	mesh_instance("Overlapping", scene, good, Vector3(5.9f, 0, 0));
	// A child made by a script, without an owner, is not part of the scene, nor its children.
	MeshInstance *loose = make<MeshInstance>("Loose", scene);
	loose->set_mesh(good);
	loose->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
	// This one has an owner and would qualify by itself; it is missing from the result because the
	// walk stops at its parent.
	mesh_instance("UnderLoose", loose, good);

	EXPECT_EQ(gathered(), (std::vector<std::string>{ "../Good -1", "../Overlapping -1" }));

	// The record of a gathered mesh instance.
	MeshInstance *scaled = mesh_instance("Scaled", scene, good, Vector3(1, 2, 3));
	scaled->set_lightmap_scale(GeometryInstance::LIGHTMAP_SCALE_4X);
	scaled->set_cast_shadows_setting(GeometryInstance::SHADOW_CASTING_SETTING_OFF);
	scaled->set_generate_lightmap(false);
	Ref<SpatialMaterial> override_material;
	override_material.create_new();
	scaled->set_material_override(override_material);
	// The recorded transform is relative to the lightmap node, so moving that node by 1 turns the
	// mesh's x from 1 into 0.
	node->set_translation(Vector3(1, 0, 0));
	Vector<BakedLightmap::FoundMesh> meshes;
	Vector<BakedLightmap::FoundLight> lights;
	// Starting at one node limits the result to that node and what lies below it.
	node->find_meshes_and_lights(scaled, meshes, lights);
	ASSERT_EQ(meshes.size(), 1);
	EXPECT_EQ(meshes[0].xform.origin, Vector3(0, 2, 3));
	EXPECT_EQ(meshes[0].lightmap_scale, 4);
	EXPECT_FALSE(meshes[0].cast_shadows);
	// Switching off lightmap generation does not keep the mesh out of the list; it is passed on as
	// a flag.
	EXPECT_FALSE(meshes[0].generate_lightmap);
	// One override per surface of the mesh, the line surface included, and the material override
	// of the node fills them all.
	ASSERT_EQ(meshes[0].overrides.size(), 2);
	EXPECT_EQ(meshes[0].overrides[1], Ref<Material>(override_material));
	EXPECT_EQ(meshes[0].mesh, good);
}

TEST_F(BakedLightmapGatherTest, NodesCarryingMeshesAndLightsByBakeMode) {
	const Ref<Mesh> good = test_mesh({ triangles });
	// Three entries cannot be split into pairs, so nothing of this list is taken, not even the
	// first complete pair.
	BakeMeshCarrier *three = owned<BakeMeshCarrier>("Three", scene);
	three->meshes.push_back(good);
	three->meshes.push_back(Transform());
	three->meshes.push_back(good);
	BakeMeshCarrier *pairs = owned<BakeMeshCarrier>("Pairs", scene, Vector3(1, 0, 0));
	// A pair whose first entry is no mesh is passed over, but it still uses up a number.
	pairs->meshes.push_back(String("not a mesh"));
	pairs->meshes.push_back(Transform());
	pairs->meshes.push_back(good);
	pairs->meshes.push_back(Transform(Basis(), Vector3(0, 1, 0)));
	pairs->meshes.push_back(good);
	pairs->meshes.push_back(Transform(Basis(), Vector3(50, 0, 0))); // outside the box
	// A mesh instance is not asked for bake meshes, however it answers.
	mesh_instance("Unflagged", scene, good)->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, false);

	OmniLight *off = owned<OmniLight>("Off", scene);
	off->set_bake_mode(Light::BAKE_DISABLED);
	owned<OmniLight>("Indirect", scene)->set_bake_mode(Light::BAKE_INDIRECT);
	SpotLight *all = owned<SpotLight>("All", scene, Vector3(0, 0, 2));
	all->set_bake_mode(Light::BAKE_ALL);

	std::vector<std::string> lights;
	// The subindex counts pairs and not array entries: the mesh sits at position 4 / 2 = 2 for the
	// last pair, which lies outside the box, and at 2 / 2 = 1 for the one that remains.
	EXPECT_EQ(gathered(&lights), (std::vector<std::string>{ "../Pairs 1" }));
	// A disabled light is left out; both other modes are taken, in the order of the scene.
	EXPECT_EQ(lights, (std::vector<std::string>{ "Indirect", "All" }));

	Vector<BakedLightmap::FoundMesh> meshes;
	Vector<BakedLightmap::FoundLight> found;
	node->find_meshes_and_lights(pairs, meshes, found);
	ASSERT_EQ(meshes.size(), 1);
	// The carrier's position (1, 0, 0) and the pair's own offset (0, 1, 0) are combined.
	EXPECT_EQ(meshes[0].xform.origin, Vector3(1, 1, 0));
	// A carrier has no per-mesh settings to read, so its meshes get shadows, lightmap generation
	// and a scale of 1, with empty overrides for their surfaces.
	EXPECT_TRUE(meshes[0].cast_shadows && meshes[0].generate_lightmap);
	EXPECT_EQ(meshes[0].lightmap_scale, 1);
	ASSERT_EQ(meshes[0].overrides.size(), 1);
	EXPECT_TRUE(meshes[0].overrides[0].is_null());
	node->find_meshes_and_lights(all, meshes, found);
	ASSERT_EQ(found.size(), 1);
	EXPECT_EQ(found[0].xform.origin, Vector3(0, 0, 2));
}

// ---- Image output and progress ----

class BakedLightmapImageTest : public BakedLightmapBakeTest {
protected:
	// Read while the fixture is constructed, which is before SetUp puts in the recording function;
	// TearDown needs the earlier value.
	Image::SavePNGFunc saved_saver = Image::_png_saver_func;
	// Static because the saver is a plain function without access to the fixture. It lasts from
	// test to test, so SetUp has to empty it.
	static inline std::vector<std::string> saves;

	// Notes the path and the format of the image as it arrives, and reports success without
	// writing a file.
	static Error recording_saver(const String &p_path, const Ref<Image> &p_image) {
		saves.push_back(text(p_path) + " " + std::to_string(int(p_image->get_format())));
		return OK;
	}
	static Error failing_saver(const String &, const Ref<Image> &) { return ERR_FILE_CANT_WRITE; }

	void SetUp() override {
		BakedLightmapBakeTest::SetUp();
		saves.clear();
		Image::_png_saver_func = recording_saver;
	}
	void TearDown() override {
		Image::_png_saver_func = saved_saver;
		BakedLightmapBakeTest::TearDown();
	}
	// One float pixel, so that values are stored without being rounded to eight bits. Pixel access
	// has to happen between lock() and unlock().
	static Ref<Image> pixel(const Color &p_color) {
		Ref<Image> image;
		image.create_new();
		image->create(1, 1, false, Image::FORMAT_RGBAF);
		image->lock();
		image->set_pixel(0, 0, p_color);
		image->unlock();
		return image;
	}
	static Color read(const Ref<Image> &p_image) {
		p_image->lock();
		const Color c = p_image->get_pixel(0, 0);
		p_image->unlock();
		return c;
	}
};

TEST_F(BakedLightmapImageTest, PixelsGetMinimumLightGreyModeAndTheSrgbCurve) {
	node->set_use_hdr(false);
	Ref<Image> image = pixel(Color(0.5f, 0.001f, 0, 1));
	String path = "res://maps/x";
	// Both path and image are changed in place: the path gains the extension of the chosen format,
	// the image holds the finished pixels.
	ASSERT_EQ(node->save_lightmap_image(path, image, true), OK);
	EXPECT_EQ(text(path), "res://maps/x.png");
	const Color c = read(image);
	// 0.5 lies on the curved part: 1.055 * 0.5^(1/2.4) - 0.055 is about 0.7354. The green 0.001 is
	// below 0.0031308 and takes the straight part, 12.92 * 0.001 = 0.01292. Alpha is left as it
	// is.
	EXPECT_NEAR(c.r, 0.7354f, 1e-4);
	EXPECT_NEAR(c.g, 0.01292f, 1e-6);
	EXPECT_EQ(c.b, 0.0f);
	EXPECT_EQ(c.a, 1.0f);
	// Handed to the saver as the file it stands for inside the project.
	EXPECT_EQ(saves, (std::vector<std::string>{ dir / "maps/x.png" + " " + std::to_string(int(Image::FORMAT_RGBAF)) }));

	// Grey mode: the brightest channel above the minimum light, in red; then the format of one channel.
	node->set_use_hdr(true);
	node->set_use_color(false);
	node->set_environment_min_light(Color(0.1f, 0.1f, 0.1f));
	// The minimum of 0.1 lifts red from 0.05 to 0.1; the brightest channel is then green with 0.3,
	// which becomes the grey value.
	image = pixel(Color(0.05f, 0.3f, 0.2f, 0.5f));
	path = "res://maps/grey";
	ReportCapture capture;
	// The write fails, but the pixels and the format have been changed by then, so the finished
	// image can still be checked.
	EXPECT_EQ(node->save_lightmap_image(path, image, false), ERR_UNAVAILABLE);
	EXPECT_EQ(text(path), "res://maps/grey.exr");
	EXPECT_EQ(image->get_format(), Image::FORMAT_RH);
	const Color grey = read(image);
	EXPECT_NEAR(grey.r, 0.3f, 1e-3); // half precision now
	EXPECT_EQ(grey.g, 0.0f);
	EXPECT_EQ(grey.a, 1.0f);
	// Nothing can write HDR images here, and that is said.
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_NE(capture.last().message.find("res://maps/grey.exr"), std::string::npos);

	node->set_use_hdr(false);
	image = pixel(Color(0.05f, 0.3f, 0.2f, 0.5f));
	path = "res://maps/mono";
	EXPECT_EQ(node->save_lightmap_image(path, image, false), OK);
	// Without HDR the single grey channel ends up in an eight-bit format.
	EXPECT_EQ(image->get_format(), Image::FORMAT_L8);
}

TEST_F(BakedLightmapImageTest, PathsOutsideTheProjectAndFailedSavesAreReported) {
	node->set_use_hdr(false);
	// No scheme, an absolute path, and three that climb out: "maps/../.." first returns to the
	// project root and then leaves it.
	for (const char *refused : { "maps/x", "/tmp/x", "res://../x", "res://maps/../../x", "user://../../x" }) {
		Ref<Image> image = pixel(Color(0.5f, 0.5f, 0.5f, 1));
		String path = refused;
		ReportCapture capture;
		EXPECT_EQ(node->save_lightmap_image(path, image, true), ERR_FILE_BAD_PATH) << refused;
		EXPECT_EQ(capture.count(), 1u) << refused;
		// The sRGB step was asked for, so unchanged values prove that the path is checked before
		// any pixel is touched.
		EXPECT_EQ(read(image), Color(0.5f, 0.5f, 0.5f, 1)) << refused; // untouched
	}
	EXPECT_TRUE(saves.empty());

	// Inside the project, ".." that stays inside is fine.
	Ref<Image> image = pixel(Color(0.5f, 0.5f, 0.5f, 1));
	String path = "res://maps/../lm/y";
	EXPECT_EQ(node->save_lightmap_image(path, image, false), OK);
	ASSERT_EQ(saves.size(), 1u);
	// The recorded entry is cut at its first space to get the path, which has been resolved:
	// "maps/.." is gone and the extension added.
	EXPECT_EQ(saves[0].substr(0, saves[0].find(' ')), dir / "lm/y.png");

	// The saver's own error has to come back to the caller, with a report that names the full
	// file. TearDown restores the function afterwards.
	Image::_png_saver_func = failing_saver;
	path = "res://maps/z";
	ReportCapture capture;
	EXPECT_EQ(node->save_lightmap_image(path, image, false), ERR_FILE_CANT_WRITE);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_NE(capture.last().message.find("res://maps/z.png"), std::string::npos);
}

TEST_F(BakedLightmapTest, ProgressIsForwardedIntoTheStepsRange) {
	// The callback below captures nothing, so it leaves its results in these statics.
	static float progress = -1;
	static std::string seen;
	BakedLightmap::BakeStepRecord record;
	// A record without a function is allowed and answers false, the same answer as from a callback
	// that returns false.
	EXPECT_FALSE(BakedLightmap::forward_bake_step(0.5f, "x", record, false));
	record.func = [](float p_progress, const String &p_text, void *p_userdata, bool p_refresh) {
		progress = p_progress;
		seen = text(p_text) + (p_refresh ? " refresh" : "") + " " + std::to_string(*static_cast<int *>(p_userdata));
		return true;
	};
	// Passed by address and read inside the callback, so it must live until the call below is
	// over.
	int userdata = 9;
	record.userdata = &userdata;
	record.from_percent = 20;
	record.to_percent = 60;
	EXPECT_TRUE(BakedLightmap::forward_bake_step(0.5f, "Plotting", record, true));
	// Halfway through the range from 20 to 60: 20 + 0.5 * 40 = 40.
	EXPECT_EQ(progress, 40.0f);
	EXPECT_EQ(seen, "Plotting refresh 9");
}

// ---- Outside checks with python3 ----

// What a python3 program prints, with the program handed through a file.
std::string run_python(const TempDir &p_dir, const std::string &p_program) {
	p_dir.write("check.py", p_program);
	const std::string command = "/usr/bin/python3 " + (p_dir / "check.py") + " 2>&1";
	FILE *pipe = popen(command.c_str(), "r");
	std::string out;
	// Without a pipe the result is empty, which no caller accepts as the expected output.
	if (!pipe) {
		return out;
	}
	char buf[512];
	size_t got;
	while ((got = fread(buf, 1, sizeof(buf), pipe)) > 0) {
		// Appends exactly the bytes that were read, since fread adds no terminating zero.
		out.append(buf, got);
	}
	pclose(pipe);
	return out;
}

// Stored "user_data" arrays python3 writes as resource files: three users in the older
// triple form, and two shapes the resource refuses.
TEST_F(BakedLightmapStorageTest, StoredUserArraysWrittenByPython) {
	const std::string out = run_python(dir, R"(import os, sys
folder = os.path.dirname(os.path.abspath(sys.argv[0]))
def write(name, entries):
    with open(os.path.join(folder, name), "w") as f:
        f.write('[zv_resource type="BakedLightmapData" load_steps=2 format=2]\n\n')
        f.write('[sub_resource type="ImageTexture" id=1]\nsize = Vector2( 4, 4 )\n\n')
        f.write('[resource]\nenergy = 2.5\nuser_data = [ ' + ", ".join(entries) + ' ]\n')
triples = []
for i in range(3):
    triples += ['NodePath("Mesh%d")' % i, 'SubResource( 1 )', str(10 + i)]
write("nine.tres", triples)
write("seven.tres", [str(i) for i in range(7)])
write("empty.tres", [])
print(len(triples))
)");
	// Printed last, so this output also shows that all three files were written.
	ASSERT_EQ(out, "9\n");

	const Ref<BakedLightmapData> nine = ResourceLoader::load("res://nine.tres");
	ASSERT_TRUE(nine.is_valid());
	EXPECT_EQ(nine->get_energy(), 2.5f);
	ASSERT_EQ(nine->get_user_count(), 3);
	for (int i = 0; i < 3; i++) {
		EXPECT_EQ(text(String(nine->get_user_path(i))), "Mesh" + std::to_string(i));
		EXPECT_TRUE(Object::cast_to<ImageTexture>(nine->get_user_lightmap(i).ptr()));
		EXPECT_EQ(nine->get_user_lightmap_slice(i), -1);
		EXPECT_EQ(nine->get_user_lightmap_uv_rect(i), Rect2(0, 0, 1, 1));
		EXPECT_EQ(nine->get_user_instance(i), 10 + i);
	}
	// Saved again, the users are in the five-entry form.
	EXPECT_EQ(nine->_get_user_data().size(), 15);

	const struct {
		const char *path;
		const char *report;
	} refused[] = {
		{ "res://seven.tres", "Condition \"(p_data.size() % 5) != 0\" is true." },
		{ "res://empty.tres", "Condition \"p_data.size() <= 0\" is true." },
	};
	for (const auto &c : refused) {
		ReportCapture capture;
		const Ref<BakedLightmapData> data = ResourceLoader::load(c.path);
		ASSERT_TRUE(data.is_valid()) << c.path;
		// A refused user list does not spoil the rest of the file: the resource loads, has no
		// users and keeps its stored energy.
		EXPECT_EQ(data->get_user_count(), 0) << c.path;
		EXPECT_EQ(data->get_energy(), 2.5f) << c.path;
		EXPECT_TRUE(capture.has_condition(c.report)) << c.path;
	}
}

// numpy recomputes the finishing of a pixel in float32, the sRGB threshold in double.
TEST_F(BakedLightmapImageTest, PixelsMatchANumpyRecomputation) {
	// Works the same pixels out a second time and prints their bits in hexadecimal. The mask
	// 0xFFFFE000 clears the low 13 of the 23 mantissa bits of a float, which leaves the ten that a
	// half float holds.
	const std::string out = run_python(dir, R"(import numpy as np
def srgb(v):
    v = np.float32(v)
    if np.float64(v) < 0.0031308:
        return np.float32(12.92 * np.float64(v))
    p = np.power(v, np.float32(0.41666666))
    return np.float32(1.055 * np.float64(p) - 0.055)
def finish(c, low, grey, use_srgb):
    c = [max(np.float32(c[i]), np.float32(low[i])) for i in range(3)] + [np.float32(c[3])]
    if grey:
        c = [max(c[0], c[1], c[2]), np.float32(0), np.float32(0), np.float32(1)]
    if use_srgb:
        c = [srgb(c[0]), srgb(c[1]), srgb(c[2]), c[3]]
    if grey:
        # One half-float channel read back: red, then black and opaque. The image's half
        # floats keep the top ten mantissa bits (no rounding), which is exact for these.
        bits = np.array([c[0]], dtype=np.float32).view(np.uint32) & np.uint32(0xFFFFE000)
        c = [bits.view(np.float32)[0], np.float32(0), np.float32(0), np.float32(1)]
    return " ".join("%08x" % np.array([x], dtype=np.float32).view(np.uint32)[0] for x in c)
cases = [((0.5, 0.001, 0.0, 1.0), (0, 0, 0), False, True),
         ((0.05, 0.3, 0.2, 0.5), (0.1, 0.1, 0.1), True, False),
         ((0.05, 0.3, 0.2, 0.5), (0.1, 0.1, 0.1), True, True),
         ((0.002, 0.0031308, 0.9, 0.25), (0.0, 0.0, 0.95), False, True)]
for c in cases:
    print(finish(*c))
)");
	// The same four cases in the same order as in the script; a change here has to be made there
	// too. The last one puts green at the threshold and raises blue from 0.9 to the minimum of
	// 0.95.
	const struct {
		Color pixel;
		Color low;
		bool grey;
		bool srgb;
	} cases[] = {
		{ Color(0.5f, 0.001f, 0, 1), Color(0, 0, 0), false, true },
		{ Color(0.05f, 0.3f, 0.2f, 0.5f), Color(0.1f, 0.1f, 0.1f), true, false },
		{ Color(0.05f, 0.3f, 0.2f, 0.5f), Color(0.1f, 0.1f, 0.1f), true, true },
		{ Color(0.002f, 0.0031308f, 0.9f, 0.25f), Color(0, 0, 0.95f), false, true },
	};
	std::string ours;
	for (const auto &c : cases) {
		// Grey mode is HDR without colour, and ends in the half-float format of one channel
		// (the HDR write itself is refused afterwards); colour mode keeps the float pixel.
		node->set_use_hdr(c.grey);
		node->set_use_color(!c.grey);
		node->set_environment_min_light(c.low);
		Ref<Image> image = pixel(c.pixel);
		// Set anew in every round, because the call adds an extension to it.
		String path = "res://maps/n";
		// Takes up the reports of the refused HDR writes; this test looks at the pixels alone.
		ReportCapture capture;
		node->save_lightmap_image(path, image, c.srgb);
		const Color got = read(image);
		char line[64];
		uint32_t bits[4];
		const float channels[4] = { got.r, got.g, got.b, got.a };
		// Copies the floats into integers to get at their bits, which a cast of the pointer could
		// not do within the language rules.
		memcpy(bits, channels, sizeof(bits));
		snprintf(line, sizeof(line), "%08x %08x %08x %08x\n", bits[0], bits[1], bits[2], bits[3]);
		ours += line;
	}
	// Compared as text of the raw bits, so a difference in the last bit of one channel is enough
	// to fail.
	EXPECT_EQ(ours, out);
}

} // namespace
