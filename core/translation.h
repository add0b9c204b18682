#ifndef ZARVO_TRANSLATION_H
#define ZARVO_TRANSLATION_H

#include "core/map.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/set.h"

// A catalogue mapping source texts to translated texts for one locale.
class Translation : public Resource {
	ZARVO_CLASS(Translation, Resource);

	String locale = "en";
	Map<StringName, StringName> message_map;

protected:
	static void register_methods();

public:
	// Stored translations use their own extension.
	static void register_base_extension();

	// Locale codes are taken as given: the table of known locales, which would correct
	// or refuse a code, comes with the translation subsystem.
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }

	void add_message(const StringName &p_src_text, const StringName &p_xlated_text);
	// The empty name when there is no entry.
	virtual StringName get_message(const StringName &p_src_text) const;
	void erase_message(const StringName &p_src_text);
	// The source texts, in map order.
	PoolStringArray get_message_list() const;
	int get_message_count() const { return message_map.size(); }

	// The stored form of the entries: source and translated text in turn. Setting merges
	// the pairs into the entries already present; an odd count adds nothing.
	PoolStringArray _get_messages() const;
	void _set_messages(const PoolStringArray &p_messages);

	Translation() = default;
};

// The one object that knows the current locale, the fallback locale and the loaded
// translations, and that answers translate.
class TranslationServer : public Object {
	ZARVO_CLASS(TranslationServer, Object);

	static TranslationServer *singleton;

	String locale = "en";
	String fallback = "en";
	Set<Ref<Translation>> translations;

	StringName _translate_in(const String &p_locale, const StringName &p_message, bool *r_found) const;

protected:
	static void register_methods();

public:
	static TranslationServer *get_singleton() { return singleton; }

	// The text before the first "_", else before the first "-", else the whole code.
	static String get_language_code(const String &p_locale);

	// Codes are taken as given until the locale table exists (see Translation); an empty
	// code falls back to "en" with a warning.
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	void set_fallback_locale(const String &p_locale) { fallback = p_locale; }
	String get_fallback_locale() const { return fallback; }

	void add_translation(const Ref<Translation> &p_translation);
	void remove_translation(const Ref<Translation> &p_translation);
	void clear();
	int get_translation_count() const { return translations.size(); }

	// The text for the current locale (or its language), else for the fallback locale,
	// else the message itself.
	StringName translate(const StringName &p_message) const;

	// Loads the translations that a project setting lists, through the resource loader;
	// what is not a translation, or does not load, is skipped (the loader says why).
	// False only when the setting does not exist.
	bool load_translations_from_setting(const String &p_setting);
	// The lists of the current locale: "locale/translations", then the one named after
	// the locale's language, then (for a longer locale) the one named after the whole
	// locale. Each list is read once.
	void load_translations();

	// The first server becomes the singleton, and gives the resource loader its locale for
	// choosing translated variants of resource paths.
	TranslationServer();
	~TranslationServer() override;
};

#endif // ZARVO_TRANSLATION_H
