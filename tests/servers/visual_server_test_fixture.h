#ifndef ZARVO_VISUAL_SERVER_TEST_FIXTURE_H
#define ZARVO_VISUAL_SERVER_TEST_FIXTURE_H

// The raster layer over the dummy back end, made and torn down for each test.

#include <gtest/gtest.h>

#include <cstring>

#include "core/class_db.h"
#include "core/os/memory.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_raster.h"

class DummyVisualServerFixture : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;

	static void register_classes() {
		ClassDB::register_virtual_class<VisualServer>();
		ClassDB::register_virtual_class<VisualServerRaster>();
		ClassDB::register_class<Image>();
	}

	void SetUp() override {
		register_classes();
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		vs->finish();
		free_object(vs);
	}

	static Array empty_arrays() {
		Array arrays;
		arrays.resize(VS::ARRAY_MAX);
		return arrays;
	}

	template <class T>
	static PoolVector<T> pool(std::initializer_list<T> p_values) {
		PoolVector<T> result;
		for (const T &value : p_values) {
			result.push_back(value);
		}
		return result;
	}

	// The bytes of a value of type T at p_offset of a stored buffer.
	template <class T>
	static T read_at(const PoolByteArray &p_bytes, int p_offset) {
		T value;
		PoolByteArray::Read r = p_bytes.read();
		memcpy(&value, r.ptr() + p_offset, sizeof(T));
		return value;
	}
};

#endif // ZARVO_VISUAL_SERVER_TEST_FIXTURE_H
