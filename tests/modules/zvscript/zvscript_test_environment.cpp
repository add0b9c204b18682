/*
 * Sets up the engine state a parse relies on before the first test and takes it down after the
 * last. The work hangs on a namespace-scope constant whose initializer registers the environment
 * with GoogleTest, which then owns it; ensure() gives callers a reference into this file.
 */
#include "tests/modules/zvscript/zvscript_test_environment.h"

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/reference.h"
#include "core/resource.h"
#include "core/variant_call.h"
#include "modules/zvscript/zvscript.h"
#include "scene/main/node.h"

namespace {

class LanguageEnvironment : public ::testing::Environment {
	ZVScriptLanguage *language = nullptr;

public:
	void SetUp() override {
		register_variant_methods();
		ClassDB::register_class<Reference>();
		ClassDB::register_class<Node>();
		ClassDB::register_class<Resource>();
		language = new_object<ZVScriptLanguage>();
		language->init();
	}
	void TearDown() override {
		free_object(language);
		language = nullptr;
		unregister_variant_methods();
	}
};

const ::testing::Environment *const language_environment =
		::testing::AddGlobalTestEnvironment(new LanguageEnvironment);

} // namespace

void ZVScriptTestEnvironment::ensure() {
	(void)language_environment;
}
