/*
 * Lets a script restyle rich text one character at a time, and turns the parameters of a markup
 * tag into typed values. An effect hands its script a shared transform object and takes a bool
 * back. Separately, "key=value" words are split, and each value is classified by four patterns
 * tried in a fixed order before it is converted. The compiled patterns are shared by the whole
 * process, while each classification makes its own match data.
 */
#include "scene/gui/rich_text_effect.h"

#include "core/array.h"
#include "core/class_db.h"
#include "core/node_path.h"
#include "core/pcre2_support.h"
#include "core/script_language.h"

void CharFXTransform::register_methods() {
	const StringName cls = get_class_static();
	ClassDB::bind_method("get_relative_index", &CharFXTransform::get_relative_index);
	ClassDB::bind_method("set_relative_index", &CharFXTransform::set_relative_index);
	ClassDB::bind_method("get_absolute_index", &CharFXTransform::get_absolute_index);
	ClassDB::bind_method("set_absolute_index", &CharFXTransform::set_absolute_index);
	ClassDB::bind_method("get_elapsed_time", &CharFXTransform::get_elapsed_time);
	ClassDB::bind_method("set_elapsed_time", &CharFXTransform::set_elapsed_time);
	ClassDB::bind_method("is_visible", &CharFXTransform::is_visible);
	ClassDB::bind_method("set_visibility", &CharFXTransform::set_visibility);
	ClassDB::bind_method("get_offset", &CharFXTransform::get_offset);
	ClassDB::bind_method("set_offset", &CharFXTransform::set_offset);
	ClassDB::bind_method("get_color", &CharFXTransform::get_color);
	ClassDB::bind_method("set_color", &CharFXTransform::set_color);
	ClassDB::bind_method("get_environment", &CharFXTransform::get_environment);
	ClassDB::bind_method("set_environment", &CharFXTransform::set_environment);
	ClassDB::bind_method("get_character", &CharFXTransform::get_character);
	ClassDB::bind_method("set_character", &CharFXTransform::set_character);

	// Each property names its accessors by the strings bound above, so a renamed binding must be
	// changed here too.
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "relative_index"), "set_relative_index", "get_relative_index");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "absolute_index"), "set_absolute_index", "get_absolute_index");
	ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "elapsed_time"), "set_elapsed_time", "get_elapsed_time");
	ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "visible"), "set_visibility", "is_visible");
	ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "offset"), "set_offset", "get_offset");
	ClassDB::add_property(cls, PropertyInfo(Variant::COLOR, "color"), "set_color", "get_color");
	ClassDB::add_property(cls, PropertyInfo(Variant::DICTIONARY, "env"), "set_environment", "get_environment");
	ClassDB::add_property(cls, PropertyInfo(Variant::INT, "character"), "set_character", "get_character");
}

Variant RichTextEffect::get_bbcode_name() const {
	ScriptInstance *instance = get_script_instance();
	if (!instance) {
		return Variant();
	}
	Variant name;
	// The member is returned as it is stored, whatever its type, which is why the result is a
	// Variant.
	if (instance->get("bbcode", name)) {
		return name;
	}
	const Script *script = Object::cast_to<Script>(instance->get_script().get());
	return script ? script->get_path().get_file().get_basename() : String();
}

bool RichTextEffect::process_effect(const Ref<CharFXTransform> &p_transform) {
	return process_effect(p_transform, StringName("_process_custom_fx"));
}

bool RichTextEffect::process_effect(const Ref<CharFXTransform> &p_transform, const StringName &p_method) {
	ScriptInstance *instance = get_script_instance();
	if (!instance) {
		return false;
	}
	// The Variant refers to the caller's transform object, so what the script changes on it is
	// there when the call returns.
	const Variant arg = p_transform;
	const Variant *args[1] = { &arg };
	Variant::CallError error;
	const Variant result = instance->call(p_method, args, 1, error);
	// The type is tested before the conversion: a script returning 1 counts as false.
	return result.get_type() == Variant::BOOL && bool(result);
}

namespace {

// The value patterns, compiled once for the whole process. A number is an optional minus,
// digits and an optional fraction: nothing else may lead it.
struct ValuePatterns {
	// Same order as the sources below and as the kinds array in rich_text_value_kind: the three
	// must change together.
	pcre2_code_32 *codes[4] = {};

	// The patterns live as long as the process: they take the library's own allocator, so
	// that the engine's count of live blocks does not hold them.
	ValuePatterns() {
		// "#fff" is a colour but "#ffff" is text; "-1.5" is a number but "+1", ".5" and "1." are
		// text. The second pattern asks only for a leading dollar sign, so the rest of a path is
		// not checked.
		static const char *const sources[4] = {
			"^#([A-Fa-f0-9]{6}|[A-Fa-f0-9]{3})$",
			"^\\$",
			"^(true|false)$",
			"^-?\\d+(\\.\\d+)?$",
		};
		for (int i = 0; i < 4; i++) {
			String error;
			codes[i] = pcre2_support::compile(String(sources[i]), 0, nullptr, error);
		}
	}
};

// The match data of one value, so that values may be typed on any thread.
struct ValueMatch {
	// Four offset pairs are enough: no pattern has more than one group, which needs two pairs.
	pcre2_match_data_32 *data = pcre2_match_data_create_32(4, nullptr);
	pcre2_match_context_32 *context = pcre2_support::create_match_context(nullptr);

	~ValueMatch() {
		pcre2_match_data_free_32(data);
		pcre2_match_context_free_32(context);
	}
	ValueMatch() {}
	// A copy would free the same match data and context a second time.
	ValueMatch(const ValueMatch &) = delete;
	ValueMatch &operator=(const ValueMatch &) = delete;

	bool search(const pcre2_code_32 *p_code, const String &p_subject) const {
		// A missing pattern or missing match data counts as no match, so the value ends up as
		// text. The library returns a negative number both for no match and for an error.
		return p_code && data &&
				pcre2_match_32(p_code, pcre2_support::code_units(p_subject), PCRE2_SIZE(p_subject.length()), 0, 0, data, context) >= 0;
	}
};

const ValuePatterns &value_patterns() {
	// The language runs this initialiser once even if several threads arrive together. The object
	// is not deleted, so it outlasts the destruction of static objects.
	static ValuePatterns *patterns = new ValuePatterns();
	return *patterns;
}

} // namespace

RichTextValueKind rich_text_value_kind(const String &p_value) {
	const ValuePatterns &p = value_patterns();
	const ValueMatch match;
	const RichTextValueKind kinds[4] = { RICH_TEXT_VALUE_COLOR, RICH_TEXT_VALUE_NODE_PATH, RICH_TEXT_VALUE_BOOL,
		RICH_TEXT_VALUE_NUMBER };
	for (int i = 0; i < 4; i++) {
		if (match.search(p.codes[i], p_value)) {
			return kinds[i];
		}
	}
	return RICH_TEXT_VALUE_TEXT;
}

Dictionary rich_text_parse_expressions(const Vector<String> &p_expressions) {
	Dictionary result;
	for (int i = 0; i < p_expressions.size(); i++) {
		const Vector<String> parts = p_expressions[i].split("=", true);
		// "a=b=c" splits into three parts and "a" into one; both are skipped. "a=" gives two, the
		// second empty, and is dropped further down for having no values.
		if (parts.size() != 2) {
			continue;
		}
		// Empty pieces are dropped here: "v=1,,2" has two values.
		const Vector<String> values = parts[1].split(",", false);
		Array typed;
		for (int v = 0; v < values.size(); v++) {
			const String &value = values[v];
			switch (rich_text_value_kind(value)) {
				case RICH_TEXT_VALUE_COLOR:
					typed.push_back(Color::html(value));
					break;
				case RICH_TEXT_VALUE_NODE_PATH:
					// The dollar sign only marks the kind and is cut off: "$A/B" becomes the path
					// "A/B".
					typed.push_back(NodePath(value.substr(1, value.length() - 1)));
					break;
				case RICH_TEXT_VALUE_BOOL:
					// "$" also matches before a final line feed: such a value is neither.
					if (value == "true") {
						typed.push_back(true);
					} else if (value == "false") {
						typed.push_back(false);
					}
					break;
				case RICH_TEXT_VALUE_NUMBER:
					typed.push_back(value.to_double());
					break;
				case RICH_TEXT_VALUE_TEXT:
					typed.push_back(value);
					break;
			}
		}
		if (typed.size() == 0) {
			continue;
		}
		// One value is stored bare and several as an array: "v=5" gives 5.0, "v=5,6" gives [5.0,
		// 6.0]. A repeated key keeps its last value.
		result[parts[0]] = typed.size() > 1 ? Variant(typed) : typed[0];
	}
	return result;
}
