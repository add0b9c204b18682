#include "servers/visual/rasterizer.h"

#include "core/error_macros.h"

RasterizerStorage *RasterizerStorage::storage_singleton = nullptr;

RasterizerStorage::RasterizerStorage() {
	storage_singleton = this;
}

RasterizerStorage::~RasterizerStorage() {
	if (storage_singleton == this) {
		storage_singleton = nullptr;
	}
}

Rasterizer *(*Rasterizer::_create_func)() = nullptr;

Rasterizer *Rasterizer::create() {
	ERR_FAIL_NULL_V(_create_func, nullptr);
	return _create_func();
}
