// Export hints: how a member becomes a property that the property list shows and scenes
// store, from an export(...) clause, from a declared type or from its constant value.

#include <atomic>

#include "core/class_db.h"
#include "core/dictionary.h"
#include "core/array.h"
#include "core/resource.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

namespace {

// Hints the property record carries that no engine class declares by name.
const PropertyHint HINT_ARRAY_TYPE = PropertyHint(24);

// Scripts are also parsed on loader threads: the one-time warning is taken atomically.
std::atomic<bool> flags_hint_warned(false);

// Accepts Resource itself as well as the classes derived from it. The equality test admits the
// base class without relying on whether the class query counts a class as its own parent.
bool is_resource_class(const StringName &p_class) {
	return p_class == StringName("Resource") || ClassDB::is_parent_class(p_class, "Resource");
}

} // namespace

// Moves to the next token that is not a newline, which is what lets a clause be spread over
// several lines. The hint readers move with this rather than with a bare advance.
void ZVScriptParser::_export_step() {
	tokenizer->advance();
	while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
		tokenizer->advance();
	}
}

// The token kind is tested first, so the identifier is read only when the token is one. Hint words
// such as FILE or FLAGS arrive as ordinary identifiers, so they are compared by their text,
// including case.
bool ZVScriptParser::_export_is_word(const char *p_word, int p_offset) const {
	return tokenizer->get_token(p_offset) == ZVScriptTokenizer::TK_IDENTIFIER &&
			String(tokenizer->get_token_identifier(p_offset)) == p_word;
}

bool ZVScriptParser::_export_is_string() const {
	return tokenizer->get_token() == ZVScriptTokenizer::TK_CONSTANT &&
			tokenizer->get_token_constant().get_type() == Variant::STRING;
}

// A number of a range: an optional "-" and an int or real constant.
bool ZVScriptParser::_export_read_number(double &r_value) {
	// On success the tokenizer still stands on the number, and the caller has to step past it. On
	// failure r_value is unchanged and no error is set, since the caller knows which bound was
	// expected, but a leading minus has already been consumed.
	bool negative = false;
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_SUB) {
		negative = true;
		_export_step();
	}
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_CONSTANT) {
		return false;
	}
	const Variant &v = tokenizer->get_token_constant();
	if (v.get_type() != Variant::INT && v.get_type() != Variant::REAL) {
		return false;
	}
	r_value = double(v);
	if (negative) {
		r_value *= -1;
	}
	return true;
}

// A list of strings after the hint word, each escaped: enumeration names or flag names.
bool ZVScriptParser::_export_read_string_list(PropertyHint p_hint, bool p_flags) {
	// Entered on the first string, left on the closing parenthesis, which the caller checks again.
	// For ("A", "B") the hint string grows from "A" to "A,B". A trailing comma is rejected,
	// because after a comma the loop returns to the string test and finds the parenthesis there.
	current_export.hint = p_hint;
	bool first = true;
	while (true) {
		if (!_export_is_string()) {
			// The half-built record is cleared before the error is raised, so no hint or partial
			// list outlives a failed clause.
			current_export = PropertyInfo();
			_set_error(p_flags ? "Expected a string constant in the named bit flags hint." :
								 "Expected a string constant in the enumeration hint.");
			return false;
		}
		// A flag rather than a test for an empty hint string: a first name that is itself empty
		// still counts as an entry and gets its separator.
		if (!first) {
			current_export.hint_string += ",";
		}
		first = false;
		current_export.hint_string += String(tokenizer->get_token_constant()).xml_escape();
		_export_step();
		if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
			return true;
		}
		if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
			current_export = PropertyInfo();
			_set_error(p_flags ? "Expected \")\" or \",\" in the named bit flags hint." :
								 "Expected \")\" or \",\" in the enumeration hint.");
			return false;
		}
		_export_step();
	}
}

// Reads one to three numbers into a comma-separated hint string: maximum alone, minimum and
// maximum, or minimum, maximum and step. The hint kind is already set by the caller, so plain and
// exponential ranges share this code. On success the tokenizer stands just after the last number.
bool ZVScriptParser::_export_read_range() {
	double value = 0;
	if (!_export_read_number(value)) {
		current_export = PropertyInfo();
		_set_error("Expected a range in the numeric hint.");
		return false;
	}
	// The first number is stored before its role is known. In (int, 10) the parenthesis follows
	// and the 10 becomes the upper bound of a range from 0; in (int, 5, 10) a comma follows and
	// the 5 remains the lower bound.
	current_export.hint_string = String::from_real(value);
	_export_step();

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
		current_export.hint_string = "0," + current_export.hint_string; // one number is the maximum
		return true;
	}
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
		current_export = PropertyInfo();
		_set_error("Expected \",\" or \")\" in the numeric range hint.");
		return false;
	}
	_export_step();

	if (!_export_read_number(value)) {
		current_export = PropertyInfo();
		_set_error("Expected a number as upper bound in the numeric range hint.");
		return false;
	}
	current_export.hint_string += "," + String::from_real(value);
	_export_step();

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
		return true;
	}
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
		current_export = PropertyInfo();
		_set_error("Expected \",\" or \")\" in the numeric range hint.");
		return false;
	}
	_export_step();

	if (!_export_read_number(value)) {
		current_export = PropertyInfo();
		_set_error("Expected a number as step in the numeric range hint.");
		return false;
	}
	current_export.hint_string += "," + String::from_real(value);
	// Nothing is checked after the step: a fourth number, as in (int, 0, 10, 1, 2), leaves a comma
	// here, which the closing test in _parse_export_clause rejects.
	_export_step();
	return true;
}

// Called with the tokenizer on the first token after the comma that follows the type. False means
// the error is already set and the record cleared. True does not prove the clause is well formed:
// the caller still demands the closing parenthesis, and some branches rely on that.
bool ZVScriptParser::_export_read_type_hint(ClassNode *p_class, Variant::Type p_type) {
	switch (p_type) {
		case Variant::STRING: {
			if (_export_is_string()) {
				return _export_read_string_list(PROPERTY_HINT_ENUM, false);
			}
			if (_export_is_word("DIR")) {
				_export_step();
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
					current_export.hint = PROPERTY_HINT_DIR;
					return true;
				}
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" or \",\" in the hint.");
					return false;
				}
				// After DIR the one option is GLOBAL, and it needs a tool script. The hint is set
				// once both tests have passed.
				_export_step();
				if (!_export_is_word("GLOBAL")) {
					current_export = PropertyInfo();
					_set_error("Expected \"GLOBAL\" after comma in the directory hint.");
					return false;
				}
				if (!p_class->tool) {
					current_export = PropertyInfo();
					_set_error("Global filesystem hints may only be used in tool scripts.");
					return false;
				}
				current_export.hint = PROPERTY_HINT_GLOBAL_DIR;
				_export_step();
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" in the hint.");
					return false;
				}
				return true;
			}
			if (_export_is_word("FILE")) {
				current_export.hint = PROPERTY_HINT_FILE;
				_export_step();
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
					_export_step();
					// Accepted forms are FILE, FILE with a filter, FILE with GLOBAL, and FILE with
					// GLOBAL and a filter. The flag picks the error text: once GLOBAL has been
					// read, a filter string is all that may follow the next comma.
					bool global = false;
					if (_export_is_word("GLOBAL")) {
						if (!p_class->tool) {
							current_export = PropertyInfo();
							_set_error("Global filesystem hints may only be used in tool scripts.");
							return false;
						}
						global = true;
						current_export.hint = PROPERTY_HINT_GLOBAL_FILE;
						_export_step();
						if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
							return true;
						} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
							_export_step();
						} else {
							current_export = PropertyInfo();
							_set_error("Expected \")\" or \",\" in the hint.");
							return false;
						}
					}
					if (!_export_is_string()) {
						current_export = PropertyInfo();
						_set_error(global ? "Expected string constant with filter." :
											"Expected \"GLOBAL\" or string constant with filter.");
						return false;
					}
					// The filter is one string taken as written, unlike the names of a list, which
					// are escaped and joined.
					current_export.hint_string = tokenizer->get_token_constant();
					_export_step();
				}
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" in the hint.");
					return false;
				}
				return true;
			}
			if (_export_is_word("MULTILINE")) {
				current_export.hint = PROPERTY_HINT_MULTILINE_TEXT;
				_export_step();
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" in the hint.");
					return false;
				}
				return true;
			}
			return true; // nothing known: the closing step reports the clause
		}
		case Variant::INT:
		case Variant::REAL: {
			// Flags, layers and named choices are for integers. A real skips this block, so
			// (float, "A") reaches the range reader and fails there for want of a number.
			if (p_type == Variant::INT) {
				if (_export_is_word("FLAGS")) {
					_export_step();
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
						// exchange returns the previous value, so of several threads arriving
						// together exactly one sees false and reports the warning. The clause
						// itself is accepted and stays a plain integer without a hint.
						if (!flags_hint_warned.exchange(true)) {
							report_error("_parse_class", __FILE__, __LINE__,
									"This method has been deprecated and will be removed in the future.",
									"Exporting bit flags hint requires string constants.", ERR_KIND_WARNING);
						}
						return true;
					}
					if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
						current_export = PropertyInfo();
						_set_error("Expected \",\" in the bit flags hint.");
						return false;
					}
					_export_step();
					return _export_read_string_list(PROPERTY_HINT_FLAGS, true);
				}
				struct Layer {
					const char *word;
					PropertyHint hint;
					const char *message;
				} layers[] = {
					{ "LAYERS_2D_RENDER", PROPERTY_HINT_LAYERS_2D_RENDER, "Expected \")\" in the layers 2D render hint." },
					{ "LAYERS_2D_PHYSICS", PROPERTY_HINT_LAYERS_2D_PHYSICS, "Expected \")\" in the layers 2D physics hint." },
					{ "LAYERS_3D_RENDER", PROPERTY_HINT_LAYERS_3D_RENDER, "Expected \")\" in the layers 3D render hint." },
					{ "LAYERS_3D_PHYSICS", PROPERTY_HINT_LAYERS_3D_PHYSICS, "Expected \")\" in the layers 3D physics hint." },
				};
				// The layer words differ just in the hint they select and the message they give,
				// so one loop serves them. The hint is written after the parenthesis has been
				// seen.
				for (const Layer &layer : layers) {
					if (_export_is_word(layer.word)) {
						_export_step();
						if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
							current_export = PropertyInfo();
							_set_error(layer.message);
							return false;
						}
						current_export.hint = layer.hint;
						return true;
					}
				}
				if (_export_is_string()) {
					return _export_read_string_list(PROPERTY_HINT_ENUM, false);
				}
			}
			if (_export_is_word("EASE")) {
				current_export.hint = PROPERTY_HINT_EXP_EASING;
				_export_step();
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" in the hint.");
					return false;
				}
				return true;
			}
			if (_export_is_word("EXP")) {
				current_export.hint = PROPERTY_HINT_EXP_RANGE;
				_export_step();
				// A bare EXP is complete in itself and leaves the hint string unset. With a comma,
				// the numbers that follow are read just like those of a plain range.
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
					return true;
				}
				if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
					current_export = PropertyInfo();
					_set_error("Expected \")\" or \",\" in the exponential range hint.");
					return false;
				}
				_export_step();
			} else {
				// No word matched, so the tokens must be numbers. The tokenizer has not moved, and
				// the range reader starts on this same token.
				current_export.hint = PROPERTY_HINT_RANGE;
			}
			return _export_read_range();
		}
		case Variant::COLOR: {
			if (_export_is_word("RGB")) {
				current_export.hint = PROPERTY_HINT_COLOR_NO_ALPHA;
				_export_step();
				return true;
			}
			// RGBA changes nothing in the record, as the plain colour property already stands for
			// it. The word is merely consumed so that the closing test finds the parenthesis.
			if (_export_is_word("RGBA")) {
				_export_step();
				return true;
			}
			current_export = PropertyInfo();
			_set_error("Color type hint expects RGB or RGBA as hints.");
			return false;
		}
		default: {
			current_export = PropertyInfo();
			_set_error("Type \"" + Variant::get_type_name(p_type) + "\" can't take hints.");
			return false;
		}
	}
}

// Entered with the tokenizer on the token before the clause's contents, which the first step
// passes. current_export must be blank on entry, because usage bits are or-ed in and hint strings
// appended. EXPORT_READ leaves the record filled and the tokenizer just after the closing
// parenthesis.
ZVScriptParser::ExportClauseResult ZVScriptParser::_parse_export_clause(ClassNode *p_class) {
	_export_step();
	parenthesis++;

	String element_prefix;
	bool is_array = false;

	// Peels off the leading Array words that have a comma after them; the last type stays for the
	// code below. For (Array, Array, int) the first pass sets is_array and the second adds the
	// number of ARRAY and a colon, so the prefix names the nesting inside the outermost array. A
	// lone (Array) does not enter the loop and is an ordinary built-in type.
	while (tokenizer->get_token() == ZVScriptTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token_type() == Variant::ARRAY &&
			tokenizer->get_token(1) == ZVScriptTokenizer::TK_COMMA) {
		tokenizer->advance(2);
		if (is_array) {
			element_prefix += String::from_int64(Variant::ARRAY) + ":";
		}
		is_array = true;
	}

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_BUILT_IN_TYPE) {
		const Variant::Type type = tokenizer->get_token_type();
		if (type == Variant::NIL) {
			_set_error("Can't export null type.");
			return EXPORT_FAILED;
		}
		if (type == Variant::OBJECT) {
			_set_error("Can't export raw object type.");
			return EXPORT_FAILED;
		}
		current_export.type = type;
		current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
		_export_step();

		if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
			_export_step();
			if (!_export_read_type_hint(p_class, type)) {
				return EXPORT_FAILED;
			}
		}
	} else {
		// The count is raised for the expression and lowered before the result is examined, so a
		// null result leaves this inner level balanced.
		parenthesis++;
		Node *subexpr = _parse_and_reduce_expression(p_class, true, true);
		parenthesis--;
		if (!subexpr) {
			// No error is set here for a null expression; whether the clause is skipped or failed
			// depends on the completion recovery.
			return _recover_from_completion() ? EXPORT_SKIPPED : EXPORT_FAILED;
		}
		if (subexpr->type != Node::TYPE_CONSTANT) {
			current_export = PropertyInfo();
			_set_error("Expected a constant expression.");
			return EXPORT_FAILED;
		}

		const Variant &constant = static_cast<ConstantNode *>(subexpr)->value;
		if (constant.get_type() == Variant::OBJECT) {
			ZVScriptNativeClass *native_class = Object::cast_to<ZVScriptNativeClass>(constant.get_validated_object());
			if (native_class && is_resource_class(native_class->get_name())) {
				current_export.type = Variant::OBJECT;
				current_export.hint = PROPERTY_HINT_RESOURCE_TYPE;
				current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
				current_export.hint_string = native_class->get_name();
				current_export.class_name = native_class->get_name();
			} else {
				current_export = PropertyInfo();
				_set_error("The export hint isn't a resource type.");
				return EXPORT_FAILED;
			}
		} else if (constant.get_type() == Variant::DICTIONARY) {
			// A named enumeration: its names, capitalised, offered as choices or flags.
			current_export.type = Variant::INT;
			current_export.hint = PROPERTY_HINT_ENUM;
			// The expression ends before the comma, so the optional FLAGS word is read here. The
			// hint must be settled before the loop below, which uses it to decide how entries are
			// written.
			if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
				_export_step();
				if (!_export_is_word("FLAGS")) {
					current_export = PropertyInfo();
					_set_error("Expected \"FLAGS\" after comma.");
					return EXPORT_FAILED;
				}
				_export_step();
				current_export.hint = PROPERTY_HINT_FLAGS;
			}
			current_export.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;

			Dictionary enum_values = constant;
			const Array keys = enum_values.keys();
			bool first = true;
			for (int i = 0; i < keys.size(); i++) {
				const Variant value = enum_values[keys[i]];
				// Entries whose value is not an integer are left out. The separator depends on
				// first and not on the index, so skipping the entry at index 0 leaves no leading
				// comma.
				if (value.get_type() != Variant::INT) {
					continue;
				}
				if (!first) {
					current_export.hint_string += ",";
				}
				first = false;
				current_export.hint_string += String(keys[i]).camel_to_snake_case().capitalize().xml_escape();
				// Choices carry their value, since an enumeration may have gaps: MoveFast = 3
				// gives "Move Fast:3". Flags are listed by name alone.
				if (current_export.hint == PROPERTY_HINT_ENUM) {
					current_export.hint_string += ":" + String(value).xml_escape();
				}
			}
		} else {
			current_export = PropertyInfo();
			_set_error("Expected type for export.");
			return EXPORT_FAILED;
		}
	}

	if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
		current_export = PropertyInfo();
		_set_error("Expected \")\" or \",\" after the export hint.");
		return EXPORT_FAILED;
	}
	// A plain advance instead of _export_step: a newline after the clause is left in place for the
	// caller to see.
	tokenizer->advance();
	parenthesis--;

	// The element's type and hint are packed into the string first, because the last two
	// assignments overwrite them with those of the array. (Array, int, 0, 10) becomes the number
	// of INT, a slash, the number of the range hint, a colon and then the bounds. Without a hint
	// the slash part is missing, but the colon stays.
	if (is_array) {
		element_prefix += String::from_int64(current_export.type);
		if (current_export.hint != PROPERTY_HINT_NONE) {
			element_prefix += "/" + String::from_int64(current_export.hint);
		}
		current_export.hint_string = element_prefix + ":" + current_export.hint_string;
		current_export.hint = HINT_ARRAY_TYPE;
		current_export.type = Variant::ARRAY;
	}
	return EXPORT_READ;
}

// Fills the record from the declared type of a member. Native classes that are not resources leave
// the switch through the break and share the error below with the remaining kinds.
bool ZVScriptParser::_export_from_type(ClassNode::Member &r_member) {
	switch (r_member.data_type.kind) {
		case DataType::BUILTIN: {
			r_member.export_info.type = r_member.data_type.builtin_type;
			return true;
		}
		case DataType::NATIVE: {
			if (is_resource_class(r_member.data_type.native_type)) {
				r_member.export_info.type = Variant::OBJECT;
				r_member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
				r_member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
				r_member.export_info.hint_string = r_member.data_type.native_type;
				r_member.export_info.class_name = r_member.data_type.native_type;
				return true;
			}
		} break;
		default:
			break;
	}
	_set_error("Invalid export type. Only built-in and native resource types can be exported.", r_member.line);
	return false;
}

// Infers the property from the assigned constant. The value is vetted before export_info is
// touched, so a non-constant, a null or a container with an unsuitable element leaves the record
// as it was.
bool ZVScriptParser::_export_from_value(ClassNode::Member &r_member, Node *p_value) {
	if (p_value->type != Node::TYPE_CONSTANT) {
		_set_error("Type-less export needs a constant expression assigned to infer type.");
		return false;
	}
	const Variant &value = static_cast<ConstantNode *>(p_value)->value;
	if (value.get_type() == Variant::NIL) {
		_set_error("Can't accept a null constant expression for inferring export type.");
		return false;
	}
	if (!_check_exportable_value(value, r_member.line)) {
		return false;
	}
	r_member.export_info.type = value.get_type();
	r_member.export_info.usage |= PROPERTY_USAGE_SCRIPT_VARIABLE;
	if (value.get_type() == Variant::OBJECT) {
		Object *obj = value.get_validated_object();
		// The cast also turns away a null object, so get_class below runs on an existing resource.
		// The hint therefore names the class of the assigned instance.
		if (!Object::cast_to<Resource>(obj)) {
			_set_error("The exported constant isn't a type or resource.");
			return false;
		}
		r_member.export_info.hint = PROPERTY_HINT_RESOURCE_TYPE;
		r_member.export_info.hint_string = obj->get_class();
	}
	return true;
}

bool ZVScriptParser::_check_exportable_value(const Variant &p_value, int p_line) {
	// Containers are walked without recursion: a value from outside may nest deeply.
	Vector<Variant> pending;
	// The vector serves as a stack. For [1, [2, 3]] the outer array is replaced by its two
	// elements, 1 is taken, then the inner array is replaced by 2 and 3. An empty container adds
	// nothing and passes.
	pending.push_back(p_value);
	while (pending.size()) {
		// This has to be a copy: the resize on the next step destroys the slot it came from.
		const Variant value = pending[pending.size() - 1];
		pending.resize(pending.size() - 1);
		if (value.get_type() == Variant::ARRAY) {
			const Array arr = value;
			// Pushed from last to first, so that elements are taken off in their own order.
			for (int i = arr.size() - 1; i >= 0; i--) {
				pending.push_back(arr[i]);
			}
			continue;
		}
		if (value.get_type() == Variant::DICTIONARY) {
			const Dictionary dict = value;
			const Array values = dict.values();
			for (int i = values.size() - 1; i >= 0; i--) {
				pending.push_back(values[i]);
			}
			continue;
		}
		const DataType type = _type_from_value(value);
		if (type.kind == DataType::BUILTIN) {
			continue;
		}
		if (type.kind == DataType::NATIVE && is_resource_class(type.native_type)) {
			continue;
		}
		// Reported at the line passed in by the caller, since an element inside a container has no
		// line of its own here. The first unsuitable value ends the walk.
		_set_error("Invalid export type. Only built-in and native resource types can be exported.", p_line);
		return false;
	}
	return true;
}
