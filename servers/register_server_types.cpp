/*
 * Connects the engine's server layer to its core in three calls made at different times. The first
 * publishes server, audio, physics, AR/VR and camera classes to ClassDB, installs a feature query
 * on the OS and gives each physics manager a factory function under a name. The singleton step
 * reads live server pointers and hands them to Engine, so it belongs after the servers have been
 * created. The unregister step empties the managers and frees the shader table held in a
 * file-level pointer.
 */
#include "servers/register_server_types.h"

#include "core/class_db.h"
#include "core/engine.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "servers/arvr_server.h"
#include "servers/audio/audio_effect.h"
#include "servers/audio/audio_stream.h"
#include "servers/audio/effects/audio_effect_amplify.h"
#include "servers/audio/effects/audio_effect_capture.h"
#include "servers/audio/effects/audio_effect_chorus.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_delay.h"
#include "servers/audio/effects/audio_effect_distortion.h"
#include "servers/audio/effects/audio_effect_eq.h"
#include "servers/audio/effects/audio_effect_filter.h"
#include "servers/audio/effects/audio_effect_limiter.h"
#include "servers/audio/effects/audio_effect_panner.h"
#include "servers/audio/effects/audio_effect_phaser.h"
#include "servers/audio/effects/audio_effect_pitch_shift.h"
#include "servers/audio/effects/audio_effect_record.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio/effects/audio_effect_spectrum_analyzer.h"
#include "servers/audio/effects/audio_effect_stereo_enhance.h"
#include "servers/audio/effects/audio_stream_generator.h"
#include "servers/audio_server.h"
#include "servers/camera_server.h"
#include "servers/physics/body_direct_state_sw.h"
#include "servers/physics/physics_server_sw.h"
#include "servers/physics/space_sw.h"
#include "servers/physics_2d/body_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_sw.h"
#include "servers/physics_2d/space_2d_sw.h"
#include "servers/physics_2d/physics_2d_server_wrap_mt.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/visual/shader_builtin_table.h"
#include "servers/visual_server.h"

// The shading language's built-ins, from registration to cleanup.
static ShaderBuiltinTable *shader_builtin_table = nullptr;

// Answers a feature query from the visual server, and false while there is no server or its
// backend is not ready. The checks run left to right, so the null test has to stay first. A
// feature reported as missing early in startup can therefore be reported as present later.
static bool has_server_feature_callback(const String &p_feature) {
	VisualServer *visual_server = VisualServer::get_singleton();
	return visual_server && visual_server->is_backend_ready() && visual_server->has_os_feature(p_feature);
}

// Builds the 2D physics server in the form the thread model setting asks for. With 0 the caller
// gets the bare software server; any other value puts it behind Physics2DServerWrapMT.
static Physics2DServer *create_zarvo_physics_2d_callback() {
	// Stays in effect when ProjectSettings does not exist, and matches the default given to the
	// setting below.
	int thread_model = 1;
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (settings) {
		thread_model = int(settings->define_setting_default("physics/2d/thread_model", 1));
	}
	// The inner server is created and post-initialized before the thread model is looked at, so
	// the wrapper receives one that has already been through that step.
	Physics2DServer *server = new_object<Physics2DServerSW>();
	server->post_initialize();
	if (thread_model == 0) {
		return server;
	}
	// The second argument is false for 1 and true for every other value that gets here: 1 gives
	// (server, false), while 2 gives (server, true), and so would -1. From here on the caller
	// holds only the wrapper, which has the inner server's pointer.
	Physics2DServer *wrapper = new_object<Physics2DServerWrapMT>(server, thread_model != 1);
	wrapper->post_initialize();
	return wrapper;
}

// The 3D counterpart reads no thread setting and returns the software server unwrapped.
static PhysicsServer *create_zarvo_physics_callback() {
	PhysicsServer *server = new_object<PhysicsServerSW>();
	server->post_initialize();
	return server;
}

// The setting that names the physics engine, offering "DEFAULT" until servers register.
static void define_physics_engine_setting(const char *p_name) {
	// Without ProjectSettings the setting is left undefined, and registration of the servers
	// carries on regardless.
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return;
	}
	settings->define_setting_default(p_name, "DEFAULT");
	settings->set_custom_property_info(p_name, PropertyInfo(Variant::STRING, p_name, PROPERTY_HINT_ENUM, "DEFAULT"));
}

void register_server_types() {
	// With no OS object the callback is simply not installed; the class registrations below do not
	// depend on it.
	if (OS::get_singleton()) {
		OS::get_singleton()->set_has_server_feature_callback(has_server_feature_callback);
	}

	// Classes registered as virtual are known to ClassDB by name and methods but cannot be
	// instantiated through it, which suits abstract interfaces and objects that a server hands
	// out. Those registered with register_class can be created by name.
	ClassDB::register_virtual_class<VisualServer>();
	ClassDB::register_custom_instance_class<AudioServer>();
	ClassDB::register_virtual_class<AudioStream>();
	ClassDB::register_virtual_class<AudioStreamPlayback>();
	ClassDB::register_virtual_class<AudioStreamPlaybackResampled>();
	ClassDB::register_class<AudioStreamMicrophone>();
	ClassDB::register_class<AudioStreamRandomPitch>();
	ClassDB::register_virtual_class<AudioEffect>();
	ClassDB::register_virtual_class<AudioEffectInstance>();
	ClassDB::register_class<AudioEffectEQ>();
	ClassDB::register_class<AudioEffectFilter>();
	ClassDB::register_class<AudioBusLayout>();
	ClassDB::register_class<AudioStreamGenerator>();
	ClassDB::register_virtual_class<AudioStreamGeneratorPlayback>();
	ClassDB::register_class<AudioEffectAmplify>();
	ClassDB::register_class<AudioEffectReverb>();
	ClassDB::register_class<AudioEffectLowPassFilter>();
	ClassDB::register_class<AudioEffectHighPassFilter>();
	ClassDB::register_class<AudioEffectBandPassFilter>();
	ClassDB::register_class<AudioEffectNotchFilter>();
	ClassDB::register_class<AudioEffectBandLimitFilter>();
	ClassDB::register_class<AudioEffectLowShelfFilter>();
	ClassDB::register_class<AudioEffectHighShelfFilter>();
	ClassDB::register_class<AudioEffectEQ6>();
	ClassDB::register_class<AudioEffectEQ10>();
	ClassDB::register_class<AudioEffectEQ21>();
	ClassDB::register_class<AudioEffectDistortion>();
	ClassDB::register_class<AudioEffectStereoEnhance>();
	ClassDB::register_class<AudioEffectPanner>();
	ClassDB::register_class<AudioEffectChorus>();
	ClassDB::register_class<AudioEffectDelay>();
	ClassDB::register_class<AudioEffectCompressor>();
	ClassDB::register_class<AudioEffectLimiter>();
	ClassDB::register_class<AudioEffectPitchShift>();
	ClassDB::register_class<AudioEffectPhaser>();
	ClassDB::register_class<AudioEffectRecord>();
	ClassDB::register_class<AudioEffectSpectrumAnalyzer>();
	ClassDB::register_virtual_class<AudioEffectSpectrumAnalyzerInstance>();
	ClassDB::register_class<AudioEffectCapture>();
	ClassDB::register_virtual_class<PhysicsServer>();
	ClassDB::register_virtual_class<PhysicsDirectBodyState>();
	ClassDB::register_virtual_class<PhysicsDirectSpaceState>();
	ClassDB::register_class<PhysicsShapeQueryParameters>();
	ClassDB::register_virtual_class<PhysicsShapeQueryResult>();
	// The built-in server's state objects, so that scripts reach them by their class.
	ClassDB::register_virtual_class<PhysicsDirectBodyStateSW>();
	ClassDB::register_virtual_class<PhysicsDirectSpaceStateSW>();
	ClassDB::register_virtual_class<Physics2DServer>();
	ClassDB::register_class<ARVRServer>();
	ClassDB::register_virtual_class<ARVRInterface>();
	ClassDB::register_class<ARVRPositionalTracker>();
	ClassDB::register_class<CameraServer>();
	ClassDB::register_class<CameraFeed>();
	ClassDB::register_virtual_class<Physics2DDirectBodyState>();
	ClassDB::register_virtual_class<Physics2DDirectSpaceState>();
	ClassDB::register_virtual_class<Physics2DShapeQueryResult>();
	ClassDB::register_class<Physics2DTestMotionResult>();
	ClassDB::register_class<Physics2DShapeQueryParameters>();
	// The software server's own states: scripts call them by their class names.
	ClassDB::register_virtual_class<Physics2DDirectBodyStateSW>();
	ClassDB::register_virtual_class<Physics2DDirectSpaceStateSW>();

	// The guard keeps a repeated call from replacing the existing table and losing the only
	// pointer to it.
	if (!shader_builtin_table) {
		shader_builtin_table = new_object<ShaderBuiltinTable>();
	}

	// The setting comes first because defining it writes a hint listing only "DEFAULT", which
	// would overwrite a longer list if it ran after registration. The default is chosen last,
	// since it refers to a server by its registered name.
	define_physics_engine_setting(Physics2DServerManager::setting_property_name);
	// Only the function's address is passed, so the thread model is read when the manager calls it
	// to create a server, not here.
	Physics2DServerManager::register_server("ZarvoPhysics", &create_zarvo_physics_2d_callback);
	Physics2DServerManager::set_default_server("ZarvoPhysics");

	// Same order as for 2D. The two managers are separate, so both can use the same server name.
	define_physics_engine_setting(PhysicsServerManager::setting_property_name);
	PhysicsServerManager::register_server("ZarvoPhysics", &create_zarvo_physics_callback);
	PhysicsServerManager::set_default_server("ZarvoPhysics");
}

// Undoes the set-up in reverse: 3D manager, 2D manager, then the shader table.
void unregister_server_types() {
	// The servers themselves are finished and deleted by cleanup after this; nothing
	// creates one again, so the registered implementations can go now.
	PhysicsServerManager::cleanup();
	Physics2DServerManager::cleanup();

	if (shader_builtin_table) {
		free_object(shader_builtin_table);
		// Clearing the pointer makes a second call skip the free, and lets a later registration
		// build a new table.
		shader_builtin_table = nullptr;
	}
}

// Makes the running servers reachable by name through Engine. Each pointer is fetched once, at
// this call, so a server created or replaced afterwards is not picked up.
void register_server_singletons() {
	Engine *engine = Engine::get_singleton();
	// Logs an error and returns if Engine is missing, leaving no singleton added.
	ERR_FAIL_NULL(engine);
	engine->add_singleton(Engine::Singleton(StringName("VisualServer"), VisualServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("AudioServer"), AudioServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("PhysicsServer"), PhysicsServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("Physics2DServer"), Physics2DServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("ARVRServer"), ARVRServer::get_singleton()));
	engine->add_singleton(Engine::Singleton(StringName("CameraServer"), CameraServer::get_singleton()));
}
