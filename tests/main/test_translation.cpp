#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/class_db.h"
#include "core/engine.h"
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
	int changes = 0;
};

class TranslationEnvironment : public ::testing::Environment {
public:
	void SetUp() override {
		ClassDB::register_class<Translation>();
		ClassDB::register_class<TranslationServer>();
		ClassDB::register_class<LocaleWatcher>();
		ClassDB::register_class<ProjectSettings>();
	}
};

const ::testing::Environment *const translation_environment =
		::testing::AddGlobalTestEnvironment(new TranslationEnvironment);

std::string text(const String &p_string) {
	return p_string.utf8().get_data();
}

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
	t->erase_message(StringName("Missing"));
	t->erase_message(StringName("Hello"));
	EXPECT_EQ(t->get_message_count(), 0);

	ReportCapture capture;
	t->set_locale("");
	EXPECT_EQ(capture.count(), 1u);
	EXPECT_EQ(text(t->get_locale()), "en");
}

TEST(TranslationServerTest, TranslateFindsTheLocaleThenItsLanguageThenTheFallback) {
	TranslationServer *server = new_object<TranslationServer>();
	server->post_initialize();
	EXPECT_EQ(TranslationServer::get_singleton(), server);
	EXPECT_EQ(text(server->get_locale()), "en");

	// With no translation, every message is itself.
	EXPECT_EQ(text(server->translate(StringName("Start"))), "Start");

	server->add_translation(catalogue("fr", "Start", "Commencer"));
	server->add_translation(catalogue("fr_CA", "Start", "Partir"));
	server->add_translation(catalogue("de", "Quit", "Beenden"));
	server->set_fallback_locale("de");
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
	EXPECT_EQ(text(server->translate(StringName("Quit"))), "Quit");
	free_object(server);
	EXPECT_EQ(TranslationServer::get_singleton(), nullptr);
}

TEST(TranslationServerTest, AddingTwiceKeepsOneAndRemovingTakesItOut) {
	TranslationServer *server = new_object<TranslationServer>();
	Ref<Translation> t = catalogue("es", "Yes", "Sí");
	server->add_translation(t);
	server->add_translation(t);
	EXPECT_EQ(server->get_translation_count(), 1);
	server->remove_translation(t);
	EXPECT_EQ(server->get_translation_count(), 0);
	free_object(server);
}

TEST(TranslationServerTest, LocaleChangesNotifyTheMainLoopAndAnEmptyCodeFallsBackToEnglish) {
	TranslationServer *server = new_object<TranslationServer>();
	LocaleWatcher *watcher = new_object<LocaleWatcher>();
	watcher->post_initialize();
	OS::get_singleton()->set_main_loop(watcher);

	server->set_locale("pt_BR");
	EXPECT_EQ(text(server->get_locale()), "pt_BR");
	server->set_locale("pt_BR"); // Also without a change.
	EXPECT_EQ(watcher->changes, 2);

	ReportCapture capture;
	server->set_locale("");
	ASSERT_EQ(capture.count(), 1u);
	EXPECT_EQ(capture.last().condition, "Unsupported locale '', falling back to 'en'.");
	EXPECT_EQ(text(server->get_locale()), "en");
	EXPECT_EQ(watcher->changes, 3);

	OS::get_singleton()->set_main_loop(nullptr);
	free_object(watcher);
	free_object(server);
}

TEST(TranslationServerTest, LanguageCodeIsTheTextBeforeTheFirstSeparator) {
	const struct {
		const char *locale;
		const char *language;
	} rows[] = { { "en_US", "en" }, { "zh-Hant_TW", "zh-Hant" }, { "sr-Latn", "sr" }, { "de", "de" }, { "", "" } };
	for (const auto &row : rows) {
		EXPECT_EQ(text(TranslationServer::get_language_code(row.locale)), row.language) << row.locale;
	}
}

TEST(TranslationServerTest, ListedTranslationsCannotBeLoadedYetAndSaySo) {
	TranslationServer *server = new_object<TranslationServer>();
	ProjectSettings *settings = new_object<ProjectSettings>();
	ReportCapture capture;
	EXPECT_FALSE(server->load_translations_from_setting("locale/translations"));
	EXPECT_EQ(capture.count(), 0u);

	PoolStringArray paths;
	paths.push_back("res://a.po");
	paths.push_back("res://b.translation");
	settings->set_setting("locale/translations", paths);
	EXPECT_FALSE(server->load_translations_from_setting("locale/translations"));
	ASSERT_EQ(capture.count(), 2u);
	EXPECT_EQ(capture.last().kind, ERR_KIND_WARNING);
	EXPECT_NE(capture.last().condition.find("res://b.translation"), std::string::npos);
	EXPECT_EQ(server->get_translation_count(), 0);
	free_object(settings);
	free_object(server);
}

TEST(TranslationServerTest, TheLocaleListsAreEachReadOnce) {
	TranslationServer *server = new_object<TranslationServer>();
	ProjectSettings *settings = new_object<ProjectSettings>();
	const char *const lists[] = { "locale/translations", "locale/translations_pt", "locale/translations_pt_BR",
		"locale/translations_de" };
	for (const char *list : lists) {
		PoolStringArray paths;
		paths.push_back(String("res://") + list);
		settings->set_setting(list, paths);
	}
	const struct {
		const char *locale;
		int reads;
	} rows[] = { { "pt_BR", 3 }, { "pt", 2 }, { "de_AT", 2 }, { "fr", 1 } };
	for (const auto &row : rows) {
		server->set_locale(row.locale);
		ReportCapture capture;
		server->load_translations();
		EXPECT_EQ(int(capture.count()), row.reads) << row.locale;
	}
	free_object(settings);
	free_object(server);
}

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
