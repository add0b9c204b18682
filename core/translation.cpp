#include "core/translation.h"

#include "core/class_db.h"
#include "core/io/resource_loader.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/pool_arrays.h"
#include "core/print_string.h"
#include "core/project_settings.h"
#include "core/translation_locales.h"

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

static void notify_translation_changed() {
	MainLoop *main_loop = OS::get_singleton() ? OS::get_singleton()->get_main_loop() : nullptr;
	if (main_loop) {
		main_loop->notification(MainLoop::NOTIFICATION_TRANSLATION_CHANGED);
	}
}

void Translation::set_locale(const String &p_locale) {
	const String code = TranslationServer::normalize_locale(p_locale);
	if (TranslationServer::is_locale_valid(code)) {
		locale = code;
	} else {
		const String trimmed_locale = TranslationServer::get_language_code(code);
		ERR_FAIL_COND(!TranslationServer::is_locale_valid(trimmed_locale));
		locale = trimmed_locale;
	}
	notify_translation_changed();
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
	ClassDB::bind_method("get_locale_name", &TranslationServer::get_locale_name);
	ClassDB::bind_method("translate", &TranslationServer::translate);
	ClassDB::bind_method("add_translation", &TranslationServer::add_translation);
	ClassDB::bind_method("remove_translation", &TranslationServer::remove_translation);
	ClassDB::bind_method("clear", &TranslationServer::clear);
	ClassDB::bind_method("get_loaded_locales", &TranslationServer::get_loaded_locales);
}

String TranslationServer::normalize_locale(const String &p_locale) {
	const String code = p_locale.replace("-", "_");
	for (int i = 0; i < locale_renames_size; i++) {
		if (code == locale_renames[i].from) {
			return locale_renames[i].to;
		}
	}
	return code;
}

bool TranslationServer::is_locale_valid(const String &p_locale) {
	for (int i = 0; i < locale_table_size; i++) {
		if (p_locale == locale_table[i].code) {
			return true;
		}
	}
	return false;
}

String TranslationServer::get_language_code(const String &p_locale) {
	ERR_FAIL_COND_V(p_locale.length() < 2, p_locale);
	int cut = p_locale.find("_");
	if (cut == -1) {
		cut = p_locale.find("-");
	}
	return cut == -1 ? p_locale : p_locale.left(cut);
}

String TranslationServer::get_locale_name(const String &p_locale) const {
	// Asked for rarely, so the table is searched on each call rather than copied into a
	// map at every start.
	for (int i = 0; i < locale_table_size; i++) {
		if (p_locale == locale_table[i].code) {
			return String::utf8(locale_table[i].name);
		}
	}
	return String();
}

void TranslationServer::set_locale(const String &p_locale) {
	const String code = normalize_locale(p_locale);
	if (is_locale_valid(code)) {
		locale = code;
	} else {
		const String lang = get_language_code(code);
		output_verbose(vformat("Unsupported locale '%s', falling back to '%s'.", p_locale, lang));
		if (is_locale_valid(lang)) {
			locale = lang;
		} else {
			ERR_PRINT(vformat("Unsupported locale '%s', falling back to 'en'.", lang));
			locale = "en";
		}
	}
	notify_translation_changed();
	// Resources loaded through a translation remap switch to the new locale's variant.
	ResourceLoader::reload_remapped_resources();
}

void TranslationServer::add_translation(const Ref<Translation> &p_translation) {
	if (translations.find(p_translation) == -1) {
		translations.push_back(p_translation);
	}
}

void TranslationServer::remove_translation(const Ref<Translation> &p_translation) {
	const int index = translations.find(p_translation);
	if (index != -1) {
		translations.remove(index);
	}
}

void TranslationServer::clear() {
	translations.clear();
}

Array TranslationServer::get_loaded_locales() const {
	Array locales;
	for (int i = 0; i < translations.size(); i++) {
		const Ref<Translation> &t = translations[i];
		ERR_FAIL_COND_V(t.is_null(), Array());
		locales.push_back(t->get_locale());
	}
	return locales;
}

bool TranslationServer::_translate_pass(const String &p_locale, const StringName &p_message, StringName &r_result) const {
	const String lang = get_language_code(p_locale);
	bool near = false;
	for (int i = 0; i < translations.size(); i++) {
		const Ref<Translation> &t = translations[i];
		if (t.is_null()) {
			report_error("translate", __FILE__, __LINE__, "Condition \"t.is_null()\" is true. Returned: p_message");
			return false;
		}
		const String t_locale = t->get_locale();
		const bool exact = t_locale == p_locale;
		if (!exact) {
			if (near) {
				continue;
			}
			if (get_language_code(t_locale) != lang) {
				continue;
			}
		}
		const StringName r = t->get_message(p_message);
		if (r.empty()) {
			continue;
		}
		r_result = r;
		if (exact) {
			break;
		}
		near = true;
	}
	return true;
}

StringName TranslationServer::translate(const StringName &p_message) const {
	StringName result;
	if (!_translate_pass(locale, p_message, result)) {
		return p_message;
	}
	if (result.empty() && fallback_locale.length() >= 2) {
		if (!_translate_pass(fallback_locale, p_message, result)) {
			return p_message;
		}
	}
	return result.empty() ? p_message : result;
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
	const String language = locale.left(2);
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

String tool_tr(const String &p_text) {
	TranslationServer *server = TranslationServer::get_singleton();
	return server ? String(server->translate(StringName(p_text))) : p_text;
}
