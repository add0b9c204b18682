/*
 * Checks what registering the engine's modules installs and what unregistering them takes away:
 * physics servers, project settings, crypto hooks, image loaders and visual script paths. Class
 * entries are made once, by a global environment and by the suite's setup, while the registrations
 * themselves are made and undone around every test. Each test therefore starts with new project
 * settings and with server and module types registered. A test that unregisters the modules itself
 * has to register them again before it ends, because the fixture's teardown unregisters once more.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "core/io/dtls_server.h"
#include "core/io/stream_peer_ssl.h"
#include "core/image.h"
#include "core/io/image_loader.h"
#include "modules/bmp/image_loader_bmp.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "modules/csg/csg_shape.h"
#include "modules/enet/networked_multiplayer_enet.h"
#include "modules/gridmap/grid_map.h"
#include "modules/hdr/image_loader_hdr.h"
#include "modules/jpg/image_loader_jpg.h"
#include "modules/mbedtls/crypto_mbedtls.h"
#include "modules/mobile_vr/mobile_vr_interface.h"
#include "modules/opensimplex/noise_texture.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "modules/regex/regex.h"
#include "modules/svg/image_loader_svg.h"
#include "modules/tga/image_loader_tga.h"
#include "modules/theora/video_stream_theora.h"
#include "modules/visual_script/visual_script_builtin_funcs.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_func_nodes.h"
#include "modules/visual_script/visual_script_instance.h"
#include "modules/visual_script/visual_script_language.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/visual_script/visual_script_yield_nodes.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webp/image_loader_webp.h"
#include "modules/websocket/register_types.h"
#include "modules/webxr/webxr_interface.h"
#include "modules/register_module_types.h"
#include "modules/zvscript/zvscript.h"
#include "servers/arvr_server.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio_server.h"
#include "tests/servers/audio/effects/audio_effect_classes.h"
#include "servers/camera_server.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d_server.h"
#include "servers/register_server_types.h"
#include "servers/visual_server.h"
#include "tests/test_utils.h"

namespace {

// Fills the class table with the engine classes the modules build on. Being a global environment,
// it is set up once before the first test of the whole program and torn down after the last, so it
// also surrounds tests of other fixtures. The base PhysicsServer is entered ahead of
// PhysicsServerSW and BulletPhysicsServer.
class ModuleTypesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_custom_instance_class<AudioServer>();
		ClassDB::register_virtual_class<AudioStream>();
		ClassDB::register_virtual_class<AudioStreamPlayback>();
		ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
		ClassDB::register_class<AudioStreamMicrophone>();
		ClassDB::register_class<AudioStreamRandomPitch>();
		ClassDB::register_virtual_class<AudioEffect>();
		ClassDB::register_virtual_class<AudioEffectInstance>();
		ClassDB::register_class<AudioBusLayout>();
		register_audio_effect_classes();
		ClassDB::register_virtual_class<PhysicsServer>();
		ClassDB::register_virtual_class<Physics2DServer>();
		ClassDB::register_virtual_class<PhysicsDirectBodyState>();
		ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
		ClassDB::register_class<PhysicsShapeQueryParameters>();
		ClassDB::register_virtual_class<PhysicsShapeQueryResult>();
		ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
		ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
		ClassDB::register_class<ARVRServer>();
		ClassDB::register_virtual_class<ARVRInterface>();
		ClassDB::register_class<ARVRPositionalTracker>();
		ClassDB::register_class<CameraServer>();
		ClassDB::register_class<CameraFeed>();
		ClassDB::register_class<PhysicsServerSW>();
		ClassDB::register_class<BulletPhysicsServer>();
		ClassDB::register_virtual_class<BulletPhysicsDirectSpaceState>();
		ClassDB::register_class<ZVScript>();
		ClassDB::register_class<MobileVRInterface>();
		ClassDB::register_virtual_class<WebXRInterface>();
		ClassDB::register_virtual_class<ZVScriptNativeClass>();
		ClassDB::register_virtual_class<Physics2DDirectBodyState>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
		ClassDB::register_virtual_class<Physics2DShapeQueryResult>();
		ClassDB::register_class<Physics2DTestMotionResult>();
		ClassDB::register_class<Physics2DShapeQueryParameters>();
		ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
		ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();
	}
	// After this the class table is gone, so nothing that runs later may rely on ClassDB. The
	// defaults are dropped while the table still stands.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

// The initializer of this namespace-scope constant runs before main, which puts the environment in
// place before the tests are started. GoogleTest takes ownership of the object and deletes it, so
// it must not be freed here.
const ::testing::Environment *const module_types_environment =
		::testing::AddGlobalTestEnvironment(new ModuleTypesEnvironment);

// Turns an engine string into a std::string, which GoogleTest compares by content and prints
// readably. The temporary UTF-8 buffer lasts until the return value has been built from it.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Walks the list from the front and returns the first entry with that name, or null if there is
// none. The pointer leads into the caller's list, so it is valid only as long as that list lives
// and keeps the entry.
const PropertyInfo *find_property(const List<PropertyInfo> &p_list, const String &p_name) {
	for (const List<PropertyInfo>::Element *e = p_list.front(); e; e = e->next()) {
		if (e->get().name == p_name) {
			return &e->get();
		}
	}
	return nullptr;
}

// Surrounds each test with a complete registration and its reversal. Tests work on the state left
// by SetUp and read the defined settings through the settings member.
class ModuleRegistrationTest : public ::testing::Test {
protected:
	// Owned by the fixture: made first in SetUp and freed last in TearDown, so it is there
	// throughout registration and unregistration.
	ProjectSettings *settings = nullptr;

	// The module classes that no other test of this program registers come into the class
	// table once, before the first test's block count: a class entry stays until exit.
	static void SetUpTestSuite() {
		// GoogleTest calls this after the global environment's SetUp, so the engine classes
		// entered there are already in the table.
		ClassDB::register_class<OpenSimplexNoise>();
		ClassDB::register_class<NoiseTexture>();
		ClassDB::register_class<RegExMatch>();
		ClassDB::register_class<RegEx>();
		ClassDB::register_class<VisualScript>();
		// Entered as a virtual class, the common base of the node classes that follow. Later tests
		// expect its name as the parent of classes such as VisualScriptYield and VisualScriptSelf.
		ClassDB::register_virtual_class<VisualScriptNode>();
		ClassDB::register_class<VisualScriptFunctionState>();
		ClassDB::register_class<VisualScriptFunction>();
		ClassDB::register_virtual_class<VisualScriptLists>();
		ClassDB::register_class<VisualScriptComposeArray>();
		ClassDB::register_class<VisualScriptOperator>();
		ClassDB::register_class<VisualScriptSelect>();
		ClassDB::register_class<VisualScriptVariableGet>();
		ClassDB::register_class<VisualScriptVariableSet>();
		ClassDB::register_class<VisualScriptLocalVar>();
		ClassDB::register_class<VisualScriptLocalVarSet>();
		ClassDB::register_class<VisualScriptIndexGet>();
		ClassDB::register_class<VisualScriptIndexSet>();
		ClassDB::register_class<VisualScriptConstructor>();
		ClassDB::register_class<VisualScriptDeconstruct>();
		ClassDB::register_class<VisualScriptConstant>();
		ClassDB::register_class<VisualScriptGlobalConstant>();
		ClassDB::register_class<VisualScriptClassConstant>();
		ClassDB::register_class<VisualScriptMathConstant>();
		ClassDB::register_class<VisualScriptBasicTypeConstant>();
		ClassDB::register_class<VisualScriptEngineSingleton>();
		ClassDB::register_class<VisualScriptSceneNode>();
		ClassDB::register_class<VisualScriptSceneTree>();
		ClassDB::register_class<VisualScriptResourcePath>();
		ClassDB::register_class<VisualScriptSelf>();
		ClassDB::register_class<VisualScriptPreload>();
		ClassDB::register_class<VisualScriptInputAction>();
		ClassDB::register_class<VisualScriptComment>();
		ClassDB::register_class<VisualScriptCustomNode>();
		ClassDB::register_class<VisualScriptSubCall>();
		ClassDB::register_class<VisualScriptTypeCast>();
		ClassDB::register_class<VisualScriptFunctionCall>();
		ClassDB::register_class<VisualScriptPropertySet>();
		ClassDB::register_class<VisualScriptPropertyGet>();
		ClassDB::register_class<VisualScriptEmitSignal>();
		ClassDB::register_class<VisualScriptReturn>();
		ClassDB::register_class<VisualScriptCondition>();
		ClassDB::register_class<VisualScriptWhile>();
		ClassDB::register_class<VisualScriptIterator>();
		ClassDB::register_class<VisualScriptSequence>();
		ClassDB::register_class<VisualScriptSwitch>();
		ClassDB::register_class<VisualScriptYield>();
		ClassDB::register_class<VisualScriptYieldSignal>();
		ClassDB::register_class<VisualScriptBuiltinFunc>();
		ClassDB::register_class<VisualScriptExpression>();
		ClassDB::register_virtual_class<BulletPhysicsDirectBodyState>();
		ClassDB::register_class<NetworkedMultiplayerENet>();
		ClassDB::register_class<GridMap>();
		// The WebSocket and CSG families enter through functions of their own, so their class
		// lists are not repeated here.
		register_websocket_classes();
		register_csg_types();
		ClassDB::register_virtual_class<VideoStream>();
		ClassDB::register_virtual_class<VideoStreamPlayback>();
		ClassDB::register_class<VideoStreamTheora>();
		ClassDB::register_virtual_class<VideoStreamPlaybackTheora>();
		ClassDB::register_class<VideoStreamWebm>();
		ClassDB::register_virtual_class<VideoStreamPlaybackWebm>();
	}

	void SetUp() override {
		// The settings object has to exist before the registrations, since the modules define
		// their project settings in it. Server types come before module types, and TearDown undoes
		// the two in the opposite order.
		settings = new_object<ProjectSettings>();
		register_server_types();
		register_module_types();
	}
	void TearDown() override {
		unregister_module_types();
		unregister_server_types();
		// The callback is held by the OS singleton, which outlives the test, so it is cleared here
		// and does not carry over into the next one.
		OS::get_singleton()->set_has_server_feature_callback(nullptr);
		free_object(settings);
	}
};

} // namespace

TEST_F(ModuleRegistrationTest, BulletIsTheDefaultAndZarvoPhysicsNamesTheBuiltInServer) {
	List<PropertyInfo> list;
	settings->get_property_list(&list);
	// The list was read after SetUp, so it already holds the choices offered by both the server
	// and the module registration. The hint is compared as a whole: one more physics server, or
	// another order, changes the expected text.
	const PropertyInfo *engine = find_property(list, "physics/3d/physics_engine");
	ASSERT_NE(engine, nullptr);
	EXPECT_EQ(text(engine->hint_string), "DEFAULT,Bullet,ZarvoPhysics");

	// "DEFAULT" and an unknown name name no server, so the default is created: Bullet,
	// registered above the built-in server; "ZarvoPhysics" picks the built-in one.
	const struct {
		const char *setting;
		const char *class_name;
	} rows[] = { { "DEFAULT", "BulletPhysicsServer" }, { "ZarvoPhysics", "PhysicsServerSW" },
		{ "Bullet", "BulletPhysicsServer" }, { "NoSuchEngine", "BulletPhysicsServer" } };
	for (const auto &row : rows) {
		// A null result means that no server goes by that name, and the default is created
		// instead. The ZarvoPhysics row is the one that proves names are honored: if its lookup
		// failed, the fallback would create Bullet and the class comparison would fail.
		PhysicsServer *server = PhysicsServerManager::new_server(row.setting);
		if (!server) {
			server = PhysicsServerManager::new_default_server();
		}
		// Stops the test here, as the calls below go through the pointer.
		ASSERT_NE(server, nullptr) << row.setting;
		EXPECT_EQ(text(server->get_class()), row.class_name) << row.setting;
		// An empty world: stepping it integrates nothing.
		server->init();
		server->flush_queries();
		server->step(0.25f);
		EXPECT_EQ(server->get_process_info(PhysicsServer::INFO_ACTIVE_OBJECTS), 0);
		// Each server is finished and freed before the next row creates its own, so two of them
		// never exist side by side in this test.
		server->finish();
		free_object(server);
	}
}

TEST_F(ModuleRegistrationTest, DefinesTheModuleSettings) {
	List<PropertyInfo> list;
	settings->get_property_list(&list);
	// The type column is checked against the property's declared type, separately from the stored
	// value. In a range hint such as "2,4096,1,or_greater" the fields are the minimum, the maximum
	// and the step, and the last word lets the editor accept values above the maximum. The default
	// of 64 lies inside that range.
	const struct {
		const char *name;
		Variant value;
		Variant::Type type;
		PropertyHint hint;
		const char *hint_string;
	} rows[] = {
		{ "physics/3d/active_soft_world", true, Variant::BOOL, PROPERTY_HINT_NONE, "" },
		{ "network/limits/webrtc/max_channel_in_buffer_kb", 64, Variant::INT, PROPERTY_HINT_RANGE, "2,4096,1,or_greater" },
		{ "network/limits/websocket_client/max_in_buffer_kb", 64, Variant::INT, PROPERTY_HINT_RANGE, "2,4096,1,or_greater" },
		{ "network/limits/websocket_client/max_in_packets", 1024, Variant::INT, PROPERTY_HINT_RANGE, "2,16384,1,or_greater" },
		{ "network/limits/websocket_client/max_out_buffer_kb", 64, Variant::INT, PROPERTY_HINT_RANGE, "2,4096,1,or_greater" },
		{ "network/limits/websocket_client/max_out_packets", 1024, Variant::INT, PROPERTY_HINT_RANGE, "2,16384,1,or_greater" },
		{ "network/limits/websocket_server/max_in_buffer_kb", 64, Variant::INT, PROPERTY_HINT_RANGE, "2,4096,1,or_greater" },
		{ "network/limits/websocket_server/max_in_packets", 1024, Variant::INT, PROPERTY_HINT_RANGE, "2,16384,1,or_greater" },
		{ "network/limits/websocket_server/max_out_buffer_kb", 64, Variant::INT, PROPERTY_HINT_RANGE, "2,4096,1,or_greater" },
		{ "network/limits/websocket_server/max_out_packets", 1024, Variant::INT, PROPERTY_HINT_RANGE, "2,16384,1,or_greater" },
	};
	for (const auto &row : rows) {
		EXPECT_EQ(settings->get_setting(row.name), row.value) << row.name;
		const PropertyInfo *info = find_property(list, row.name);
		// A missing setting ends the test, because the checks that follow read through the
		// pointer.
		ASSERT_NE(info, nullptr) << row.name;
		EXPECT_EQ(info->type, row.type) << row.name;
		EXPECT_EQ(info->hint, row.hint) << row.name;
		EXPECT_EQ(text(info->hint_string), row.hint_string) << row.name;
	}
}

TEST_F(ModuleRegistrationTest, AValueFromTheProjectIsKept) {
	// The hub runs again over a project that set its own limit: the value stays.
	settings->set_setting("network/limits/webrtc/max_channel_in_buffer_kb", 128);
	// The default for this setting is 64, as the settings test above expects. A second definition
	// that overwrote the project's value would bring 64 back, so reading 128 shows that an
	// existing value is left alone.
	register_module_types();
	EXPECT_EQ(int(settings->get_setting("network/limits/webrtc/max_channel_in_buffer_kb")), 128);
}

TEST_F(ModuleRegistrationTest, TheCryptoBackendIsInstalledAndClearedWithTheModules) {
	// Installed by the registration above.
	for (bool installed : { true, false }) {
		// Adds the name of the current pass to a failure message, since both passes fail on the
		// same lines.
		SCOPED_TRACE(installed ? "registered" : "unregistered");
		EXPECT_EQ(Crypto::_create != nullptr, installed);
		EXPECT_EQ(Crypto::_load_default_certificates != nullptr, installed);
		EXPECT_EQ(X509Certificate::_create != nullptr, installed);
		EXPECT_EQ(CryptoKey::_create != nullptr, installed);
		EXPECT_EQ(HMACContext::_create != nullptr, installed);
		EXPECT_EQ(StreamPeerSSL::_create != nullptr, installed);
		EXPECT_EQ(PacketPeerDTLS::_create != nullptr, installed);
		EXPECT_EQ(DTLSServer::_create != nullptr, installed);
		if (installed) {
			// The default roots go with the backend.
			Crypto::load_default_certificates("");
			// Seeing certificates here first gives the null check after unregistration its
			// meaning: the pointer was set and has been cleared, not empty all along.
			EXPECT_NE(CryptoMbedTLS::get_default_certificates(), nullptr);
			unregister_module_types();
			EXPECT_EQ(CryptoMbedTLS::get_default_certificates(), nullptr);
		}
	}
	register_module_types(); // For the fixture's teardown.
}

// The image loaders come in name order, BMP, HDR, JPG, SVG, TGA, WebP, each with its own
// extensions (none claimed twice), and install their memory loaders in Image's hooks;
// unregistration takes them out of the list and leaves the hooks.
TEST_F(ModuleRegistrationTest, TheImageLoaderFamilyRegistersInNameOrderWithItsHooks) {
	// Collects the names of the known loaders in list order. A loader of another kind adds nothing
	// to this text, but its extensions are still gathered below, so it would be noticed if it
	// claimed one of the module extensions. A loader registered twice would show up as a repeated
	// name.
	std::string order;
	std::vector<std::string> extensions;
	for (int i = 0; i < ImageLoader::get_loader_count(); i++) {
		ImageFormatLoader *loader = ImageLoader::get_loader(i);
		const struct {
			bool is;
			const char *name;
		} kinds[] = {
			{ dynamic_cast<ImageLoaderBMP *>(loader) != nullptr, "BMP" },
			{ dynamic_cast<ImageLoaderHDR *>(loader) != nullptr, "HDR" },
			{ dynamic_cast<ImageLoaderJPG *>(loader) != nullptr, "JPG" },
			{ dynamic_cast<ImageLoaderSVG *>(loader) != nullptr, "SVG" },
			{ dynamic_cast<ImageLoaderTGA *>(loader) != nullptr, "TGA" },
			{ dynamic_cast<ImageLoaderWEBP *>(loader) != nullptr, "WebP" },
		};
		for (const auto &kind : kinds) {
			if (kind.is) {
				// The space goes in front of every name but the first, so the text grows from
				// "BMP" to "BMP HDR" with no trailing blank.
				order += std::string(order.empty() ? "" : " ") + kind.name;
			}
		}
		List<String> own;
		loader->get_recognized_extensions(&own);
		for (const List<String>::Element *e = own.front(); e; e = e->next()) {
			extensions.push_back(text(e->get()));
		}
	}
	EXPECT_EQ(order, "BMP HDR JPG SVG TGA WebP");
	for (const char *extension : { "bmp", "hdr", "jpg", "jpeg", "svg", "svgz", "tga", "webp" }) {
		// A count of 0 means that no loader takes the extension, and 2 that two loaders compete
		// for it.
		EXPECT_EQ(std::count(extensions.begin(), extensions.end(), std::string(extension)), 1) << extension;
	}
	// The hooks are static function pointers compared by address, so a different function with the
	// same behavior would not pass.
	EXPECT_EQ(Image::_bmp_mem_loader_func, &_bmp_mem_loader_func);
	EXPECT_EQ(Image::_tga_mem_loader_func, &_tga_mem_loader_func);
	EXPECT_EQ(Image::_jpg_mem_loader_func, &_jpegd_mem_loader_func);
	EXPECT_EQ(Image::_webp_mem_loader_func, &_webp_mem_loader_func);
	EXPECT_EQ(Image::lossy_unpacker, &_webp_lossy_unpack);

	// Measured as a difference, because the list may also hold loaders that do not come from the
	// modules. Six is the number of names in the expected order above.
	const int before = ImageLoader::get_loader_count();
	unregister_module_types();
	EXPECT_EQ(ImageLoader::get_loader_count(), before - 6);
	EXPECT_EQ(Image::_bmp_mem_loader_func, &_bmp_mem_loader_func);
	EXPECT_EQ(Image::_webp_mem_loader_func, &_webp_mem_loader_func);
	register_module_types(); // For the fixture's teardown.
}

TEST_F(ModuleRegistrationTest, VisualScriptsOfferTheBuiltInAndFlowControlPaths) {
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	ASSERT_NE(language, nullptr);
	// Runs over the whole enumeration up to the FUNC_MAX end marker, so a function added to it is
	// covered without a change here. Each one needs a path that the language knows.
	for (int i = 0; i < VisualScriptBuiltinFunc::FUNC_MAX; i++) {
		const String path = VisualScriptBuiltinFunc::get_func_path(VisualScriptBuiltinFunc::BuiltinFunc(i));
		EXPECT_TRUE(language->has_register_func(path)) << text(path);
	}
	for (const char *path : { "flow_control/return", "flow_control/return_with_value", "flow_control/condition",
				 "flow_control/while", "flow_control/iterator", "flow_control/sequence", "flow_control/switch",
				 "flow_control/type_cast" }) {
		EXPECT_TRUE(language->has_register_func(path)) << path;
	}
	EXPECT_TRUE(ClassDB::can_instance("VisualScriptBuiltinFunc"));
	EXPECT_TRUE(ClassDB::can_instance("VisualScriptTypeCast"));
}

TEST_F(ModuleRegistrationTest, VisualScriptsOfferTheWaitAndExpressionPaths) {
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	ASSERT_NE(language, nullptr);
	for (const char *path : { "functions/wait/wait_frame", "functions/wait/wait_physics_frame",
				 "functions/wait/wait_time", "functions/yield", "functions/yield_signal", "operators/expression" }) {
		EXPECT_TRUE(language->has_register_func(path)) << path;
	}
	for (const char *cls : { "VisualScriptYield", "VisualScriptYieldSignal", "VisualScriptExpression" }) {
		EXPECT_TRUE(ClassDB::can_instance(cls)) << cls;
		// The parent is compared by exact name, so the class has to derive directly from
		// VisualScriptNode, with no registered class in between.
		EXPECT_EQ(ClassDB::get_parent_class(cls), "VisualScriptNode") << cls;
	}
}

TEST_F(ModuleRegistrationTest, VisualScriptsOfferTheCatalogueUntilTheModulesGo) {
	VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
	ASSERT_NE(language, nullptr);
	// Samples of different node families. The constructor path contains the argument names, as in
	// "Vector2(x, y)", so renaming an argument changes the path under which the node is found.
	for (const char *path : { "data/self", "constants/math_constant", "operators/math/add", "functions/deconstruct/Color",
				 "functions/compose_array", "functions/constructors/Vector2(x, y)" }) {
		EXPECT_TRUE(language->has_register_func(path)) << path;
	}
	for (const char *cls : { "VisualScriptConstant", "VisualScriptMathConstant", "VisualScriptSceneNode",
				 "VisualScriptSelf", "VisualScriptPreload" }) {
		EXPECT_TRUE(ClassDB::can_instance(cls)) << cls;
		EXPECT_EQ(ClassDB::get_parent_class(cls), "VisualScriptNode") << cls;
	}
	// The map is a static member and would outlast the modules if they did not empty it. Checking
	// first that it has entries makes the check after unregistration meaningful.
	EXPECT_FALSE(VisualScriptConstructor::constructor_map.empty());
	unregister_module_types();
	EXPECT_TRUE(VisualScriptConstructor::constructor_map.empty());
	register_module_types(); // For the fixture's teardown.
}

TEST_F(ModuleRegistrationTest, ANameAddedAfterTheEnginesFamiliesIsRefusedWhenTheyTookIt) {
	// Each case adds to a fresh module language.
	struct Case {
		const char *name;
		bool taken; // a name of the engine's families: refused, the family's creator stays
	};
	const Case cases[] = { { "operators/expression", true }, { "data/self", true }, { "custom/my_node", false } };
	for (const Case &c : cases) {
		// The fixture has already registered the modules, so each pass begins by unregistering
		// them. Names added in an earlier pass are gone by then, and the pass ends in the
		// registered state that teardown expects.
		unregister_module_types();
		register_module_types();
		// Fetched again in every pass, because the pointer from the pass before belongs to a
		// language that has been unregistered.
		VisualScriptLanguage *language = VisualScriptLanguage::get_singleton();
		// A lambda without captures converts to a plain function pointer, which can be compared
		// later. Only its identity matters here, as the test does not call it.
		const VisualScriptNodeRegisterFunc own = [](const String &) { return Ref<VisualScriptNode>(); };
		{
			// The inner block limits the capture to the one call under test, so the lookups that
			// follow are not part of the count.
			ReportCapture capture;
			language->add_register_func(c.name, own);
			EXPECT_EQ(capture.count(), c.taken ? 1u : 0u) << c.name;
			if (c.taken) {
				EXPECT_TRUE(capture.has_condition("Condition \"register_funcs.has(p_name)\" is true.")) << c.name;
			}
		}
		// For "data/self" the lookup has to give something other than this function, with one
		// report made; for "custom/my_node" it has to give this very function, with none.
		EXPECT_EQ(language->get_register_func(c.name) == own, !c.taken) << c.name;
		// A name that no case touches must still be found, whether the addition was refused or
		// accepted.
		EXPECT_TRUE(language->has_register_func("functions/compose_array")) << c.name;
	}
}
