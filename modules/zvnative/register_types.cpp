/*
 * Registers the native extension types with the engine and takes them out again. The loaders,
 * savers, call type registry and script language created on the way are kept in file-level
 * variables, so that the unregistration can hand the very same objects back. Registration ends by
 * opening the libraries the project settings list, whose own code then runs with all of these
 * types in place. A second registration without an unregistration between, or an unregistration
 * without a registration, does nothing.
 */
#include "modules/zvnative/register_types.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/memory.h"
#include "core/project_settings.h"
#include "core/script_language.h"
#include "modules/zvnative/arvr/arvr_interface_zvnative.h"
#include "modules/zvnative/nativescript/nativescript.h"
#include "modules/zvnative/nativescript/nativescript_language.h"
#include "modules/zvnative/net/net_peers_zvnative.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "modules/zvnative/videodecoder/video_stream_zvnative.h"
#include "modules/zvnative/zvnative.h"
#include "modules/zvnative/zvnative_library.h"

namespace {

Ref<ZVNativeLibraryResourceLoader> library_loader;
Ref<ZVNativeLibraryResourceSaver> library_saver;
Ref<ResourceFormatLoaderNativeScript> script_loader;
Ref<ResourceFormatSaverNativeScript> script_saver;
Ref<ResourceFormatLoaderVideoStreamZVNative> video_loader;
// Also serves as the mark that registration has happened: both public functions test it first.
NativeCallTypeRegistry *call_types = nullptr;
NativeScriptLanguage *native_script_language = nullptr;
// The singleton libraries, in project-setting order: initialized and holding a singleton
// entry, or initialized and kept for their teardown although they had none.
Vector<Ref<ZVNative>> singleton_handles;

// A missing setting, or missing settings altogether, gives an empty array, so the loops over it
// simply do not run.
Array setting_as_array(const ProjectSettings *p_settings, const String &p_name) {
	if (!p_settings || !p_settings->has_setting(p_name)) {
		return Array();
	}
	return p_settings->get_setting(p_name);
}

typedef void (*SingletonEntry)();

void open_singleton_libraries() {
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	const Array singletons = setting_as_array(settings, "zvnative/singletons");
	const Array disabled = setting_as_array(settings, "zvnative/singletons_disabled");

	for (int i = 0; i < singletons.size(); i++) {
		// The same text is the resource path loaded below and the value compared with the disabled
		// list, so a disabled entry must be spelled exactly as here.
		const String path = singletons[i];
		bool is_disabled = false;
		for (int j = 0; j < disabled.size() && !is_disabled; j++) {
			is_disabled = disabled[j] == Variant(path);
		}
		if (is_disabled) {
			continue;
		}
		Ref<ZVNativeLibrary> library = ResourceLoader::load(path);

		Ref<ZVNative> handle;
		handle.create_new();
		handle->set_library(library);
		if (!handle->initialize()) {
			continue;
		}
		// The prefix is read only after initialize() has succeeded; a library that fails it is
		// skipped and not kept for the teardown.
		const String prefix = library->get_symbol_prefix();
		void *entry = nullptr;
		if (handle->get_symbol(prefix + "zvnative_singleton", entry, true) != OK || !entry) {
			ERR_PRINT("No " + prefix + "zvnative_singleton in \"" + library->get_current_library_path() + "\" found");
			// Its init entry has run: kept, so that the teardown terminates it too
			// instead of leaving it open for the rest of the process.
			singleton_handles.push_back(handle);
			continue;
		}
		// Stored before the entry runs, so the list already holds the library while its code
		// executes.
		singleton_handles.push_back(handle);
		reinterpret_cast<SingletonEntry>(entry)();
	}
}

} // namespace

void register_zvnative_types() {
	if (call_types) {
		return; // Registered already.
	}
	ClassDB::register_class<ZVNativeLibrary>();
	ClassDB::register_class<ZVNative>();

	library_loader.create_new();
	ResourceLoader::add_resource_format_loader(library_loader);
	library_saver.create_new();
	ResourceSaver::add_resource_format_saver(library_saver);

	call_types = new_object<NativeCallTypeRegistry>();
	call_types->register_native_call_type("standard_varcall", &zvnative_standard_varcall);
	ClassDB::register_class<MultiplayerPeerZVNative>();
	ClassDB::register_class<PacketPeerZVNative>();
	ClassDB::register_class<StreamPeerZVNative>();
	ClassDB::register_class<ARVRInterfaceZVNative>();

	// Its index is its slot in the registry: the slot of every object's binding of it.
	native_script_language = new_object<NativeScriptLanguage>();
	// Must come before register_language(), while the count still excludes this language: with two
	// languages present the count is 2, and this one takes index 2.
	native_script_language->set_language_index(ScriptLanguageRegistry::get_language_count());
	ScriptLanguageRegistry::register_language(native_script_language);
	ClassDB::register_class<NativeScript>();
	script_saver.create_new();
	ResourceSaver::add_resource_format_saver(script_saver);
	script_loader.create_new();
	ResourceLoader::add_resource_format_loader(script_loader);
	ClassDB::register_class<PluginScript>();
	// Asked before the loaders registered earlier.
	video_loader.create_new();
	ResourceLoader::add_resource_format_loader(video_loader, true);
	ClassDB::register_class<VideoStreamZVNative>();

	// Last, because a singleton entry is library code that may use any class, loader or call type
	// registered above.
	open_singleton_libraries();
}

void unregister_zvnative_types() {
	if (!call_types) {
		return;
	}
	for (int i = 0; i < singleton_handles.size(); i++) {
		// A handle that is no longer initialized is passed over, so no library is terminated
		// twice.
		if (singleton_handles[i]->is_initialized()) {
			singleton_handles[i]->terminate();
		}
	}
	singleton_handles.clear();

	ResourceLoader::remove_resource_format_loader(video_loader);
	video_loader = Ref<ResourceFormatLoaderVideoStreamZVNative>();
	pluginscript_unregister_languages();

	ResourceLoader::remove_resource_format_loader(script_loader);
	script_loader = Ref<ResourceFormatLoaderNativeScript>();
	ResourceSaver::remove_resource_format_saver(script_saver);
	script_saver = Ref<ResourceFormatSaverNativeScript>();

	// Out of the registry first and freed second, so the registry never holds the address of a
	// freed language.
	ScriptLanguageRegistry::unregister_language(native_script_language);
	free_object(native_script_language);
	native_script_language = nullptr;

	free_object(call_types);
	// Clearing the mark lets a later register_zvnative_types() run in full again.
	call_types = nullptr;

	ResourceLoader::remove_resource_format_loader(library_loader);
	library_loader = Ref<ZVNativeLibraryResourceLoader>();
	ResourceSaver::remove_resource_format_saver(library_saver);
	library_saver = Ref<ZVNativeLibraryResourceSaver>();
}
