/*
 * Exercises the dummy rendering back end through the public VisualServer interface and, where an
 * answer has no public route, through VSG::storage and VSG::scene_render. A global environment
 * registers the engine classes ahead of the tests, then the fixture makes and initialises a new
 * server for each test and finishes it afterwards, with the tests freeing the RIDs they made
 * before that. Errors raised inside the server are read through ReportCapture objects, whose scope
 * decides which reports a check counts. The last test turns from the server to the placeholder
 * texture loader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "drivers/dummy/texture_loader_dummy.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"
#include "tests/test_utils.h"

namespace {

// gtest runs a global environment's SetUp before the first fixture is set up, so the classes are
// known by the time any test here creates an object.
class DummyBackEndEnvironment : public ::testing::Environment {
public:
	// Bases go in ahead of the classes derived from them: VisualServer before VisualServerRaster,
	// Texture before ImageTexture.
	void SetUp() override {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
		ClassDB::register_virtual_class<Texture>();
		ClassDB::register_class<ImageTexture>();
	}
};

// Initialising a namespace-scope variable is what makes the call happen before RUN_ALL_TESTS.
// gtest takes ownership of the environment, so it must not be deleted here.
const ::testing::Environment *const dummy_back_end_environment =
		::testing::AddGlobalTestEnvironment(new DummyBackEndEnvironment);

// The dummy back end behind the visual server, reached through the singleton.
class DummyStorageTest : public ::testing::Test {
protected:
	// Owned by the fixture and usable only between SetUp and TearDown.
	VisualServer *vs = nullptr;

	void SetUp() override {
		// The back end is selected before the server exists, so that creating and initialising the
		// server already finds the dummy one.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		// Undoes init and has to come while the object is still alive, hence before free_object.
		vs->finish();
		free_object(vs);
	}

	// Builds an image without touching the server. The format comes before the mipmap switch here,
	// the reverse of create, so that callers can leave out the switch. Tests below count on a new
	// image being black.
	static Ref<Image> image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8, bool p_mipmaps = false) {
		Ref<Image> img;
		img.create_new();
		img->create(p_width, p_height, p_mipmaps, p_format);
		return img;
	}
};

// The allocation passes no flags, so the 7 read back is the default of that argument.
TEST_F(DummyStorageTest, TexturesKeepFlagsFormatImageAndPathButAnswerNoSize) {
	const RID t = vs->texture_create();
	vs->texture_allocate(t, 64, 32, 0, Image::FORMAT_RGBA8, VS::TEXTURE_TYPE_2D);
	EXPECT_EQ(vs->texture_get_flags(t), 7u);
	EXPECT_EQ(vs->texture_get_format(t), Image::FORMAT_RGBA8);
	// The texture was allocated as 64 by 32, yet the size getters answer 0; the real size is found
	// only on the stored image.
	EXPECT_EQ(vs->texture_get_width(t), 0u);
	EXPECT_EQ(vs->texture_get_height(t), 0u);
	EXPECT_EQ(vs->texture_get_type(t), VS::TEXTURE_TYPE_2D);
	EXPECT_EQ(vs->texture_get_texid(t), 0u);
	// No data was set so far: the allocation alone is enough to give the texture an image of its
	// size and format.
	Ref<Image> stored = vs->texture_get_data(t);
	ASSERT_TRUE(stored.is_valid());
	EXPECT_EQ(stored->get_width(), 64);
	EXPECT_EQ(stored->get_format(), Image::FORMAT_RGBA8);
	// The image itself, not a copy.
	EXPECT_EQ(vs->texture_get_data(t), stored);

	vs->texture_set_flags(t, 2);
	vs->texture_set_path(t, "res://icon.png");
	EXPECT_EQ(vs->texture_get_flags(t), 2u);
	EXPECT_EQ(vs->texture_get_path(t), "res://icon.png");

	// Setting data replaces size and format together, without a new allocation: 64 by 32 RGBA8
	// becomes 8 by 4 RGB8.
	vs->texture_set_data(t, image(8, 4, Image::FORMAT_RGB8));
	EXPECT_EQ(vs->texture_get_format(t), Image::FORMAT_RGB8);
	EXPECT_EQ(vs->texture_get_data(t)->get_width(), 8);

	// The usage report stays empty.
	List<VS::TextureInfo> info;
	vs->texture_debug_usage(&info);
	EXPECT_EQ(info.size(), 0);
	vs->free(t);
}

// A refused set must leave the earlier image in place. The final check compares references, so
// even an equal copy put in its place would fail.
TEST_F(DummyStorageTest, RefusedImagesLeaveTheTextureAsItWas) {
	const RID t = vs->texture_create();
	{
		// Never allocated: no image, zero flags and format, and no report for it.
		ReportCapture capture;
		EXPECT_TRUE(vs->texture_get_data(t).is_null());
		EXPECT_EQ(vs->texture_get_flags(t), 0u);
		EXPECT_EQ(capture.count(), 0u);
	}
	// Data can be set on a texture that was never allocated; the image alone gives it its format.
	vs->texture_set_data(t, image(4, 4, Image::FORMAT_RGBA8));
	const Ref<Image> before = vs->texture_get_data(t);

	// Opened after the valid set, so that it holds only what the two refusals below report.
	ReportCapture capture;
	vs->texture_set_data(t, Ref<Image>());
	EXPECT_EQ(capture.last().condition, "Condition \"p_image.is_null()\" is true.");
	// An image carrying mipmaps has more bytes than its base level.
	vs->texture_set_data(t, image(2, 2, Image::FORMAT_L8, true));
	// The 2 by 2 L8 image has 4 bytes in its base level and 1 more in the level below, 5 in all.
	// Only a lower bound is asked for, so a refusal may report more than once.
	EXPECT_GE(capture.count(), 2u);
	EXPECT_EQ(vs->texture_get_format(t), Image::FORMAT_RGBA8);
	EXPECT_EQ(vs->texture_get_data(t), before);
	vs->free(t);
}

// The stored image is made only when asked for; what it holds must not depend on when.
// A texture set on one thread while another reads it: each read is one of the images set,
// whole, and the last one set is what stays.
TEST_F(DummyStorageTest, ReadsBesideSetsSeeOneWholeImage) {
	const RID t = vs->texture_create();
	// The two images differ in every property compared: 2 by 2 RGB8 is 12 bytes, 4 by 1 LA8 is 8.
	// A read that mixed the size of one with the bytes of the other would match neither.
	Ref<Image> a = image(2, 2, Image::FORMAT_RGB8);
	a->fill(Color(1, 0, 0));
	Ref<Image> b = image(4, 1, Image::FORMAT_LA8);
	b->fill(Color(0.5, 0.5, 0.5, 1));
	// Set before the thread starts, because a null read counts as wrong and the loop may read at
	// once.
	vs->texture_set_data(t, a);
	// Compares content, since the texture hands out an object of its own. memcmp comes last in the
	// chain, so it runs only on buffers already known to be equally long.
	const auto same = [](const Ref<Image> &p_x, const Ref<Image> &p_y) {
		return p_x->get_width() == p_y->get_width() && p_x->get_height() == p_y->get_height() &&
				p_x->get_format() == p_y->get_format() && p_x->get_data().size() == p_y->get_data().size() &&
				memcmp(p_x->get_data().read().ptr(), p_y->get_data().read().ptr(), size_t(p_x->get_data().size())) == 0;
	};
	// Written by the setter and read by the main thread without a lock, so it has to be atomic.
	std::atomic<bool> done{ false };
	std::thread setter([&]() {
		// Odd turns set b. The last turn is i = 1999, so b is the image that must remain.
		for (int i = 0; i < 2000; i++) {
			vs->texture_set_data(t, (i & 1) ? b : a);
		}
		done = true;
	});
	// Mismatches are counted and judged after the join. Leaving the test early from inside the
	// loop would destroy a joinable std::thread, which ends the process.
	int wrong = 0;
	while (!done) {
		const Ref<Image> read = vs->texture_get_data(t);
		if (read.is_null() || !(same(read, a) || same(read, b))) {
			wrong++;
		}
	}
	setter.join();
	EXPECT_EQ(wrong, 0);
	EXPECT_TRUE(same(vs->texture_get_data(t), b));
	vs->free(t);
}

// Each part below changes something between a write and the first read, so an image that is built
// late has to come out the same as one built at once.
TEST_F(DummyStorageTest, StoredImagesHoldWhatWasSetWhenEverTheyAreRead) {
	const RID t = vs->texture_create();
	vs->texture_allocate(t, 3, 2, 0, Image::FORMAT_LA8, VS::TEXTURE_TYPE_2D);
	const Ref<Image> cleared = vs->texture_get_data(t);
	ASSERT_TRUE(cleared.is_valid());
	EXPECT_EQ(cleared->get_width(), 3);
	EXPECT_EQ(cleared->get_height(), 2);
	EXPECT_EQ(cleared->get_format(), Image::FORMAT_LA8);
	// 3 by 2 pixels of two bytes each make 12 bytes, and allocation leaves them all zero.
	ASSERT_EQ(cleared->get_data().size(), 12);
	for (int i = 0; i < 12; i++) {
		EXPECT_EQ(cleared->get_data()[i], 0) << i;
	}

	// Pixels can be reached only while the image is locked. Both helpers lock for a single access,
	// so no image is still locked when it goes to the server.
	const auto paint = [](const Ref<Image> &p_image, int p_x, int p_y, const Color &p_color) {
		p_image->lock();
		p_image->set_pixel(p_x, p_y, p_color);
		p_image->unlock();
	};
	const auto pixel = [](const Ref<Image> &p_image, int p_x, int p_y) {
		p_image->lock();
		const Color c = p_image->get_pixel(p_x, p_y);
		p_image->unlock();
		return c;
	};
	Ref<Image> source = image(2, 2, Image::FORMAT_RGB8);
	paint(source, 1, 1, Color(1, 0, 0));
	vs->texture_set_data(t, source);
	// The caller's later changes stay out of the texture, read before or after them.
	paint(source, 0, 0, Color(0, 0, 1));
	// First read since the set, made after the caller painted 0,0 blue. A texture that kept only a
	// reference to the source would show that blue, where black is expected.
	const Ref<Image> stored = vs->texture_get_data(t);
	ASSERT_TRUE(stored.is_valid());
	EXPECT_NE(stored, source);
	// The set yields a new object instead of rewriting the one already handed out, so a holder of
	// the cleared image sees no change.
	EXPECT_NE(stored, cleared);
	EXPECT_EQ(stored, vs->texture_get_data(t));
	EXPECT_EQ(stored->get_width(), 2);
	EXPECT_EQ(stored->get_format(), Image::FORMAT_RGB8);
	EXPECT_EQ(pixel(stored, 1, 1), Color(1, 0, 0));
	EXPECT_EQ(pixel(stored, 0, 0), Color(0, 0, 0));

	// A partial update reaches an image never read before it.
	const RID u = vs->texture_create();
	vs->texture_allocate(u, 2, 2, 0, Image::FORMAT_RGB8, VS::TEXTURE_TYPE_2D);
	// Copies the single red pixel at 1,1 of the source to 0,1 of the texture. The blue pixel at
	// 0,0 lies outside the rectangle.
	vs->texture_set_data_partial(u, source, 1, 1, 1, 1, 0, 1, 0, 0);
	EXPECT_EQ(pixel(vs->texture_get_data(u), 0, 1), Color(1, 0, 0));
	EXPECT_EQ(pixel(vs->texture_get_data(u), 1, 1), Color(0, 0, 0));

	{
		// Sides the image refuses are reported at the allocation, not at a later read.
		ReportCapture capture;
		// A width of 0 is refused. The later read still gives an image object, though an empty
		// one, and adds no second report.
		vs->texture_allocate(u, 0, 4, 0, Image::FORMAT_RGB8, VS::TEXTURE_TYPE_2D);
		EXPECT_EQ(capture.count(), 1u);
		EXPECT_TRUE(vs->texture_get_data(u)->is_empty());
		EXPECT_EQ(capture.count(), 1u);
	}
	vs->free(u);
	vs->free(t);
}

// Each refused row must produce exactly one report, so the first check that fails has to end the
// call. The rows share one texture, and only the last may change it.
TEST_F(DummyStorageTest, PartialUpdatesAreCheckedInOrderAndEdgesAreInside) {
	const RID t = vs->texture_create();
	vs->texture_allocate(t, 8, 8, 0, Image::FORMAT_L8, VS::TEXTURE_TYPE_2D);
	Ref<Image> src = image(4, 4, Image::FORMAT_L8);
	// Only the far corner is white, which makes the place where the block lands visible.
	src->lock();
	src->set_pixel(3, 3, Color(1, 1, 1));
	src->unlock();

	// These repeat the checked expressions of the storage code word for word, so renaming a
	// variable there breaks the rows that expect them.
	const char *const format = "Condition \"t->format != p_image->get_format()\" is true.";
	const char *const size = "Condition \"src_w <= 0 || src_h <= 0\" is true.";
	const char *const source = "Condition \"src_x < 0 || src_y < 0 || src_x + src_w > p_image->get_width() || src_y + src_h > p_image->get_height()\" is true.";
	const char *const dest = "Condition \"dst_x < 0 || dst_y < 0 || dst_x + src_w > t->width || dst_y + src_h > t->height\" is true.";
	// The numbers are source x, y, width, height, then destination x, y. Source columns 1 + 4 = 5
	// pass the width of 4 and destination columns 5 + 4 = 9 pass 8, while 4 + 4 = 8 just fits.
	const struct {
		Ref<Image> img;
		int sx, sy, sw, sh, dx, dy;
		const char *condition; // Null: accepted.
	} rows[] = {
		{ Ref<Image>(), 0, 0, 1, 1, 0, 0, "Condition \"p_image.is_null()\" is true." },
		{ image(4, 4, Image::FORMAT_RGBA8), 0, 0, 0, 1, 0, 0, format }, // Format before sizes.
		{ src, 0, 0, 0, 4, 0, 0, size },
		{ src, 1, 0, 4, 4, 0, 0, source },
		{ src, -1, 0, 2, 2, 0, 0, source },
		{ src, 0, 0, 4, 4, 5, 4, dest },
		{ src, 0, 0, 4, 4, -1, 0, dest },
		{ src, 0, 0, 4, 4, 4, 4, nullptr }, // Ends exactly on the right and bottom edges.
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		vs->texture_set_data_partial(t, row.img, row.sx, row.sy, row.sw, row.sh, row.dx, row.dy, 0);
		if (row.condition) {
			// An assertion, so that last() is asked only when there is a report.
			ASSERT_EQ(capture.count(), 1u) << row.condition;
			EXPECT_EQ(capture.last().condition, row.condition);
		} else {
			EXPECT_EQ(capture.count(), 0u);
		}
	}
	Ref<Image> stored = vs->texture_get_data(t);
	stored->lock();
	// The block was placed at 4,4, so its corner 3,3 lands on 7,7. Black at 3,3 shows that the
	// destination offset was applied.
	EXPECT_EQ(stored->get_pixel(7, 7), Color(1, 1, 1));
	EXPECT_EQ(stored->get_pixel(3, 3), Color(0, 0, 0));
	stored->unlock();
	vs->free(t);
}

// Three kinds of bad handle are tried: one already freed, a live one of another kind, and an empty
// RID. The mesh is created after the texture was freed and must not answer to the old handle.
TEST_F(DummyStorageTest, MissingRecordsAreReportedWithTheirAnswer) {
	const RID freed = vs->texture_create();
	vs->free(freed);
	const RID mesh = vs->mesh_create(); // A mesh is no texture.
	// Each call is stored as a function so that the loop can run it inside a capture of its own.
	// The report text contains the fallback value as it is written in the source.
	const struct {
		const char *condition;
		std::function<void()> call;
	} rows[] = {
		{ "Condition \"!t\" is true. Returned: Image::FORMAT_RGB8", [&] { EXPECT_EQ(vs->texture_get_format(freed), Image::FORMAT_RGB8); } },
		{ "Condition \"!t\" is true. Returned: 0", [&] { EXPECT_EQ(vs->texture_get_flags(mesh), 0u); } },
		{ "Condition \"!t\" is true. Returned: String()", [&] { EXPECT_EQ(vs->texture_get_path(RID()), String()); } },
		{ "Condition \"!t\" is true. Returned: Ref<Image>()", [&] { EXPECT_TRUE(vs->texture_get_data(mesh).is_null()); } },
		{ "Condition \"!t\" is true.", [&] { vs->texture_allocate(freed, 1, 1, 0, Image::FORMAT_L8, VS::TEXTURE_TYPE_2D); } },
		{ "Condition \"!m\" is true. Returned: 0", [&] { EXPECT_EQ(vs->mesh_get_surface_count(freed), 0); } },
		{ "Condition \"!m\" is true. Returned: VisualServer::BLEND_SHAPE_MODE_NORMALIZED", [&] { vs->mesh_get_blend_shape_mode(RID()); } },
		{ "Condition \"!m\" is true. Returned: VisualServer::PRIMITIVE_POINTS", [&] { vs->mesh_surface_get_primitive_type(RID(), 0); } },
		{ "Condition \"!m\" is true. Returned: AABB()", [&] { vs->mesh_surface_get_aabb(RID(), 0); } },
		{ "Condition \"!m\" is true.", [&] { vs->mesh_remove_surface(RID(), 0); } },
		{ "Condition \"!capture\" is true. Returned: PoolVector<uint8_t>()", [&] { vs->lightmap_capture_get_octree(mesh); } },
	};
	for (const auto &row : rows) {
		ReportCapture capture;
		row.call();
		ASSERT_EQ(capture.count(), 1u) << row.condition;
		EXPECT_EQ(capture.last().condition, row.condition);
	}
	vs->free(mesh);
}

// Every field of surface i is derived from i: 10 + i vertices, i indices, first byte i, a box of
// size i. After a removal each surface can still be recognised by its values.
TEST_F(DummyStorageTest, MeshesKeepTheirSurfacesInOrder) {
	const RID mesh = vs->mesh_create();
	EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
	EXPECT_EQ(vs->mesh_get_blend_shape_count(mesh), 0);
	EXPECT_EQ(vs->mesh_get_blend_shape_mode(mesh), VS::BLEND_SHAPE_MODE_NORMALIZED);
	for (int i = 0; i < 3; i++) {
		// Bytes as the format word lays them out: the storage refuses any other size.
		PoolByteArray bytes;
		// The stride is asked for the same format word that is passed to mesh_add_surface, and
		// multiplied by the same vertex count. The two must be changed together.
		bytes.resize(int(VisualServer::get_surface_stride(VS::ARRAY_FORMAT_VERTEX | i)) * (10 + i));
		bytes.set(0, uint8_t(i));
		Vector<AABB> bones;
		bones.push_back(AABB(Vector3(i, 0, 0), Vector3(1, 1, 1)));
		vs->mesh_add_surface(mesh, VS::ARRAY_FORMAT_VERTEX | i, VS::PRIMITIVE_TRIANGLES, bytes, 10 + i, PoolByteArray(), i,
				AABB(Vector3(), Vector3(i, i, i)), Vector<PoolVector<uint8_t>>(), bones);
	}
	vs->mesh_set_blend_shape_count(mesh, 5);
	vs->mesh_set_blend_shape_mode(mesh, VS::BLEND_SHAPE_MODE_RELATIVE);
	EXPECT_EQ(vs->mesh_get_blend_shape_count(mesh), 5);
	EXPECT_EQ(vs->mesh_get_blend_shape_mode(mesh), VS::BLEND_SHAPE_MODE_RELATIVE);

	// The old surfaces 1 and 2 move down to 0 and 1, so surface i now carries the values made with
	// i + 1: 11 vertices at index 0, 12 at index 1.
	vs->mesh_remove_surface(mesh, 0);
	ASSERT_EQ(vs->mesh_get_surface_count(mesh), 2);
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(vs->mesh_surface_get_array_len(mesh, i), 11 + i);
		EXPECT_EQ(vs->mesh_surface_get_array_index_len(mesh, i), 1 + i);
		EXPECT_EQ(vs->mesh_surface_get_format(mesh, i), uint32_t(VS::ARRAY_FORMAT_VERTEX | (1 + i)));
		EXPECT_EQ(vs->mesh_surface_get_primitive_type(mesh, i), VS::PRIMITIVE_TRIANGLES);
		EXPECT_EQ(vs->mesh_surface_get_array(mesh, i)[0], uint8_t(1 + i));
		EXPECT_EQ(vs->mesh_surface_get_aabb(mesh, i).size, Vector3(1 + i, 1 + i, 1 + i));
		EXPECT_EQ(vs->mesh_surface_get_skeleton_aabb(mesh, i)[0].position.x, real_t(1 + i));
	}
	{
		ReportCapture capture;
		// With two surfaces left, 2 is the first index past the end.
		vs->mesh_remove_surface(mesh, 2);
		EXPECT_EQ(capture.last().condition, "Condition \"p_index >= m->surfaces.size()\" is true.");
		// A bad surface index is reported and answers as a missing mesh; the process goes on.
		EXPECT_EQ(vs->mesh_surface_get_array_len(mesh, 2), 0);
		EXPECT_EQ(capture.last().condition, "Index p_index = 2 is out of bounds (size() = 2).");
		EXPECT_EQ(capture.last().function, "mesh_surface_get_array_len");
		// A negative index is caught as well; this is the third report of the block.
		EXPECT_EQ(vs->mesh_surface_get_array(mesh, -1).size(), 0);
		EXPECT_EQ(capture.count(), 3u);
	}
	// Clearing drops the surfaces but keeps the blend shape count of 5.
	vs->mesh_clear(mesh);
	EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
	EXPECT_EQ(vs->mesh_get_blend_shape_count(mesh), 5);
	vs->free(mesh);
}

// Instances stand on meshes: a mesh that changes its surfaces or blend shapes makes them
// read it again, and a freed one takes them off it, so none asks a handle that is gone.
TEST_F(DummyStorageTest, InstancesFollowTheirMeshAndLeaveItWhenFreed) {
	const RID mesh = vs->mesh_create();
	PoolByteArray bytes;
	bytes.resize(int(VisualServer::get_surface_stride(VS::ARRAY_FORMAT_VERTEX)) * 3);
	vs->mesh_add_surface(mesh, VS::ARRAY_FORMAT_VERTEX, VS::PRIMITIVE_TRIANGLES, bytes, 3, PoolByteArray(), 0,
			AABB(Vector3(), Vector3(1, 1, 1)), Vector<PoolVector<uint8_t>>(), Vector<AABB>());
	const RID scenario = vs->scenario_create();
	const RID first = vs->instance_create2(mesh, scenario);
	const RID second = vs->instance_create2(mesh, scenario);
	// Lets the instances take in the mesh while it has no blend shapes, so that the new count
	// below reaches them as a change.
	vs->draw();

	ReportCapture reports;
	vs->mesh_set_blend_shape_count(mesh, 3);
	// Index 2 is the last of 3 shapes. One instance is given its weight before a draw and the
	// other after, so both orders must already know the new count.
	vs->instance_set_blend_shape_weight(first, 2, 0.5f);
	vs->draw();
	vs->instance_set_blend_shape_weight(second, 2, 0.5f);
	EXPECT_EQ(reports.count(), 0u);

	vs->instance_geometry_set_material_override(first, RID());
	// Both instances still stand on the mesh when it goes. The draw, the change of base and the
	// frees that follow must not look up its RID.
	vs->free(mesh);
	vs->draw();
	vs->instance_set_base(second, RID());
	vs->free(first);
	vs->free(second);
	vs->free(scenario);
	vs->draw();
	// Each report becomes a failure of its own, naming the function and the condition that caused
	// it.
	for (const ReportCapture::Report &r : reports.reports) {
		ADD_FAILURE() << r.function << ": " << r.condition;
	}
}

// Kinds of object for which the back end keeps no record get an empty RID when created and fixed
// neutral answers when asked.
TEST_F(DummyStorageTest, UnkeptObjectsAnswerNeutralValues) {
	EXPECT_EQ(vs->directional_light_create(), RID());
	EXPECT_EQ(vs->multimesh_create(), RID());
	EXPECT_EQ(vs->multimesh_get_instance_count(RID()), 0);
	EXPECT_EQ(vs->multimesh_instance_get_color(RID(), 0), Color(0, 0, 0, 1));
	EXPECT_EQ(vs->multimesh_instance_get_custom_data(RID(), 0), Color(0, 0, 0, 1));
	EXPECT_EQ(vs->multimesh_instance_get_transform(RID(), 0), Transform());
	EXPECT_EQ(vs->skeleton_get_bone_count(RID()), 0);
	EXPECT_EQ(vs->material_get_param(RID(), "albedo"), Variant());
	EXPECT_EQ(vs->shader_get_code(RID()), String());
	EXPECT_EQ(vs->reflection_probe_create(), RID());
	EXPECT_FALSE(vs->particles_get_emitting(RID()));
	EXPECT_EQ(vs->gi_probe_get_dynamic_data(RID()).size(), 0);
	EXPECT_EQ(VSG::storage->light_get_type(RID()), VS::LIGHT_OMNI);

	// Unlike the kinds above, lightmap captures do have a record: the storage finds it, names its
	// type and frees it, although the public getters answer as if it were empty.
	const RID capture = vs->lightmap_capture_create();
	EXPECT_EQ(vs->lightmap_capture_get_octree(capture).size(), 0);
	EXPECT_EQ(vs->lightmap_capture_get_octree_cell_subdiv(capture), 0); // The record holds 1.
	ASSERT_NE(VSG::storage->lightmap_capture_get_octree_ptr(capture), nullptr);

	const RID texture = vs->texture_create();
	const RID mesh = vs->mesh_create();
	EXPECT_EQ(VSG::storage->get_base_type(texture), VS::INSTANCE_NONE);
	EXPECT_EQ(VSG::storage->get_base_type(mesh), VS::INSTANCE_MESH);
	EXPECT_EQ(VSG::storage->get_base_type(capture), VS::INSTANCE_LIGHTMAP_CAPTURE);
	// Freed through the storage so that the answer can be seen: true once, then false, because the
	// handle is gone by the second call.
	EXPECT_TRUE(VSG::storage->free(capture));
	EXPECT_FALSE(VSG::storage->free(capture));
	EXPECT_FALSE(VSG::storage->free(RID()));
	EXPECT_TRUE(VSG::scene_render->free(RID())); // Ends every free dispatch.
	vs->free(texture);
	vs->free(mesh);
}

TEST_F(DummyStorageTest, TheTextureLoaderClaimsImageFilesAndNeverReadsThem) {
	Ref<ResourceFormatDummyTexture> loader;
	loader.create_new();
	List<String> extensions;
	loader->get_recognized_extensions(&extensions);
	// A space follows each name, so the expected text ends in one. The order of the extensions is
	// part of the check.
	std::string joined;
	for (const List<String>::Element *e = extensions.front(); e; e = e->next()) {
		joined += std::string(e->get().utf8().get_data()) + " ";
	}
	EXPECT_EQ(joined, "bmp dds exr jpeg jpg hdr pkm png pvr svg svgz tga webp ");

	// Case is ignored and only the last extension counts: A.PNG is taken, a.png.import is not, and
	// a name without a dot has no extension at all.
	const struct {
		const char *path;
		const char *type;
	} types[] = {
		{ "res://a.png", "ImageTexture" },
		{ "res://A.PNG", "ImageTexture" },
		{ "user://x.svgz", "ImageTexture" },
		{ "res://a.dds", "ImageTexture" },
		{ "res://a.PVR", "ImageTexture" },
		{ "res://a.stex", "" },
		{ "res://png", "" },
		{ "res://a.png.import", "" },
	};
	for (const auto &row : types) {
		EXPECT_EQ(loader->get_resource_type(row.path), row.type) << row.path;
	}
	// Accepts ImageTexture and its base Texture, but not Resource, although every ImageTexture is
	// one.
	EXPECT_TRUE(loader->handles_type("Texture"));
	EXPECT_TRUE(loader->handles_type("ImageTexture"));
	EXPECT_FALSE(loader->handles_type("Image"));
	EXPECT_FALSE(loader->handles_type("Resource"));
	{
		ReportCapture capture;
		EXPECT_FALSE(loader->handles_type("NoSuchClass"));
		EXPECT_EQ(capture.count(), 0u);
	}

	// Starts as FAILED, so the OK checked below can only have been written by load, even though
	// the path does not exist. The second load gives a new object, so results are not shared.
	Error err = FAILED;
	Ref<Resource> first = loader->load("res://does/not/exist.jpg", "", &err);
	Ref<Resource> second = loader->load("res://does/not/exist.jpg");
	EXPECT_EQ(err, OK);
	ASSERT_TRUE(first.is_valid());
	EXPECT_NE(first, second);
	ImageTexture *texture = Object::cast_to<ImageTexture>(first.ptr());
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->get_width(), 8);
	EXPECT_EQ(texture->get_height(), 8);
	EXPECT_EQ(texture->get_flags(), 7u);
	Ref<Image> data = texture->get_data();
	ASSERT_TRUE(data.is_valid());
	EXPECT_EQ(data->get_format(), Image::FORMAT_RGB8);
	PoolVector<uint8_t> bytes = data->get_data();
	// 8 by 8 pixels of three bytes are 192 bytes, all zero, so the placeholder is black.
	ASSERT_EQ(bytes.size(), 192);
	for (int i = 0; i < bytes.size(); i++) {
		ASSERT_EQ(bytes[i], 0) << i;
	}
}

} // namespace
