#include <gtest/gtest.h>

#include "core/bind/core_bind.h"
#include "tests/core/bind/core_bind_test_support.h"

namespace {

// The script-facing classes and the test target are registered once for the whole run:
// their records stay until the registry is cleaned up after the last test.
class CoreBindEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Object>();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<_File>();
		ClassDB::register_class<_Directory>();
		ClassDB::register_class<_Thread>();
		ClassDB::register_class<_Mutex>();
		ClassDB::register_class<_Semaphore>();
		ClassDB::register_class<JSONParseResult>();
		ClassDB::register_class<_Geometry>();
		ClassDB::register_class<_ResourceLoader>();
		ClassDB::register_class<_ResourceSaver>();
		ClassDB::register_class<_OS>();
		ClassDB::register_class<_Engine>();
		ClassDB::register_class<_ClassDB>();
		ClassDB::register_class<_Marshalls>();
		ClassDB::register_class<_JSON>();
		ClassDB::register_class<BindTarget>();
	}
};

const ::testing::Environment *const core_bind_environment = ::testing::AddGlobalTestEnvironment(new CoreBindEnvironment);

} // namespace
