#ifndef ZARVO_RICH_TEXT_EFFECT_H
#define ZARVO_RICH_TEXT_EFFECT_H

// Scripted character effects of rich text. A RichTextEffect is a resource whose script
// names a markup tag (its "bbcode" member, else its file's base name) and processes one
// character at a time through "_process_custom_fx"; the character travels as a
// CharFXTransform, which the script changes in place.

#include "core/dictionary.h"
#include "core/math/vector2.h"
#include "core/color.h"
#include "core/resource.h"

class CharFXTransform : public Reference {
	ZARVO_CLASS(CharFXTransform, Reference);

protected:
	static void register_methods();

public:
	uint64_t relative_index = 0;
	uint64_t absolute_index = 0;
	bool visible = true;
	Vector2 offset;
	Color color = Color(0, 0, 0, 1);
	int32_t character = 0;
	float elapsed_time = 0.0f;
	// Shared, not copied: what a script stores in it stays for later characters.
	Dictionary environment;

	uint64_t get_relative_index() const { return relative_index; }
	void set_relative_index(uint64_t p_index) { relative_index = p_index; }
	uint64_t get_absolute_index() const { return absolute_index; }
	void set_absolute_index(uint64_t p_index) { absolute_index = p_index; }
	float get_elapsed_time() const { return elapsed_time; }
	void set_elapsed_time(float p_time) { elapsed_time = p_time; }
	bool is_visible() const { return visible; }
	void set_visibility(bool p_visible) { visible = p_visible; }
	Vector2 get_offset() const { return offset; }
	void set_offset(const Vector2 &p_offset) { offset = p_offset; }
	Color get_color() const { return color; }
	void set_color(const Color &p_color) { color = p_color; }
	Dictionary get_environment() const { return environment; }
	void set_environment(const Dictionary &p_environment) { environment = p_environment; }
	int get_character() const { return character; }
	void set_character(int p_character) { character = p_character; }

	CharFXTransform() {}
};

class RichTextEffect : public Resource {
	ZARVO_CLASS(RichTextEffect, Resource);

protected:
	static void register_methods() {}

public:
	// The markup tag the effect answers to: nil without a script instance, the script's
	// "bbcode" member when it has one, else the base name of the script's file.
	Variant get_bbcode_name() const;
	// Runs the script on one character; false without a script or without a bool result.
	bool process_effect(const Ref<CharFXTransform> &p_transform);
	// The same with the method's name ("_process_custom_fx") interned by the caller, for
	// calls made for every character.
	bool process_effect(const Ref<CharFXTransform> &p_transform, const StringName &p_method);

	RichTextEffect() {}
};

// Turns "key=value" words into typed values: colours (#rgb, #rrggbb), node paths ($...),
// booleans, numbers (always floats) and otherwise text; a value list "a,b" becomes an
// array. Words without exactly one "=" or without values add nothing.
Dictionary rich_text_parse_expressions(const Vector<String> &p_expressions);

// The kind of a markup parameter value, by the patterns above.
enum RichTextValueKind {
	RICH_TEXT_VALUE_COLOR,
	RICH_TEXT_VALUE_NODE_PATH,
	RICH_TEXT_VALUE_BOOL,
	RICH_TEXT_VALUE_NUMBER,
	RICH_TEXT_VALUE_TEXT,
};
RichTextValueKind rich_text_value_kind(const String &p_value);

#endif // ZARVO_RICH_TEXT_EFFECT_H
