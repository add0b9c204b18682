/*
 * Turns script text or a compiled token stream into a tree of nodes, then checks its static types.
 * Both entry points clear the old state, attach a tokenizer and run _parse, which builds the main
 * class, resolves inheritance, checks member types and then function bodies, and stops after a
 * stage that leaves an error. The tokenizer is freed when the parse ends, while the nodes stay in
 * chunks held by the parser until the next clear. The error, the completion context and the
 * current class, function and block are fields these steps share.
 */
#include "modules/zvscript/zvscript_parser.h"

#include "core/class_db.h"
#include "core/error_macros.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_values.h"

static String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

// ---- Static types ----

String ZVScriptParser::DataType::to_string() const {
	if (!has_type) {
		return "var";
	}
	switch (kind) {
		case BUILTIN: {
			if (builtin_type == Variant::NIL) {
				return "null";
			}
			return Variant::get_type_name(builtin_type);
		}
		case NATIVE: {
			if (is_meta_type) {
				return "ZVScriptNativeClass";
			}
			return String(native_type);
		}
		// A global class name wins, even for a meta type. Without one the case falls through and
		// the type is named like any other script: by its own name, then its file name, then its
		// engine class.
		case ZVSCRIPT: {
			Ref<ZVScript> zvs;
			zvs = script_type;
			if (zvs.is_valid() && !String(zvs->global_class_name).empty()) {
				return String(zvs->global_class_name);
			}
			[[fallthrough]];
		}
		case SCRIPT: {
			if (is_meta_type) {
				return script_type.is_valid() ? script_type->get_class() : String();
			}
			if (script_type.is_valid()) {
				const String name = script_type->get_name();
				if (!name.empty()) {
					return name;
				}
				const String path = script_type->get_path();
				const String file = path.substr(MAX(path.rfind("/"), path.rfind("\\")) + 1);
				if (!file.empty()) {
					return file;
				}
			}
			return String(native_type);
		}
		case CLASS: {
			ERR_FAIL_COND_V(!class_type, String());
			if (is_meta_type) {
				return "ZVScript";
			}
			if (String(class_type->name).empty()) {
				return "self";
			}
			return String(class_type->name);
		}
		case UNRESOLVED: {
		} break;
	}
	return "Unresolved";
}

// The relation has a direction: BASIS accepts a VECTOR3, but VECTOR3 as a target falls to the
// default and accepts nothing except itself. A NIL target takes any source, while a NIL source
// fits just NIL and OBJECT.
bool zvscript_implicit_conversion_allowed(Variant::Type p_from, Variant::Type p_to) {
	if (p_from == p_to) {
		return true;
	}
	if (p_to == Variant::NIL) {
		return true;
	}
	if (p_from == Variant::NIL) {
		return p_to == Variant::OBJECT;
	}
	switch (p_to) {
		case Variant::BOOL:
			return p_from == Variant::INT || p_from == Variant::REAL;
		case Variant::INT:
			return p_from == Variant::BOOL || p_from == Variant::REAL;
		case Variant::REAL:
			return p_from == Variant::BOOL || p_from == Variant::INT;
		case Variant::STRING:
			return p_from == Variant::NODE_PATH;
		case Variant::TRANSFORM2D:
			return p_from == Variant::TRANSFORM;
		case Variant::QUAT:
			return p_from == Variant::BASIS;
		case Variant::BASIS:
			return p_from == Variant::QUAT || p_from == Variant::VECTOR3;
		case Variant::TRANSFORM:
			return p_from == Variant::TRANSFORM2D || p_from == Variant::QUAT || p_from == Variant::BASIS;
		case Variant::COLOR:
			return p_from == Variant::STRING || p_from == Variant::INT;
		case Variant::NODE_PATH:
			return p_from == Variant::STRING;
		case Variant::_RID:
			return p_from == Variant::OBJECT;
		case Variant::ARRAY:
			// The range test relies on the pool array types lying next to each other in
			// Variant::Type, from POOL_BYTE_ARRAY to POOL_COLOR_ARRAY. A type inserted between
			// them would be accepted too.
			return p_from >= Variant::POOL_BYTE_ARRAY && p_from <= Variant::POOL_COLOR_ARRAY;
		case Variant::POOL_BYTE_ARRAY:
		case Variant::POOL_INT_ARRAY:
		case Variant::POOL_REAL_ARRAY:
		case Variant::POOL_STRING_ARRAY:
		case Variant::POOL_VECTOR2_ARRAY:
		case Variant::POOL_VECTOR3_ARRAY:
		case Variant::POOL_COLOR_ARRAY:
			return p_from == Variant::ARRAY;
		default:
			return false;
	}
}

// An engine class name as the class registry knows it: the "_" form where only that exists.
static StringName registered_class_name(const StringName &p_name) {
	if (!ClassDB::class_exists(p_name)) {
		// The prefixed name is not looked up, so a name registered in neither form also comes back
		// with the underscore.
		return StringName("_" + String(p_name));
	}
	return p_name;
}

static bool class_is_or_derives(const StringName &p_class, const StringName &p_base) {
	return p_class == p_base || ClassDB::is_parent_class(p_class, p_base);
}

// Decides whether a value of type p_expression may go where p_container is expected. Built-in
// types are settled first. For the rest, the expression is reduced to an engine class, a script
// and a class of this tree, and the container's kind selects which of these is compared or walked
// up to its bases. An untyped side fits everything, but an unresolved one is an error, so names
// must be resolved before the call.
bool ZVScriptParser::_is_type_compatible(const DataType &p_container, const DataType &p_expression,
		bool p_allow_implicit_conversion) const {
	if (!check_types || for_completion) {
		return true;
	}
	if (!p_container.has_type || !p_expression.has_type) {
		return true;
	}
	ERR_FAIL_COND_V(p_container.kind == DataType::UNRESOLVED, false);
	ERR_FAIL_COND_V(p_expression.kind == DataType::UNRESOLVED, false);

	if (p_container.kind == DataType::BUILTIN && p_expression.kind == DataType::BUILTIN) {
		bool valid = p_container.builtin_type == p_expression.builtin_type;
		if (p_allow_implicit_conversion) {
			// The expression is the source and the container the target. An INT value for a REAL
			// container fails the equality test and passes here, but only when the caller allows
			// conversion.
			valid = valid || zvscript_implicit_conversion_allowed(p_expression.builtin_type, p_container.builtin_type);
		}
		return valid;
	}
	if (p_container.kind == DataType::BUILTIN) {
		// The expression is an object type from here on, so the one built-in container that can
		// hold it is OBJECT.
		return p_container.builtin_type == Variant::OBJECT;
	}
	if (p_expression.kind == DataType::BUILTIN) {
		// The reverse case: of the built-in values, only null fits a container typed as a class or
		// script.
		return p_expression.builtin_type == Variant::NIL;
	}

	StringName expr_native;
	Ref<Script> expr_script;
	ClassNode *expr_class = nullptr;

	switch (p_expression.kind) {
		case DataType::NATIVE: {
			// An engine type alone does not show that the object carries the wanted script, so a
			// plain Node is refused where a script extending Node is expected.
			if (p_container.kind != DataType::NATIVE) {
				return false;
			}
			expr_native = p_expression.is_meta_type ? StringName("ZVScriptNativeClass") : p_expression.native_type;
		} break;
		case DataType::SCRIPT:
		case DataType::ZVSCRIPT: {
			if (p_container.kind == DataType::CLASS) {
				return false;
			}
			if (p_expression.is_meta_type) {
				expr_native = p_expression.script_type.is_valid() ? StringName(p_expression.script_type->get_class()) : StringName();
			} else {
				expr_script = p_expression.script_type;
				expr_native = expr_script.is_valid() ? expr_script->get_instance_base_type() : StringName();
			}
		} break;
		case DataType::CLASS: {
			if (p_expression.is_meta_type) {
				expr_native = "ZVScript";
			} else {
				expr_class = p_expression.class_type;
				ClassNode *last = expr_class;
				// Climbs through the classes of this tree to the last one whose base lies outside
				// it. With A extending B and B extending Node, the walk ends at B, whose base type
				// supplies the engine class Node for A as well.
				while (last && last->base_type.kind == DataType::CLASS) {
					last = last->base_type.class_type;
				}
				if (last) {
					expr_native = last->base_type.native_type;
					expr_script = last->base_type.script_type;
				}
			}
		} break;
		default:
			break;
	}

	// Both sides of an engine class comparison must use the registry's spelling. The container's
	// name gets the same treatment in the NATIVE case below.
	expr_native = registered_class_name(expr_native);

	switch (p_container.kind) {
		case DataType::NATIVE: {
			if (p_container.is_meta_type) {
				return class_is_or_derives(expr_native, "ZVScriptNativeClass");
			}
			return class_is_or_derives(expr_native, registered_class_name(p_container.native_type));
		}
		case DataType::ZVSCRIPT:
		case DataType::SCRIPT: {
			if (p_container.is_meta_type) {
				return class_is_or_derives(expr_native, "ZVScript");
			}
			// The main class is head, because _parse allocates it before any other node. A tree
			// node and a script resource can't be compared by pointer, so the path links the two.
			if (expr_class == head && p_container.script_type.is_valid() &&
					p_container.script_type->get_path() == self_path) {
				return true; // this file's own class against its own script
			}
			Ref<Script> walk = expr_script;
			while (walk.is_valid()) {
				if (walk == p_container.script_type) {
					return true;
				}
				walk = walk->get_base_script();
			}
			return false;
		}
		case DataType::CLASS: {
			if (p_container.is_meta_type) {
				return class_is_or_derives(expr_native, "ZVScript");
			}
			if (p_container.class_type == head && expr_script.is_valid() && expr_script->get_path() == self_path) {
				return true;
			}
			ClassNode *walk = expr_class;
			while (walk) {
				if (walk == p_container.class_type) {
					return true;
				}
				if (walk->base_type.kind != DataType::CLASS) {
					break;
				}
				walk = walk->base_type.class_type;
			}
			return false;
		}
		default:
			break;
	}
	return false;
}

// Derives the type of a known value. A value that is itself a script becomes a meta type, an
// object with a script attached gets that script as its type, and any other object gets its engine
// class.
ZVScriptParser::DataType ZVScriptParser::_type_from_value(const Variant &p_value) const {
	DataType result;
	result.has_type = true;
	result.is_constant = true;
	result.kind = DataType::BUILTIN;
	result.builtin_type = p_value.get_type();

	if (result.builtin_type == Variant::OBJECT) {
		Object *obj = p_value.get_validated_object();
		if (!obj) {
			// With no live object there is no class to read, so the result is untyped, which
			// _is_type_compatible accepts everywhere.
			return DataType();
		}
		result.native_type = obj->get_class_name();
		Ref<Script> scr;
		{
			Script *as_script = Object::cast_to<Script>(obj);
			if (as_script) {
				result.is_meta_type = true;
				scr = Ref<Script>(as_script);
			} else {
				result.is_meta_type = false;
				scr = Ref<Script>::from_variant(obj->get_script());
			}
		}
		if (scr.is_valid()) {
			result.script_type = scr;
			result.kind = Object::cast_to<ZVScript>(scr.ptr()) ? DataType::ZVSCRIPT : DataType::SCRIPT;
			// Replaces the object's own class with the engine class the script's instances are
			// built on. For a script value that extends Node this gives Node, not the class of the
			// script resource.
			result.native_type = scr->get_instance_base_type();
		} else {
			result.kind = DataType::NATIVE;
		}
	}
	return result;
}

// ---- Nodes ----

ZVScriptParser::Node *ZVScriptParser::_get_default_value_for_type(const DataType &p_type, int p_line) {
	// Arrays and dictionaries become empty literal nodes, and other built-in types a constant
	// built without arguments, such as 0 for INT. Untyped, OBJECT and class types fall to the last
	// branch, where the constant keeps its initial null value.
	Node *result;
	if (p_type.has_type && p_type.kind == DataType::BUILTIN && p_type.builtin_type != Variant::NIL &&
			p_type.builtin_type != Variant::OBJECT) {
		if (p_type.builtin_type == Variant::ARRAY) {
			result = alloc_node<ArrayNode>();
		} else if (p_type.builtin_type == Variant::DICTIONARY) {
			result = alloc_node<DictionaryNode>();
		} else {
			ConstantNode *c = alloc_node<ConstantNode>();
			Variant::CallError err;
			c->value = Variant::construct(p_type.builtin_type, nullptr, 0, err);
			c->datatype = _type_from_value(c->value);
			result = c;
		}
	} else {
		ConstantNode *c = alloc_node<ConstantNode>();
		c->datatype = _type_from_value(c->value);
		result = c;
	}
	// Overrides the line alloc_node took from the tokenizer, which may already have moved past the
	// declaration.
	result->line = p_line;
	return result;
}

// Expects the tokenizer on the token before the type, since it advances first, and on success
// leaves it on the first token after the type. A misplaced void or a token that cannot start a
// type returns false without setting an error, while a malformed dotted name sets one.
bool ZVScriptParser::_parse_type(DataType &r_type, bool p_can_be_void) {
	tokenizer->advance();
	r_type.has_type = true;

	bool finished = true;

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
		completion_cursor = StringName();
		completion_type = COMPLETION_TYPE_HINT;
		completion_class = current_class;
		completion_function = current_function;
		completion_line = tokenizer->get_token_line();
		completion_argument = 0;
		completion_block = current_block;
		completion_found = true;
		// In type hints this flag carries whether void is allowed here, unlike in
		// _get_completable_identifier, where it tells that a call follows.
		completion_ident_is_call = p_can_be_void;
		tokenizer->advance();
	}

	switch (tokenizer->get_token()) {
		case ZVScriptTokenizer::TK_VOID: {
			if (!p_can_be_void) {
				return false;
			}
			// Void has no kind of its own: it is stored as built-in NIL, the same type a null
			// value has.
			r_type.kind = DataType::BUILTIN;
			r_type.builtin_type = Variant::NIL;
		} break;
		case ZVScriptTokenizer::TK_BUILT_IN_TYPE: {
			r_type.builtin_type = tokenizer->get_token_type();
			if (tokenizer->get_token_type() == Variant::OBJECT) {
				// Object is stored as an engine class so that compatibility follows the class
				// hierarchy instead of the built-in rules.
				r_type.kind = DataType::NATIVE;
				r_type.native_type = "Object";
			} else {
				r_type.kind = DataType::BUILTIN;
			}
		} break;
		case ZVScriptTokenizer::TK_IDENTIFIER: {
			r_type.native_type = tokenizer->get_token_identifier();
			if (ClassDB::class_exists(r_type.native_type) || ClassDB::class_exists("_" + String(r_type.native_type))) {
				r_type.kind = DataType::NATIVE;
			} else {
				// The name may still be a script or an inner class, so it is kept as written for
				// later resolution. A registered engine class ends the type here, and a period
				// after it is left unread.
				r_type.kind = DataType::UNRESOLVED;
				finished = false;
			}
		} break;
		default: {
			return false;
		}
	}

	tokenizer->advance();

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
		completion_cursor = r_type.native_type;
		completion_type = COMPLETION_TYPE_HINT;
		completion_class = current_class;
		completion_function = current_function;
		completion_line = tokenizer->get_token_line();
		completion_argument = 0;
		completion_block = current_block;
		completion_found = true;
		completion_ident_is_call = p_can_be_void;
		tokenizer->advance();
	}

	if (finished) {
		return true;
	}

	// Collects the rest of a dotted name, with can_index alternating between names and periods.
	// For A.B.C it grows from "A" to "A.B" to "A.B.C", then stops at the first other token. "A..B"
	// fails at the second period, and "A." fails because no name follows.
	String full_name = r_type.native_type;
	bool can_index = true; // right after a name: a period may follow, another name not
	while (true) {
		if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD) {
			if (!can_index) {
				_set_error("Unexpected \".\".");
				return false;
			}
			can_index = false;
			tokenizer->advance();
		} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_IDENTIFIER) {
			if (can_index) {
				_set_error("Unexpected identifier.");
				return false;
			}
			StringName id;
			const bool has_completion = _get_completable_identifier(COMPLETION_TYPE_HINT_INDEX, id);
			if (id == StringName()) {
				id = "@temp";
			}
			full_name += "." + String(id);
			if (has_completion) {
				completion_cursor = full_name;
			}
			can_index = true;
		} else {
			if (!can_index) {
				_set_error("Expected a subclass identifier.");
				return false;
			}
			r_type.native_type = full_name;
			return true;
		}
	}
}

// ---- Errors ----

void ZVScriptParser::_set_error(const String &p_error, int p_line, int p_column) {
	if (error_set) {
		return; // the first error of a parse stands
	}
	error = p_error;
	// A negative line or column stands for the position of the current token, so a caller that has
	// read past the faulty spot must pass its own.
	error_line = p_line < 0 ? tokenizer->get_token_line() : p_line;
	error_column = p_column < 0 ? tokenizer->get_token_column() : p_column;
	error_set = true;
}

void ZVScriptParser::_set_end_statement_error(const String &p_name) {
	String message;
	const ZVScriptTokenizer::Token token = tokenizer->get_token();
	if (token == ZVScriptTokenizer::TK_IDENTIFIER) {
		message = vformat("Expected end of statement (\"%s\"), got %s (\"%s\") instead.", p_name,
				ZVScriptTokenizer::get_token_name(token), String(tokenizer->get_token_identifier()));
	} else {
		message = vformat("Expected end of statement (\"%s\"), got %s instead.", p_name,
				ZVScriptTokenizer::get_token_name(token));
	}
	_set_error(message);
}

bool ZVScriptParser::_enter_nesting() {
	// With a limit of 512 the 512th level still opens and the 513th fails. A failed call leaves
	// the depth unchanged, so _exit_nesting must be paired only with a call that returned true.
	if (nesting_depth >= MAX_NESTING_DEPTH) {
		_set_error("The code is nested too deeply: more than " + itos(MAX_NESTING_DEPTH) +
				" levels of brackets, blocks, classes and operators.");
		return false;
	}
	nesting_depth++;
	return true;
}

bool ZVScriptParser::_end_statement() {
	// A semicolon is consumed, but a newline or end of file stays current for the code that
	// handles lines. False sets no error by itself.
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_SEMICOLON) {
		tokenizer->advance();
		return true;
	}
	return tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE ||
			tokenizer->get_token() == ZVScriptTokenizer::TK_EOF;
}

// ---- Completion contexts ----

bool ZVScriptParser::_get_completable_identifier(CompletionType p_type, StringName &r_identifier) {
	// The return value tells whether the cursor was found, not whether a name was read. Without a
	// cursor the name is still consumed and handed back in r_identifier, which stays empty if
	// there was none.
	r_identifier = StringName();
	if (tokenizer->is_token_literal()) {
		r_identifier = tokenizer->get_token_literal();
		tokenizer->advance();
	}
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_CURSOR) {
		return false;
	}

	completion_cursor = r_identifier;
	completion_type = p_type;
	completion_class = current_class;
	completion_function = current_function;
	completion_line = tokenizer->get_token_line();
	completion_block = current_block;
	completion_found = true;
	completion_ident_is_call = false;
	tokenizer->advance();

	// The cursor may split a name. For "pos", cursor, "ition" followed by a parenthesis,
	// completion_cursor holds "pos", r_identifier becomes "position" and the name is marked as a
	// call.
	if (tokenizer->is_token_literal()) {
		r_identifier = String(r_identifier) + String(tokenizer->get_token_literal());
		tokenizer->advance();
	}
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_OPEN) {
		completion_ident_is_call = true;
	}
	return true;
}

// The caller must already stand on the cursor token, because the last step skips one token without
// checking it. p_arg is the position of the argument being typed.
void ZVScriptParser::_make_completable_call(int p_arg) {
	completion_cursor = StringName();
	completion_type = COMPLETION_CALL_ARGUMENTS;
	completion_class = current_class;
	completion_function = current_function;
	completion_line = tokenizer->get_token_line();
	completion_argument = p_arg;
	completion_block = current_block;
	completion_found = true;
	tokenizer->advance();
}

bool ZVScriptParser::_recover_from_completion() {
	// Skipping a broken line is only worth it to an editor asking what the cursor is in;
	// any other parse must report the line.
	if (!for_completion || !completion_found) {
		return false;
	}
	while (tokenizer->get_token() != ZVScriptTokenizer::TK_NEWLINE &&
			tokenizer->get_token() != ZVScriptTokenizer::TK_EOF &&
			tokenizer->get_token() != ZVScriptTokenizer::TK_ERROR) {
		tokenizer->advance();
	}
	// Resetting this limits the leniency to one line: a later broken line is skipped only if
	// another cursor is found. An earlier error is dropped as well, unless the skip ended on a
	// tokenizer error.
	completion_found = false;
	error_set = tokenizer->get_token() == ZVScriptTokenizer::TK_ERROR;
	return true;
}

// ---- Entry points ----

Error ZVScriptParser::_parse(const String &p_base_path) {
	base_path = p_base_path;

	// This must be the first node allocated, because alloc_node makes the first one head, and head
	// is what get_parse_tree returns.
	ClassNode *main_class = alloc_node<ClassNode>();
	main_class->initializer = alloc_node<BlockNode>();
	main_class->initializer->parent_class = main_class;
	main_class->ready = alloc_node<BlockNode>();
	main_class->ready->parent_class = main_class;
	current_class = main_class;

	_parse_class(main_class);

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_ERROR) {
		// A tokenizer error is the root cause, so it replaces any error the parser set when it met
		// the bad token. Without this reset _set_error would keep the older one.
		error_set = false;
		_set_error("Parse error: " + tokenizer->get_token_error());
	}

	if (error_set) {
		return ERR_PARSE_ERROR;
	}
	// A dependency scan ends after the syntax, so its tree has no resolved inheritance and no type
	// checks.
	if (dependencies_only) {
		return OK;
	}

	// Inheritance comes before the type checks, since they walk the base types it fills in.
	_determine_inheritance(main_class);
	if (error_set) {
		return ERR_PARSE_ERROR;
	}

	current_class = main_class;
	current_function = nullptr;
	current_block = nullptr;

	_check_class_member_types(main_class);
	if (error_set) {
		return ERR_PARSE_ERROR;
	}

	for (int i = 0; i < main_class->static_functions.size(); i++) {
		current_function = main_class->static_functions[i];
		current_block = current_function->body;
		_check_block_statements(current_block);
		// Cleared before the error test, so neither pointer is left on a finished function,
		// whichever way the loop ends.
		current_function = nullptr;
		current_block = nullptr;
		if (error_set) {
			return ERR_PARSE_ERROR;
		}
	}

	_check_class_function_bodies(main_class);

	return error_set ? ERR_PARSE_ERROR : OK;
}

Error ZVScriptParser::parse(const String &p_code, const String &p_base_path, bool p_just_validate,
		const String &p_self_path, bool p_dependencies_only) {
	// The clear has to come before the flags are set, because it resets them.
	clear();
	self_path = p_self_path;
	ZVScriptTokenizerText *tt = new_object<ZVScriptTokenizerText>();
	tt->set_code(p_code);

	validating = p_just_validate;
	for_completion = false;
	dependencies_only = p_dependencies_only;
	tokenizer = tt;
	const Error ret = _parse(p_base_path);
	free_object(tt);
	tokenizer = nullptr;
	return ret;
}

Error ZVScriptParser::parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path, const String &p_self_path) {
	clear();
	self_path = p_self_path;
	ZVScriptTokenizerBuffer *tb = new_object<ZVScriptTokenizerBuffer>();
	const Error err = tb->set_code_buffer(p_bytecode);
	if (err) {
		free_object(tb);
		return err;
	}
	// The mode flags keep the values clear gave them, so a token stream gets a full parse with
	// type checks. When loading fails above, no tokenizer is attached and the tree stays empty.
	tokenizer = tb;
	const Error ret = _parse(p_base_path);
	free_object(tb);
	tokenizer = nullptr;
	return ret;
}

// Hands out memory by moving a chunk's used mark forward. Sizes are rounded up to 16 bytes to keep
// nodes aligned, so a 40-byte node takes 48, and the rounded header keeps the first node aligned
// too.
void *ZVScriptParser::_allocate_node_memory(size_t p_size) {
	const size_t size = (p_size + 15) & ~size_t(15);
	const size_t header = (sizeof(NodeChunk) + 15) & ~size_t(15);
	// Chunks kept from an earlier parse are filled again, in order.
	NodeChunk *chunk = current_chunk;
	// Moves only forward: space left in a passed chunk stays unused until the next clear.
	while (chunk && chunk->used + size > chunk->capacity) {
		chunk = chunk->next;
	}
	if (!chunk) {
		// A node too large for a standard chunk gets one of exactly the size it needs.
		const size_t capacity = MAX(NODE_CHUNK_SIZE, header + size);
		chunk = static_cast<NodeChunk *>(Memory::alloc_static(capacity));
		CRASH_COND(!chunk); // the allocator has reported it
		chunk->next = nullptr;
		chunk->used = header;
		chunk->capacity = capacity;
		if (current_chunk) {
			// Every chunk after the current one was full or is now passed: append at the end.
			NodeChunk *last = current_chunk;
			while (last->next) {
				last = last->next;
			}
			last->next = chunk;
		} else {
			// The current chunk is null only while the parser holds no chunks, so no list is lost
			// here.
			chunks = chunk;
		}
	}
	current_chunk = chunk;
	void *memory = reinterpret_cast<uint8_t *>(chunk) + chunk->used;
	chunk->used += size;
	return memory;
}

// Frees raw memory without running destructors, so clear must have destroyed the nodes first.
void ZVScriptParser::_release_node_chunks() {
	while (chunks) {
		NodeChunk *next = chunks->next;
		Memory::free_static(chunks);
		chunks = next;
	}
	current_chunk = nullptr;
}

void ZVScriptParser::clear() {
	while (list) {
		Node *l = list;
		// The link is part of the node, so it must be read before the destructor runs. The virtual
		// destructor releases what the concrete node holds, such as strings and vectors, and the
		// node's memory stays in its chunk.
		list = list->next;
		l->~Node();
	}
	const size_t header = (sizeof(NodeChunk) + 15) & ~size_t(15);
	for (NodeChunk *chunk = chunks; chunk; chunk = chunk->next) {
		// An emptied chunk counts just its header as used, which lets the next parse fill it again
		// without a new allocation.
		chunk->used = header;
	}
	current_chunk = chunks;
	head = nullptr;
	list = nullptr;

	completion_type = COMPLETION_NONE;
	completion_node = nullptr;
	completion_class = nullptr;
	completion_function = nullptr;
	completion_block = nullptr;
	current_block = nullptr;
	current_class = nullptr;
	completion_found = false;
	rpc_mode = 0;

	current_function = nullptr;

	validating = false;
	for_completion = false;
	error_set = false;
	indent_level.clear();
	// The indent stack starts with a level for unindented code, so there is a level to compare the
	// first line with.
	indent_level.push_back(IndentLevel(0, 0));
	error_line = 0;
	error_column = 0;
	pending_newline = -1;
	parenthesis = 0;
	nesting_depth = 0;
	current_export.type = Variant::NIL;
	check_types = true;
	dependencies_only = false;
	dependencies.clear();
	error = "";
}

ZVScriptParser::ZVScriptParser() {
	clear();
}

// The order matters: the nodes live inside the chunks, so they are destroyed before the chunks are
// freed.
ZVScriptParser::~ZVScriptParser() {
	clear();
	_release_node_chunks();
}
