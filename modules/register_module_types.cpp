/*
 * Registers the modules' classes, loaders and servers through one call and takes part of them out
 * through another. Modules that need only class registration, a few project settings or one server
 * entry are handled by the static helpers here; the others supply their own register function.
 * Helpers that use the project settings or the XR server test the singleton first, so without it
 * that step is skipped and the classes are still registered.
 */
#include "modules/register_module_types.h"

#include "core/class_db.h"
#include "core/project_settings.h"
#include "modules/bmp/image_loader_bmp.h"
#include "modules/bullet/bullet_physics_server.h"
#include "modules/bullet/rigid_body_bullet.h"
#include "modules/bullet/space_bullet.h"
#include "modules/csg/csg_shape.h"
#include "modules/dds/texture_loader_dds.h"
#include "modules/enet/register_types.h"
#include "modules/gridmap/grid_map.h"
#include "modules/hdr/image_loader_hdr.h"
#include "modules/jpg/image_loader_jpg.h"
#include "modules/jsonrpc/register_types.h"
#include "modules/mbedtls/register_types.h"
#include "modules/minimp3/audio_stream_mp3.h"
#include "modules/mobile_vr/mobile_vr_interface.h"
#include "modules/opensimplex/noise_texture.h"
#include "modules/opensimplex/open_simplex_noise.h"
#include "modules/pvr/texture_loader_pvr.h"
#include "modules/regex/regex.h"
#include "modules/squish/image_compress_squish.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "modules/svg/image_loader_svg.h"
#include "modules/tga/image_loader_tga.h"
#include "modules/upnp/register_types.h"
#include "modules/theora/video_stream_theora.h"
#include "modules/vhacd/register_types.h"
#include "modules/visual_script/register_types.h"
#include "modules/webm/video_stream_webm.h"
#include "modules/webp/image_loader_webp.h"
#include "modules/webrtc/register_types.h"
#include "modules/websocket/register_types.h"
#include "modules/webxr/webxr_interface.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvscript/zvscript.h"
#include "servers/arvr_server.h"

// The manager is given this function's address, not a server, so a server is built only when the
// function is called. It runs post_initialize before returning the raw pointer and keeps no copy
// of it.
static PhysicsServer *create_bullet_physics_server_callback() {
	PhysicsServer *server = new_object<BulletPhysicsServer>();
	server->post_initialize();
	return server;
}

static void register_bullet_types() {
	// Bullet is what "DEFAULT" runs (priority 1, above the built-in server's 0);
	// "ZarvoPhysics" still picks the built-in server.
	PhysicsServerManager::register_server("Bullet", &create_bullet_physics_server_callback);
	// This names the entry registered just above, so the two strings have to change together.
	PhysicsServerManager::set_default_server("Bullet", 1);
	ClassDB::register_virtual_class<BulletPhysicsDirectSpaceState>();
	ClassDB::register_virtual_class<BulletPhysicsDirectBodyState>();
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		settings->define_setting_default("physics/3d/active_soft_world", true);
		settings->set_custom_property_info("physics/3d/active_soft_world",
				PropertyInfo(Variant::BOOL, "physics/3d/active_soft_world"));
	}
}

static void register_gridmap_types() {
	ClassDB::register_class<GridMap>();
}

// Defines the default and then attaches the editor's range hint under the same name. Nothing here
// compares the two, so a caller must pick a default that fits its own hint, as 64 fits 2 to 4096.
static void define_integer_limit(ProjectSettings *p_settings, const String &p_name, int p_default, const char *p_hint) {
	p_settings->define_setting_default(p_name, p_default);
	p_settings->set_custom_property_info(p_name, PropertyInfo(Variant::INT, p_name, PROPERTY_HINT_RANGE, p_hint));
}

static void register_webrtc_types() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	// The limit is defined before the classes are registered, so code run by that registration
	// already finds it.
	if (settings) {
		define_integer_limit(settings, "network/limits/webrtc/max_channel_in_buffer_kb", 64, "2,4096,1,or_greater");
	}
	register_webrtc_classes();
}

static void register_websocket_types() {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		// Two sides with four limits each make eight settings, the first being
		// network/limits/websocket_client/max_in_buffer_kb. Client and server limits are separate
		// entries that merely start from equal defaults.
		static const char *const sides[] = { "websocket_client", "websocket_server" };
		for (const char *side : sides) {
			// Starting from a String makes each + a string join; two bare literals could not be
			// added.
			const String prefix = String("network/limits/") + side + "/";
			define_integer_limit(settings, prefix + "max_in_buffer_kb", 64, "2,4096,1,or_greater");
			define_integer_limit(settings, prefix + "max_in_packets", 1024, "2,16384,1,or_greater");
			define_integer_limit(settings, prefix + "max_out_buffer_kb", 64, "2,4096,1,or_greater");
			define_integer_limit(settings, prefix + "max_out_packets", 1024, "2,16384,1,or_greater");
		}
	}
	register_websocket_classes();
}

// The phone viewer is there for scripts to find in the XR server, neither initialized nor
// primary until a script initializes it.
static void register_mobile_vr_types() {
	// The class is registered before its first instance is made below.
	ClassDB::register_class<MobileVRInterface>();
	ARVRServer *arvr_server = ARVRServer::get_singleton();
	if (arvr_server) {
		// This local reference ends with the block, so from then on the interface lives only
		// through references held elsewhere.
		Ref<MobileVRInterface> mobile_vr;
		mobile_vr.create_new();
		arvr_server->add_interface(mobile_vr);
	}
}

static void register_minimp3_types() {
	ClassDB::register_class<AudioStreamMP3>();
	ClassDB::register_virtual_class<AudioStreamPlaybackMP3>();
}

static void register_opensimplex_types() {
	ClassDB::register_class<OpenSimplexNoise>();
	ClassDB::register_class<NoiseTexture>();
}

// RegEx hands its search results out as RegExMatch objects, so the result type is registered along
// with the pattern type.
static void register_regex_types() {
	ClassDB::register_class<RegExMatch>();
	ClassDB::register_class<RegEx>();
}

static void register_stb_vorbis_types() {
	ClassDB::register_class<AudioStreamOGGVorbis>();
	ClassDB::register_virtual_class<AudioStreamPlaybackOGGVorbis>();
}

static void register_webxr_types() {
	// Unlike the phone viewer, this registers only the class: no instance is made or added to the
	// XR server here.
	ClassDB::register_virtual_class<WebXRInterface>();
}

// The modules in name order. A module whose classes are not part of the engine yet
// joins its row when they come in.
void register_module_types() {
	register_bmp_types();
	register_bullet_types();
	register_csg_types();
	register_dds_types();
	register_enet_types();
	register_gridmap_types();
	register_hdr_types();
	register_jpg_types();
	register_jsonrpc_types();
	register_mbedtls_types();
	register_minimp3_types();
	register_mobile_vr_types();
	register_opensimplex_types();
	// Besides adding the file loader, this fills the Image's PVRTC compression and decompression
	// hooks.
	register_pvr_types();
	register_regex_types();
	register_squish_types();
	register_stb_vorbis_types();
	register_svg_types();
	register_tga_types();
	register_theora_types();
	register_upnp_types();
	register_vhacd_types();
	register_visual_script_types();
	register_webm_types();
	register_webp_types();
	// This and the next call go to the static helpers above, not straight to the modules' class
	// registration, which is how the network limits get defined first.
	register_webrtc_types();
	register_websocket_types();
	register_webxr_types();
	register_zvnative_types();
	register_zvscript_types();
}

// Apart from zvscript and vhacd, which go first, the calls run in reverse name order. The modules
// registered by the static helpers above have no call here.
void unregister_module_types() {
	// The physics server entry goes with the server types.
	unregister_zvscript_types();
	unregister_vhacd_types();
	unregister_zvnative_types();
	unregister_webp_types();
	unregister_webm_types();
	unregister_visual_script_types();
	unregister_theora_types();
	unregister_tga_types();
	unregister_svg_types();
	// Removes the PVR loader from ResourceLoader and drops the static reference to it, so a later
	// registration would create a new one.
	unregister_pvr_types();
	unregister_mbedtls_types();
	unregister_jpg_types();
	unregister_hdr_types();
	unregister_enet_types();
	unregister_dds_types();
	unregister_bmp_types();
}
