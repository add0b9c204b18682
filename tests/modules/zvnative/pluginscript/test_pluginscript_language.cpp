// Plug-in script languages registered by the toy library (libs/zvn_toy_language.c): the
// checks of the descriptor, the registry's limit, and the language's answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "modules/zvnative/pluginscript/pluginscript_loader.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "tests/modules/zvnative/pluginscript/pluginscript_test_language.h"
#include "tests/test_utils.h"

namespace {

// Checks how script languages from a loaded library enter the engine's registry, and what they
// answer once there. The library registers from its init entry, and ZVN_TOY_MODE selects what it
// registers, so a test has to set the variable before open_toy(). Results are read from the
// language object, the registry, captured reports and the library's log. The function here copies
// an engine string list into UTF-8 strings in list order, so that a whole list can be compared at
// once.
std::vector<std::string> texts(const List<String> &p_list) {
	std::vector<std::string> out;
	for (const List<String>::Element *e = p_list.front(); e; e = e->next()) {
		out.push_back(e->get().utf8().get_data());
	}
	return out;
}

TEST_F(PluginScriptLanguageTest, RegisteredLanguageAnswersFromItsDescriptor) {
	// The registry may already hold other languages, so positions are taken relative to this
	// count: the new language lands at index languages_before.
	const int languages_before = ScriptLanguageRegistry::get_language_count();
	ASSERT_TRUE(open_toy());
	PluginScriptLanguage *language = toy();
	ASSERT_NE(language, nullptr);
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), languages_before + 1);
	EXPECT_EQ(ScriptLanguageRegistry::get_language(languages_before), language);
	// Registered after the engine started its languages: started at once.
	EXPECT_EQ(log_lines("language_init").size(), 1u);

	EXPECT_EQ(language->get_name(), "toy");
	EXPECT_EQ(language->get_type(), "PluginScript"); // the descriptor says "Toy"
	EXPECT_EQ(language->get_extension(), "toy");
	EXPECT_TRUE(language->has_named_classes());
	EXPECT_FALSE(language->supports_builtin_mode());

	List<String> list;
	language->get_recognized_extensions(&list);
	EXPECT_EQ(texts(list), (std::vector<std::string>{ "toy", "toy2" }));
	// Emptied between calls so that the comparison sees one getter's answer and no leftovers from
	// the one before.
	list.clear();
	language->get_reserved_words(&list);
	EXPECT_EQ(texts(list), (std::vector<std::string>{ "method", "signal", "property" }));
	list.clear();
	language->get_comment_delimiters(&list);
	EXPECT_TRUE(list.empty());

	// The optional entries this descriptor leaves null.
	int line = 0, column = 0;
	String error;
	// With no validate entry any source passes; the other missing entries likewise answer with a
	// fixed value, such as -1 for a function that is not found.
	EXPECT_TRUE(language->validate("anything", line, column, error));
	EXPECT_EQ(language->find_function("f", "method f"), -1);
	EXPECT_EQ(language->make_function("C", "f", PoolStringArray()), String());
	bool force = false;
	String hint;
	EXPECT_EQ(language->complete_code("", "", nullptr, &list, force, hint), ERR_UNAVAILABLE);
	EXPECT_EQ(language->debug_get_error(), "Nothing");
	EXPECT_EQ(language->debug_get_stack_level_function(0), "Nothing");
	EXPECT_EQ(language->debug_get_stack_level_source(0), "Nothing");
	EXPECT_EQ(language->debug_parse_stack_level_expression(0, "x"), "Nothing");
	EXPECT_EQ(language->debug_get_stack_level_count(), 1);
	EXPECT_EQ(language->debug_get_stack_level_line(0), 1);
	List<String> names;
	List<Variant> values;
	language->debug_get_globals(&names, &values);
	EXPECT_TRUE(names.empty() && values.empty());

	Ref<Script> script = language->get_template("C", "Node");
	ASSERT_TRUE(script.is_valid());
	EXPECT_NE(Object::cast_to<PluginScript>(script.ptr()), nullptr);
	EXPECT_EQ(script->get_language(), language);

	language->add_global_constant("Player", Variant(3));
	EXPECT_EQ(log_lines("global"), (std::vector<std::string>{ "global Player0" }));
}

TEST_F(PluginScriptLanguageTest, CompletionTextsBecomeOptionsInOrder) {
	// Has to be set before the library is opened, since registration happens inside initialize();
	// TearDown clears it for the next test.
	setenv("ZVN_TOY_MODE", "optional", 1);
	ASSERT_TRUE(open_toy());
	PluginScriptLanguage *language = toy();
	ASSERT_NE(language, nullptr);
	List<CompletionOption> options;
	bool force = false;
	String hint;
	EXPECT_EQ(language->complete_code_options("", "res://a.toy", nullptr, &options, force, hint), OK);
	ASSERT_EQ(options.size(), 3);
	// The library supplies one text per option, and it becomes both the shown and the inserted
	// text.
	const char *expected[3] = { "alpha", "beta", "gamma" };
	int i = 0;
	for (const List<CompletionOption>::Element *e = options.front(); e; e = e->next(), i++) {
		EXPECT_EQ(e->get().kind, 9);
		EXPECT_EQ(e->get().display, expected[i]);
		EXPECT_EQ(e->get().insert_text, expected[i]);
	}
	// This mode also fills in the debug entry, so its answer replaces the "Nothing" of the plain
	// descriptor.
	EXPECT_EQ(language->debug_get_error(), "toy error");
}

TEST_F(PluginScriptLanguageTest, EachMissingRequiredEntryIsRefusedInCheckOrder) {
	setenv("ZVN_TOY_MODE", "missing", 1);
	const int languages_before = ScriptLanguageRegistry::get_language_count();
	// Must exist before open_toy(), because the refusals are reported while the library
	// initializes.
	ReportCapture reports;
	// Initializing succeeds even though no language is accepted: a refused registration does not
	// fail the library.
	ASSERT_TRUE(open_toy());
	// Listed in the order the checks run, so changing that order in the registration code means
	// changing it here.
	const char *conditions[15] = {
		"!desc->name || desc->name == String()",
		"!desc->type || desc->type == String()",
		"!desc->extension || desc->extension == String()",
		"!desc->recognized_extensions || !desc->recognized_extensions[0]",
		"!desc->init",
		"!desc->finish",
		"!desc->add_global_constant",
		"!desc->script_desc.init",
		"!desc->script_desc.finish",
		"!desc->script_desc.instance_desc.init",
		"!desc->script_desc.instance_desc.finish",
		"!desc->script_desc.instance_desc.set_prop",
		"!desc->script_desc.instance_desc.get_prop",
		"!desc->script_desc.instance_desc.call_method",
		"!desc->script_desc.instance_desc.notification",
	};
	ASSERT_EQ(reports.reports.size(), 30u);
	// Every refusal leaves two reports, one from the check and one from the function that called
	// it. For i = 3 these are reports 6 and 7, about recognized_extensions.
	for (int i = 0; i < 15; i++) {
		const ReportCapture::Report &check = reports.reports[2 * i];
		EXPECT_EQ(check.function, "_check_language_desc");
		EXPECT_EQ(check.condition, std::string("Condition \"") + conditions[i] + "\" is true. Returned: ERR_BUG");
		const ReportCapture::Report &failed = reports.reports[2 * i + 1];
		EXPECT_EQ(failed.function, "zarvo_pluginscript_register_language");
		EXPECT_EQ(failed.condition, "Method failed.");
	}
	EXPECT_EQ(pluginscript_language_count(), 0);
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), languages_before);
	EXPECT_TRUE(log_lines("language_init").empty());
	// No loader was left behind for the refused languages' files.
	project.write_file("a.toy", "method f\n");
	EXPECT_TRUE(ResourceLoader::load("res://a.toy").is_null());
}

TEST_F(PluginScriptLanguageTest, LanguagesPastTheRegistryLimitLeaveNoLoaderOrSaver) {
	setenv("ZVN_TOY_MODE", "fill", 1);
	const int languages_before = ScriptLanguageRegistry::get_language_count();
	ASSERT_GE(languages_before, 1); // the native script language
	ReportCapture reports;
	ASSERT_TRUE(open_toy());
	// The number of languages that still fit. The library goes on registering past it, and the
	// surplus is refused.
	const int room = ScriptLanguageRegistry::MAX_LANGUAGES - languages_before;
	EXPECT_EQ(pluginscript_language_count(), room);
	EXPECT_EQ(ScriptLanguageRegistry::get_language_count(), ScriptLanguageRegistry::MAX_LANGUAGES);
	EXPECT_TRUE(reports.has_condition("Condition \"_language_count >= MAX_LANGUAGES\" is true."));

	// The last language that found room loads its files; the first refused one does not.
	const std::string last_ext = "f" + std::to_string(room - 1);
	const std::string refused_ext = "f" + std::to_string(room);
	project.write_file("a." + last_ext, "method f\n");
	project.write_file("a." + refused_ext, "method f\n");
	Ref<Resource> loaded = ResourceLoader::load(String::utf8(("res://a." + last_ext).c_str()));
	EXPECT_NE(Object::cast_to<PluginScript>(loaded.ptr()), nullptr);
	EXPECT_TRUE(ResourceLoader::load(String::utf8(("res://a." + refused_ext).c_str())).is_null());
	// Lets the script go while its language is still running; TearDown finishes the languages.
	loaded = Ref<Resource>();
	// A refused language was not started either: the log has one init line for each that found
	// room.
	EXPECT_EQ(log_lines("language_init").size(), size_t(room));
}

// The descriptor and manifest layouts, as a library compiled from the public header lays
// them out, read back by python3's struct from the library's dump.
TEST_F(PluginScriptLanguageTest, DescriptorAndManifestOffsetsMatchAnOutsideReader) {
	ASSERT_TRUE(open_toy());
	void *dump = nullptr;
	ASSERT_EQ(handle->get_symbol("zarvo_toy_dump_layout", dump, false), OK);
	const std::string path = project.dir + "/layout.bin";
	// The symbol comes back as a plain pointer, so this cast has to agree with the library's
	// function, which takes the path of the file to write.
	reinterpret_cast<void (*)(const char *)>(dump)(path.c_str());
	const std::string script = project.dir + "/check_layout.py";
	// Each 8-byte slot read here holds its own number, offset / 8 + 1: offset 80 gives 11 and
	// offset 352 gives 45, the last slot of the 360 bytes. Offset 72 holds two single bytes,
	// followed by padding up to 80. The manifest's 64 bytes come next; its fields after the single
	// byte at 16 start at 17, 25 and so on, without padding. A field added or moved in either
	// structure shifts these numbers.
	project.write_file("check_layout.py",
			"import struct, sys\n"
			"b = open(sys.argv[1], 'rb').read()\n"
			"assert len(b) == 360 + 64, len(b)\n"
			"w = lambda o: struct.unpack_from('<Q', b, o)[0]\n"
			"assert [w(o) for o in (0, 8, 16, 24, 32, 40, 48, 56, 64)] == list(range(1, 10))\n"
			"assert struct.unpack_from('<BB', b, 72) == (0x11, 0x22)\n"
			"assert w(80) == 11 and w(128) == 17 and w(216) == 28\n"
			"assert w(264) == 34 and w(272) == 35\n" // script_desc.init, finish
			"assert w(280) == 36 and w(320) == 41 and w(344) == 44 and w(352) == 45\n" // instance_desc
			"m = b[360:]\n"
			"assert struct.unpack_from('<Q', m, 0)[0] == 0x0102030405060708\n"
			"assert m[16] == 1\n"
			"for i, o in enumerate((8, 17, 25, 33, 41, 49)):\n"
			"    assert m[o:o + 8] == bytes([0xA1 + i]) * 8, (o, m[o:o + 8])\n"
			"print('ok')\n");
	// Sends python's error output into the same pipe, so a failed assert shows its message in the
	// test's failure text.
	const std::string command = "/usr/bin/python3 " + script + " " + path + " 2>&1";
	FILE *pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	char output[512] = {};
	const size_t got = fread(output, 1, sizeof(output) - 1, pipe);
	// Waits for python to exit; a failed assert there gives a nonzero status.
	const int status = pclose(pipe);
	EXPECT_EQ(status, 0) << std::string(output, got);
	EXPECT_EQ(std::string(output, got), "ok\n");
}

} // namespace
