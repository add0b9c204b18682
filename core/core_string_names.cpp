/*
 * Keeps one table of interned names in manually managed memory. create allocates the block and
 * constructs the table in it, which interns the names; release destroys the table, then frees the
 * block and clears the pointer, after which create can run again. The static pointer is read and
 * written without locking, so callers must order these calls themselves.
 */
#include "core/core_string_names.h"

#include <new>

#include "core/os/memory.h"

CoreNameTable *CoreNameTable::singleton = nullptr;

// Initialisation follows the declaration order in the class, whatever the order here, so a new
// name belongs at the same place in both.
CoreNameTable::CoreNameTable() :
		free(static_string_name("free")),
		changed(static_string_name("changed")),
		_meta(static_string_name("__meta__")),
		script(static_string_name("script")),
		script_changed(static_string_name("script_changed")),
		resource_path(static_string_name("resource_path")),
		_pdcdata(static_string_name("___pdcdata")),
		_getvar(static_string_name("__getvar")),
		_iter_init(static_string_name("_iter_init")),
		_iter_next(static_string_name("_iter_next")),
		_iter_get(static_string_name("_iter_get")),
		get_rid(static_string_name("get_rid")),
		_to_string(static_string_name("_to_string")),
		_custom_features(static_string_name("_custom_features")),
		x(static_string_name("x")),
		y(static_string_name("y")),
		z(static_string_name("z")),
		w(static_string_name("w")),
		r(static_string_name("r")),
		g(static_string_name("g")),
		b(static_string_name("b")),
		a(static_string_name("a")),
		position(static_string_name("position")),
		size(static_string_name("size")),
		end(static_string_name("end")),
		basis(static_string_name("basis")),
		origin(static_string_name("origin")),
		normal(static_string_name("normal")),
		d(static_string_name("d")),
		h(static_string_name("h")),
		s(static_string_name("s")),
		v(static_string_name("v")),
		r8(static_string_name("r8")),
		g8(static_string_name("g8")),
		b8(static_string_name("b8")),
		a8(static_string_name("a8")),
		_process(static_string_name("_process")),
		_physics_process(static_string_name("_physics_process")) {
}

void CoreNameTable::create() {
	// A second call reports an error and keeps the existing table.
	ERR_FAIL_COND(singleton != nullptr);
	void *mem = Memory::alloc_static(sizeof(CoreNameTable), false);
	if (!mem) {
		// The pointer stays null, so release then does nothing.
		return; // Reported by the allocator.
	}
	singleton = new (mem) CoreNameTable;
}

void CoreNameTable::release() {
	if (!singleton) {
		return;
	}
	// Members are destroyed in the reverse order of their declaration.
	singleton->~CoreNameTable();
	// The explicit destructor call leaves the block allocated; the false flag matches the one
	// passed to alloc_static.
	Memory::free_static(singleton, false);
	singleton = nullptr;
}
