#include <gtest/gtest.h>

#include "core/class_db.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_saver.h"
#include "core/translation.h"
#include "tests/platform/headless/zarvo_process.h"

// The locale, translation and remap settings a run reads during setup, and what a
// broken one costs: a report, never the run.

TEST(ZarvoLocale, BrokenTranslationAndRemapSettingsAreReportedAndTheRunGoesOn) {
	struct Case {
		const char *name;
		std::string locale_section;
		std::string error; // expected in the error output; empty for none
	};
	const Case cases[] = {
		{ "odd path remap list", "[path_remap]\n\nremapped_paths=PoolStringArray( \"res://a\", \"res://b\", \"res://c\" )\n",
				"ERROR: load_path_remaps: Condition \"rc & 1\" is true.\n   At: core/io/resource_loader:877.\n" },
		{ "even path remap list", "[path_remap]\n\nremapped_paths=PoolStringArray( \"res://a\", \"res://b\" )\n", "" },
		// The loader says why the file does not load; the translation is skipped.
		{ "missing translation", "[locale]\n\ntranslations=PoolStringArray( \"res://missing.translation\" )\n",
				"ERROR: _load:" },
		{ "translation remaps", "[locale]\n\ntest=\"de_AT\"\ntranslation_remaps={\n\"res://a.res\": [ \"res://a_de.res:de\" ]\n}\n",
				"" },
	};
	for (const Case &c : cases) {
		ZarvoSandbox box;
		box.write_project("game", "\n" + c.locale_section);
		ZarvoRun run = box.run({ "--path", "game", "--quit" });
		EXPECT_EQ(run.code, 0) << c.name << ": " << run.err;
		if (c.error.empty()) {
			EXPECT_EQ(run.err, "") << c.name;
		} else {
			EXPECT_NE(run.err.find(c.error), std::string::npos) << c.name << ": " << run.err;
		}
	}
}

namespace {

class ZarvoLocaleEnvironment : public ::testing::Environment {
public:
	// Class records are made once for the run, not by the first test that saves.
	void SetUp() override {
		ClassDB::register_class<Resource>();
		ClassDB::register_class<Translation>();
		ResourceFormatSaver::register_class_entry();
	}
};

const ::testing::Environment *const zarvo_locale_environment = ::testing::AddGlobalTestEnvironment(new ZarvoLocaleEnvironment);

} // namespace

TEST(ZarvoLocale, TheLocaleListsLoadTheirTranslationsFromTheProject) {
	ZarvoSandbox box;
	box.write_project("game", "\n[locale]\n\ntest=\"de_AT\"\n"
							  "translations=PoolStringArray( \"res://all.translation\" )\n"
							  "translations_de=PoolStringArray( \"res://de.translation\" )\n"
							  "translations_de_AT=PoolStringArray( \"res://de_AT.translation\" )\n"
							  "translations_fr=PoolStringArray( \"res://fr.translation\" )\n");
	{
		Ref<ResourceFormatSaverBinary> saver;
		saver.create_new();
		for (const char *name : { "all", "de", "de_AT", "fr" }) {
			Ref<Translation> t;
			t.create_new();
			t->set_locale(name);
			t->add_message("Hello", "Hallo");
			const std::string path = box.dir / (std::string("game/") + name + ".translation");
			ASSERT_EQ(saver->save(String::utf8(path.c_str()), t, 0), OK) << name;
		}
		ClassDB::cleanup_defaults();
	}

	ZarvoRun run = box.run({ "--path", "game", "--verbose", "--quit" });
	EXPECT_EQ(run.code, 0) << run.err;
	EXPECT_EQ(run.err, "");
	// The project's list, the language's and the whole locale's, in that order; not
	// another language's.
	const size_t all = run.out.find("Loading resource: res://all.translation\n");
	const size_t de = run.out.find("Loading resource: res://de.translation\n");
	const size_t de_at = run.out.find("Loading resource: res://de_AT.translation\n");
	EXPECT_NE(all, std::string::npos) << run.out;
	EXPECT_NE(de, std::string::npos) << run.out;
	EXPECT_NE(de_at, std::string::npos) << run.out;
	EXPECT_LT(all, de);
	EXPECT_LT(de, de_at);
	EXPECT_EQ(run.out.find("res://fr.translation"), std::string::npos);
}

TEST(ZarvoLocale, ThePortableLocaleStartsQuietlyAsEnglish) {
	// The default of most containers and service managers.
	for (const char *lang : { "C.UTF-8", "C", "POSIX" }) {
		ZarvoSandbox box;
		box.write_project("game");
		std::map<std::string, std::string> env = box.env();
		env["LANG"] = lang;
		ZarvoRun run = run_zarvo({ "--path", "game", "--quit" }, box.dir.path(), env);
		EXPECT_EQ(run.code, 0) << lang << ": " << run.err;
		EXPECT_EQ(run.err, "") << lang;
	}
}
