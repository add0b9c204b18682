#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/func_ref.h"
#include "core/math/a_star.h"
#include "core/math/expression.h"
#include "core/math/random_number_generator.h"
#include "core/math/triangle_mesh.h"

namespace {

// The script-facing math classes register before the first test, as the core type
// registration does in the engine, so that no test pays for the registry's records.
class MathClassesEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<RandomNumberGenerator>();
		ClassDB::register_class<AStar>();
		ClassDB::register_class<AStar2D>();
		ClassDB::register_class<Expression>();
		ClassDB::register_class<TriangleMesh>();
		ClassDB::register_class<WeakRef>();
		ClassDB::register_class<FuncRef>();
		// Registration records property defaults; other tests drop the whole table and
		// expect it empty at their start.
		ClassDB::cleanup_defaults();
	}
	// Clearing the registry twice is harmless, so other environments may do it too.
	void TearDown() override {
		ClassDB::cleanup_defaults();
		ClassDB::cleanup();
	}
};

const ::testing::Environment *const math_classes_environment =
		::testing::AddGlobalTestEnvironment(new MathClassesEnvironment);

} // namespace
