/*
 * Keeps the storage singleton and the back-end factory pointer, and frees the commands and back
 * buffer copy a canvas item owns.
 */
#include "servers/visual/rasterizer.h"

#include "core/error_macros.h"
#include "core/os/memory.h"

RasterizerStorage *RasterizerStorage::storage_singleton = nullptr;

RasterizerStorage::RasterizerStorage() {
	storage_singleton = this;
}

RasterizerStorage::~RasterizerStorage() {
	// A newer storage may have taken the pointer, which must then stay.
	if (storage_singleton == this) {
		storage_singleton = nullptr;
	}
}

Rasterizer *(*Rasterizer::_create_func)() = nullptr;

Rasterizer *Rasterizer::create() {
	ERR_FAIL_NULL_V(_create_func, nullptr);
	return _create_func();
}

void RasterizerCanvas::Item::clear_commands() {
	for (uint32_t i = 0; i < commands.size(); i++) {
		free_object(commands[i]);
	}
	commands.clear();
}

RasterizerCanvas::Item::~Item() {
	clear_commands();
	if (back_buffer_copy) {
		free_object(back_buffer_copy);
	}
}
