#include <gtest/gtest.h>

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
