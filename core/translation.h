#ifndef ZARVO_TRANSLATION_H
#define ZARVO_TRANSLATION_H

#include "core/array.h"
#include "core/map.h"
#include "core/pool_arrays.h"
#include "core/resource.h"
#include "core/vector.h"

// A catalogue mapping source texts to translated texts for one locale.
class Translation : public Resource {
	ZARVO_CLASS(Translation, Resource);

	String locale = "en";
	// Ordered by the identity of the interned names, not alphabetically.
	Map<StringName, StringName> message_map;

protected:
	static void register_methods();

public:
	// Stored translations use their own extension.
	static void register_base_extension();
	// Derived catalogues (the hashed one) are stored under this class name as well.
	String get_saved_class() const override { return "Translation"; }

	// The normalised code, or its language when only that is known; a code whose
	// language is unknown too is refused with a report and changes nothing.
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
	String fallback_locale;
	// In the order added, each at most once; an empty reference can be a member.
	Vector<Ref<Translation>> translations;

	// One pass of translate over the translations for p_locale; the empty name when none
	// has the message. False when an empty member stopped the pass.
	bool _translate_pass(const String &p_locale, const StringName &p_message, StringName &r_result) const;

protected:
	static void register_methods();

public:
	static TranslationServer *get_singleton() { return singleton; }

	// Locale codes: "-" becomes "_", then the whole code is renamed when it is an old
	// code (in, iw, no).
	static String normalize_locale(const String &p_locale);
	// Exactly a code of the locale table (case-sensitive).
	static bool is_locale_valid(const String &p_locale);
	// The text before the first "_", else before the first "-", else the whole code;
	// codes shorter than two characters are reported and returned as they are.
	static String get_language_code(const String &p_locale);
	// The English display name of a code exactly as in the table; empty otherwise.
	String get_locale_name(const String &p_locale) const;

	// Never refuses: an unknown code falls back to its language, then to "en". Every call
	// notifies the main loop and reloads resources loaded through a translation remap.
	void set_locale(const String &p_locale);
	String get_locale() const { return locale; }
	// Used as given, neither normalised nor checked.
	void set_fallback_locale(const String &p_locale) { fallback_locale = p_locale; }
	String get_fallback_locale() const { return fallback_locale; }

	void add_translation(const Ref<Translation> &p_translation);
	void remove_translation(const Ref<Translation> &p_translation);
	void clear();
	int get_translation_count() const { return translations.size(); }
	// The locale of each translation, in the order added.
	Array get_loaded_locales() const;

	// The text of a translation of exactly the current locale, else of the first of its
	// language; else the same for the fallback locale; else the message itself. An empty
	// translated text counts as missing.
	StringName translate(const StringName &p_message) const;

	// Loads the translations that a project setting lists, through the resource loader;
	// what is not a translation, or does not load, is skipped (the loader says why).
	// False only when the setting does not exist.
	bool load_translations_from_setting(const String &p_setting);
	// The lists of the current locale: "locale/translations", then the one named after
	// the locale's first two characters, then (for a longer locale) the one named after
	// the whole locale.
	void load_translations();

	// The first server becomes the singleton, and gives the resource loader its locale for
	// choosing translated variants of resource paths.
	TranslationServer();
	~TranslationServer() override;
};

// The translation of one of the engine's own texts (size units, default control texts);
// the text itself without a server.
String tool_tr(const String &p_text);

#endif // ZARVO_TRANSLATION_H
