#include "core/translation.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/pool_arrays.h"
#include "core/project_settings.h"

void Translation::register_methods() {
	ClassDB::bind_method("set_locale", &Translation::set_locale);
	ClassDB::bind_method("get_locale", &Translation::get_locale);
	ClassDB::bind_method("add_message", &Translation::add_message);
	ClassDB::bind_method("get_message", &Translation::get_message);
	ClassDB::bind_method("erase_message", &Translation::erase_message);
	ClassDB::bind_method("get_message_list", &Translation::get_message_list);
	ClassDB::bind_method("get_message_count", &Translation::get_message_count);
	ClassDB::bind_method("_set_messages", &Translation::_set_messages);
	ClassDB::bind_method("_get_messages", &Translation::_get_messages);

	const StringName cls = get_class_static();
	// The entries are stored, never edited as a list.
	ClassDB::add_property(cls,
			PropertyInfo(Variant::POOL_STRING_ARRAY, "messages", PROPERTY_HINT_NONE, String(),
					PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL),
			"_set_messages", "_get_messages");
	ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "locale"), "set_locale", "get_locale");
}

void Translation::register_base_extension() {
	ClassDB::register_resource_extension(StringName("translation"), StringName("Translation"));
}

void Translation::set_locale(const String &p_locale) {
	ERR_FAIL_COND(p_locale.empty());
	locale = p_locale;
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	if (main_loop) {
		main_loop->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED);
	}
}

void Translation::add_message(const StringName &p_src_text, const StringName &p_xlated_text) {
	message_map[p_src_text] = p_xlated_text;
}

StringName Translation::get_message(const StringName &p_src_text) const {
	const Map<StringName, StringName>::Element *e = message_map.find(p_src_text);
	if (!e) {
		return StringName();
	}
	return e->get();
}

void Translation::erase_message(const StringName &p_src_text) {
	message_map.erase(p_src_text);
}

PoolStringArray Translation::get_message_list() const {
	PoolStringArray list;
	list.resize(message_map.size());
	PoolStringArray::Write w = list.write();
	int i = 0;
	for (const Map<StringName, StringName>::Element *e = message_map.front(); e; e = e->next()) {
		w[i++] = e->key();
	}
	return list;
}

PoolStringArray Translation::_get_messages() const {
	PoolStringArray messages;
	messages.resize(message_map.size() * 2);
	PoolStringArray::Write w = messages.write();
	int i = 0;
	for (const Map<StringName, StringName>::Element *e = message_map.front(); e; e = e->next()) {
		w[i++] = e->key();
		w[i++] = e->get();
	}
	return messages;
}

void Translation::_set_messages(const PoolStringArray &p_messages) {
	const int msg_count = p_messages.size();
	ERR_FAIL_COND(msg_count % 2);
	PoolStringArray::Read r = p_messages.read();
	for (int i = 0; i < msg_count; i += 2) {
		add_message(StringName(r[i]), StringName(r[i + 1]));
	}
}

TranslationServer *TranslationServer::singleton = nullptr;

void TranslationServer::register_methods() {
	ClassDB::bind_method("set_locale", &TranslationServer::set_locale);
	ClassDB::bind_method("get_locale", &TranslationServer::get_locale);
	ClassDB::bind_method("translate", &TranslationServer::translate);
	ClassDB::bind_method("add_translation", &TranslationServer::add_translation);
	ClassDB::bind_method("remove_translation", &TranslationServer::remove_translation);
	ClassDB::bind_method("clear", &TranslationServer::clear);
}

String TranslationServer::get_language_code(const String &p_locale) {
	int cut = p_locale.find("_");
	if (cut == -1) {
		cut = p_locale.find("-");
	}
	return cut == -1 ? p_locale : p_locale.substr(0, cut);
}

void TranslationServer::set_locale(const String &p_locale) {
	if (p_locale.empty()) {
		WARN_PRINT(vformat("Unsupported locale '%s', falling back to 'en'.", p_locale));
		locale = "en";
	} else {
		locale = p_locale;
	}
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	if (main_loop) {
		main_loop->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED);
	}
	// Resources loaded through a translation remap switch to the new locale's variant.
	ResourceLoader::reload_remapped_resources();
}

void TranslationServer::add_translation(const Ref<Translation> &p_translation) {
	translations.insert(p_translation);
}

void TranslationServer::remove_translation(const Ref<Translation> &p_translation) {
	translations.erase(p_translation);
}

void TranslationServer::clear() {
	translations.clear();
}

// An exact match of the locale wins over a catalogue of its language alone.
StringName TranslationServer::_translate_in(const String &p_locale, const StringName &p_message, bool *r_found) const {
	*r_found = false;
	if (p_locale.empty()) {
		return StringName();
	}
	const String language = get_language_code(p_locale);
	StringName near_match;
	bool near_found = false;
	for (const Set<Ref<Translation>>::Element *e = translations.front(); e; e = e->next()) {
		const Ref<Translation> &t = e->get();
		if (t.is_null()) {
			continue;
		}
		const String t_locale = t->get_locale();
		const bool exact = t_locale == p_locale;
		if (!exact && (near_found || t_locale != language)) {
			continue;
		}
		const StringName message = t->get_message(p_message);
		if (message.empty()) {
			continue;
		}
		if (exact) {
			*r_found = true;
			return message;
		}
		near_match = message;
		near_found = true;
	}
	*r_found = near_found;
	return near_match;
}

StringName TranslationServer::translate(const StringName &p_message) const {
	bool found = false;
	StringName result = _translate_in(locale, p_message, &found);
	if (found) {
		return result;
	}
	if (fallback != locale) {
		result = _translate_in(fallback, p_message, &found);
		if (found) {
			return result;
		}
	}
	return p_message;
}

bool TranslationServer::load_translations_from_setting(const String &p_setting) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings || !settings->has_setting(p_setting)) {
		return false;
	}
	const PoolStringArray paths = settings->get_setting(p_setting);
	for (int i = 0; i < paths.size(); i++) {
		Ref<Translation> translation = ResourceLoader::load(paths[i]);
		if (translation.is_valid()) {
			add_translation(translation);
		}
	}
	return true;
}

void TranslationServer::load_translations() {
	load_translations_from_setting("locale/translations");
	const String language = locale.substr(0, 2);
	load_translations_from_setting("locale/translations_" + language);
	if (locale.length() > language.length()) {
		load_translations_from_setting("locale/translations_" + locale);
	}
}

static String loader_locale() {
	TranslationServer *server = TranslationServer::get_singleton();
	return server ? server->get_locale() : String();
}

TranslationServer::TranslationServer() {
	if (!singleton) {
		singleton = this;
		ResourceLoader::set_locale_func(&loader_locale);
	}
}

TranslationServer::~TranslationServer() {
	if (singleton == this) {
		singleton = nullptr;
		ResourceLoader::set_locale_func(nullptr);
	}
}
