#include "modules/zvnative/pluginscript/pluginscript_language.h"

#include "core/error_macros.h"
#include "core/os/memory.h"
#include "modules/zvnative/native_error.h"
#include "modules/zvnative/pluginscript/pluginscript_loader.h"
#include "modules/zvnative/pluginscript/pluginscript_script.h"
#include "modules/zvnative/table_functions/records.h"

#define REGISTER_TYPES_FILE "modules/zvnative/pluginscript/register_types"

using zvn_rows::as;

namespace {

Vector<PluginScriptLanguage *> &languages() {
	static Vector<PluginScriptLanguage *> list;
	return list;
}

const zarvo_string *record(const String &p_text) {
	return reinterpret_cast<const zarvo_string *>(&p_text);
}

// A text the library returned by value: taken over, its record released.
String take_string(zarvo_string p_record) {
	String &text = as<String>(&p_record);
	String result = std::move(text);
	text.~String();
	return result;
}

void append_texts(const char *const *p_texts, List<String> *r_list) {
	for (const char *const *text = p_texts; text && *text; text++) {
		r_list->push_back(String(*text));
	}
}

// Null, an empty text or nothing at the address.
bool empty_text(const char *p_text) {
	return !p_text || !*p_text;
}

// Each check reports the condition as the library's field reads, and stops there.
#define CHECK_DESC_AS(m_failed, m_text)                                                                             \
	if (m_failed) {                                                                                                 \
		report_error("_check_language_desc", REGISTER_TYPES_FILE, __LINE__,                                         \
				"Condition \"" m_text "\" is true. Returned: ERR_BUG");                                            \
		return ERR_BUG;                                                                                             \
	}
#define CHECK_DESC(m_cond) CHECK_DESC_AS(m_cond, #m_cond)

Error _check_language_desc(const zarvo_pluginscript_language_desc *desc) {
	CHECK_DESC_AS(empty_text(desc->name), "!desc->name || desc->name == String()");
	CHECK_DESC_AS(empty_text(desc->type), "!desc->type || desc->type == String()");
	CHECK_DESC_AS(empty_text(desc->extension), "!desc->extension || desc->extension == String()");
	CHECK_DESC(!desc->recognized_extensions || !desc->recognized_extensions[0]);
	CHECK_DESC(!desc->init);
	CHECK_DESC(!desc->finish);
	CHECK_DESC(!desc->add_global_constant);
	CHECK_DESC(!desc->script_desc.init);
	CHECK_DESC(!desc->script_desc.finish);
	CHECK_DESC(!desc->script_desc.instance_desc.init);
	CHECK_DESC(!desc->script_desc.instance_desc.finish);
	CHECK_DESC(!desc->script_desc.instance_desc.set_prop);
	CHECK_DESC(!desc->script_desc.instance_desc.get_prop);
	CHECK_DESC(!desc->script_desc.instance_desc.call_method);
	CHECK_DESC(!desc->script_desc.instance_desc.notification);
	return OK;
}

#undef CHECK_DESC
#undef CHECK_DESC_AS

// Names and values a debugger entry filled, appended to the caller's lists.
void append_names_and_values(const PoolStringArray &p_names, const Array &p_values, List<String> *r_names,
		List<Variant> *r_values) {
	for (int i = 0; i < p_names.size(); i++) {
		r_names->push_back(p_names[i]);
	}
	for (int i = 0; i < p_values.size(); i++) {
		r_values->push_back(p_values[i]);
	}
}

} // namespace

// ---- Registration ----

namespace zvn_rows {

void zarvo_pluginscript_register_language(const zarvo_pluginscript_language_desc *p_desc) {
	if (!p_desc || _check_language_desc(p_desc) != OK) {
		report_error("zarvo_pluginscript_register_language", REGISTER_TYPES_FILE, __LINE__, "Method failed.");
		return;
	}
	// A language the registry has no room for would leave its loader and saver making
	// scripts of a language nothing lists: none of the three is made.
	if (ScriptLanguageRegistry::get_language_count() >= ScriptLanguageRegistry::MAX_LANGUAGES) {
		report_error("zarvo_pluginscript_register_language", REGISTER_TYPES_FILE, __LINE__,
				"Condition \"_language_count >= MAX_LANGUAGES\" is true.");
		report_error("zarvo_pluginscript_register_language", REGISTER_TYPES_FILE, __LINE__, "Method failed.");
		return;
	}
	PluginScriptLanguage *language = new_object<PluginScriptLanguage>(p_desc);
	ScriptLanguageRegistry::register_language(language);
	ResourceLoader::add_resource_format_loader(language->get_resource_loader());
	ResourceSaver::add_resource_format_saver(language->get_resource_saver());
	languages().push_back(language);
	// The engine starts its languages once; one that comes later would stay without its
	// data for good.
	if (ScriptLanguageRegistry::are_languages_started() && !ScriptLanguageRegistry::are_languages_finished()) {
		language->init();
	}
}

} // namespace zvn_rows

int pluginscript_language_count() {
	return languages().size();
}

PluginScriptLanguage *pluginscript_get_language(int p_index) {
	ERR_FAIL_INDEX_V(p_index, languages().size(), nullptr);
	return languages()[p_index];
}

void pluginscript_unregister_languages() {
	Vector<PluginScriptLanguage *> &list = languages();
	for (int i = 0; i < list.size(); i++) {
		PluginScriptLanguage *language = list[i];
		ScriptLanguageRegistry::unregister_language(language);
		ResourceLoader::remove_resource_format_loader(language->get_resource_loader());
		ResourceSaver::remove_resource_format_saver(language->get_resource_saver());
		free_object(language);
	}
	list.clear();
}

// ---- PluginScriptLanguage ----

PluginScriptLanguage::PluginScriptLanguage(const zarvo_pluginscript_language_desc *p_desc) :
		_desc(*p_desc) {
	_resource_loader = Ref<ResourceFormatLoaderPluginScript>(new_object<ResourceFormatLoaderPluginScript>(this));
	_resource_saver = Ref<ResourceFormatSaverPluginScript>(new_object<ResourceFormatSaverPluginScript>(this));
}

PluginScriptLanguage::~PluginScriptLanguage() {
	_resource_loader = Ref<ResourceFormatLoaderPluginScript>();
	_resource_saver = Ref<ResourceFormatSaverPluginScript>();
}

Ref<ResourceFormatLoaderPluginScript> PluginScriptLanguage::get_resource_loader() const {
	return _resource_loader;
}

Ref<ResourceFormatSaverPluginScript> PluginScriptLanguage::get_resource_saver() const {
	return _resource_saver;
}

String PluginScriptLanguage::get_name() const {
	return String(_desc.name);
}

void PluginScriptLanguage::init() {
	_data = _desc.init();
}

String PluginScriptLanguage::get_extension() const {
	return String(_desc.extension);
}

void PluginScriptLanguage::finish() {
	_desc.finish(_data);
}

void PluginScriptLanguage::get_reserved_words(List<String> *p_words) const {
	append_texts(_desc.reserved_words, p_words);
}

void PluginScriptLanguage::get_comment_delimiters(List<String> *p_delimiters) const {
	append_texts(_desc.comment_delimiters, p_delimiters);
}

void PluginScriptLanguage::get_string_delimiters(List<String> *p_delimiters) const {
	append_texts(_desc.string_delimiters, p_delimiters);
}

Ref<Script> PluginScriptLanguage::get_template(const String &p_class_name, const String &p_base_class_name) const {
	Ref<Script> script(create_script());
	if (_desc.get_template_source_code) {
		script->set_source_code(take_string(_desc.get_template_source_code(_data, record(p_class_name), record(p_base_class_name))));
	}
	return script;
}

bool PluginScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
		const String &p_path, List<String> *r_functions) const {
	if (!_desc.validate) {
		return true;
	}
	PoolStringArray functions;
	const bool valid = _desc.validate(_data, record(p_script), &r_line_error, &r_col_error,
			reinterpret_cast<zarvo_string *>(&r_test_error), record(p_path),
			reinterpret_cast<zarvo_pool_string_array *>(&functions));
	if (r_functions) {
		for (int i = 0; i < functions.size(); i++) {
			r_functions->push_back(functions[i]);
		}
	}
	return valid;
}

Script *PluginScriptLanguage::create_script() const {
	PluginScript *script = new_object<PluginScript>();
	script->init(const_cast<PluginScriptLanguage *>(this));
	return script;
}

int PluginScriptLanguage::find_function(const String &p_function, const String &p_code) const {
	return _desc.find_function ? _desc.find_function(_data, record(p_function), record(p_code)) : -1;
}

String PluginScriptLanguage::make_function(const String &p_class, const String &p_name, const PoolStringArray &p_args) const {
	if (!_desc.make_function) {
		return String();
	}
	return take_string(_desc.make_function(_data, record(p_class), record(p_name),
			reinterpret_cast<const zarvo_pool_string_array *>(&p_args)));
}

Error PluginScriptLanguage::complete_code_options(const String &p_code, const String &p_path, Object *p_owner,
		List<CompletionOption> *r_options, bool &r_force, String &r_call_hint) {
	if (!_desc.complete_code) {
		return ERR_UNAVAILABLE;
	}
	Array options;
	zarvo_bool force = r_force;
	const Error err = native_error(_desc.complete_code(_data, record(p_code), record(p_path), p_owner,
			reinterpret_cast<zarvo_array *>(&options), &force, reinterpret_cast<zarvo_string *>(&r_call_hint)));
	r_force = force;
	for (int i = 0; i < options.size(); i++) {
		r_options->push_back(CompletionOption(options[i], CompletionOption::KIND_PLAIN_TEXT));
	}
	return err;
}

Error PluginScriptLanguage::complete_code(const String &p_code, const String &p_path, Object *p_owner,
		List<String> *r_options, bool &r_force, String &r_call_hint) {
	List<CompletionOption> options;
	const Error err = complete_code_options(p_code, p_path, p_owner, &options, r_force, r_call_hint);
	for (const List<CompletionOption>::Element *e = options.front(); e; e = e->next()) {
		r_options->push_back(e->get().insert_text);
	}
	return err;
}

void PluginScriptLanguage::indent_code(String &r_code, int p_from_line, int p_to_line) const {
	if (_desc.indent_code) {
		_desc.indent_code(_data, reinterpret_cast<zarvo_string *>(&r_code), p_from_line, p_to_line);
	}
}

void PluginScriptLanguage::add_global_constant(const StringName &p_variable, const Variant &p_value) {
	const String name = p_variable;
	_desc.add_global_constant(_data, record(name), reinterpret_cast<const zarvo_variant *>(&p_value));
}

String PluginScriptLanguage::debug_get_error() const {
	return _desc.debug_get_error ? take_string(_desc.debug_get_error(_data)) : String("Nothing");
}

int PluginScriptLanguage::debug_get_stack_level_count() const {
	return _desc.debug_get_stack_level_count ? _desc.debug_get_stack_level_count(_data) : 1;
}

int PluginScriptLanguage::debug_get_stack_level_line(int p_level) const {
	return _desc.debug_get_stack_level_line ? _desc.debug_get_stack_level_line(_data, p_level) : 1;
}

String PluginScriptLanguage::debug_get_stack_level_function(int p_level) const {
	return _desc.debug_get_stack_level_function ? take_string(_desc.debug_get_stack_level_function(_data, p_level))
												: String("Nothing");
}

String PluginScriptLanguage::debug_get_stack_level_source(int p_level) const {
	return _desc.debug_get_stack_level_source ? take_string(_desc.debug_get_stack_level_source(_data, p_level))
											  : String("Nothing");
}

void PluginScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	if (!_desc.debug_get_stack_level_locals) {
		return;
	}
	PoolStringArray names;
	Array values;
	_desc.debug_get_stack_level_locals(_data, p_level, reinterpret_cast<zarvo_pool_string_array *>(&names),
			reinterpret_cast<zarvo_array *>(&values), p_max_subitems, p_max_depth);
	append_names_and_values(names, values, p_locals, p_values);
}

void PluginScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
		int p_max_subitems, int p_max_depth) {
	if (!_desc.debug_get_stack_level_members) {
		return;
	}
	PoolStringArray names;
	Array values;
	_desc.debug_get_stack_level_members(_data, p_level, reinterpret_cast<zarvo_pool_string_array *>(&names),
			reinterpret_cast<zarvo_array *>(&values), p_max_subitems, p_max_depth);
	append_names_and_values(names, values, p_members, p_values);
}

void PluginScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems,
		int p_max_depth) {
	if (!_desc.debug_get_globals) {
		return;
	}
	PoolStringArray names;
	Array values;
	_desc.debug_get_globals(_data, reinterpret_cast<zarvo_pool_string_array *>(&names),
			reinterpret_cast<zarvo_array *>(&values), p_max_subitems, p_max_depth);
	append_names_and_values(names, values, p_globals, p_values);
}

String PluginScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
		int p_max_subitems, int p_max_depth) {
	if (!_desc.debug_parse_stack_level_expression) {
		return String("Nothing");
	}
	return take_string(_desc.debug_parse_stack_level_expression(_data, p_level, record(p_expression), p_max_subitems,
			p_max_depth));
}

void PluginScriptLanguage::get_recognized_extensions(List<String> *p_extensions) const {
	append_texts(_desc.recognized_extensions, p_extensions);
}

void PluginScriptLanguage::get_public_functions(List<MethodSignature> *p_functions) const {
	if (!_desc.get_public_functions) {
		return;
	}
	Array functions;
	_desc.get_public_functions(_data, reinterpret_cast<zarvo_array *>(&functions));
	for (int i = 0; i < functions.size(); i++) {
		const Variant &entry = functions[i];
		p_functions->push_back(MethodSignature::from_dict(entry.get_type() == Variant::DICTIONARY ? Dictionary(entry) : Dictionary()));
	}
}

void PluginScriptLanguage::get_public_constants(List<Pair<String, Variant>> *p_constants) const {
	if (!_desc.get_public_constants) {
		return;
	}
	Dictionary constants;
	_desc.get_public_constants(_data, reinterpret_cast<zarvo_dictionary *>(&constants));
	for (const Variant *key = constants.next(); key; key = constants.next(key)) {
		p_constants->push_back(Pair<String, Variant>(*key, constants[*key]));
	}
}
