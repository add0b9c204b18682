// MeshLibrary: the item store, what each setter announces, the shape list forms, the
// item paths and the stored form.

#include <gtest/gtest.h>

#include <functional>

#include "scene/resources/box_shape.h"
#include "scene/resources/mesh_library.h"
#include "scene/resources/sphere_shape.h"
#include "scene/resources/texture.h"
#include "tests/scene/resources/mesh_resources_test_support.h"
#include "tests/test_utils.h"

namespace {

using mesh_resources_test::MeshResourceFixture;

class MeshLibraryTest : public MeshResourceFixture {
protected:
	// The abstract bases Shape and Texture are registered before the classes derived from them.
	// The library test that saves and loads a file needs the concrete classes known by name to
	// recreate them.
	static void SetUpTestSuite() {
		MeshResourceFixture::SetUpTestSuite();
		ClassDB::register_virtual_class<Shape>();
		ClassDB::register_class<BoxShape>();
		ClassDB::register_class<SphereShape>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
	}

	Ref<MeshLibrary> lib;

	void SetUp() override {
		MeshResourceFixture::SetUp();
		lib.create_new();
	}
	// The watcher is taken off the library's owners before either goes away. This runs after each
	// test, including those that never watched the library.
	void TearDown() override {
		lib->remove_owner(watcher);
		lib.unref();
		MeshResourceFixture::TearDown();
	}

	// Item ids in the order the library lists them, joined by single spaces, so order and content
	// are checked in one comparison.
	std::string ids() const {
		const PoolIntArray list = lib->get_item_list();
		std::string out;
		for (int i = 0; i < list.size(); i++) {
			out += (i ? " " : "") + std::to_string(list[i]);
		}
		return out;
	}

	template <class T>
	static Ref<T> made() {
		Ref<T> r;
		r.create_new();
		return r;
	}
};

TEST_F(MeshLibraryTest, ItemsAreListedFoundAndNumberedInAscendingOrder) {
	EXPECT_EQ(ids(), "");
	EXPECT_EQ(lib->get_last_unused_item_id(), 0);
	EXPECT_EQ(lib->find_item_by_name(""), -1);
	watcher->watch(lib, true);
	lib->create_item(7);
	lib->create_item(2);
	lib->create_item(4);
	EXPECT_EQ(watcher->joined(), "") << "creating an item announces nothing";
	EXPECT_EQ(ids(), "2 4 7");
	// The answer is the largest id plus one, 7 + 1, and not the first gap: 0, 1 and 3 are free but
	// are not offered.
	EXPECT_EQ(lib->get_last_unused_item_id(), 8);
	// Empty names alike: the lowest id.
	EXPECT_EQ(lib->find_item_by_name(""), 2);
	lib->set_item_name(7, "wall");
	lib->set_item_name(4, "wall");
	// With two items of the same name the lower id wins, whichever was named first. The next check
	// shows that case matters.
	EXPECT_EQ(lib->find_item_by_name("wall"), 4);
	EXPECT_EQ(lib->find_item_by_name("Wall"), -1);

	watcher->trace.clear();
	lib->remove_item(7);
	// A removal reaches the owner as well as the "changed" signal, with the owner's entry first in
	// the trace.
	EXPECT_EQ(watcher->joined(), "owner changed");
	EXPECT_EQ(ids(), "2 4");
	// The number follows the ids in use now: with 7 gone the largest is 4, so 5 is offered. Ids of
	// removed items can therefore come round again.
	EXPECT_EQ(lib->get_last_unused_item_id(), 5);
	{
		watcher->trace.clear();
		ReportCapture capture;
		lib->remove_item(7);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"!item_map.has(p_item)\" is true.");
		EXPECT_EQ(watcher->joined(), "");
	}
	lib->clear();
	// Clearing an empty library still announces, which is why two pairs are expected. The trace
	// was last emptied in the block above, before the refused removal that added nothing.
	lib->clear();
	EXPECT_EQ(watcher->joined(), "owner changed owner changed");
	EXPECT_EQ(ids(), "");

	// Above the largest id there is nothing left: reported, not wrapped to a negative id.
	lib->create_item(0x7fffffff);
	ReportCapture capture;
	EXPECT_EQ(lib->get_last_unused_item_id(), -1);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"highest == largest\" is true. Returned: -1");
}

TEST_F(MeshLibraryTest, CreationRefusesNegativeAndUsedIds) {
	lib->create_item(5);
	// The name shows that the refused second creation leaves item 5 as it was instead of replacing
	// it with a blank one.
	lib->set_item_name(5, "kept");
	ReportCapture capture;
	lib->create_item(-1);
	lib->create_item(5);
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.reports[0].condition, "Condition \"p_item < 0\" is true.");
	EXPECT_EQ(capture.reports[1].condition, "Condition \"item_map.has(p_item)\" is true.");
	EXPECT_EQ(ids(), "5");
	EXPECT_EQ(std_text(lib->get_item_name(5)), "kept");
	EXPECT_EQ(lib->get_item_navmesh_transform(5), Transform());
}

TEST_F(MeshLibraryTest, SettersAnnounceAsTheyShouldAndMissingIdsAreReported) {
	lib->create_item(1);
	watcher->watch(lib, true);
	const Ref<ArrayMesh> mesh = made<ArrayMesh>();
	const Ref<NavigationMesh> nav = made<NavigationMesh>();
	const Ref<ImageTexture> preview = made<ImageTexture>();
	// Each setter runs twice: on id 1, which exists and must announce, and on id 9, which is
	// missing and must give one report and no announcement.
	struct Case {
		const char *what;
		std::function<void(int)> set;
		const char *announced;
	};
	// The name and preview setters emit only "changed". The setters for the mesh, navigation mesh,
	// its transform and the shapes also notify the owner.
	const Case cases[] = {
		{ "name", [&](int id) { lib->set_item_name(id, "a"); }, "changed" },
		{ "mesh", [&](int id) { lib->set_item_mesh(id, mesh); }, "owner changed" },
		{ "navmesh", [&](int id) { lib->set_item_navmesh(id, nav); }, "owner changed" },
		{ "navmesh transform", [&](int id) { lib->set_item_navmesh_transform(id, Transform(Basis(), Vector3(1, 0, 0))); },
				"owner changed" },
		{ "shapes", [&](int id) { lib->set_item_shapes(id, Vector<MeshLibrary::ShapeData>()); }, "owner changed" },
		{ "preview", [&](int id) { lib->set_item_preview(id, preview); }, "changed" },
	};
	for (const Case &c : cases) {
		watcher->trace.clear();
		c.set(1);
		EXPECT_EQ(watcher->joined(), c.announced) << c.what;
		watcher->trace.clear();
		ReportCapture capture;
		c.set(9);
		ASSERT_EQ(capture.count(), 1u) << c.what;
		EXPECT_EQ(capture.last().condition, "Condition \"!item_map.has(p_item)\" is true.") << c.what;
		EXPECT_EQ(watcher->joined(), "") << c.what;
	}
	EXPECT_EQ(lib->get_item_mesh(1), mesh);
	EXPECT_EQ(lib->get_item_navmesh(1), nav);
	EXPECT_EQ(lib->get_item_preview(1), preview);
	EXPECT_EQ(lib->get_item_navmesh_transform(1).origin, Vector3(1, 0, 0));

	ReportCapture capture;
	EXPECT_TRUE(lib->get_item_mesh(9).is_null());
	EXPECT_TRUE(lib->get_item_navmesh(9).is_null());
	EXPECT_EQ(lib->get_item_navmesh_transform(9), Transform());
	EXPECT_TRUE(lib->get_item_preview(9).is_null());
	EXPECT_EQ(std_text(lib->get_item_name(9)), "");
	EXPECT_EQ(lib->get_item_shapes(9).size(), 0);
	// One text for each getter call above, in the same order. The calls and this list must be kept
	// in step, since they are matched by position.
	const char *texts[] = {
		"Condition \"!item_map.has(p_item)\" is true. Returned: Ref<Mesh>()",
		"Condition \"!item_map.has(p_item)\" is true. Returned: Ref<NavigationMesh>()",
		"Condition \"!item_map.has(p_item)\" is true. Returned: Transform()",
		"Condition \"!item_map.has(p_item)\" is true. Returned: Ref<Texture>()",
		"Condition \"!item_map.has(p_item)\" is true. Returned: \"\"",
		"Condition \"!item_map.has(p_item)\" is true. Returned: Vector<ShapeData>()",
	};
	ASSERT_EQ(capture.count(), 6u);
	for (int i = 0; i < 6; i++) {
		EXPECT_EQ(capture.reports[i].condition, texts[i]);
	}
}

TEST_F(MeshLibraryTest, ShapeArraysKeepOnlyPairsWithAShape) {
	lib->create_item(0);
	const Ref<BoxShape> a = made<BoxShape>();
	const Ref<SphereShape> c = made<SphereShape>();
	const Transform ta(Basis(), Vector3(1, 0, 0));
	const Transform tc(Basis(), Vector3(0, 0, 3));
	// Shapes and transforms alternate in one flat array. The middle pair has a null shape and is
	// dropped together with its transform, so three pairs leave two entries.
	Array six;
	six.push_back(a);
	six.push_back(ta);
	six.push_back(Variant());
	six.push_back(Transform(Basis(), Vector3(0, 2, 0)));
	six.push_back(c);
	six.push_back(tc);
	// Goes through call() because the bound method takes the flat Array, while the C++ method of
	// that name takes a Vector of ShapeData.
	lib->call("set_item_shapes", 0, six);
	const Vector<MeshLibrary::ShapeData> shapes = lib->get_item_shapes(0);
	ASSERT_EQ(shapes.size(), 2);
	EXPECT_EQ(shapes[0].shape, Ref<Shape>(a));
	EXPECT_EQ(shapes[0].transform, ta);
	EXPECT_EQ(shapes[1].shape, Ref<Shape>(c));
	EXPECT_EQ(shapes[1].transform, tc);
	const Array back = lib->call("get_item_shapes", 0);
	// Two entries flattened to shape, transform, shape, transform, so the second shape sits at
	// index 2.
	ASSERT_EQ(back.size(), 4);
	EXPECT_EQ(Object::cast_to<Shape>(back[2].operator Object *()), c.ptr());
	EXPECT_EQ(Transform(back[3]), tc);

	// A texture is no shape; a 2D transform is widened.
	Array other;
	other.push_back(made<ImageTexture>());
	other.push_back(Transform());
	other.push_back(a);
	// Identity axes with origin (5, 6). Widening puts that origin in the plane z = 0, giving (5,
	// 6, 0).
	other.push_back(Transform2D(1, 0, 0, 1, 5, 6));
	lib->call("set_item_shapes", 0, other);
	ASSERT_EQ(lib->get_item_shapes(0).size(), 1);
	EXPECT_EQ(lib->get_item_shapes(0)[0].transform.origin, Vector3(5, 6, 0));

	// Five elements can't form pairs. The call is refused before anything is replaced, so the
	// single shape set above remains.
	six.pop_back();
	ReportCapture capture;
	lib->call("set_item_shapes", 0, six);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"p_shapes.size() & 1\" is true.");
	EXPECT_EQ(lib->get_item_shapes(0).size(), 1);
}

TEST_F(MeshLibraryTest, ItemPathsCreateItemsAndReadOnlyTheirFields) {
	// The single-shape key: one entry with the identity transform, even without a shape.
	const Ref<BoxShape> box = made<BoxShape>();
	// No item 3 exists yet; setting a field through its path creates it.
	lib->set("item/3/shape", box);
	ASSERT_EQ(lib->get_item_shapes(3).size(), 1);
	EXPECT_EQ(lib->get_item_shapes(3)[0].shape, Ref<Shape>(box));
	EXPECT_EQ(lib->get_item_shapes(3)[0].transform, Transform());
	// The value 42 is no shape, yet it still replaces the entry, now with a null shape. The array
	// form differs: it drops such entries.
	lib->set("item/3/shape", 42);
	ASSERT_EQ(lib->get_item_shapes(3).size(), 1);
	EXPECT_TRUE(lib->get_item_shapes(3)[0].shape.is_null());

	const Ref<ImageTexture> preview = made<ImageTexture>();
	lib->set("item/7/preview", preview);
	EXPECT_EQ(ids(), "3 7");
	EXPECT_EQ(lib->get_item_preview(7), preview);

	{
		ReportCapture capture;
		bool valid = false;
		// The path counts as handled because the field is known, though nothing is stored.
		// Creating item -2 is refused with the first report, and the name setter then finds no
		// such item and gives the second.
		lib->set("item/-2/name", "x", &valid);
		EXPECT_TRUE(valid);
		ASSERT_EQ(capture.count(), 2u);
		EXPECT_EQ(capture.reports[0].condition, "Condition \"p_item < 0\" is true.");
		EXPECT_EQ(capture.reports[1].condition, "Condition \"!item_map.has(p_item)\" is true.");
		EXPECT_EQ(ids(), "3 7");
	}

	// "mesh_transform" is listed but neither read nor written; an unknown field still
	// makes its item.
	lib->create_item(4);
	struct Case {
		const char *path;
		bool set_handled;
		bool get_handled;
		size_t get_reports;
	};
	const Case cases[] = {
		{ "item/4/mesh_transform", false, false, 0 },
		{ "item/4/colour", false, false, 0 },
		{ "item/4/name", true, true, 0 },
		{ "item/4/navmesh_transform", true, true, 0 },
		{ "item/12/weight", false, false, 0 },
		// Names that are not item paths are not the library's, and cost no report.
		{ "name", false, false, 0 },
		{ "resource_name", true, true, 0 },
		{ "items/0/name", false, false, 0 },
	};
	// The set has to come before the get. For "item/12/weight" it creates item 12 although the
	// field is unknown, so the get finds the item and fails without a report.
	for (const Case &c : cases) {
		ReportCapture capture;
		bool set_ok = false;
		bool get_ok = false;
		// A Transform is passed whatever the field, so "handled" here depends on the path and not
		// on the type of the value.
		lib->set(c.path, Variant(Transform()), &set_ok);
		lib->get(c.path, &get_ok);
		EXPECT_EQ(set_ok, c.set_handled) << c.path;
		EXPECT_EQ(get_ok, c.get_handled) << c.path;
		EXPECT_EQ(capture.count(), c.get_reports) << c.path;
	}
	EXPECT_EQ(ids(), "3 4 7 12");
	// A damaged path whose id is empty or no number names no item: read as 0 it would
	// make item 0 (or touch it), so it is not handled and makes nothing.
	for (const char *path : { "item//name", "item/x/name", "item/1x/mesh", "item/ 5/name", "item/+5/name", "item//colour" }) {
		ReportCapture capture;
		// Both flags start as true, so a call that never wrote to its flag would fail the checks
		// below.
		bool set_ok = true;
		bool get_ok = true;
		lib->set(path, "x", &set_ok);
		lib->get(path, &get_ok);
		EXPECT_FALSE(set_ok) << path;
		EXPECT_FALSE(get_ok) << path;
		EXPECT_EQ(capture.count(), 0u) << path;
	}
	// No 0, 1 or 5 has appeared: "1x", " 5" and "+5" are rejected whole, not read up to the first
	// odd character.
	EXPECT_EQ(ids(), "3 4 7 12");
	// An item path of a missing id reports the get's own text.
	ReportCapture capture;
	bool valid = true;
	// The path lookup checks the id itself before calling a getter, so there is one report, naming
	// idx, and not a second one from get_item_name.
	lib->get("item/99/name", &valid);
	EXPECT_FALSE(valid);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"!item_map.has(idx)\" is true. Returned: false");
}

TEST_F(MeshLibraryTest, ListAndTextFileKeepItemsInIdOrderAndFieldOrder) {
	// Created out of order, and with ids whose numeric and text orders differ: as text "10" sorts
	// before "2", but the list and the file must put 2 first.
	lib->create_item(10);
	lib->create_item(2);
	EXPECT_EQ(listed(lib.ptr(), "item/2/"),
			"item/2/name:4:0::7 item/2/mesh:17:17:Mesh:7 item/2/mesh_transform:13:0::7 item/2/shapes:19:0::7 "
			"item/2/navmesh:17:17:NavigationMesh:7 item/2/navmesh_transform:13:0::7 item/2/preview:17:17:Texture:15");
	const std::string all = listed(lib.ptr());
	EXPECT_LT(all.find("MeshLibrary:0:0::256"), all.find("item/2/name"));
	EXPECT_LT(all.find("item/2/preview"), all.find("item/10/name"));

	for (int id : { 2, 10 }) {
		lib->set_item_name(id, id == 2 ? "two" : "ten");
		lib->set_item_mesh(id, made<ArrayMesh>());
		Array shapes;
		shapes.push_back(made<BoxShape>());
		// Positions are derived from the id and use different axes for shapes and navigation
		// meshes, so swapped items or fields would show after loading.
		shapes.push_back(Transform(Basis(), Vector3(0, float(id), 0)));
		lib->call("set_item_shapes", id, shapes);
		lib->set_item_navmesh(id, made<NavigationMesh>());
		lib->set_item_navmesh_transform(id, Transform(Basis(), Vector3(float(id), 0, 0)));
		lib->set_item_preview(id, made<ImageTexture>());
	}
	ASSERT_EQ(ResourceSaver::save("res://lib.tres", lib), OK);
	std::string keys;
	// All seven fields are expected for both items, including "mesh_transform", which has no
	// readable value and is stored as null.
	for (const char *id : { "2", "10" }) {
		for (const char *field : { "name", "mesh", "mesh_transform", "shapes", "navmesh", "navmesh_transform", "preview" }) {
			keys += std::string(keys.empty() ? "" : " ") + "item/" + id + "/" + field;
		}
	}
	EXPECT_EQ(stored_keys("lib.tres"), keys);

	// Starts as a failure so that a load which never set it would not pass for success.
	Error err = FAILED;
	ReportCapture capture;
	// The third argument bypasses the resource cache. Without it the load could return the library
	// still held in lib, and the file would go unread.
	const Ref<MeshLibrary> loaded = ResourceLoader::load("res://lib.tres", "", true, &err);
	ASSERT_EQ(err, OK);
	ASSERT_TRUE(loaded.is_valid());
	// The stored "mesh_transform" (a null) is ignored without a word.
	EXPECT_EQ(capture.count(), 0u);
	EXPECT_NE(dir.read("lib.tres").find("item/2/mesh_transform = null"), std::string::npos);
	EXPECT_EQ(loaded->get_item_list().size(), 2);
	EXPECT_EQ(std_text(loaded->get_item_name(10)), "ten");
	EXPECT_TRUE(loaded->get_item_mesh(10).is_valid());
	EXPECT_TRUE(loaded->get_item_navmesh(2).is_valid());
	EXPECT_TRUE(loaded->get_item_preview(2).is_valid());
	EXPECT_EQ(loaded->get_item_navmesh_transform(10).origin, Vector3(10, 0, 0));
	ASSERT_EQ(loaded->get_item_shapes(10).size(), 1);
	EXPECT_EQ(loaded->get_item_shapes(10)[0].transform.origin, Vector3(0, 10, 0));
	ASSERT_EQ(ResourceSaver::save("res://again.tres", loaded), OK);
	// Saving the loaded copy must reproduce the file exactly, which also covers the fields not
	// checked one by one above.
	EXPECT_EQ(dir.read("again.tres"), dir.read("lib.tres"));
}

} // namespace
