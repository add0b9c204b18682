#ifndef ZARVO_NATIVESCRIPT_TEST_LIBRARY_H
#define ZARVO_NATIVESCRIPT_TEST_LIBRARY_H

// The native script tests' set-up: the module registered (so the language exists) in a
// scratch project holding the native script test libraries and their descriptions.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "modules/zvnative/nativescript/nativescript_language.h"
#include "modules/zvnative/register_types.h"
#include "tests/modules/zvnative/zvnative_test_project.h"

class NativeScriptLibraryTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	NativeScriptLanguage *language = nullptr;

	void SetUp() override {
		register_zvnative_types();
		language = NativeScriptLanguage::get_singleton();
		ASSERT_NE(language, nullptr);
	}
	void TearDown() override { unregister_zvnative_types(); }

	// res://<p_name>.zvnlib naming res://<p_name>.so, a copy of the built p_built.
	Ref<ZVNativeLibrary> add_script_library(const std::string &p_name, const std::string &p_built) {
		project.add_library(p_built, p_name + ".so");
		project.write_file(p_name + ".zvnlib", "[entry]\n\"Server\"=\"res://" + p_name + ".so\"\n");
		return ResourceLoader::load(String::utf8(("res://" + p_name + ".zvnlib").c_str()));
	}

	// The log lines that start with p_prefix, in order.
	std::vector<std::string> lines_starting(const std::string &p_prefix) const {
		std::vector<std::string> found;
		for (const std::string &line : project.entries()) {
			if (line.compare(0, p_prefix.size(), p_prefix) == 0) {
				found.push_back(line);
			}
		}
		return found;
	}
};

#endif // ZARVO_NATIVESCRIPT_TEST_LIBRARY_H
