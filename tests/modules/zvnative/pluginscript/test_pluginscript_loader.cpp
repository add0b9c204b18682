// Source files of the toy plug-in language: which paths its loader claims, undecodable
// and rejected sources, and saving.
#include <gtest/gtest.h>

#include <string>

#include "core/io/resource_saver.h"
#include "modules/zvnative/pluginscript/pluginscript_loader.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "tests/modules/zvnative/pluginscript/pluginscript_test_language.h"
#include "tests/test_utils.h"

namespace {

// Exercises the loader and saver that a plug-in language brings, through the objects the language
// hands out and through ResourceLoader and ResourceSaver. SetUp opens the toy library, so a test
// begins with the language registered and toy() returning it. The tests write a source file, load
// it and look at both the resource and the error, because the two are separate answers:
// undecodable bytes give no resource, while a source the library rejects gives an unusable script
// and an error.
class PluginScriptFilesTest : public PluginScriptLanguageTest {
protected:
	void SetUp() override {
		// The base set-up registers the module's types, which open_toy() needs.
		PluginScriptLanguageTest::SetUp();
		ASSERT_TRUE(open_toy());
		ASSERT_NE(toy(), nullptr);
	}
};

TEST_F(PluginScriptFilesTest, OnlyThePrimaryExtensionIsClaimedInAnyCase) {
	Ref<ResourceFormatLoaderPluginScript> loader = toy()->get_resource_loader();
	List<String> extensions;
	loader->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "toy");
	EXPECT_EQ(loader->get_resource_type("res://a.TOY"), "PluginScript");
	EXPECT_EQ(loader->get_resource_type("res://a.toy2"), "");
	EXPECT_TRUE(loader->handles_type("Script"));
	EXPECT_TRUE(loader->handles_type("PluginScript"));
	// "Toy" is the type the library's descriptor gives; the loader goes by the engine's own type
	// names.
	EXPECT_FALSE(loader->handles_type("Toy"));

	// The language lists toy2 among its recognized extensions, yet its loader does not claim such
	// files, so the load gives nothing.
	project.write_file("a.toy2", "method f\n");
	EXPECT_TRUE(ResourceLoader::load("res://a.toy2").is_null());
	project.write_file("B.TOY", "method f\n");
	Ref<Resource> upper = ResourceLoader::load("res://B.TOY");
	EXPECT_NE(Object::cast_to<PluginScript>(upper.ptr()), nullptr);
}

TEST_F(PluginScriptFilesTest, UndecodableSourceLoadsNothing) {
	// The byte 0xFF cannot occur in UTF-8, so decoding fails at once.
	project.write_file("bad.toy", std::string("\xFF\xFE", 2));
	ReportCapture reports;
	Error err = OK;
	Ref<Resource> loaded = toy()->get_resource_loader()->load("res://bad.toy", "res://bad.toy", &err);
	EXPECT_TRUE(loaded.is_null());
	// The caller gets a file error in place of the decoder's ERR_INVALID_DATA, which shows up just
	// in the reports.
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	EXPECT_TRUE(reports.has_condition("Method failed. Returning: ERR_INVALID_DATA"));
	EXPECT_TRUE(reports.has_condition("Condition \"err != OK\" is true. Returned: RES()"));
	// Decoding comes before the library is asked, so no script data was made for this file.
	EXPECT_TRUE(log_lines("script_init").empty());
}

TEST_F(PluginScriptFilesTest, LoadSkipsTheByteOrderMarkAndPassesTheReloadError) {
	project.write_file("bom.toy", "\xEF\xBB\xBFmethod f\n");
	// Starts as a failure, so the OK below must have been written by the loader.
	Error err = FAILED;
	Ref<Resource> loaded = toy()->get_resource_loader()->load("res://bom.toy", "res://bom.toy", &err);
	PluginScript *script = Object::cast_to<PluginScript>(loaded.ptr());
	ASSERT_NE(script, nullptr);
	EXPECT_EQ(err, OK);
	EXPECT_EQ(script->get_source_code(), "method f\n");
	EXPECT_EQ(script->get_path(), "res://bom.toy");

	// A source the library rejects is still a script, invalid, and the caller hears why.
	project.write_file("rejected.toy", "error 43\n");
	loaded = toy()->get_resource_loader()->load("res://rejected.toy", "res://rejected.toy", &err);
	script = Object::cast_to<PluginScript>(loaded.ptr());
	ASSERT_NE(script, nullptr);
	EXPECT_FALSE(script->can_instance());
	// The number in the source is the library's own error code, and it reaches the caller
	// unchanged.
	EXPECT_EQ(err, Error(43));

	// A code that names no engine error reads as FAILED.
	for (const char *code : { "70", "-3" }) {
		SCOPED_TRACE(code);
		project.write_file("odd.toy", std::string("error ") + code + "\n");
		loaded = toy()->get_resource_loader()->load("res://odd.toy", "res://odd.toy", &err);
		ASSERT_NE(Object::cast_to<PluginScript>(loaded.ptr()), nullptr);
		EXPECT_EQ(err, FAILED);
	}
}

TEST_F(PluginScriptFilesTest, SaveWritesThePlainSource) {
	Ref<Script> made = toy()->get_template("C", "Reference");
	Ref<PluginScript> script(Object::cast_to<PluginScript>(made.ptr()));
	ASSERT_TRUE(script.is_valid());
	// A script from the template has no source yet, and saving it still succeeds and leaves an
	// empty file.
	EXPECT_EQ(ResourceSaver::save("res://empty.toy", script), OK);
	EXPECT_EQ(project.read_file("empty.toy"), "");

	script->set_source_code(String::utf8("method grüß\n"));
	EXPECT_EQ(ResourceSaver::save("res://text.toy", script), OK);
	// Compared byte for byte: the two letters outside ASCII take two bytes each, and no byte order
	// mark is put in front.
	EXPECT_EQ(project.read_file("text.toy"), "method grüß\n");

	Ref<ResourceFormatSaverPluginScript> saver = toy()->get_resource_saver();
	List<String> extensions;
	saver->get_recognized_extensions(script, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(extensions.front()->get(), "toy");
	Ref<Resource> other;
	other.create_new();
	EXPECT_FALSE(saver->recognize(other));
	ReportCapture reports;
	// A plain resource is no plug-in script, so the saver refuses it when called directly, even
	// though recognize() was skipped.
	EXPECT_EQ(saver->save("res://other.toy", other), ERR_INVALID_PARAMETER);
	EXPECT_TRUE(reports.has_condition("Condition \"sqscr.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"));
	// The folder does not exist. Just the failure is checked, not which error it gives.
	EXPECT_NE(saver->save("res://no/such/dir/x.toy", script), OK);
}

} // namespace
