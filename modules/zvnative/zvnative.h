#ifndef ZARVO_ZVNATIVE_H
#define ZARVO_ZVNATIVE_H

// The engine's handle on one native library: opens the file its ZVNativeLibrary names for
// this platform, hands it the native API table through its "zvnative_init" entry, looks up
// further symbols, calls procedures through named call types, and runs its optional
// "zvnative_terminate" entry before closing it.
//
// Libraries marked load_once are opened once per configured path: the first handle opens
// and initializes the file and is listed in `shared_handles`; later handles adopt the open
// library. Every handle of the path counts as one user, and only the last one to terminate
// runs the terminate entry and closes the file, so no handle is left calling into a closed
// library. Destroying a handle never closes its library: its owner terminates it first.

#include "core/array.h"
#include "core/map.h"
#include "core/reference.h"
#include "core/string_name.h"
#include "core/variant.h"
#include "modules/zvnative/zarvo_native_api.h"
#include "modules/zvnative/zvnative_library.h"

class ZVNative : public Reference {
	ZARVO_CLASS(ZVNative, Reference);

public:
	// The library a load_once path was opened from, its opener and how many handles
	// (the opener and its adopters) hold it initialized now.
	struct SharedLibrary {
		Ref<ZVNative> opener;
		void *native_handle = nullptr;
		int users = 0;
	};

private:
	Ref<ZVNativeLibrary> library;
	void *native_handle = nullptr;
	bool initialized = false;
	// The shared_handles key this handle counts under while initialized; empty when it
	// opened the library for itself. Kept, so that a description changed meanwhile
	// cannot make terminate miss the entry.
	String shared_path;

	// Keyed by the library path as configured ("res://..."), not by the absolute one.
	static Map<String, SharedLibrary> shared_handles;

	// Runs the optional terminate entry and closes the file.
	void close_library(void *p_native_handle, const String &p_prefix);

protected:
	static void register_methods();

public:
	void set_library(const Ref<ZVNativeLibrary> &p_library);
	Ref<ZVNativeLibrary> get_library() const { return library; }
	bool is_initialized() const { return initialized; }

	bool initialize();
	bool terminate();

	Variant call_native(const StringName &p_call_type, const StringName &p_procedure_name, const Array &p_arguments);
	Error get_symbol(const StringName &p_procedure_name, void *&r_handle, bool p_optional = true) const;

	// The handles listed for a load_once path: its opener, or none.
	static Vector<Ref<ZVNative>> get_shared_handles(const String &p_path);
	static int get_shared_path_count() { return shared_handles.size(); }
};

// Calls a procedure of a library in the way a call type names. Returns the engine variant
// the procedure produced, which the caller then owns.
typedef zarvo_variant (*NativeCallHandler)(void *p_procedure, zarvo_array *p_arguments);

class NativeCallTypeRegistry {
	static NativeCallTypeRegistry *singleton;
	Map<StringName, NativeCallHandler> handlers;

public:
	static NativeCallTypeRegistry *get_singleton() { return singleton; }
	// Registering a name again replaces its handler.
	void register_native_call_type(const StringName &p_call_type, NativeCallHandler p_handler);
	NativeCallHandler get_handler(const StringName &p_call_type) const;

	NativeCallTypeRegistry();
	~NativeCallTypeRegistry();
};

// The handler of "standard_varcall": the procedure takes the argument array and returns a
// variant.
zarvo_variant zvnative_standard_varcall(void *p_procedure, zarvo_array *p_arguments);

#endif // ZARVO_ZVNATIVE_H
