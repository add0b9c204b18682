#ifndef ZARVO_PLUGINSCRIPT_TEST_LANGUAGE_H
#define ZARVO_PLUGINSCRIPT_TEST_LANGUAGE_H

// The plug-in language tests' set-up: the module registered in a scratch project and the
// toy language library (libs/zvn_toy_language.c) initialized, which registers its
// language from its init entry.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/io/resource_loader.h"
#include "modules/zvnative/pluginscript/pluginscript_language.h"
#include "modules/zvnative/register_types.h"
#include "modules/zvnative/zvnative.h"
#include "tests/modules/zvnative/zvnative_test_project.h"

class PluginScriptLanguageTest : public ::testing::Test {
protected:
	ZVNativeTestProject project;
	Ref<ZVNative> handle;

	void SetUp() override {
		register_zvnative_types();
		// As after the engine's start-up: a language that comes later starts at once.
		ScriptLanguageRegistry::set_languages_started();
	}
	void TearDown() override {
		// As the engine's cleanup: the languages finish before the module goes.
		for (int i = 0; i < pluginscript_language_count(); i++) {
			pluginscript_get_language(i)->finish();
		}
		unregister_zvnative_types();
		if (handle.is_valid() && handle->is_initialized()) {
			handle->terminate();
		}
		handle = Ref<ZVNative>();
		unsetenv("ZVN_TOY_MODE");
		unsetenv("ZVN_TOY_HOOKS");
	}

	// Opens a copy of the toy library as res://<p_name>.so; its init entry registers.
	bool open_toy(const std::string &p_name = "toy") {
		project.add_library("toy", p_name + ".so");
		project.write_file(p_name + ".zvnlib", "[entry]\n\"Server\"=\"res://" + p_name + ".so\"\n");
		Ref<ZVNativeLibrary> library = ResourceLoader::load(String::utf8(("res://" + p_name + ".zvnlib").c_str()));
		handle.create_new();
		handle->set_library(library);
		return handle->initialize();
	}

	PluginScriptLanguage *toy() const { return pluginscript_language_count() > 0 ? pluginscript_get_language(0) : nullptr; }

	std::vector<std::string> log_lines(const std::string &p_prefix) const {
		std::vector<std::string> found;
		for (const std::string &line : project.entries()) {
			if (line.compare(0, p_prefix.size(), p_prefix) == 0) {
				found.push_back(line);
			}
		}
		return found;
	}
};

#endif // ZARVO_PLUGINSCRIPT_TEST_LANGUAGE_H
