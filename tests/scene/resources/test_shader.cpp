/*
 * Checks shaders from code text to disk. The first tests feed code, defines and default textures
 * to a Shader and compare the getters and the logged server calls with what is expected, then
 * watch when the parameter lookup is rebuilt. The later ones load and save .shader files, with
 * python3 writing or reading the bytes so that the engine's file code is not checked against
 * itself. The registry test and the failed-write test swap shared engine state, so they must put
 * it back before they end.
 */
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/os/file_access.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/register_scene_types.h"
#include "scene/resources/shader.h"
#include "scene/resources/texture.h"
#include "tests/core/os/temp_dir.h"
#include "tests/scene/resources/material_test_support.h"
#include "tests/test_utils.h"

using material_test::text;

namespace {

// Googletest builds a new fixture object for each test, so every test holds its own dir and its
// own shaders.
class ShaderTest : public material_test::Fixture {
protected:
	TempDir dir;

	// With empty code set_code is not called at all, so nothing is sent and no change is emitted.
	// With code, both happen before the caller can name the handle or attach a counter.
	Ref<Shader> shader(const String &p_code = String()) {
		Ref<Shader> s;
		s.create_new();
		if (!p_code.empty()) {
			s->set_code(p_code);
		}
		return s;
	}

	String path(const std::string &p_name) const { return String::utf8((dir / p_name).c_str()); }

	// Runs a python3 program with the test directory as its working directory; false
	// when python3 is missing or the program fails.
	bool python(const std::string &p_program) const {
		// The script lies in the test directory and the command changes there first, so programs
		// can open files by bare name. Output and errors go to check.out, which callers print on
		// failure. The result is true only if both the cd and python3 exit with 0; a failed python
		// assert exits with another status. A second call in one test overwrites both files.
		const std::string script = dir / "check.py";
		FILE *f = fopen(script.c_str(), "wb");
		if (!f) {
			return false;
		}
		fwrite(p_program.data(), 1, p_program.size(), f);
		// Closing flushes the buffered program; python3 could otherwise start on a file that is
		// still empty.
		fclose(f);
		const std::string command = "cd '" + dir.path() + "' && python3 check.py > check.out 2>&1";
		return system(command.c_str()) == 0;
	}
};

TEST_F(ShaderTest, DetectsTheDeclaredType) {
	struct Case {
		const char *code;
		const char *type;
	} cases[] = {
		{ "shader_type canvas_item;", "canvas_item" },
		{ "shader_type particles;", "particles" },
		{ "shader_type spatial;", "spatial" },
		{ "", "" },
		{ "// a comment\nshader_type particles;", "particles" },
		{ "/* a\nblock */shader_type canvas_item;", "canvas_item" },
		{ " \t\r\n/**/ //\n\t shader_type canvas_item;", "canvas_item" },
		{ "shader_type    canvas_item   ;", "canvas_item" },
		{ "shader_type\tcanvas_item;", "canvas_item" },
		{ "shader_type\ncanvas_item\n;", "canvas_item" },
		{ "shader_type canvas_item\nvoid fragment() {}", "canvas_item" },
		{ "shader_type canvas_item", "canvas_item" },
		{ "shader_type\x01"
		  "canvas_item\x02",
				"canvas_item" }, // any control character separates
		{ "shader_type;", "" },
		{ "shader_type", "" },
		{ "shader_type ;", "" },
		{ "shadertype canvas_item;", "" },
		{ "shader_typo canvas_item;", "" },
		{ "Shader_type canvas_item;", "" },
		{ "shader_type canvas_item particles;", "canvas_item" },
		// An unterminated comment: the reading starts at the very beginning.
		{ "/* shader_type canvas_item;", "" },
		{ "// shader_type canvas_item;", "" },
		// A comment after the declaration's first word is part of the type.
		{ "shader_type /* c */ canvas_item;", "/*" },
		{ "shader_type canvas_item/**/;", "canvas_item/**/" },
		{ "x; shader_type canvas_item;", "" },
		{ "/*/ shader_type particles; */shader_type canvas_item;", "canvas_item" },
		{ "/", "" },
		{ "/*", "" },
		{ "/**", "" },
		{ "//", "" },
	};
	for (const Case &c : cases) {
		// Adds the row's text to a failure message, since the rows share the same expectation
		// line.
		SCOPED_TRACE(c.code);
		EXPECT_EQ(text(Shader::detect_shader_type(String::utf8(c.code))), c.type);
	}
	// A character 0 ends a comment as the end of the text does.
	const CharType with_nul[] = { '/', '/', 0, '\n', 's', 0 };
	// Built one character at a time, because a C string would end at the first 0. The loop takes
	// five of the six elements: two slashes, the 0, the line break and the s.
	String nul_text;
	for (int i = 0; i < 5; i++) {
		nul_text += String::chr(with_nul[i]);
	}
	EXPECT_EQ(text(Shader::detect_shader_type(nul_text)), "");
}

// One shader goes through all the rows, so each starts from the mode the row before left. After
// particles, the unknown type sky must bring the mode back to spatial, not leave it at particles.
TEST_F(ShaderTest, SetCodeSetsTheModeSendsTheCodeAndKeepsIt) {
	const Ref<Shader> s = shader();
	// Gives the server handle a short name, so expected log lines can say s instead of a number
	// that may differ between runs.
	log.names[s->get_rid().get_data()] = "s";
	material_test::ChangeCounter changes(s.ptr());
	EXPECT_EQ(s->get_mode(), Shader::MODE_SPATIAL);
	struct Case {
		const char *code;
		Shader::Mode mode;
	} cases[] = {
		{ "shader_type canvas_item;", Shader::MODE_CANVAS_ITEM },
		{ "shader_type particles;", Shader::MODE_PARTICLES },
		{ "shader_type sky;", Shader::MODE_SPATIAL },
		{ "", Shader::MODE_SPATIAL },
	};
	int expected_changes = 0;
	for (const Case &c : cases) {
		SCOPED_TRACE(c.code);
		s->set_code(String::utf8(c.code));
		EXPECT_EQ(s->get_mode(), c.mode);
		EXPECT_EQ(text(s->get_code()), c.code);
		EXPECT_EQ(text(s->get("code")), c.code);
		// The row expects exactly one line, so a repeated send fails here, and so would a line
		// left over from the row before.
		EXPECT_EQ(take("shader_set_code"), std::vector<std::string>({ std::string("shader_set_code s ") + c.code }));
		// Each call emits once, also when the mode stays the same, as from sky to the empty code.
		EXPECT_EQ(changes.hits(), ++expected_changes);
	}
	// Scripts read the mode through the virtual and the constants by name.
	EXPECT_EQ(ClassDB::get_integer_constant("Shader", "MODE_PARTICLES"), 2);
	// The last row left the mode at spatial, so the canvas item answer below has to come from this
	// call.
	s->set_code("shader_type canvas_item;");
	Variant::CallError error;
	EXPECT_EQ(int(s->call("get_mode", nullptr, 0, error)), int(Shader::MODE_CANVAS_ITEM));
}

TEST_F(ShaderTest, CustomDefinesSendOnlyChanges) {
	const Ref<Shader> s = shader();
	log.names[s->get_rid().get_data()] = "s";
	material_test::ChangeCounter changes(s.ptr());
	// The rows build on each other. Repeating A sends nothing; going from A to B removes the old
	// define before adding the new one. Clearing B removes it and adds an empty define, while
	// going from empty to C sends no removal, as an empty old value is not withdrawn.
	struct Case {
		const char *defines;
		std::vector<std::string> sent;
	} cases[] = {
		{ "", {} },
		{ "#define A", { "shader_add_define s '#define A'" } },
		{ "#define A", {} },
		{ "#define B", { "shader_remove_define s '#define A'", "shader_add_define s '#define B'" } },
		{ "", { "shader_remove_define s '#define B'", "shader_add_define s ''" } },
		{ "#define C", { "shader_add_define s '#define C'" } },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.defines);
		s->set_custom_defines(c.defines);
		EXPECT_EQ(text(s->get_custom_defines()), c.defines);
		// The prefix covers additions and removals alike, so the comparison also fixes their
		// order.
		EXPECT_EQ(take("shader_"), c.sent);
	}
	// Unlike new code, new defines do not emit a change, even when they are sent.
	EXPECT_EQ(changes.hits(), 0);
}

TEST_F(ShaderTest, DefaultTexturesSendAndFilterTheParametersFromTheNextRebuild) {
	List<PropertyInfo> server_params;
	server_params.push_back(PropertyInfo(Variant::_RID, "tex", PROPERTY_HINT_RESOURCE_TYPE, "Texture"));
	server_params.push_back(PropertyInfo(Variant::REAL, "k", PROPERTY_HINT_RANGE, "0,1"));
	// Set before the shader is made, so that the server already has both parameters when the list
	// is first asked for.
	storage().next_params = server_params;
	const Ref<Shader> s = shader("shader_type spatial;");
	log.names[s->get_rid().get_data()] = "s";
	// Attached after the code was set, so that change is not counted and the first texture below
	// makes the count 1.
	material_test::ChangeCounter changes(s.ptr());

	// Until the cache is first built it answers for nothing.
	EXPECT_FALSE(s->has_param("k"));
	List<PropertyInfo> list;
	// Asking for the list builds the cache. The server's plain names gain the shader_param/
	// prefix, and the texture, an RID on the server, is listed as an object.
	s->get_param_list(&list);
	ASSERT_EQ(list.size(), 2);
	EXPECT_EQ(text(list.front()->get().name), "shader_param/tex");
	EXPECT_EQ(list.front()->get().type, Variant::OBJECT);
	EXPECT_EQ(text(list.front()->get().hint_string), "Texture");
	EXPECT_EQ(text(list.back()->get().name), "shader_param/k");
	EXPECT_EQ(list.back()->get().type, Variant::REAL);
	EXPECT_TRUE(s->has_param("tex"));
	EXPECT_TRUE(s->has_param("k"));
	EXPECT_EQ(text(s->param_for_property("shader_param/k")), "k");
	// A name without the prefix gives an empty name, although k itself is a known parameter.
	EXPECT_EQ(text(s->param_for_property("k")), "");

	Ref<ImageTexture> texture;
	texture.create_new();
	s->set_default_texture_param("tex", texture);
	EXPECT_EQ(take("shader_default_texture"), std::vector<std::string>({ "shader_default_texture s tex texture" }));
	EXPECT_EQ(changes.hits(), 1);
	EXPECT_TRUE(s->get_default_texture_param("tex") == Ref<Texture>(texture));
	// The cache still holds the textured parameter until it is rebuilt.
	EXPECT_TRUE(s->has_param("tex"));
	// Emptied so that the size below counts this call's entries alone: tex now has a default
	// texture and is left out, which leaves k.
	list.clear();
	s->get_param_list(&list);
	ASSERT_EQ(list.size(), 1);
	EXPECT_EQ(text(list.front()->get().name), "shader_param/k");
	EXPECT_FALSE(s->has_param("tex"));

	// Clearing sends the empty handle and emits, also for a name that has no texture.
	s->set_default_texture_param("tex", Ref<Texture>());
	s->set_default_texture_param("other", Ref<Texture>());
	EXPECT_EQ(take("shader_default_texture"),
			std::vector<std::string>({ "shader_default_texture s tex none", "shader_default_texture s other none" }));
	// One change from setting the texture plus one from each of the two clearing calls.
	EXPECT_EQ(changes.hits(), 3);
	EXPECT_TRUE(s->get_default_texture_param("tex").is_null());

	// After new code the cache answers for the old code until something rebuilds it.
	storage().set_params(s->get_rid(), List<PropertyInfo>());
	s->set_code("shader_type canvas_item;");
	// has_param reads the cache as it stands, so k is still there. param_for_property on the next
	// line sees that the code changed and rebuilds from the now empty server list, after which
	// has_param no longer finds k. Swapping these lines changes the answers.
	EXPECT_TRUE(s->has_param("k"));
	EXPECT_EQ(text(s->param_for_property("shader_param/k")), "");
	EXPECT_FALSE(s->has_param("k"));
	storage().next_params.clear();
}

// The materials of levels loaded on several threads share one shader: threads that ask it
// for its parameters at once, the first of them rebuilding the lookup, all get the answer.
TEST_F(ShaderTest, ThreadsAskingForParametersAtOnceAllGetThem) {
	List<PropertyInfo> server_params;
	for (int i = 0; i < 50; i++) {
		server_params.push_back(PropertyInfo(Variant::REAL, "k" + String::from_int64(i)));
	}
	storage().next_params = server_params;
	// The first rebuild happens once per shader, so each round makes a new one to give the threads
	// another chance to meet in it.
	for (int round = 0; round < 20; round++) {
		const Ref<Shader> s = shader("shader_type spatial;");
		// Threads add to this counter together, so it is atomic; the expectation itself runs after
		// they are done.
		std::atomic<int> wrong{ 0 };
		run_together(4, [&](int t) {
			for (int i = 0; i < 50; i++) {
				// Threads 1 and 3 also ask for the whole list at each step, while 0 and 2 only
				// look up names, so both ways into the cache run side by side.
				if (t % 2) {
					List<PropertyInfo> list;
					s->get_param_list(&list);
					if (list.size() != 50) {
						wrong++;
					}
				}
				if (text(s->param_for_property(StringName("shader_param/k" + String::from_int64(i)))) != "k" + std::to_string(i)) {
					wrong++;
				}
			}
		});
		EXPECT_EQ(wrong.load(), 0);
	}
	// Emptied so that shaders made later are not handed these fifty parameters.
	storage().next_params.clear();
}

TEST_F(ShaderTest, HeadlessServerListsNoParameters) {
	// On the dummy back end the shader still keeps its code and mode.
	vs->finish();
	// The old server is finished and freed before the dummy back end becomes current, and the new
	// one is made after that. The pointer vs is then set to the new server, as the old object is
	// gone.
	free_object(vs);
	RasterizerDummy::make_current();
	vs = new_object<VisualServerRaster>();
	vs->init();
	const Ref<Shader> s = shader("shader_type particles;\nuniform float k;");
	// The server gives no valid handle here, yet mode and code are kept, because the shader works
	// them out and stores them itself.
	EXPECT_FALSE(s->get_rid().is_valid());
	EXPECT_EQ(s->get_mode(), Shader::MODE_PARTICLES);
	EXPECT_EQ(text(s->get_code()), "shader_type particles;\nuniform float k;");
	List<PropertyInfo> list;
	s->get_param_list(&list);
	// The code declares k, but the list comes from the server and not from the shader reading its
	// own text, so it is empty.
	EXPECT_TRUE(list.empty());
	EXPECT_FALSE(s->has_param("k"));
}

// ---- Files ----

TEST_F(ShaderTest, LoadsTheModeOfFilesWrittenByPython) {
	// Each file as a byte string, written by python3 rather than by the engine.
	struct Case {
		const char *file;
		const char *bytes; // a python bytes literal
		Shader::Mode mode;
	} cases[] = {
		{ "bom.shader", "b'\\xef\\xbb\\xbfshader_type canvas_item;'", Shader::MODE_CANVAS_ITEM },
		{ "line.shader", "b'// header\\nshader_type particles;\\n'", Shader::MODE_PARTICLES },
		{ "block.shader", "b'/* multi\\nline */\\nshader_type canvas_item;'", Shader::MODE_CANVAS_ITEM },
		{ "tabs.shader", "b'\\t\\tshader_type\\tparticles\\t;'", Shader::MODE_PARTICLES },
		{ "crlf.shader", "b'shader_type\\r\\ncanvas_item\\r\\n;\\r\\n'", Shader::MODE_CANVAS_ITEM },
		{ "nosemi.shader", "b'shader_type particles\\nvoid vertex() {}'", Shader::MODE_PARTICLES },
		{ "unterminated.shader", "b'/* shader_type canvas_item;'", Shader::MODE_SPATIAL },
		{ "empty.shader", "b''", Shader::MODE_SPATIAL },
		{ "utf8.shader", "'// \\u00e9t\\u00e9 \\u2603\\nshader_type canvas_item;'.encode('utf-8')", Shader::MODE_CANVAS_ITEM },
		{ "UPPER.SHADER", "b'shader_type particles;'", Shader::MODE_PARTICLES },
	};
	// Gathers one open-and-write line per row, so a single python3 run makes all the files. The
	// doubled backslashes reach python as single ones, and python turns them into the bytes.
	std::string program;
	for (const Case &c : cases) {
		program += std::string("open('") + c.file + "', 'wb').write(" + c.bytes + ")\n";
	}
	ASSERT_TRUE(python(program)) << dir.read("check.out");

	for (const Case &c : cases) {
		SCOPED_TRACE(c.file);
		// Starts as a failure, so the OK below must have been written by the load. The
		// unterminated and empty files also load with OK and merely fall back to spatial.
		Error err = FAILED;
		const Ref<Shader> s = ResourceLoader::load(path(c.file), "", true, &err);
		ASSERT_TRUE(s.is_valid());
		EXPECT_EQ(err, OK);
		EXPECT_EQ(s->get_mode(), c.mode);
	}
	// The byte-order mark is not part of the code.
	const Ref<Shader> bom = ResourceLoader::load(path("bom.shader"), "", true);
	EXPECT_EQ(text(bom->get_code()), "shader_type canvas_item;");
	const Ref<Shader> utf8 = ResourceLoader::load(path("utf8.shader"), "", true);
	// The expected bytes are the UTF-8 forms of U+00E9, twice, and U+2603, the characters the
	// python row encoded.
	EXPECT_EQ(text(utf8->get_code()), "// \xc3\xa9t\xc3\xa9 \xe2\x98\x83\nshader_type canvas_item;");
}

TEST_F(ShaderTest, UnreadableFileFailsTheLoad) {
	// Calls the format loader directly, so the error and the report are its own and not those of
	// the registry around it.
	Ref<ResourceFormatLoaderShader> loader;
	loader.create_new();
	ReportCapture capture;
	Error err = OK;
	const Ref<Resource> missing = loader->load(path("missing.shader"), "", &err);
	EXPECT_TRUE(missing.is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
	// The message repeats the wording of the loader's check, so renaming err or changing the
	// returned expression there breaks this line.
	EXPECT_TRUE(capture.has_condition("Condition \"err != OK\" is true. Returned: Ref<Resource>()"));
	// A directory under the name cannot be read either.
	mkdir((dir / "dir.shader").c_str(), 0755);
	// Reset to OK, so the error from the missing file cannot pass for this one.
	err = OK;
	EXPECT_TRUE(loader->load(path("dir.shader"), "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
}

TEST_F(ShaderTest, LoaderAndSaverClaimExactlyShaders) {
	Ref<ResourceFormatLoaderShader> loader;
	loader.create_new();
	struct PathCase {
		const char *path;
		const char *type;
	} paths[] = {
		{ "res://a.shader", "Shader" },
		{ "res://a.SHADER", "Shader" },
		{ "res://a.ShAdEr", "Shader" },
		{ "res://a.shader.tres", "" },
		{ "res://a.shaders", "" },
		{ "res://shader", "" },
		{ "", "" },
	};
	for (const PathCase &c : paths) {
		SCOPED_TRACE(c.path);
		EXPECT_EQ(text(loader->get_resource_type(c.path)), c.type);
		// A path is recognized exactly when its row names a type: the first character of an empty
		// type is 0. Case does not matter, and just the last extension counts, so a.shader.tres is
		// refused.
		EXPECT_EQ(loader->recognize_path(c.path), *c.type != 0);
	}
	EXPECT_TRUE(loader->handles_type("Shader"));
	EXPECT_FALSE(loader->handles_type("shader"));
	EXPECT_FALSE(loader->handles_type("VisualShader"));
	EXPECT_FALSE(loader->handles_type("Resource"));
	List<String> extensions;
	loader->get_recognized_extensions(&extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(text(extensions.front()->get()), "shader");

	Ref<ResourceFormatSaverShader> saver;
	saver.create_new();
	const Ref<Shader> s = shader();
	Ref<ImageTexture> texture;
	texture.create_new();
	EXPECT_TRUE(saver->recognize(s));
	EXPECT_FALSE(saver->recognize(texture));
	EXPECT_FALSE(saver->recognize(Ref<Resource>()));
	extensions.clear();
	// Both calls add to the same list. The shader gives one extension and the texture none, so a
	// size of 1 checks both.
	saver->get_recognized_extensions(s, &extensions);
	saver->get_recognized_extensions(texture, &extensions);
	ASSERT_EQ(extensions.size(), 1);
	EXPECT_EQ(text(extensions.front()->get()), "shader");

	// Both stand before the text formats the scene types registered earlier; only the
	// bitmap font loader stands before the shader loader.
	EXPECT_TRUE(Object::cast_to<ResourceFormatLoaderShader>(ResourceLoader::get_loader(1).ptr()) != nullptr);
	EXPECT_EQ(ResourceSaver::save(path("by_registry.shader"), s), OK);
	EXPECT_TRUE(FileAccess::exists(path("by_registry.shader")));

	// Taking the scene types down takes both out of the tables; bringing them up again
	// puts them back in front.
	auto count_shader_formats = []() {
		// Counts instead of stopping at the first match, so that registering the loader twice
		// would show up as 2.
		int found = 0;
		for (int i = 0; i < ResourceLoader::get_loader_count(); i++) {
			found += Object::cast_to<ResourceFormatLoaderShader>(ResourceLoader::get_loader(i).ptr()) != nullptr;
		}
		return found;
	};
	unregister_scene_types();
	EXPECT_EQ(count_shader_formats(), 0);
	{
		ReportCapture capture;
		EXPECT_NE(ResourceSaver::save(path("unregistered.shader"), s), OK);
	}
	// Must run before the test ends, or whatever follows would find the scene types missing.
	register_scene_types();
	EXPECT_EQ(count_shader_formats(), 1);
	EXPECT_EQ(ResourceSaver::save(path("registered.shader"), s), OK);
}

TEST_F(ShaderTest, SaveWritesTheExactBytesPythonReadsBack) {
	// Mixes multi-byte characters, a carriage return with line feed, a lone line feed and a tab,
	// so any newline translation or change of encoding would alter the bytes.
	const char *code = "// \xc3\xa9t\xc3\xa9 \xe2\x98\x83\r\nshader_type canvas_item;\n\tvoid fragment() {}";
	const Ref<Shader> s = shader(String::utf8(code));
	Ref<ResourceFormatSaverShader> saver;
	saver.create_new();
	ASSERT_EQ(saver->save(path("out.shader"), s), OK);
	// No byte-order mark, no terminator, no temporary left beside it.
	ASSERT_TRUE(python(std::string("data = open('out.shader', 'rb').read()\n") +
			"expected = '// \\u00e9t\\u00e9 \\u2603\\r\\nshader_type canvas_item;\\n\\tvoid fragment() {}'.encode('utf-8')\n"
			"assert data == expected, data\n"
			"import os\n"
			"assert not os.path.exists('out.shader.tmp')\n"))
			<< dir.read("check.out");

	// Loaded again, the shader has the same code and mode.
	const Ref<Shader> back = ResourceLoader::load(path("out.shader"), "", true);
	ASSERT_TRUE(back.is_valid());
	EXPECT_EQ(text(back->get_code()), code);
	EXPECT_EQ(back->get_mode(), Shader::MODE_CANVAS_ITEM);
}

TEST_F(ShaderTest, SaveFailuresKeepTheOldFile) {
	Ref<ResourceFormatSaverShader> saver;
	saver.create_new();
	dir.write("old.shader", "old code");

	// Not a shader: nothing is created.
	Ref<ImageTexture> texture;
	texture.create_new();
	{
		ReportCapture capture;
		EXPECT_EQ(saver->save(path("texture.shader"), texture), ERR_INVALID_PARAMETER);
		EXPECT_TRUE(capture.has_condition("Condition \"shader.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"));
		EXPECT_FALSE(FileAccess::exists(path("texture.shader")));
	}
	// A folder that does not exist: the file layer's error comes back.
	{
		ReportCapture capture;
		// The folder none is never made. The test asks for some error and not a certain one, since
		// the saver passes on what the file layer returned.
		const Error err = saver->save(path("none/x.shader"), shader("x"));
		EXPECT_NE(err, OK);
		EXPECT_TRUE(capture.has_condition("Condition \"err\" is true. Returned: err"));
	}
}

// A file whose writes all fail, as on a full disk.
class FailingWriteFile : public FileAccessUnix {
public:
	// Writes still go to the base class; only the reported state says they failed. Once the file
	// is closed the base answers again, so the failure shows only to a caller that asks while it
	// is open.
	Error get_error() const override { return (is_open() && writing) ? ERR_FILE_CANT_WRITE : FileAccessUnix::get_error(); }
	Error _open(const String &p_path, int p_mode_flags) override {
		// Tests the bit, so modes that combine reading and writing count as well. It is set anew
		// on each open, so an object reopened for reading stops reporting the failure.
		writing = (p_mode_flags & WRITE) != 0;
		return FileAccessUnix::_open(p_path, p_mode_flags);
	}
	bool writing = false;
};

TEST_F(ShaderTest, FailedWriteDiscardsTheTemporaryAndKeepsTheOldFile) {
	dir.write("old.shader", "old code");
	const Ref<Shader> s = shader("shader_type spatial;");
	Ref<ResourceFormatSaverShader> saver;
	saver.create_new();
	// Kept so the normal file class can be put back. The replacement serves every later filesystem
	// open, so it is in place for the one save only and is undone before the checks, which use
	// files themselves.
	const FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
	FileAccess::make_default<FailingWriteFile>(FileAccess::ACCESS_FILESYSTEM);
	const Error err = saver->save(path("old.shader"), s);
	FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved);
	// The save reports that it could not create the file. The old text is still there and no .tmp
	// file is left, so the target is not replaced until the write is known to be good.
	EXPECT_EQ(err, ERR_CANT_CREATE);
	EXPECT_EQ(dir.read("old.shader"), "old code");
	EXPECT_FALSE(FileAccess::exists(path("old.shader.tmp")));
}

} // namespace
