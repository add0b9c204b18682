#include "core/io/resource_importer.h"

#include <gtest/gtest.h>

#include "core/dictionary.h"
#include "core/project_settings.h"
#include "tests/core/io/resource_test_formats.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// An import plug-in that answers fixed values.
class ResourceImporterTestFixed : public ResourceImporter {
	ZARVO_CLASS(ResourceImporterTestFixed, ResourceImporter);

public:
	// The fields stay writable after registration: the importer is given a handle to this same
	// object, so a change of prio shows in the next query.
	String name;
	Vector<String> extensions;
	String type;
	float prio = 1.0f;
	int order = 0;

	String get_importer_name() const override { return name; }
	void get_recognized_extensions(List<String> *p_extensions) const override {
		// Extensions are passed on as given, without lower-casing or dropping repeats, so "png"
		// and "PNG" reach the importer as two entries.
		for (int i = 0; i < extensions.size(); i++) {
			p_extensions->push_back(extensions[i]);
		}
	}
	String get_resource_type() const override { return type; }
	float get_priority() const override { return prio; }
	int get_import_order() const override { return order; }
};

class ImporterTestEnvironment : public ::testing::Environment {
public:
	// GoogleTest runs this once before the first test, whereas a fixture's SetUp would repeat the
	// registration for each test. Base classes are registered before the classes derived from
	// them.
	void SetUp() override {
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<ResourceFormatLoader>();
		ClassDB::register_class<ResourceFormatLoaderTestText>();
		ClassDB::register_virtual_class<ResourceImporter>();
		ClassDB::register_class<ResourceImporterTestFixed>();
	}
};

// The initialiser does the work: it runs before main and hands the environment to GoogleTest,
// which owns and deletes it. The constant itself is not read.
const ::testing::Environment *const importer_test_environment =
		::testing::AddGlobalTestEnvironment(new ImporterTestEnvironment);

class ResourceFormatImporterTest : public ::testing::Test {
protected:
	// Declared first and so destroyed last, which keeps the directory in place until the handles
	// below are gone.
	TempDir dir;
	ProjectSettings *settings = nullptr;
	Ref<ResourceFormatLoaderTestText> text_loader;
	Ref<ResourceFormatImporter> importer;

	void SetUp() override {
		settings = new_object<ProjectSettings>();
		settings->set_resource_path(dir.path().c_str());
		importer.create_new();
		text_loader.create_new();
		// Slot order matters, since ResourceLoader asks its loaders from the lowest slot up. With
		// the importer first, an asset with a side file is redirected before the text loader is
		// asked.
		ResourceLoader::add_resource_format_loader(importer);
		ResourceLoader::add_resource_format_loader(text_loader);
	}

	void TearDown() override {
		// The loader table is static and outlives the test, so both loaders must leave it here or
		// the next test would start with them still registered.
		ResourceLoader::remove_resource_format_loader(importer);
		ResourceLoader::remove_resource_format_loader(text_loader);
		importer.unref();
		text_loader.unref();
		free_object(settings);
	}

	// Returns a handle to the registered object itself, so that the caller can change its answers
	// or remove it later.
	Ref<ResourceImporterTestFixed> add_importer(const char *p_name, std::initializer_list<const char *> p_extensions,
			const char *p_type, float p_priority = 1.0f, int p_order = 0) {
		Ref<ResourceImporterTestFixed> imp;
		imp.create_new();
		imp->name = p_name;
		for (const char *ext : p_extensions) {
			imp->extensions.push_back(ext);
		}
		imp->type = p_type;
		imp->prio = p_priority;
		imp->order = p_order;
		importer->add_importer(imp);
		return imp;
	}

	// Copies the result into a standard vector, so that one EXPECT_EQ checks contents, order and
	// repeats together.
	std::vector<std::string> extensions_for(const char *p_type) const {
		List<String> list;
		importer->get_recognized_extensions_for_type(p_type, &list);
		std::vector<std::string> out;
		for (List<String>::Element *E = list.front(); E; E = E->next()) {
			out.push_back(text_of(E->get()));
		}
		return out;
	}
};

} // namespace

TEST_F(ResourceFormatImporterTest, LoadsTheConvertedFileUnderTheAssetPath) {
	dir.mkdir(".import");
	dir.write(".import/icon.tst", "value=41\n");
	dir.write("icon.png.import", "[remap]\n\nimporter=\"texture\"\ntype=\"ResourceTestItem\"\npath=\"res://.import/icon.tst\"\n"
								 "\n[deps]\n\nsource_file=\"res://icon.png\"\n");
	EXPECT_EQ(text_of(importer->get_class()), "ResourceFormatLoader");
	EXPECT_EQ(ResourceFormatImporter::get_singleton(), importer.ptr());
	// The asset icon.png is not written in this test; the side file and its target are enough for
	// it to exist.
	EXPECT_TRUE(importer->exists("res://icon.png"));
	EXPECT_TRUE(importer->recognize_path("res://icon.png", "AnyType"));
	EXPECT_TRUE(importer->has_import_file("res://icon.png"));
	EXPECT_TRUE(importer->handles_type("Whatever"));
	EXPECT_EQ(text_of(importer->get_resource_type("res://icon.png")), "ResourceTestItem");
	EXPECT_EQ(text_of(importer->get_internal_resource_path("res://icon.png")), "res://.import/icon.tst");
	// A path without a side file comes back unchanged, here and from import_remap below, so
	// callers can pass any path through.
	EXPECT_EQ(text_of(importer->get_internal_resource_path("res://other.png")), "res://other.png");
	EXPECT_EQ(text_of(ResourceLoader::import_remap("res://icon.png")), "res://.import/icon.tst");
	EXPECT_EQ(text_of(ResourceLoader::import_remap("res://other.png")), "res://other.png");

	// The whole route: the importer reads the side file and the text loader reads the target. The
	// value 41 stands in icon.tst alone, while the resource still carries the asset's path.
	Ref<ResourceTestItem> res = ResourceLoader::load("res://icon.png");
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->value, 41);
	EXPECT_EQ(text_of(res->get_path()), "res://icon.png");
	EXPECT_EQ(text_of(text_loader->last_original_path), "res://icon.png");

	List<String> deps;
	importer->get_dependencies("res://icon.png", &deps);
	ASSERT_EQ(deps.size(), 1);
	// The answer comes from the text loader, which puts its tag "A" before the path it was asked
	// about. The importer therefore passed the question on with the target path, not the asset
	// path.
	EXPECT_EQ(text_of(deps.front()->get()), "A:res://.import/icon.tst");
}

TEST_F(ResourceFormatImporterTest, TargetsOutsideTheProjectAreRefused) {
	dir.write("inside.tst", "value=7\n");
	for (const char *target : { "user://x.tst", "/etc/passwd", "res://../outside.tst", "res://a/../../outside.tst" }) {
		dir.write("e.png.import", std::string("[remap]\ntype=\"ResourceTestItem\"\npath=\"") + target + "\"\n");
		ReportCapture capture;
		Error err = OK;
		EXPECT_TRUE(importer->load("res://e.png", "", &err).is_null()) << target;
		EXPECT_EQ(err, ERR_FILE_CORRUPT) << target;
		EXPECT_EQ(capture.count(), 1u) << target;
		EXPECT_EQ(capture.last().condition, "Ignoring the import target of res://e.png.import: it is outside the project.") << target;
		// Runs after the report count was checked, so a report of its own would not disturb that
		// check. The remap falls back to the asked path.
		EXPECT_EQ(text_of(ResourceLoader::import_remap("res://e.png")), "res://e.png") << target;
	}
	// A refused target does not hide a sound one after it.
	dir.write("e.png.import", "[remap]\ntype=\"ResourceTestItem\"\npath.64=\"/etc/passwd\"\npath=\"res://inside.tst\"\n");
	ReportCapture capture;
	Ref<ResourceTestItem> res = importer->load("res://e.png");
	ASSERT_TRUE(res.is_valid());
	EXPECT_EQ(res->value, 7);
}

TEST_F(ResourceFormatImporterTest, SideFileRecordsAndTheirErrors) {
	// Reset before the later reads, so that a path or type left by one case cannot satisfy the
	// checks of the next.
	ResourceFormatImporter::ImportRecord record;

	// Missing: the open error and not valid.
	bool valid = true;
	// valid starts as true, so the check below fails if the call leaves it untouched.
	EXPECT_EQ(importer->_get_path_and_type("res://none.png", record, &valid), ERR_FILE_NOT_FOUND);
	EXPECT_FALSE(valid);

	// Unreadable: its own error, not "not found".
	dir.mkdir("locked.png.import");
	// A directory now bears the side file's name: something is there, but it cannot be opened as a
	// file.
	valid = true;
	EXPECT_EQ(importer->_get_path_and_type("res://locked.png", record, &valid), ERR_FILE_CANT_OPEN);
	EXPECT_FALSE(valid);

	// A feature-tagged path key wins on a platform that has the feature; a key for a
	// missing feature is consumed; the first usable key wins.
	dir.write("f.png.import", "[remap]\npath.no_such_feature=\"res://a.tst\"\npath.64=\"res://b.tst\"\npath=\"res://c.tst\"\n"
							  "type=\"T\"\n");
	record = ResourceFormatImporter::ImportRecord();
	// The first key is passed over, "path.64" gives b.tst, and the plain path after it no longer
	// replaces that. The expected value needs a build that has the "64" feature.
	EXPECT_EQ(importer->_get_path_and_type("res://f.png", record), OK);
	EXPECT_EQ(text_of(record.path), "res://b.tst");
	dir.write("g.png.import", "[remap]\npath.no_such_feature=\"res://a.tst\"\npath=\"res://c.tst\"\npath.64=\"res://b.tst\"\n");
	record = ResourceFormatImporter::ImportRecord();
	// The end of the file comes before a type: still read successfully.
	EXPECT_EQ(importer->_get_path_and_type("res://g.png", record), OK);
	// The same keys in another order: the plain path comes before "path.64" and is kept, so
	// position decides and not how specific a key is.
	EXPECT_EQ(text_of(record.path), "res://c.tst");
	EXPECT_EQ(text_of(record.type), "");

	// Another section ends the reading; without a type the record is corrupt.
	dir.write("h.png.import", "[remap]\npath=\"res://c.tst\"\n[deps]\ntype=\"T\"\n");
	record = ResourceFormatImporter::ImportRecord();
	EXPECT_EQ(importer->_get_path_and_type("res://h.png", record), ERR_FILE_CORRUPT);
	// The type under [deps] was not taken over, which is why the record counts as corrupt although
	// the file does contain a type key.
	EXPECT_EQ(text_of(record.type), "");

	// A parse error is reported with the file and line.
	dir.write("e.png.import", "[remap]\npath=(\n");
	ReportCapture capture;
	record = ResourceFormatImporter::ImportRecord();
	EXPECT_NE(importer->_get_path_and_type("res://e.png", record), OK);
	ASSERT_EQ(capture.count(), 1u);
	// Finding the text at position 0 makes this a "starts with" test; the line number and the
	// parser's own wording after the prefix are left open.
	EXPECT_EQ(capture.last().condition.rfind("ResourceFormatImporter::load - res://e.png.import:", 0), 0u);
	EXPECT_NE(capture.last().condition.find(" error: "), std::string::npos);

	// A load whose side file cannot be read gives its error.
	Error err = OK;
	EXPECT_TRUE(importer->load("res://locked.png", "", &err).is_null());
	EXPECT_EQ(err, ERR_FILE_CANT_OPEN);
}

TEST_F(ResourceFormatImporterTest, ValidityGroupFileAndMetadataQueries) {
	// One side file and the expected answers of three queries. A null file means that none is
	// written, and reports is the total over all three queries.
	struct Case {
		const char *file;
		bool valid;
		const char *group;
		bool has_metadata;
		size_t reports;
	};
	// In the third row valid=false hides the group file but not the metadata. In the fifth a
	// broken last line gives three reports and loses the metadata, while the group file read
	// before it survives. The last two rows differ in the type line: with path and type present
	// the metadata is found, without the type it is not.
	const Case cases[] = {
		{ nullptr, false, "", false, 0 },
		{ "[remap]\n", true, "", false, 0 },
		{ "[remap]\nvalid=false\ngroup_file=\"res://g.grp\"\nmetadata=5\n", false, "", true, 0 },
		{ "[remap]\ngroup_file=\"res://g.grp\"\nmetadata=5\n", true, "res://g.grp", true, 0 },
		{ "[remap]\ngroup_file=\"res://g.grp\"\nmetadata=5\n\"broken\n", true, "res://g.grp", false, 3 },
		{ "[remap]\npath=\"res://x\"\ntype=\"T\"\nmetadata=5\n[deps]\n", true, "", true, 0 },
		{ "[remap]\npath=\"res://x\"\nmetadata=5\n[deps]\n", true, "", false, 0 },
	};
	int n = 0;
	for (const Case &c : cases) {
		// Each row gets a file name of its own, so a side file from an earlier row cannot answer
		// for a row that writes none.
		const std::string name = "case" + std::to_string(n++) + ".png";
		if (c.file) {
			dir.write(name + ".import", c.file);
		}
		const String path = ("res://" + name).c_str();
		ReportCapture capture;
		EXPECT_EQ(importer->has_valid_import(path), c.valid) << name;
		EXPECT_EQ(text_of(importer->get_group_file(path)), c.group) << name;
		const Variant metadata = importer->get_import_metadata(path);
		// The rows with metadata use the number 5, so an INT result means that it was found.
		EXPECT_EQ(metadata.get_type() == Variant::INT, c.has_metadata) << name;
		EXPECT_EQ(capture.count(), c.reports) << name;
	}

	dir.write("dict.png.import", "[remap]\nmetadata={\n\"a\": 1\n}\n");
	// The dictionary spans several lines, so a value does not have to end at the line break.
	const Variant meta = importer->import_metadata("res://dict.png");
	ASSERT_EQ(meta.get_type(), Variant::DICTIONARY);
	const Dictionary dict = meta;
	EXPECT_EQ(dict.size(), 1);
	EXPECT_EQ(int(dict.get(Variant("a"))), 1);
}

TEST_F(ResourceFormatImporterTest, ImportPluginQueries) {
	// With no plug-in nothing is recognised and every order is 0.
	EXPECT_TRUE(extensions_for("").empty());
	EXPECT_EQ(importer->import_order("res://a.png"), 0);
	EXPECT_FALSE(importer->is_importable("res://a.png"));

	Ref<ResourceImporterTestFixed> tex = add_importer("texture", { "png", "jpg" }, "ResourceTestItem", 1.0f, 3);
	Ref<ResourceImporterTestFixed> other = add_importer("other", { "png", "wav", "PNG" }, "Resource", 2.0f, 7);
	Ref<ResourceImporterTestFixed> untyped = add_importer("untyped", { "ogg" }, "", 5.0f, 9);
	// Registration order, with "png" listed once although two plug-ins name it. "PNG" stays as a
	// separate entry because repeats are compared with case.
	EXPECT_EQ(extensions_for(""), (std::vector<std::string>{ "png", "jpg", "wav", "PNG", "ogg" }));
	// A base type takes the importers of derived types; an unrelated type takes none.
	EXPECT_EQ(extensions_for("Resource"), (std::vector<std::string>{ "png", "jpg", "wav", "PNG" }));
	// The plug-in for "Resource" is left out, as its type is the base and not a derived type. The
	// one with an empty type appears only when no type is asked for.
	EXPECT_EQ(extensions_for("ResourceTestItem"), (std::vector<std::string>{ "png", "jpg" }));
	EXPECT_TRUE(extensions_for("Node").empty());

	// Without a side file: the highest priority for the lower-cased extension.
	EXPECT_EQ(importer->get_path_import_order("res://a/B.PNG"), 7);
	EXPECT_EQ(importer->import_order("res://a/B.jpg"), 3);
	EXPECT_EQ(importer->import_order("res://a/B.ogg"), 9);
	other->prio = 1.0f;
	// Both priorities are now 1.0, and on a tie the plug-in registered first keeps its place.
	EXPECT_EQ(importer->import_order("res://a/B.png"), 3);
	tex->prio = 0.0f;
	other->prio = 0.0f;
	// A priority of 0 is not enough to be chosen: with both at 0 the answer is 0, the value for no
	// plug-in, and not 3 or 7.
	EXPECT_EQ(importer->import_order("res://a/B.png"), 0);

	// With a side file: the plug-in it names, or 0 when none has that name.
	dir.write("s.png.import", "[remap]\nimporter=\"other\"\npath=\"res://x\"\ntype=\"T\"\n");
	// Both "png" plug-ins still have priority 0 here, so the 7 shows that a plug-in named by the
	// side file is found whatever its priority.
	EXPECT_EQ(importer->import_order("res://s.png"), 7);
	dir.write("s.png.import", "[remap]\nimporter=\"gone\"\npath=\"res://x\"\ntype=\"T\"\n");
	EXPECT_EQ(importer->import_order("res://s.png"), 0);

	// Importability is the extension test alone; the side file plays no part.
	EXPECT_TRUE(importer->is_importable("res://new.WAV"));
	EXPECT_FALSE(importer->is_importable("res://s.txt"));
	EXPECT_FALSE(importer->is_imported_path("res://new.wav"));

	importer->remove_importer(untyped);
	EXPECT_EQ(importer->get_importer_count(), 2);
}

TEST_F(ResourceFormatImporterTest, ARedirectLoopFailsInsteadOfRecursing) {
	// The target is the asset itself, so loading the target would lead straight back to this side
	// file.
	dir.write("loop.png.import", "[remap]\ntype=\"ResourceTestItem\"\npath=\"res://loop.png\"\n");
	ReportCapture capture;
	Error err = OK;
	EXPECT_TRUE(importer->load("res://loop.png", "", &err).is_null());
	// The cycle's own error code has to reach the outer caller; the number of reports made on the
	// way is left open below.
	EXPECT_EQ(err, ERR_CYCLIC_LINK);
	EXPECT_TRUE(capture.count() >= 1u);
}

TEST_F(ResourceFormatImporterTest, ADependencyLoopFailsInsteadOfRecursing) {
	// The side file names its own asset: asking for dependencies must end, not run the
	// stack out.
	dir.write("loop.png.import", "[remap]\ntype=\"ResourceTestItem\"\npath=\"res://loop.png\"\n");
	ReportCapture capture;
	List<String> deps;
	// Asked through the registry, because the loop runs from the importer to ResourceLoader and
	// back.
	ResourceLoader::get_dependencies("res://loop.png", &deps);
	EXPECT_TRUE(deps.empty());
	ASSERT_GE(capture.count(), 1u);
	EXPECT_NE(capture.last().message.find("redirect in a loop"), std::string::npos);
}
