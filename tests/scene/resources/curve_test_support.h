#ifndef ZARVO_TESTS_CURVE_TEST_SUPPORT_H
#define ZARVO_TESTS_CURVE_TEST_SUPPORT_H

// Shared by the gradient, curve and path tests: a signal counter and a visual server on
// the dummy back end with a message queue, as the running engine has them.

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/message_queue.h"
#include "core/object.h"
#include "drivers/dummy/rasterizer_dummy.h"
#include "scene/resources/texture.h"
#include "servers/visual/visual_server_raster.h"

// Counts the signals connected to its "hit".
class CurveTestCounter : public Object {
	ZARVO_CLASS(CurveTestCounter, Object);

public:
	int hits = 0;
	void hit() { hits++; }

protected:
	static void register_methods() { ClassDB::bind_method("hit", &CurveTestCounter::hit); }
};

// Registers the classes these tests call through the class database, once.
template <class T>
void curve_test_register() {
	if (!ClassDB::class_exists(T::get_class_static())) {
		ClassDB::register_class<T>();
	}
}

template <class T>
void curve_test_register_virtual() {
	if (!ClassDB::class_exists(T::get_class_static())) {
		ClassDB::register_virtual_class<T>();
	}
}

inline void curve_test_register_classes() {
	curve_test_register_virtual<VisualServer>();
	curve_test_register_virtual<VisualServerRaster>();
	curve_test_register<Image>();
	curve_test_register_virtual<Texture>();
	curve_test_register<CurveTestCounter>();
}

class CurveServerFixture : public ::testing::Test {
protected:
	VisualServer *vs = nullptr;
	MessageQueue *queue = nullptr;

	static void SetUpTestSuite() { curve_test_register_classes(); }

	void SetUp() override {
		queue = new_object<MessageQueue>(1024);
		RasterizerDummy::make_current();
		vs = new_object<VisualServerRaster>();
		vs->init();
	}

	void TearDown() override {
		queue->flush();
		vs->finish();
		free_object(vs);
		free_object(queue);
	}
};

#endif
