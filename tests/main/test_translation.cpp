/*
 * Checks how messages are translated: by a single catalogue, by the server that chooses among
 * several, and by catalogues loaded from resources listed in the project settings. The server
 * tries the current locale, then its language, then the fallback locale, and returns the message
 * itself if nothing answers; the tables of rows trace these cases. Locale codes are normalised and
 * checked on the way in, and LocaleWatcher, installed as main loop, counts the resulting
 * notifications. The server, the main loop, the registered loaders and the remap table are
 * process-wide, so each test that installs one must also remove it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/class_db.h"
#include "core/array.h"
#include "core/dictionary.h"
#include "core/engine.h"
#include "core/io/resource_format_binary.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/input_map.h"
#include "core/os/input.h"
#include "core/os/main_loop.h"
#include "core/os/memory.h"
#include "core/os/os.h"
#include "core/pool_arrays.h"
#include "core/pool_vector.h"
#include "core/project_settings.h"
#include "core/register_core_types.h"
#include "core/translation.h"
#include "core/translation_locales.h"
#include "tests/core/os/temp_dir.h"
#include "tests/test_utils.h"

namespace {

// Counts the translation-changed notifications the platform's main loop receives.
class LocaleWatcher : public MainLoop {
	ZARVO_CLASS(LocaleWatcher, MainLoop);

protected:
	void _notification(int p_what) {
		if (p_what == NOTIFICATION_TRANSLATION_CHANGED) {
			changes++;
		}
	}

public:
	// Never reset by the class, so a test compares it either with a total since creation or with a
	// value remembered earlier.
	int changes = 0;
};

class TranslationEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		// The catalogue helper creates translations by class name, which works only for a
		// registered class.
		ClassDB::register_class<Translation>();
		ClassDB::register_class<TranslationServer>();
		ClassDB::register_class<LocaleWatcher>();
		ClassDB::register_class<ProjectSettings>();
		ClassDB::register_class<Resource>();
		// The plug-in classes get their registry records with their first object: made
		// here, the records do not count against the first test.
		ResourceFormatLoader::register_class_entry();
		ResourceFormatSaver::register_class_entry();
		ResourceInteractiveLoader::register_class_entry();
		// The saver compares stored values with each class's defaults, which are worked
		// out on first use and kept: work them out here so no test owns them.
		for (const char *name : { "Translation", "Resource" }) {
			// Translation and Resource are the two classes that the tests hand to the saver.
			List<PropertyInfo> properties;
			ClassDB::get_property_list(StringName(name), &properties);
			for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
				// The result is dropped on purpose; the call is made so that the default is worked
				// out and kept.
				ClassDB::get_class_default_value(StringName(name), E->get().name);
			}
		}
	}
};

const ::testing::Environment *const translation_environment =
		::testing::AddGlobalTestEnvironment(new TranslationEnvironment);

// The expected texts contain characters such as ü and ō, so both sides are compared as UTF-8
// bytes.
std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

// Builds a translation holding a single message. The instance comes back from the registry as a
// plain Object and is put into a Ref at once, so it is released with its last reference and
// callers free nothing.
Ref<Translation> catalogue(const char *p_locale, const char *p_source, const char *p_translated) {
	Ref<Translation> t = Ref<Translation>(Object::cast_to<Translation>(ClassDB::instance("Translation")));
	t->set_locale(p_locale);
	t->add_message(StringName(p_source), StringName(p_translated));
	return t;
}

} // namespace

TEST(TranslationTest, ACatalogueMapsMessagesForOneLocale) {
	Ref<Translation> t = Ref<Translation>(Object::cast_to<Translation>(ClassDB::instance("Translation")));
	ASSERT_TRUE(t.is_valid());
	EXPECT_EQ(text(t->get_locale()), "en");
	EXPECT_EQ(t->get_message_count(), 0);
	EXPECT_TRUE(t->get_message(StringName("Hello")).empty());

	t->add_message(StringName("Hello"), StringName("Bonjour"));
	t->add_message(StringName("Hello"), StringName("Salut")); // Replaces.
	EXPECT_EQ(t->get_message_count(), 1);
	EXPECT_EQ(text(t->get_message(StringName("Hello"))), "Salut");
	// Erasing a message that is not there is harmless: the entry for "Hello" is untouched and goes
	// with the next call.
	t->erase_message(StringName("Missing"));
	t->erase_message(StringName("Hello"));
	EXPECT_EQ(t->get_message_count(), 0);

	// Codes are normalised and checked; an unknown language changes nothing.
	LocaleWatcher *watcher = new_object<LocaleWatcher>();
	watcher->post_initialize();
	// Notifications go to the platform's main loop, so the watcher has to be installed before the
	// first set_locale.
	OS::get_singleton()->set_main_loop(watcher);
	// The dash becomes an underscore, and pt_BR is a known code.
	t->set_locale("pt-BR");
	EXPECT_EQ(text(t->get_locale()), "pt_BR");
	// The region is unknown but the language is not, so the code is cut down to de.
	t->set_locale("de_XX");
	EXPECT_EQ(text(t->get_locale()), "de");
	// iw is a former code that is renamed to he.
	t->set_locale("iw");
	EXPECT_EQ(text(t->get_locale()), "he");
	// One notification for each of the three accepted codes.
	EXPECT_EQ(watcher->changes, 3);
	ReportCapture capture;
	// Neither the code nor its language part is known, so the call reports, keeps "he" and sends
	// no notification.
	t->set_locale("xx");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().function, "set_locale");
	EXPECT_EQ(capture.last().condition, "Condition \"!TranslationServer::is_locale_valid(trimmed_locale)\" is true.");
	EXPECT_EQ(text(t->get_locale()), "he");
	EXPECT_EQ(watcher->changes, 3);
	// Uninstalled before it is freed, so the platform does not keep a pointer to a destroyed loop.
	OS::get_singleton()->set_main_loop(nullptr);
	free_object(watcher);
}

TEST(TranslationServerTest, TranslateFindsTheLocaleThenItsLanguageThenTheFallback) {
	TranslationServer *server = new_object<TranslationServer>();
	server->post_initialize();
	EXPECT_EQ(TranslationServer::get_singleton(), server);
	EXPECT_EQ(text(server->get_locale()), "en");
	EXPECT_TRUE(server->get_fallback_locale().empty());

	// With no translation, every message is itself.
	EXPECT_EQ(text(server->translate(StringName("Start"))), "Start");

	server->add_translation(catalogue("fr", "Start", "Commencer"));
	server->add_translation(catalogue("fr_CA", "Start", "Partir"));
	server->add_translation(catalogue("de", "Quit", "Beenden"));
	server->set_fallback_locale("de");
	// fr_BE has no catalogue and is served by fr; fr-CH gets there after its dash is normalised.
	// "Quit" under fr is missing from the French catalogue and comes from the fallback de. "Start"
	// under it is in neither place and comes back unchanged.
	const struct {
		const char *locale;
		const char *message;
		const char *expected;
	} rows[] = {
		{ "fr", "Start", "Commencer" },
		{ "fr_CA", "Start", "Partir" },
		{ "fr_BE", "Start", "Commencer" },
		{ "fr-CH", "Start", "Commencer" },
		{ "fr", "Quit", "Beenden" },
		{ "it", "Start", "Start" },
		{ "it", "Quit", "Beenden" },
	};
	for (const auto &row : rows) {
		server->set_locale(row.locale);
		EXPECT_EQ(text(server->translate(StringName(row.message))), row.expected) << row.locale << " " << row.message;
	}
	EXPECT_EQ(server->get_translation_count(), 3);
	server->clear();
	// The fallback locale is still de, but its catalogue went with clear.
	EXPECT_EQ(text(server->translate(StringName("Quit"))), "Quit");
	free_object(server);
	EXPECT_EQ(TranslationServer::get_singleton(), nullptr);
}

TEST(TranslationServerTest, TranslatePassesFollowTheOrderAdded) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> pt_br = catalogue("pt_BR", "Hi", "Oi");
	Ref<Translation> pt = catalogue("pt", "Hi", "Ola");
	Ref<Translation> empty = catalogue("pt", "Bye", "");
	// An exact locale wins in either order, hence "Oi" for pt_BR twice. pt_PT matches only by
	// language, so the catalogue added first answers: "Oi" or "Ola". The fallback is compared as a
	// whole code: pt passes over pt_BR although that was added first, and "p" matches nothing.
	const struct {
		bool br_first;
		const char *locale;
		const char *fallback;
		const char *message;
		const char *expected;
	} rows[] = {
		{ true, "pt_BR", "", "Hi", "Oi" },
		{ false, "pt_BR", "", "Hi", "Oi" },
		{ true, "pt_PT", "", "Hi", "Oi" },
		{ false, "pt_PT", "", "Hi", "Ola" },
		{ true, "fr", "pt", "Hi", "Ola" },
		{ true, "fr", "pt_BR", "Hi", "Oi" },
		{ true, "fr", "p", "Hi", "Hi" },
		// An empty translated text never answers.
		{ true, "pt", "pt_BR", "Bye", "Bye" },
	};
	for (const auto &row : rows) {
		// Drops the server's references only. The three catalogues are held by the test and are
		// added again for the next row.
		server->clear();
		server->add_translation(row.br_first ? pt_br : pt);
		server->add_translation(row.br_first ? pt : pt_br);
		server->add_translation(empty);
		server->set_locale(row.locale);
		server->set_fallback_locale(row.fallback);
		EXPECT_EQ(text(server->translate(StringName(row.message))), row.expected) << row.locale << " " << row.fallback;
	}
	const Array locales = server->get_loaded_locales();
	// The last row added pt_BR first, then pt and the catalogue with the blank text. The list has
	// one entry per translation, so pt appears twice.
	ASSERT_EQ(locales.size(), 3);
	EXPECT_EQ(text(locales[0]), "pt_BR");
	EXPECT_EQ(text(locales[1]), "pt");
	EXPECT_EQ(text(locales[2]), "pt");

	// Objects and the engine's own texts translate through the server.
	server->set_locale("pt");
	Object *obj = new_object<Object>();
	// The fallback is still pt_BR from the last row and that catalogue comes first in the list,
	// yet the exact match on pt decides.
	EXPECT_EQ(text(obj->tr(StringName("Hi"))), "Ola");
	// Switches translation off for this one object; the server still translates for others.
	obj->set_message_translation(false);
	EXPECT_EQ(text(obj->tr(StringName("Hi"))), "Hi");
	free_object(obj);
	EXPECT_EQ(text(tool_tr("Hi")), "Ola");

	// An empty member stops translate and get_loaded_locales with a report.
	server->add_translation(Ref<Translation>());
	// Added behind the empty member on purpose: a search that stops there cannot reach it.
	server->add_translation(catalogue("pt", "Late", "Tarde"));
	{
		ReportCapture capture;
		EXPECT_EQ(text(server->translate(StringName("Late"))), "Late");
		EXPECT_EQ(capture.last().condition, "Condition \"t.is_null()\" is true. Returned: p_message");
		EXPECT_EQ(capture.last().function, "translate");
		// The locales found before the empty member are discarded as well.
		EXPECT_EQ(server->get_loaded_locales().size(), 0);
		EXPECT_EQ(capture.last().condition, "Condition \"t.is_null()\" is true. Returned: Array()");
	}
	// Passing an empty reference removes the empty member, after which the later catalogue is
	// reachable again.
	server->remove_translation(Ref<Translation>());
	EXPECT_EQ(text(server->translate(StringName("Late"))), "Tarde");
	free_object(server);
	// Without a server the text is returned as it is.
	EXPECT_EQ(text(tool_tr("Hi")), "Hi");
}

TEST(TranslationServerTest, AddingTwiceKeepsOneAndRemovingTakesItOut) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> t = catalogue("es", "Yes", "Sí");
	server->add_translation(t);
	// The same object, not merely an equal one. A second entry would survive the single removal
	// below and leave a count of 1.
	server->add_translation(t);
	EXPECT_EQ(server->get_translation_count(), 1);
	server->remove_translation(t);
	EXPECT_EQ(server->get_translation_count(), 0);
	free_object(server);
}

TEST(TranslationServerTest, SetLocaleNormalisesFallsBackAndAlwaysNotifies) {
	TranslationServer *server = new_object<TranslationServer>();
	LocaleWatcher *watcher = new_object<LocaleWatcher>();
	watcher->post_initialize();
	OS::get_singleton()->set_main_loop(watcher);

	server->set_locale("pt_BR");
	EXPECT_EQ(text(server->get_locale()), "pt_BR");
	server->set_locale("pt_BR"); // Also without a change.
	// Two calls, two notifications, although the second one changed nothing.
	EXPECT_EQ(watcher->changes, 2);

	// A null report means the code must be accepted silently. iw alone is renamed to he, but iw_IL
	// is not, and since its language part iw is unknown too, the server reports that part and uses
	// en.
	const struct {
		const char *given;
		const char *locale;
		const char *report;
	} rows[] = {
		{ "en-US", "en_US", nullptr },
		{ "in", "id", nullptr },
		{ "iw", "he", nullptr },
		{ "no", "nb", nullptr },
		{ "de_XX", "de", nullptr },
		// Renames apply to whole codes only.
		{ "iw_IL", "en", "Unsupported locale 'iw', falling back to 'en'." },
		{ "e", "en", "Unsupported locale 'e', falling back to 'en'." },
		{ "", "en", "Unsupported locale '', falling back to 'en'." },
	};
	int changes = watcher->changes;
	for (const auto &row : rows) {
		// Starting from fr makes the move to en visible as a change. This call notifies as well,
		// which is why every row adds 2 to the count. The capture is created after it and so sees
		// just the row's own reports.
		server->set_locale("fr");
		ReportCapture capture;
		server->set_locale(row.given);
		EXPECT_EQ(text(server->get_locale()), row.locale) << row.given;
		EXPECT_EQ(watcher->changes, changes + 2) << row.given;
		changes = watcher->changes;
		if (row.report) {
			ASSERT_GE(capture.count(), 1u) << row.given;
			EXPECT_EQ(capture.last().condition, row.report);
			EXPECT_EQ(capture.last().kind, ERR_KIND_ERROR);
		} else {
			EXPECT_EQ(capture.count(), 0u) << row.given;
		}
	}
	{
		// The verbose line names the code as given.
		ReportCapture capture;
		// For a code with a known language the cut to de is mentioned only in verbose output,
		// which explains why the de_XX row above expects no report.
		OS::get_singleton()->set_stdout_verbose(true);
		testing::internal::CaptureStdout();
		server->set_locale("de-XX");
		const std::string out = testing::internal::GetCapturedStdout();
		// The flag belongs to the platform object and would otherwise stay on for later tests.
		OS::get_singleton()->set_stdout_verbose(false);
		EXPECT_NE(out.find("Unsupported locale 'de-XX', falling back to 'de'."), std::string::npos) << out;
	}

	OS::get_singleton()->set_main_loop(nullptr);
	free_object(watcher);
	free_object(server);
}

// An underscore takes precedence over a dash: zh-Hant_TW is cut at the underscore and keeps its
// dash, while sr-Latn, which has no underscore, is cut at the dash. A code without either is
// returned whole.
TEST(TranslationServerTest, LanguageCodeIsTheTextBeforeTheFirstSeparator) {
	const struct {
		const char *locale;
		const char *language;
	} rows[] = { { "en_US", "en" }, { "zh-Hant_TW", "zh-Hant" }, { "sr-Latn", "sr" }, { "sr_Cyrl", "sr" },
		{ "de", "de" }, { "a_b", "a" } };
	for (const auto &row : rows) {
		EXPECT_EQ(text(TranslationServer::get_language_code(row.locale)), row.language) << row.locale;
	}
	for (const char *too_short : { "x", "" }) {
		ReportCapture capture;
		// Codes shorter than two characters are returned as given, with a report.
		EXPECT_EQ(text(TranslationServer::get_language_code(too_short)), too_short);
		ASSERT_EQ(capture.count(), 1u);
		EXPECT_EQ(capture.last().condition, "Condition \"p_locale.length() < 2\" is true. Returned: p_locale");
	}
}

TEST(TranslationServerTest, LocaleCodesAreCheckedAgainstTheTable) {
	// Pins the table size, so adding or removing a locale means changing this number as well.
	ASSERT_EQ(locale_table_size, 370);
	std::set<std::string> codes;
	for (int i = 0; i < locale_table_size; i++) {
		// insert reports false in second for a code already present, which catches duplicates.
		EXPECT_TRUE(codes.insert(locale_table[i].code).second) << locale_table[i].code;
		EXPECT_NE(std::string(locale_table[i].name), "") << locale_table[i].code;
	}
	for (const char *valid : { "en_US", "sr_Latn", "pr", "gd_GB", "zu_ZA", "aa", "tzm_MA" }) {
		EXPECT_TRUE(TranslationServer::is_locale_valid(valid)) << valid;
	}
	// The check is exact: case matters, a dash is not accepted in place of an underscore, and a
	// former code such as in_ID is not translated first.
	for (const char *invalid : { "en_us", "EN", "en-US", "in_ID", "", "xx" }) {
		EXPECT_FALSE(TranslationServer::is_locale_valid(invalid)) << invalid;
	}
	// Normalising swaps the dash for an underscore and renames a code only if the whole of it
	// matches. So no becomes nb, but iw-IL becomes iw_IL and keeps its old language part. The
	// result is not checked for validity.
	const struct {
		const char *given;
		const char *normalised;
	} renames[] = { { "zh-TW", "zh_TW" }, { "in", "id" }, { "in_ID", "in_ID" }, { "no", "nb" }, { "iw-IL", "iw_IL" } };
	for (const auto &row : renames) {
		EXPECT_EQ(text(TranslationServer::normalize_locale(row.given)), row.normalised) << row.given;
	}

	TranslationServer *server = new_object<TranslationServer>();
	// Names are looked up by the code exactly as given: en_GB is found, en-GB is not.
	const struct {
		const char *code;
		const char *name;
	} names[] = {
		{ "nb_NO", "Norwegian Bokmål (Norway)" },
		{ "pap_CW", "Papiamento (Curaçao)" },
		{ "en_GB", "English (United Kingdom)" },
		{ "sr_Cyrl", "Serbian (Cyrillic)" },
		{ "sco", "Scots (Scotland)" },
		{ "tzm_MA", "Central Atlas Tamazight (Marrocos)" },
		{ "ar_MA", "Arabic (Morocco)" },
		{ "mi", "Māori" },
		{ "en-GB", "" },
		{ "xx", "" },
	};
	for (const auto &row : names) {
		EXPECT_EQ(text(server->get_locale_name(row.code)), row.name) << row.code;
	}
	// Every code of the table, first to last, finds its own name.
	for (int i = 0; i < locale_table_size; i++) {
		EXPECT_EQ(text(server->get_locale_name(locale_table[i].code)), locale_table[i].name) << locale_table[i].code;
	}
	EXPECT_EQ(server->get_locale_name(""), String());
	free_object(server);
}

// The stored form is a flat array of source and translated text in turn. Setting b, y, a, z over
// an entry that maps a to x adds b and replaces x by z, so the count is 2 and not 3.
TEST(TranslationTest, StoredMessagesArePairsMergedIntoTheEntries) {
	Ref<Translation> t = catalogue("de", "a", "x");
	PoolStringArray pairs;
	for (const char *text_of : { "b", "y", "a", "z" }) {
		pairs.push_back(text_of);
	}
	t->_set_messages(pairs);
	EXPECT_EQ(t->get_message_count(), 2);
	EXPECT_EQ(text(t->get_message("a")), "z");
	EXPECT_EQ(text(t->get_message("b")), "y");
	const PoolStringArray stored = t->_get_messages();
	// Two messages with two strings each.
	ASSERT_EQ(stored.size(), 4);
	const PoolStringArray sources = t->get_message_list();
	ASSERT_EQ(sources.size(), 2);
	// Checks the pairs against the entries without assuming which message comes first, only that
	// both lists use the same order.
	for (int i = 0; i < 2; i++) {
		EXPECT_EQ(stored[2 * i], sources[i]);
		EXPECT_EQ(text(t->get_message(StringName(stored[2 * i]))), text(stored[2 * i + 1]));
	}

	ReportCapture capture;
	PoolStringArray odd;
	odd.push_back("c");
	// An array of odd length is refused as a whole, so "c" is not added.
	t->_set_messages(odd);
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Condition \"msg_count % 2\" is true.");
	EXPECT_EQ(t->get_message_count(), 2);
}

TEST(TranslationServerTest, ListedTranslationsLoadThroughTheResourceLoader) {
	TempDir tmp;
	Ref<ResourceFormatLoaderBinary> loader;
	loader.create_new();
	Ref<ResourceFormatSaverBinary> saver;
	saver.create_new();
	// Registered with the process-wide loader list, so the call at the end of the test has to take
	// it out again.
	ResourceLoader::add_resource_format_loader(loader);

	const String de_path = String::utf8((tmp / "de.translation").c_str());
	const String plain_path = String::utf8((tmp / "plain.res").c_str());
	{
		// The block releases both resources after saving, so the translation the server holds
		// later is one read back from disk.
		Ref<Translation> de = catalogue("de", "Hello", "Hallo");
		// Decoded as UTF-8 explicitly, so that ü is stored as one character and matches the
		// literal when it is read back.
		de->add_message("Bye", StringName(String::utf8("Tschüss")));
		ASSERT_EQ(saver->save(de_path, de, 0), OK);
		Ref<Resource> plain;
		plain.create_new();
		ASSERT_EQ(saver->save(plain_path, plain, 0), OK);
	}

	TranslationServer *server = new_object<TranslationServer>();
	ProjectSettings *settings = new_object<ProjectSettings>();
	{
		ReportCapture capture;
		// A setting that does not exist is an ordinary case: the answer is false and nothing is
		// reported.
		EXPECT_FALSE(server->load_translations_from_setting("locale/translations"));
		EXPECT_EQ(capture.count(), 0u);

		// A file that is not a translation and one that does not load are skipped; the
		// loader reports the missing one.
		PoolStringArray paths;
		// The two unusable entries come before the good one, which shows that loading goes on
		// after them.
		paths.push_back(plain_path);
		paths.push_back(String::utf8((tmp / "missing.translation").c_str()));
		paths.push_back(de_path);
		settings->set_setting("locale/translations", paths);
		// True although two of the three entries gave no translation.
		EXPECT_TRUE(server->load_translations_from_setting("locale/translations"));
		EXPECT_GE(capture.count(), 1u);
	}
	EXPECT_EQ(server->get_translation_count(), 1);
	// There is no de_AT catalogue, so the messages come from de by language.
	server->set_locale("de_AT");
	EXPECT_EQ(text(server->translate("Hello")), "Hallo");
	EXPECT_EQ(text(server->translate("Bye")), "Tschüss");
	EXPECT_EQ(text(server->translate("Other")), "Other");

	free_object(settings);
	free_object(server);
	ResourceLoader::remove_resource_format_loader(loader);
}

TEST(TranslationServerTest, TheServerGivesTheResourceLoaderItsLocale) {
	// A remapped path picks the variant of the server's locale, or of its language.
	ProjectSettings *settings = new_object<ProjectSettings>();
	Dictionary remaps;
	Array variants;
	// Each variant is a path, a colon and a locale. The path has a colon of its own after "res",
	// so the locale is the part behind the last one.
	variants.push_back("res://hello.de.txt:de");
	variants.push_back("res://hello.pt_BR.txt:pt_BR");
	remaps["res://hello.txt"] = variants;
	settings->set_setting("locale/translation_remaps", remaps);
	// The remap table is built from the setting on request, so this has to follow set_setting.
	ResourceLoader::load_translation_remap_table();

	{
		// Without a server the locale is empty, which a remapped path refuses.
		ReportCapture capture;
		EXPECT_EQ(text(ResourceLoader::_path_remap("res://hello.txt")), "res://hello.txt");
		EXPECT_EQ(capture.count(), 1u);
	}
	TranslationServer *server = new_object<TranslationServer>();
	// de_CH is served by its language. pt is served by the regional variant pt_BR, since that
	// shares its language. fr has no variant and keeps the original path.
	const struct {
		const char *locale;
		const char *path;
	} rows[] = {
		{ "de_CH", "res://hello.de.txt" },
		{ "pt_BR", "res://hello.pt_BR.txt" },
		{ "pt", "res://hello.pt_BR.txt" },
		{ "fr", "res://hello.txt" },
	};
	for (const auto &row : rows) {
		server->set_locale(row.locale);
		bool remapped = false;
		EXPECT_EQ(text(ResourceLoader::_path_remap("res://hello.txt", &remapped)), row.path) << row.locale;
		// Also true for fr: the flag says that the path has remaps, not that a different path was
		// chosen.
		EXPECT_TRUE(remapped);
	}
	free_object(server);
	// The table is static and would otherwise redirect this path in later tests.
	ResourceLoader::clear_translation_remaps();
	free_object(settings);
}

// Counts the loads it is asked for; each gives a translation of the locale "pt".
class CountingTranslationLoader : public ResourceFormatLoader {
public:
	int loads = 0;
	Ref<Resource> load(const String &p_path, const String &p_original_path, Error *r_error) override {
		(void)p_path;
		(void)p_original_path;
		loads++;
		// The error pointer is optional and may be null.
		if (r_error) {
			*r_error = OK;
		}
		// A new object for every load, so the server cannot take two loads for the same
		// translation.
		return catalogue("pt", "a", "b");
	}
	// Matches the ending that TheLocaleListsAreEachReadOnce gives its paths, which is how the
	// loader gets chosen for them.
	void get_recognized_extensions(List<String> *p_extensions) const override { p_extensions->push_back("translation"); }
};

TEST(TranslationServerTest, TheLocaleListsAreEachReadOnce) {
	Ref<CountingTranslationLoader> loader;
	loader.create_new();
	ResourceLoader::add_resource_format_loader(loader);
	TranslationServer *server = new_object<TranslationServer>();
	ProjectSettings *settings = new_object<ProjectSettings>();
	const char *const lists[] = { "locale/translations", "locale/translations_pt", "locale/translations_pt_BR",
		"locale/translations_de" };
	for (const char *list : lists) {
		PoolStringArray paths;
		// One path per list, so the number of loads equals the number of lists read. The paths
		// need no files behind them, because the loader never opens one.
		paths.push_back(String("res://") + list + ".translation");
		settings->set_setting(list, paths);
	}
	// pt_BR reads the plain list, the pt list and the pt_BR list, which makes 3. For pt the code
	// and its language are the same, and that list must be read once, giving 2. de_AT reads the
	// plain list and de, as no de_AT list is set. fr finds just the plain one.
	const struct {
		const char *locale;
		int reads;
	} rows[] = { { "pt_BR", 3 }, { "pt", 2 }, { "de_AT", 2 }, { "fr", 1 } };
	for (const auto &row : rows) {
		server->set_locale(row.locale);
		// Reset after set_locale, so only the loads made by load_translations are counted.
		loader->loads = 0;
		server->load_translations();
		EXPECT_EQ(loader->loads, row.reads) << row.locale;
		server->clear();
	}
	free_object(settings);
	free_object(server);
	ResourceLoader::remove_resource_format_loader(loader);
}

// Runs in a child because registering and unregistering the core types would alter the class
// registry that the other tests share. The server and the input map are created between
// register_core_types and register_core_singletons, since the second call publishes the existing
// objects by name and the test expects those very pointers back. Input is exposed as a class but
// cannot be instanced.
TEST(TranslationServerTest, CoreRegistrationExposesTranslationAndInputClassesAndTheirSingletons) {
	EXPECT_EXIT(
			{
				PoolAllocationTable::cleanup();
				ReportCapture capture;
				Engine *engine = new_object<Engine>();
				register_core_types();
				TranslationServer *server = new_object<TranslationServer>();
				InputMap *input_map = new_object<InputMap>();
				register_core_singletons();
				EXPECT_TRUE(ClassDB::can_instance("Translation"));
				EXPECT_TRUE(ClassDB::can_instance("TranslationServer"));
				EXPECT_TRUE(ClassDB::can_instance("InputMap"));
				EXPECT_FALSE(ClassDB::can_instance("Input"));
				EXPECT_TRUE(ClassDB::get_class_record("Input")->is_exposed);
				List<String> extensions;
				ClassDB::get_extensions_for_class("Translation", &extensions);
				EXPECT_NE(extensions.find("translation"), nullptr);
				EXPECT_EQ(engine->get_singleton_object("TranslationServer"), server);
				EXPECT_EQ(engine->get_singleton_object("InputMap"), input_map);
				EXPECT_TRUE(engine->has_singleton("Input"));
				free_object(input_map);
				free_object(server);
				free_object(engine);
				unregister_core_types();
				exit(::testing::Test::HasFailure() ? 1 : 0);
			},
			::testing::ExitedWithCode(0), "");
}
