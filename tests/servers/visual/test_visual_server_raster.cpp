/*
 * These tests drive a raster visual server on top of the dummy rasterizer and check the layer that
 * passes calls on to the storage, canvas, viewport and scene servers. Classes are registered once
 * for the whole program, and the fixture then creates, initialises, finishes and frees a server
 * around each test. Calls go in through the singleton, and effects are read back from the VSG
 * globals, from captured error reports or from the log written by substitute servers. The globals
 * are shared by all tests, so a test that replaces them must put them back before the fixture
 * finishes the server. The settings test at the end uses a server of its own without the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_canvas.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_raster.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"
#include "tests/test_utils.h"

namespace {

// Records the frame-drawn callbacks it receives; the value 1 asks for one more.
class DrawnListener : public Object {
	ZARVO_CLASS(DrawnListener, Object);

protected:
	// Callbacks are requested by method name, so on_drawn has to be bound under that name for the
	// server to find it.
	static void register_methods() { ClassDB::bind_method("on_drawn", &DrawnListener::on_drawn); }

public:
	std::vector<int> calls;

	void on_drawn(int p_value) {
		calls.push_back(p_value);
		if (p_value == 1) {
			// This request is made while draw() is working through its callbacks, which tests that
			// the queue may grow during the run.
			VisualServer::get_singleton()->request_frame_drawn_callback(this, "on_drawn", 2);
		}
	}
};

// Registration is global to the program, so it sits in an environment that runs once before the
// first test, not in a fixture that would repeat it for each one.
class VisualServerEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<DrawnListener>();
		ClassDB::register_class<Image>();
	}
};

// Initialising this variable registers the environment before main() starts the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const ::testing::Environment *const visual_server_environment =
		::testing::AddGlobalTestEnvironment(new VisualServerEnvironment);

class VisualServerRasterTest : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;

	void SetUp() override {
		// The rasterizer has to be chosen before the server is created, because the server builds
		// its parts on the current one.
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
		ASSERT_EQ(VisualServer::get_singleton(), vs);
	}

	void TearDown() override {
		// Finishing comes before freeing, so the server can release its records while it still
		// exists. The check after it confirms that the singleton does not keep pointing at the
		// freed object.
		vs->finish();
		free_object(vs);
		EXPECT_EQ(VisualServer::get_singleton(), nullptr);
	}

	// Makes an image of the given size and format without supplying any pixels, for calls that
	// merely need a valid image.
	Ref<Image> image(int p_width, int p_height, Image::Format p_format = Image::FORMAT_RGBA8, bool p_mipmaps = false) {
		Ref<Image> img;
		img.create_new();
		img->create(p_width, p_height, p_mipmaps, p_format);
		return img;
	}
};

TEST_F(VisualServerRasterTest, ConstantsKeepTheirGapsAndBitLayout) {
	EXPECT_EQ(VS::TEXTURE_TYPE_CUBEMAP, 2);
	EXPECT_EQ(VS::LIGHT_PARAM_SPECULAR, 2);
	EXPECT_EQ(VS::LIGHT_PARAM_MAX, 15);
	EXPECT_EQ(VS::ENV_BG_KEEP, 5);
	EXPECT_EQ(VS::ENV_BG_MAX, 7);
	// 30 is binary 11110: bits 1 to 4 are set and bit 0 is not.
	EXPECT_EQ(VS::INSTANCE_GEOMETRY_MASK, 30);
	EXPECT_EQ(VS::TEXTURE_FLAGS_DEFAULT, 7);
	EXPECT_EQ(VS::NO_INDEX_ARRAY, -1);
	EXPECT_EQ(VS::CANVAS_ITEM_Z_MIN, -4096);
	EXPECT_EQ(VS::MATERIAL_RENDER_PRIORITY_MIN, -128);
	EXPECT_EQ(VS::ARRAY_COMPRESS_DEFAULT,
			VS::ARRAY_COMPRESS_NORMAL | VS::ARRAY_COMPRESS_TANGENT | VS::ARRAY_COMPRESS_COLOR | VS::ARRAY_COMPRESS_TEX_UV |
					VS::ARRAY_COMPRESS_TEX_UV2 | VS::ARRAY_COMPRESS_WEIGHTS);
	// Each format bit is 1 shifted by its array index, each compression bit 9 further.
	const int format_bits[] = { VS::ARRAY_FORMAT_VERTEX, VS::ARRAY_FORMAT_NORMAL, VS::ARRAY_FORMAT_TANGENT,
		VS::ARRAY_FORMAT_COLOR, VS::ARRAY_FORMAT_TEX_UV, VS::ARRAY_FORMAT_TEX_UV2, VS::ARRAY_FORMAT_BONES,
		VS::ARRAY_FORMAT_WEIGHTS, VS::ARRAY_FORMAT_INDEX };
	const int compress_bits[] = { VS::ARRAY_COMPRESS_VERTEX, VS::ARRAY_COMPRESS_NORMAL, VS::ARRAY_COMPRESS_TANGENT,
		VS::ARRAY_COMPRESS_COLOR, VS::ARRAY_COMPRESS_TEX_UV, VS::ARRAY_COMPRESS_TEX_UV2, VS::ARRAY_COMPRESS_BONES,
		VS::ARRAY_COMPRESS_WEIGHTS, VS::ARRAY_COMPRESS_INDEX };
	// The last index, 8, gives a format bit of 256 and a compression bit of 256 << 9 = 131072.
	// Both tables hold nine entries, so a new array kind needs a new entry in each, or the loop
	// would read past their ends.
	for (int i = 0; i < VS::ARRAY_MAX; i++) {
		EXPECT_EQ(format_bits[i], 1 << i) << i;
		EXPECT_EQ(compress_bits[i], format_bits[i] << 9) << i;
	}
}

// Each row runs one operation through the singleton on a server with no pending change.
TEST_F(VisualServerRasterTest, ChangesAreCountedFirstAndOnlyForOperationsThatChangeState) {
	// Made before the loop, because rows that use a real texture or mesh should measure only their
	// own operation and not the creation.
	const RID texture = vs->texture_create();
	const RID mesh = vs->mesh_create();
	const struct {
		const char *name;
		std::function<void()> call;
		// Whether the operation must leave a pending change behind.
		bool counts;
	} rows[] = {
		// Counted even when the target then refuses the handle.
		{ "viewport_set_size on nothing", [&] { vs->viewport_set_size(RID(), 10, 10); }, true },
		{ "canvas_item_set_visible on nothing", [&] { vs->canvas_item_set_visible(RID(), false); }, true },
		{ "camera_set_transform on nothing", [&] { vs->camera_set_transform(RID(), Transform()); }, true },
		{ "instance_set_visible on nothing", [&] { vs->instance_set_visible(RID(), false); }, true },
		{ "environment_set_bg_energy", [&] { vs->environment_set_bg_energy(RID(), 1.0f); }, true },
		{ "texture_set_flags", [&] { vs->texture_set_flags(texture, 3); }, true },
		{ "texture_debug_usage", [&] {
			 // Reads like a query but is counted as a change all the same.
			 List<VS::TextureInfo> info;
			 vs->texture_debug_usage(&info);
		 },
				true },
		{ "mesh_clear", [&] { vs->mesh_clear(mesh); }, true },
		{ "particles_restart", [&] { vs->particles_restart(RID()); }, true },
		{ "set_boot_image", [&] { vs->set_boot_image(image(2, 2), Color(), false); }, true },
		// Creations, queries and the raster layer's own bookkeeping are not.
		{ "texture_create", [&] { vs->free(vs->texture_create()); }, false },
		{ "viewport_create", [&] { vs->viewport_create(); }, false },
		{ "omni_light_create", [&] { vs->omni_light_create(); }, false },
		{ "texture_get_width", [&] { vs->texture_get_width(texture); }, false },
		{ "particles_is_inactive", [&] { vs->particles_is_inactive(RID()); }, false },
		{ "viewport_get_render_info", [&] { vs->viewport_get_render_info(RID(), VS::VIEWPORT_RENDER_INFO_OBJECTS_IN_FRAME); }, false },
		{ "instances_cull_aabb", [&] { vs->instances_cull_aabb(AABB(), RID()); }, false },
		{ "set_default_clear_color", [&] { vs->set_default_clear_color(Color(1, 0, 0)); }, false },
		{ "set_shader_time_scale", [&] { vs->set_shader_time_scale(2.0f); }, false },
		{ "black_bars_set_margins", [&] { vs->black_bars_set_margins(1, 2, 3, 4); }, false },
		{ "black_bars_set_images", [&] { vs->black_bars_set_images(texture, RID(), RID(), RID()); }, false },
		{ "free of nothing", [&] { vs->free(RID()); }, false },
		{ "sync", [&] { vs->sync(); }, false },
	};
	// Many rows pass an empty handle on purpose. The capture takes in the resulting reports, which
	// are not what this test is about.
	ReportCapture capture;
	EXPECT_FALSE(vs->has_changed());
	for (const auto &row : rows) {
		// Drawing sets the counter back to zero. The assertion after it stops the test if that
		// fails, since a leftover change would make the following rows meaningless.
		vs->draw();
		ASSERT_FALSE(vs->has_changed()) << row.name;
		row.call();
		EXPECT_EQ(vs->has_changed(), row.counts) << row.name;
	}
	vs->free(texture);
	vs->free(mesh);
}

TEST_F(VisualServerRasterTest, TheCounterSaturatesInsteadOfWrapping) {
	// One step below the limit: the first call reaches INT32_MAX, and the second would overflow
	// the signed counter if it did not stop there. The calls count even though their handle is
	// empty.
	VSG::changes = INT32_MAX - 1;
	vs->texture_set_flags(RID(), 0);
	vs->texture_set_flags(RID(), 0);
	EXPECT_EQ(VSG::changes, INT32_MAX);
	EXPECT_TRUE(vs->has_changed());
	// Drawing resets a saturated counter to zero like any other.
	vs->draw(false, 0.5);
	EXPECT_EQ(VSG::changes, 0);
}

// An empty handle is reported by the server that owns the family; servers that keep no
// records yet answer the same for every handle.
TEST_F(VisualServerRasterTest, UnkeptHandlesAreReportedByTheirServer) {
	const struct {
		const char *name;
		std::function<void()> call;
		// The exact text of the report. It names the variable tested inside the owning server,
		// which shows which server the call reached; queries also append the value they return.
		const char *condition;
	} rows[] = {
		{ "viewport", [&] { vs->viewport_set_active(RID(), true); }, "Condition \"!viewport\" is true." },
		{ "viewport query", [&] { EXPECT_EQ(vs->viewport_get_texture(RID()), RID()); }, "Condition \"!viewport\" is true. Returned: RID()" },
		{ "canvas", [&] { vs->canvas_set_modulate(RID(), Color()); }, "Condition \"!canvas\" is true." },
		{ "canvas item", [&] { vs->canvas_item_add_line(RID(), Vector2(), Vector2(1, 1), Color()); }, "Condition \"!canvas_item\" is true." },
		{ "canvas light", [&] { vs->canvas_light_set_enabled(RID(), true); }, "Condition \"!clight\" is true." },
		{ "occluder", [&] { vs->canvas_light_occluder_set_enabled(RID(), true); }, "Condition \"!occluder\" is true." },
		{ "occluder polygon", [&] { vs->canvas_occluder_polygon_set_cull_mode(RID(), VS::CANVAS_OCCLUDER_POLYGON_CULL_DISABLED); }, "Condition \"!occluder_poly\" is true." },
		{ "camera", [&] { vs->camera_set_orthogonal(RID(), 1, 0.1f, 10); }, "Condition \"!camera\" is true." },
		{ "scenario", [&] { vs->scenario_set_debug(RID(), VS::SCENARIO_DEBUG_DISABLED); }, "Condition \"!scenario\" is true." },
		{ "instance", [&] { vs->instance_set_layer_mask(RID(), 1); }, "Condition \"!instance\" is true." },
		{ "cull", [&] { EXPECT_EQ(vs->instances_cull_ray(Vector3(), Vector3(1, 1, 1), RID()).size(), 0); }, "Condition \"!scenario\" is true. Returned: instances" },
	};
	for (const auto &row : rows) {
		// A new capture for each row keeps the count to that row's reports alone.
		ReportCapture capture;
		row.call();
		// Exactly one report is expected, so a handle must not be refused by two layers in turn.
		// This is asserted before the last report is read.
		ASSERT_EQ(capture.count(), 1u) << row.name;
		EXPECT_EQ(capture.last().condition, row.condition) << row.name;
	}
}

TEST_F(VisualServerRasterTest, FreeFindsTheOwnerAndIgnoresEverythingElseSilently) {
	const RID texture = vs->texture_create();
	const RID mesh = vs->mesh_create();
	const RID capture_rid = vs->lightmap_capture_create();
	vs->free(texture);
	vs->free(mesh);
	vs->free(capture_rid);
	{
		ReportCapture capture;
		// Queries on freed handles fall back to a default, here RGB8 and a surface count of 0, and
		// each one adds a report. That makes the two counted below.
		EXPECT_EQ(vs->texture_get_format(texture), Image::FORMAT_RGB8);
		EXPECT_EQ(vs->mesh_get_surface_count(mesh), 0);
		EXPECT_EQ(capture.count(), 2u);
	}
	// A freed handle a second time, a foreign one and none: nothing said, nothing done.
	ReportCapture capture;
	vs->free(texture);
	vs->free(RID());
	// A separate owner gives out a handle that is valid in itself but belongs to none of the
	// servers.
	RID_Owner<RID_Data> elsewhere;
	RID_Data foreign;
	vs->free(elsewhere.make_rid(&foreign));
	EXPECT_EQ(capture.count(), 0u);
	elsewhere.free(RID());
}

// Servers that log the handles offered to them and claim the one they are given.
std::vector<std::string> *free_log = nullptr;
RID claimed;

bool logged_free(const char *p_server, RID p_rid) {
	free_log->push_back(p_server);
	// The validity check keeps an empty claimed from matching an empty handle. Only the viewport
	// may claim, which puts the stop in the middle of the chain, with servers on both sides of it.
	return claimed.is_valid() && p_rid == claimed && std::string(p_server) == "viewport";
}

struct LoggingStorage : public RasterizerStorageDummy {
	// A handle that is not claimed still goes to the dummy storage, so records it really owns can
	// be freed as usual.
	bool free(RID p_rid) override { return logged_free("storage", p_rid) || RasterizerStorageDummy::free(p_rid); }
};
struct LoggingCanvas : public VisualServerCanvas {
	bool free(RID p_rid) override { return logged_free("canvas", p_rid); }
};
struct LoggingViewport : public VisualServerViewport {
	bool free(RID p_rid) override { return logged_free("viewport", p_rid); }
};
struct LoggingScene : public VisualServerScene {
	bool free(RID p_rid) override { return logged_free("scene", p_rid); }
};
struct LoggingSceneRender : public RasterizerSceneDummy {
	// Answers true for whatever it is offered, after logging it. It stands last in the order, so
	// this ends the search without hiding any later server.
	bool free(RID p_rid) override { return logged_free("scene_render", p_rid) || true; }
};

TEST_F(VisualServerRasterTest, FreeOffersTheHandleToEachServerInTurnUntilOneOwnsIt) {
	// The real servers are remembered here, because the fixture still needs them to finish after
	// the test.
	RasterizerStorage *const storage = VSG::storage;
	VisualServerCanvas *const canvas = VSG::canvas;
	VisualServerViewport *const viewport = VSG::viewport;
	VisualServerScene *const scene = VSG::scene;
	RasterizerScene *const scene_render = VSG::scene_render;
	LoggingStorage logging_storage;
	LoggingCanvas logging_canvas;
	LoggingViewport logging_viewport;
	LoggingScene logging_scene;
	LoggingSceneRender logging_scene_render;
	// The globals are swapped only once all five substitutes exist. From here to the restoring
	// lines below, every call through the server ends up in them.
	VSG::storage = &logging_storage;
	VSG::canvas = &logging_canvas;
	VSG::viewport = &logging_viewport;
	VSG::scene = &logging_scene;
	VSG::scene_render = &logging_scene_render;

	std::vector<std::string> log;
	free_log = &log;
	RID_Owner<RID_Data> elsewhere;
	RID_Data a, b;
	const RID unowned = elsewhere.make_rid(&a);
	vs->free(unowned);
	// No earlier server claims the handle, so the log shows the full order of the search.
	EXPECT_EQ(log, (std::vector<std::string>{ "storage", "canvas", "viewport", "scene", "scene_render" }));

	log.clear();
	claimed = elsewhere.make_rid(&b);
	vs->free(claimed);
	// The viewport claims the handle, so the scene and its renderer are never asked.
	EXPECT_EQ(log, (std::vector<std::string>{ "storage", "canvas", "viewport" }));
	EXPECT_FALSE(vs->has_changed()); // Freeing is no change.
	claimed = RID();
	free_log = nullptr;

	// The substitutes are locals that die with this function, so the globals must point at the
	// real servers again before it returns.
	VSG::storage = storage;
	VSG::canvas = canvas;
	VSG::viewport = viewport;
	VSG::scene = scene;
	VSG::scene_render = scene_render;
	// The storage is also reachable through this singleton, which must not be left pointing at the
	// local substitute.
	RasterizerStorage::storage_singleton = storage;
}

TEST_F(VisualServerRasterTest, RecordsNeverFreedGoWithTheServer) {
	// The leak check after the test catches what the storage leaves behind.
	const RID texture = vs->texture_create();
	vs->texture_allocate(texture, 4, 4, 0, Image::FORMAT_RGBA8, VS::TEXTURE_TYPE_2D);
	const RID mesh = vs->mesh_create();
	// Empty arrays with zero vertices and indices are enough, since only the existence of the
	// surface record matters here.
	vs->mesh_add_surface(mesh, VS::ARRAY_FORMAT_VERTEX, VS::PRIMITIVE_TRIANGLES, PoolByteArray(), 0, PoolByteArray(), 0,
			AABB(), Vector<PoolVector<uint8_t>>(), Vector<AABB>());
	// The handle is dropped on purpose: nothing can free this record by hand any more, so it has
	// to go when the server finishes.
	vs->lightmap_capture_create();
}

TEST_F(VisualServerRasterTest, FrameDrawnCallbacksRunOnceAtTheNextDrawInOrder) {
	DrawnListener *listener = new_object<DrawnListener>();
	DrawnListener *gone = new_object<DrawnListener>();
	{
		ReportCapture capture;
		vs->request_frame_drawn_callback(nullptr, "on_drawn", 0);
		EXPECT_EQ(capture.last().condition, "Parameter \"p_where\" is null.");
	}
	vs->request_frame_drawn_callback(listener, "on_drawn", 1); // Asks for 2 during the frame.
	// Queued between two requests of the surviving listener, so that skipping it must not disturb
	// the one that follows.
	vs->request_frame_drawn_callback(gone, "on_drawn", 5);
	vs->request_frame_drawn_callback(listener, "on_drawn", 3);
	free_object(gone); // Dropped without a word.
	{
		ReportCapture capture;
		// The listener exists but has no such method, which is reported, unlike the request whose
		// object is gone.
		vs->request_frame_drawn_callback(listener, "no_such_method", 4);
		vs->draw();
		// Only the unknown method is reported, so the freed listener was passed over in silence.
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().function, "draw");
		// Searching backwards from position 0 can only match at the very start, so this tests for
		// the prefix and leaves the rest of the message open.
		EXPECT_EQ(capture.last().condition.rfind("Error calling frame drawn function: ", 0), 0u) << capture.last().condition;
	}
	// The 2 was requested while the callback for 1 ran. It joined the end of the queue and was
	// still served in the same draw, after 3.
	EXPECT_EQ(listener->calls, (std::vector<int>{ 1, 3, 2 }));
	vs->draw();
	// A second draw adds no calls, so served requests do not stay in the queue.
	EXPECT_EQ(listener->calls.size(), 3u);
	free_object(listener);
}

TEST_F(VisualServerRasterTest, OwnAnswersOfTheRasterLayer) {
	EXPECT_FALSE(vs->has_feature(VS::FEATURE_SHADERS));
	EXPECT_FALSE(vs->has_feature(VS::FEATURE_MULTITHREADED));
	EXPECT_TRUE(vs->is_reduced_backend());
	EXPECT_FALSE(vs->has_os_feature("s3tc"));
	EXPECT_EQ(vs->get_render_info(VS::INFO_OBJECTS_IN_FRAME), 0u);
	EXPECT_EQ(vs->get_video_adapter_name(), String());
	vs->set_default_clear_color(Color(0.5f, 0, 0));
	// The colour is stored directly on the viewport server, so it can be read there without
	// drawing a frame.
	EXPECT_EQ(VSG::viewport->clear_color, Color(0.5f, 0, 0));
	// The instance composition goes through the scene server.
	ReportCapture capture;
	// Neither a base nor a scenario is given. That still has to produce a valid instance, and
	// without any report.
	const RID instance = vs->instance_create2(RID(), RID());
	EXPECT_TRUE(instance.is_valid());
	EXPECT_EQ(capture.count(), 0u);
	vs->free(instance);
}

TEST(VisualServerSettingsTest, DeclaresTheRenderingSettingsKeepingProjectValues) {
	// The settings object has to exist before the server, because creating the server is what
	// declares the rendering settings. A value set beforehand plays the part of one loaded from a
	// project.
	ProjectSettings settings;
	settings.set_setting("rendering/quality/shadow_atlas/size", 1024);
	RasterizerDummy::make_current();
	VisualServer *vs = new_object<VisualServerRaster>();

	EXPECT_EQ(int(settings.get_setting("rendering/quality/shadow_atlas/size")), 1024);
	// The declared default is kept next to the project's value: 1024 stays in force, while
	// reverting would give 4096.
	EXPECT_EQ(int(settings.property_get_revert("rendering/quality/shadow_atlas/size")), 4096);
	const Variant rollover = settings.get_setting("rendering/limits/time/time_rollover_secs");
	// The stored value is an integer, although the property is described as a real number in the
	// list checked further down.
	EXPECT_EQ(rollover.get_type(), Variant::INT);
	EXPECT_EQ(int(rollover), 3600);
	EXPECT_EQ(String(settings.get_setting("rendering/quality/depth_prepass/disable_for_vendors")), "PowerVR,Mali,Adreno,Apple");
	EXPECT_EQ(float(settings.get_setting("rendering/batching/parameters/colored_vertex_format_threshold")), 0.25f);

	// Built-in order follows declaration; restart flags and hints as listed.
	EXPECT_LT(settings.get_order("rendering/vram_compression/import_bptc"), settings.get_order("rendering/batching/precision/uv_contract_amount"));
	List<PropertyInfo> list;
	settings.get_property_list(&list);
	int rendering = 0;
	int hinted = 0;
	for (const List<PropertyInfo>::Element *e = list.front(); e; e = e->next()) {
		const PropertyInfo &p = e->get();
		// The list also holds settings from outside this group, which must not enter the two
		// counts.
		if (!String(p.name).begins_with("rendering/")) {
			continue;
		}
		rendering++;
		// A feature override is listed with its plain key's hint.
		const bool override = String(p.name).ends_with(".mobile") || String(p.name).ends_with(".Android");
		// Adds one for a plain key with a hint. Overrides are left out because they repeat the
		// hint of their plain key, which would count it twice.
		hinted += !override && p.hint != PROPERTY_HINT_NONE;
		if (p.name == "rendering/quality/shadow_atlas/quadrant_2_subdiv") {
			EXPECT_EQ(p.hint, PROPERTY_HINT_ENUM);
			EXPECT_EQ(p.hint_string, "Disabled,1 Shadow,4 Shadows,16 Shadows,64 Shadows,256 Shadows,1024 Shadows");
			EXPECT_FALSE(p.usage & PROPERTY_USAGE_RESTART_IF_CHANGED);
		}
		if (p.name == "rendering/limits/time/time_rollover_secs") {
			EXPECT_EQ(p.type, Variant::REAL);
			EXPECT_EQ(p.hint_string, "0,10000,1,or_greater");
		}
		if (p.name == "rendering/2d/options/ninepatch_mode") {
			EXPECT_TRUE(p.usage & PROPERTY_USAGE_RESTART_IF_CHANGED);
		}
	}
	// Both totals are exact, so adding or removing a rendering setting, or giving one a hint,
	// means updating them here.
	EXPECT_EQ(rendering, 57); // with the scene server's spatial partitioning switch
	EXPECT_EQ(hinted, 24);
	// This server was never initialised, so it is freed without a finish(). The settings are a
	// local and outlive it.
	free_object(vs);
}

} // namespace
