#include "modules/zvnative/zvnative.h"

#include <cstring>
#include <new>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/os/os.h"
#include "core/project_settings.h"
#include "modules/zvnative/native_api_table.h"

Map<String, ZVNative::SharedLibrary> ZVNative::shared_handles;
NativeCallTypeRegistry *NativeCallTypeRegistry::singleton = nullptr;

// Variants and arrays cross the boundary in the engine's own layout.
static_assert(sizeof(zarvo_variant) == sizeof(Variant), "a variant record holds one engine Variant");
static_assert(sizeof(zarvo_array) == sizeof(Array), "an array record holds one engine Array");

namespace {

// Reports a library makes through its init options while its init entry runs. One
// library initializes at a time (start-up, the script language's set-up, the main
// thread); nesting keeps the outer count aside.
int reports_during_init = 0;

String library_path_of(const zarvo_object *p_library) {
	const ZVNativeLibrary *library = Object::cast_to<ZVNativeLibrary>(static_cast<const Object *>(p_library));
	return library ? library->get_current_library_path() : String();
}

void report_from_library(const zarvo_object *p_library, const String &p_text) {
	reports_during_init++;
	const auto file = library_path_of(p_library).utf8();
	report_error("zvnative_init", file.get_data(), 0, p_text);
}

void on_version_mismatch(const zarvo_object *p_library, const char *p_extension, zarvo_api_version p_want, zarvo_api_version p_have) {
	Dictionary versions;
	versions["have_major"] = int64_t(p_have.major);
	versions["have_minor"] = int64_t(p_have.minor);
	versions["want_major"] = int64_t(p_want.major);
	versions["want_minor"] = int64_t(p_want.minor);
	const String text = "Error loading ZVNative file " + library_path_of(p_library) + ": Extension \"" +
			String(p_extension ? p_extension : "") + "\" can't be loaded.\n" +
			String("Got version {have_major}.{have_minor} but needs {want_major}.{want_minor}!").format(versions);
	report_from_library(p_library, text);
}

void on_loading_error(const zarvo_object *p_library, const char *p_message) {
	report_from_library(p_library, "Error loading ZVNative file " + library_path_of(p_library) + ": " +
					String(p_message ? p_message : ""));
}

typedef void (*InitEntry)(zarvo_init_options *);
typedef void (*TerminateEntry)(zarvo_terminate_options *);

} // namespace

void ZVNative::set_library(const Ref<ZVNativeLibrary> &p_library) {
	ERR_FAIL_COND(library.is_valid());
	library = p_library;
}

bool ZVNative::initialize() {
	if (library.is_null()) {
		ERR_PRINT("No library set, can't initialize ZVNative object");
		return false;
	}
	if (initialized) {
		// Opening again would need a second terminate to balance it; the handle already
		// holds the library.
		return true;
	}
	const String path = library->get_current_library_path();
	if (path.empty()) {
		ERR_PRINT("No library set for this platform");
		return false;
	}
	const ProjectSettings *settings = ProjectSettings::get_singleton();
	const String absolute_path = settings ? settings->globalize_path(path) : path;

	const bool load_once = library->should_load_once();
	if (load_once) {
		Map<String, SharedLibrary>::Element *shared = shared_handles.find(path);
		if (shared) {
			native_handle = shared->value().native_handle;
			shared->value().users++;
			shared_path = path;
			initialized = true;
			return true;
		}
	}

	OS *os = OS::get_singleton();
	ERR_FAIL_COND_V(!os, false);
	void *handle = nullptr;
	if (os->open_dynamic_library(absolute_path, handle, true) != OK || !handle) {
		ERR_PRINT("Failed to open native library \"" + absolute_path + "\"");
		return false;
	}
	native_handle = handle;

	const String prefix = library->get_symbol_prefix();
	// The lookup wants an initialized handle; the entry has not run yet.
	initialized = true;
	void *init_symbol = nullptr;
	const Error lookup = get_symbol(prefix + "zvnative_init", init_symbol, false);
	initialized = false;
	if (lookup != OK || !init_symbol) {
		os->close_dynamic_library(native_handle);
		native_handle = nullptr;
		ERR_PRINT("Failed to obtain " + prefix + "zvnative_init symbol");
		return false;
	}

	zarvo_init_options options;
	memset(&options, 0, sizeof(options));
	options.editor_hint = ZARVO_FALSE;
	// This engine keeps no method hash data: the three interface hashes stay 0.
	options.on_version_mismatch = &on_version_mismatch;
	options.on_loading_error = &on_loading_error;
	options.library_object = static_cast<Object *>(library.ptr());
	options.api_table = NativeApiTable::get_core_api();
	options.library_path = reinterpret_cast<const zarvo_string *>(&absolute_path);

	const int outer_reports = reports_during_init;
	reports_during_init = 0;
	reinterpret_cast<InitEntry>(init_symbol)(&options);
	const bool library_failed = reports_during_init > 0;
	reports_during_init = outer_reports;

	if (library_failed) {
		// The library said it cannot run here (a table version it lacks, a loading
		// error): it is shut down again rather than left half set up.
		close_library(native_handle, prefix);
		native_handle = nullptr;
		return false;
	}

	initialized = true;
	if (load_once) {
		SharedLibrary &shared = shared_handles[path];
		shared.opener = Ref<ZVNative>(this);
		shared.native_handle = native_handle;
		shared.users = 1;
		shared_path = path;
	}
	return true;
}

void ZVNative::close_library(void *p_native_handle, const String &p_prefix) {
	OS *os = OS::get_singleton();
	void *terminate_symbol = nullptr;
	if (os && os->get_dynamic_library_symbol_handle(p_native_handle, p_prefix + "zvnative_terminate", terminate_symbol, true) == OK &&
			terminate_symbol) {
		zarvo_terminate_options options;
		options.editor_hint = ZARVO_FALSE;
		reinterpret_cast<TerminateEntry>(terminate_symbol)(&options);
	}
	if (os) {
		os->close_dynamic_library(p_native_handle);
	}
}

bool ZVNative::terminate() {
	if (!initialized) {
		ERR_PRINT("No valid library handle, can't terminate ZVNative object");
		return false;
	}
	const String prefix = library->get_symbol_prefix();
	void *handle = native_handle;
	initialized = false;
	native_handle = nullptr;

	// Kept until the end: the listed entry may hold the last reference to this handle.
	Ref<ZVNative> keep_alive;
	if (!shared_path.empty()) {
		Map<String, SharedLibrary>::Element *shared = shared_handles.find(shared_path);
		shared_path = String();
		if (shared && shared->value().native_handle == handle) {
			if (--shared->value().users > 0) {
				return true; // Other handles still use the library.
			}
			keep_alive = shared->value().opener;
			shared_handles.erase(shared);
		}
	}
	close_library(handle, prefix);
	return true;
}

Error ZVNative::get_symbol(const StringName &p_procedure_name, void *&r_handle, bool p_optional) const {
	if (!initialized) {
		ERR_PRINT("No valid library handle, can't get symbol from ZVNative object");
		return ERR_CANT_OPEN;
	}
	OS *os = OS::get_singleton();
	if (!os) {
		return ERR_CANT_RESOLVE;
	}
	return os->get_dynamic_library_symbol_handle(native_handle, String(p_procedure_name), r_handle, p_optional);
}

Variant ZVNative::call_native(const StringName &p_call_type, const StringName &p_procedure_name, const Array &p_arguments) {
	NativeCallTypeRegistry *registry = NativeCallTypeRegistry::get_singleton();
	NativeCallHandler handler = registry ? registry->get_handler(p_call_type) : nullptr;
	if (!handler) {
		ERR_PRINT("No handler for native call type \"" + String(p_call_type) + "\" found");
		return Variant();
	}
	if (!initialized) {
		return Variant();
	}
	void *procedure = nullptr;
	if (get_symbol(p_procedure_name, procedure, false) != OK || !procedure) {
		return Variant();
	}
	Array arguments = p_arguments;
	zarvo_variant returned = handler(procedure, reinterpret_cast<zarvo_array *>(&arguments));
	Variant *value = std::launder(reinterpret_cast<Variant *>(&returned));
	Variant result = *value;
	value->~Variant();
	return result;
}

Vector<Ref<ZVNative>> ZVNative::get_shared_handles(const String &p_path) {
	Vector<Ref<ZVNative>> handles;
	const Map<String, SharedLibrary>::Element *shared = shared_handles.find(p_path);
	if (shared) {
		handles.push_back(shared->value().opener);
	}
	return handles;
}

void ZVNative::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("set_library", &ZVNative::set_library);
	ClassDB::bind_method("get_library", &ZVNative::get_library);
	ClassDB::bind_method("initialize", &ZVNative::initialize);
	ClassDB::bind_method("terminate", &ZVNative::terminate);
	ClassDB::bind_method("call_native", &ZVNative::call_native);
	ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "library", PROPERTY_HINT_RESOURCE_TYPE, "ZVNativeLibrary"),
			"set_library", "get_library");
}

// ---- Call types ----

NativeCallTypeRegistry::NativeCallTypeRegistry() {
	singleton = this;
}

NativeCallTypeRegistry::~NativeCallTypeRegistry() {
	if (singleton == this) {
		singleton = nullptr;
	}
}

void NativeCallTypeRegistry::register_native_call_type(const StringName &p_call_type, NativeCallHandler p_handler) {
	handlers[p_call_type] = p_handler;
}

NativeCallHandler NativeCallTypeRegistry::get_handler(const StringName &p_call_type) const {
	const Map<StringName, NativeCallHandler>::Element *e = handlers.find(p_call_type);
	return e ? e->value() : nullptr;
}

zarvo_variant zvnative_standard_varcall(void *p_procedure, zarvo_array *p_arguments) {
	typedef zarvo_variant (*VarcallProcedure)(zarvo_array *);
	return reinterpret_cast<VarcallProcedure>(p_procedure)(p_arguments);
}
