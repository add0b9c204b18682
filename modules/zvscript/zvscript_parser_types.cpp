// Static types: written types resolved to classes and scripts, the type of every
// expression, and the names, members and calls they involve.

#include "core/class_db.h"
#include "core/engine.h"
#include "core/io/resource_loader.h"
#include "core/project_settings.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

namespace {

// Alias for the type record that the parser attaches to expressions. In the code below, has_type
// false means "could be any value" and usually switches checking off rather than causing an error.
// The kind field says which other field identifies the type: builtin_type, native_type,
// script_type or class_type. With is_meta_type set, the record stands for the class itself, as in
// a bare class name, and not for an instance of it. UNRESOLVED marks a written name that still has
// to pass through _resolve_type.
typedef ZVScriptParser::DataType DataType;

// Builds the record for a value-layer type. NIL with has_type set means "no value" (void) here,
// which differs from an empty DataType, meaning any value.
DataType builtin_type(Variant::Type p_type, bool p_constant = false) {
	DataType t;
	t.has_type = true;
	t.kind = DataType::BUILTIN;
	t.builtin_type = p_type;
	t.is_constant = p_constant;
	return t;
}

// Describes a class of the script being parsed when its name is used as a value. The meta flag is
// what lets a later call of new() on it produce an instance type.
DataType class_meta_type(ZVScriptParser::ClassNode *p_class) {
	DataType t;
	t.has_type = true;
	t.is_constant = true;
	t.is_meta_type = true;
	t.kind = DataType::CLASS;
	t.class_type = p_class;
	return t;
}

// The path of the autoload entry named p_name, or "" when there is none.
String autoload_path(const StringName &p_name) {
	ProjectSettings *settings = ProjectSettings::get_singleton();
	if (!settings) {
		return String();
	}
	const Vector<String> props = settings->get_setting_names_with_prefix("autoload/");
	for (int i = 0; i < props.size(); i++) {
		const String &s = props[i];
		// The prefix "autoload/" is 9 characters long, so both the search and the substring start
		// just after it. "autoload/Game" has no second slash and gives "Game";
		// "autoload/Game/extra" is cut at the second slash and gives "Game" as well.
		const int second = s.find("/", 9);
		const String name = second == -1 ? s.substr(9) : s.substr(9, second - 9);
		if (name != String(p_name)) {
			continue;
		}
		String path = settings->get_setting(s);
		if (path.begins_with("*")) {
			path = path.substr(1);
		}
		if (!path.begins_with("res://")) {
			path = "res://" + path;
		}
		return path;
	}
	return String();
}

// Maps a parser operator to the value layer's operator. A compound assignment shares the entry of
// its plain form, so += is typed as +. Operators without a counterpart, such as calls and
// indexing, give OP_MAX, which callers must not evaluate.
Variant::Operator value_operator(ZVScriptParser::OperatorNode::Operator p_op) {
	typedef ZVScriptParser::OperatorNode ON;
	switch (p_op) {
		case ON::OP_NEG:
			return Variant::OP_NEGATE;
		case ON::OP_POS:
			return Variant::OP_POSITIVE;
		case ON::OP_NOT:
			return Variant::OP_NOT;
		case ON::OP_BIT_INVERT:
			return Variant::OP_BIT_NEGATE;
		case ON::OP_IN:
			return Variant::OP_IN;
		case ON::OP_EQUAL:
			return Variant::OP_EQUAL;
		case ON::OP_NOT_EQUAL:
			return Variant::OP_NOT_EQUAL;
		case ON::OP_LESS:
			return Variant::OP_LESS;
		case ON::OP_LESS_EQUAL:
			return Variant::OP_LESS_EQUAL;
		case ON::OP_GREATER:
			return Variant::OP_GREATER;
		case ON::OP_GREATER_EQUAL:
			return Variant::OP_GREATER_EQUAL;
		case ON::OP_AND:
			return Variant::OP_AND;
		case ON::OP_OR:
			return Variant::OP_OR;
		case ON::OP_ADD:
		case ON::OP_ASSIGN_ADD:
			return Variant::OP_ADD;
		case ON::OP_SUB:
		case ON::OP_ASSIGN_SUB:
			return Variant::OP_SUBTRACT;
		case ON::OP_MUL:
		case ON::OP_ASSIGN_MUL:
			return Variant::OP_MULTIPLY;
		case ON::OP_DIV:
		case ON::OP_ASSIGN_DIV:
			return Variant::OP_DIVIDE;
		case ON::OP_MOD:
		case ON::OP_ASSIGN_MOD:
			return Variant::OP_MODULE;
		case ON::OP_SHIFT_LEFT:
		case ON::OP_ASSIGN_SHIFT_LEFT:
			return Variant::OP_SHIFT_LEFT;
		case ON::OP_SHIFT_RIGHT:
		case ON::OP_ASSIGN_SHIFT_RIGHT:
			return Variant::OP_SHIFT_RIGHT;
		case ON::OP_BIT_AND:
		case ON::OP_ASSIGN_BIT_AND:
			return Variant::OP_BIT_AND;
		case ON::OP_BIT_OR:
		case ON::OP_ASSIGN_BIT_OR:
			return Variant::OP_BIT_OR;
		case ON::OP_BIT_XOR:
		case ON::OP_ASSIGN_BIT_XOR:
			return Variant::OP_BIT_XOR;
		default:
			return Variant::OP_MAX;
	}
}

// A value of the type, for asking the value layer what an operation on it gives.
Variant sample_value(const DataType &p_type, bool &r_valid) {
	r_valid = true;
	// Built-in types use their constructor without arguments; r_valid turns false if that fails.
	// Other types, and the built-in OBJECT, are represented by a plain Reference, so operators see
	// "some object" whatever the actual class is.
	if (p_type.kind == DataType::BUILTIN && p_type.builtin_type != Variant::OBJECT) {
		Variant::CallError err;
		Variant v = Variant::construct(p_type.builtin_type, nullptr, 0, err);
		r_valid = err.error == Variant::CallError::CALL_OK;
		return v;
	}
	return Variant(Ref<Reference>(new_object<Reference>()));
}

} // namespace

// ---- Type resolution ----

ZVScriptParser::DataType ZVScriptParser::_type_from_property_info(const PropertyInfo &p_property, bool p_nil_is_variant) const {
	DataType ret;
	// A NIL property is ambiguous: it can mean any value or no value. The usage flag or
	// p_nil_is_variant selects the first reading. Code that reads a method's return type passes
	// false, so an unflagged NIL there stays a typed NIL, meaning the method returns nothing.
	if (p_property.type == Variant::NIL && (p_nil_is_variant || (p_property.usage & PROPERTY_USAGE_NIL_IS_VARIANT))) {
		return ret; // any value
	}
	ret.has_type = true;
	ret.builtin_type = p_property.type;
	if (p_property.type == Variant::OBJECT) {
		ret.kind = DataType::NATIVE;
		// An object property that names no class is still known to be an object, so it falls back
		// to the root class instead of losing its type.
		ret.native_type = String(p_property.class_name).empty() ? StringName("Object") : p_property.class_name;
	} else {
		ret.kind = DataType::BUILTIN;
	}
	return ret;
}

// Converts the type record kept by a compiled script into the parser's own form, so members and
// functions of loaded scripts can be compared with types written in the source being parsed.
ZVScriptParser::DataType ZVScriptParser::_type_from_zvtype(const ZVScriptDataType &p_zvtype) const {
	DataType ret;
	if (!p_zvtype.has_type) {
		return ret;
	}
	ret.has_type = true;
	ret.builtin_type = p_zvtype.builtin_type;
	ret.native_type = p_zvtype.native_type;
	if (p_zvtype.script_type) {
		ret.script_type = Ref<Script>(p_zvtype.script_type);
	}
	switch (p_zvtype.kind) {
		case ZVScriptDataType::BUILTIN:
			ret.kind = DataType::BUILTIN;
			break;
		case ZVScriptDataType::NATIVE:
			ret.kind = DataType::NATIVE;
			break;
		case ZVScriptDataType::SCRIPT:
			ret.kind = DataType::SCRIPT;
			break;
		case ZVScriptDataType::ZVSCRIPT:
			ret.kind = DataType::ZVSCRIPT;
			break;
		case ZVScriptDataType::UNINITIALIZED:
			// A compiled record is always given a kind; keep the type but say so.
			report_error("_type_from_zvtype", __FILE__, __LINE__, "Uninitialized datatype. Please report a bug.");
			ret.kind = DataType::UNRESOLVED;
			break;
	}
	return ret;
}

// Resolves a written type name, which the source record carries in native_type, one dotted part at
// a time. For Outer.Inner the first pass finds Outer and the second looks for Inner with that
// result as its base. The first part is tried as a global class, then as an autoload, then through
// the current class, its owners and its bases. Engine class names aren't looked up here. Records
// that are already resolved, or have no type, come back unchanged, so calling it twice is
// harmless.
ZVScriptParser::DataType ZVScriptParser::_resolve_type(const DataType &p_source, int p_line) {
	if (!p_source.has_type || p_source.kind != DataType::UNRESOLVED) {
		return p_source;
	}

	const Vector<String> full = String(p_source.native_type).split(".", false);
	DataType result;
	result.has_type = true;
	if (full.empty()) {
		return result;
	}

	for (int name_part = 0; name_part < full.size(); name_part++) {
		const StringName id = full[name_part];
		DataType base = result;
		bool found = false;

		// Stores a script as the current result and reports whether there was one. A null
		// reference leaves the result untouched, so the caller can keep searching or raise its own
		// error. ZVScript resources get their own kind because later lookups read their compiled
		// tables directly.
		auto take_script = [&](const Ref<Script> &p_script) -> bool {
			if (p_script.is_null()) {
				return false;
			}
			result.kind = Object::cast_to<ZVScript>(p_script.ptr()) ? DataType::ZVSCRIPT : DataType::SCRIPT;
			result.script_type = p_script;
			result.native_type = StringName();
			return true;
		};

		if (name_part == 0) {
			if (ScriptLanguageRegistry::is_global_class(id)) {
				const String script_path = ScriptLanguageRegistry::get_global_class_path(id);
				// A global class that is the script being parsed maps to the root of this tree.
				// Loading it by path would ask for the very script that is still being parsed.
				if (script_path == self_path) {
					result.kind = DataType::CLASS;
					result.class_type = static_cast<ClassNode *>(head);
				} else {
					Ref<Resource> res = ResourceLoader::load(script_path);
					ZVScript *zvs = Object::cast_to<ZVScript>(res.ptr());
					// A script can load and still be invalid, for example when two scripts depend
					// on each other. It is rejected here, before its member tables are consulted.
					if (zvs && !zvs->is_valid()) {
						_set_error("The class \"" + String(id) + "\" couldn't be fully loaded (script error or cyclic dependency).", p_line);
						return DataType();
					}
					Ref<Script> scr;
					scr = res;
					if (!take_script(scr)) {
						_set_error("The class \"" + String(id) + "\" was found in global scope, but its script couldn't be loaded.", p_line);
						return DataType();
					}
				}
				continue;
			}
			const String singleton_path = autoload_path(id);
			if (!singleton_path.empty()) {
				Ref<Resource> res = ResourceLoader::load(singleton_path);
				ZVScript *zvs = Object::cast_to<ZVScript>(res.ptr());
				if (zvs && !zvs->is_valid()) {
					_set_error("Class '" + String(id) + "' could not be fully loaded (script error or cyclic inheritance).", p_line);
					return DataType();
				}
				Ref<Script> scr;
				scr = res;
				if (!take_script(scr)) {
					_set_error("Couldn't fully load singleton script '" + String(id) + "' (possible cyclic reference or parse error).", p_line);
					return DataType();
				}
				continue;
			}
		}

		ClassNode *p = nullptr;
		// The first part starts from the class being checked, so current_class must be set
		// correctly before this method is called. Later parts start from the class found so far;
		// if that was a loaded script, p stays null and the search goes straight to the script's
		// constants.
		if (name_part == 0) {
			p = current_class;
		} else if (base.kind == DataType::CLASS) {
			p = base.class_type;
		}

		while (p) {
			if (p->constant_expressions.has(id)) {
				Node *expr = p->constant_expressions[id].expression;
				// Constants must have been folded to values by now, because a type can be reached
				// through a constant that holds a script.
				if (expr->type != Node::TYPE_CONSTANT) {
					_set_error("Parser bug: unresolved constant.", p_line);
					report_error("_resolve_type", __FILE__, __LINE__, "Method failed. Returning: result");
					return result;
				}
				Ref<Script> scr = Ref<Script>::from_variant(static_cast<ConstantNode *>(expr)->value);
				if (take_script(scr)) {
					found = true;
				}
				break; // a constant of that name ends the search of the classes
			}

			// Looks at the class itself, its inner classes and then the same for its owners
			// outwards, so a nearer class hides an outer one of the same name. Skipping p among
			// the subclasses loses nothing, since its own name was compared in the first round.
			for (ClassNode *o = p; o && !found; o = o->owner) {
				if (o->name == id) {
					result.kind = DataType::CLASS;
					result.class_type = o;
					found = true;
					break;
				}
				for (int i = 0; i < o->subclasses.size(); i++) {
					if (o->subclasses[i] != p && o->subclasses[i]->name == id) {
						result.kind = DataType::CLASS;
						result.class_type = o->subclasses[i];
						found = true;
						break;
					}
				}
			}
			if (found) {
				break;
			}

			if (p->base_type.kind == DataType::CLASS) {
				p = p->base_type.class_type;
				if (!p) {
					break;
				}
			} else {
				// The chain of parsed classes ends at a base that isn't in this source. It becomes
				// the new base so the block below can continue through the constants of a loaded
				// script.
				base = p->base_type;
				break;
			}
		}

		if (!found && (base.kind == DataType::SCRIPT || base.kind == DataType::ZVSCRIPT)) {
			Ref<Script> scr = base.script_type;
			if (scr.is_null()) {
				report_error("_resolve_type", __FILE__, __LINE__, "Condition \"scr.is_null()\" is true. Returned: result");
				return result;
			}
			while (scr.is_valid() && !found) {
				Map<StringName, Variant> constants;
				scr->get_constants(&constants);
				const Map<StringName, Variant>::Element *c = constants.find(id);
				if (c) {
					found = take_script(Ref<Script>::from_variant(c->get()));
				}
				if (!found) {
					scr = scr->get_base_script();
				}
			}
		}

		if (!found) {
			// While completing, an unknown part is skipped and the result so far is kept, so
			// half-written type names still give something to work with.
			if (for_completion) {
				continue;
			}
			const String base_name = name_part == 0 ? String("self") : result.to_string();
			_set_error("The identifier \"" + String(id) + "\" isn't a valid type (not a script or class), or couldn't be found on base \"" +
							base_name + "\".",
					p_line);
			return DataType();
		}
	}
	return result;
}

// ---- Expression types ----

ZVScriptParser::DataType ZVScriptParser::_operation_result_type(Variant::Operator p_op, const DataType &p_a,
		const DataType &p_b, bool &r_valid) {
	if (!p_a.has_type || !p_b.has_type) {
		r_valid = true;
		return DataType();
	}

	bool valid_a = true;
	bool valid_b = true;
	Variant a = sample_value(p_a, valid_a);
	Variant b = sample_value(p_b, valid_b);
	if (!valid_a || !valid_b) {
		r_valid = false;
		return DataType();
	}

	// Samples of 1 rather than 0, so that a division by a typed zero is not refused.
	if (a.get_type() == Variant::INT || a.get_type() == Variant::REAL) {
		a = Variant::evaluate(Variant::OP_ADD, a, 1);
	}
	if (b.get_type() == Variant::INT || b.get_type() == Variant::REAL) {
		b = Variant::evaluate(Variant::OP_ADD, b, 1);
	}
	// An empty text has nowhere to put an operand, so "" % 5 would be refused; "%s" % 5 works.
	// With an array on the right the sample array is empty, and a placeholder would then have no
	// element to take, so the empty text is kept.
	if (p_a.kind == DataType::BUILTIN && p_a.builtin_type == Variant::STRING &&
			!(p_b.kind == DataType::BUILTIN && p_b.builtin_type == Variant::ARRAY)) {
		a = "%s"; // formatting takes a placeholder
	}

	Variant ret;
	bool valid = false;
	Variant::apply_operator(p_op, a, b, ret, valid);
	r_valid = valid;
	if (!valid) {
		return DataType();
	}
	return _type_from_value(ret);
}

// Compares the one field that matters for the kind. Two unresolved types count as different,
// because nothing yet shows that they name the same thing.
static bool same_type(const DataType &p_a, const DataType &p_b) {
	if (p_a.kind != p_b.kind) {
		return false;
	}
	switch (p_a.kind) {
		case DataType::BUILTIN:
			return p_a.builtin_type == p_b.builtin_type;
		case DataType::NATIVE:
			return p_a.native_type == p_b.native_type;
		case DataType::SCRIPT:
		case DataType::ZVSCRIPT:
			return p_a.script_type == p_b.script_type;
		case DataType::CLASS:
			return p_a.class_type == p_b.class_type;
		default:
			return false;
	}
}

// Gives the static type of an expression and stores it on the node. A node with a known type
// returns at once, so typing runs once for it; a node whose type came out unknown is worked out
// again on the next visit. An empty result is therefore not an error by itself: callers that must
// tell the two apart look at error_set.
ZVScriptParser::DataType ZVScriptParser::_reduce_node_type(Node *p_node) {
	const DataType stored = p_node->get_datatype();
	if (stored.has_type) {
		return stored;
	}

	DataType node_type;

	switch (p_node->type) {
		case Node::TYPE_IDENTIFIER: {
			IdentifierNode *id = static_cast<IdentifierNode *>(p_node);
			// Names resolve from the inside out: a local variable of the block recorded by the
			// parser, then an argument of the current function, then members and globals. This
			// order is what lets a local or an argument hide a member of the same name.
			if (id->declared_block) {
				LocalVarNode *lv = id->declared_block->variables.has(id->name) ? id->declared_block->variables[id->name] : nullptr;
				if (lv) {
					node_type = lv->get_datatype();
					// Counts a use of the local. Once the identifier has a stored type, the early
					// return above keeps later visits from counting it again.
					lv->usages++;
				}
			} else if (String(id->name) == "#match_value") {
				// The hidden subject of a match: typed by the rewrite, never looked up.
			} else {
				bool is_argument = false;
				if (current_function) {
					for (int i = 0; i < current_function->arguments.size(); i++) {
						if (current_function->arguments[i] == id->name) {
							node_type = current_function->argument_types[i];
							is_argument = true;
							break;
						}
					}
				}
				if (!is_argument) {
					node_type = _lookup_identifier_type(nullptr, id->name, id->line, false);
				}
			}
		} break;
		case Node::TYPE_TYPE: {
			node_type = builtin_type(static_cast<TypeNode *>(p_node)->vtype);
			node_type.is_meta_type = true;
		} break;
		case Node::TYPE_CONSTANT: {
			node_type = _type_from_value(static_cast<ConstantNode *>(p_node)->value);
		} break;
		case Node::TYPE_ARRAY: {
			node_type = builtin_type(Variant::ARRAY);
		} break;
		case Node::TYPE_DICTIONARY: {
			node_type = builtin_type(Variant::DICTIONARY);
		} break;
		case Node::TYPE_SELF: {
			node_type.has_type = true;
			node_type.is_constant = true;
			node_type.kind = DataType::CLASS;
			node_type.class_type = current_class;
		} break;
		case Node::TYPE_CAST: {
			CastNode *cn = static_cast<CastNode *>(p_node);
			const DataType source_type = _reduce_node_type(cn->source_node);
			cn->cast_type = _resolve_type(cn->cast_type, cn->line);
			if (source_type.has_type && check_types) {
				bool valid = false;
				// Two built-in types need a conversion between them or must be equal. Two object
				// types need a relation in either direction, since a cast may go up to a base or
				// down to a derived class. A mix of built-in and object types matches neither
				// branch and stays invalid.
				if (source_type.kind == DataType::BUILTIN && cn->cast_type.kind == DataType::BUILTIN) {
					valid = Variant::is_convertible(source_type.builtin_type, cn->cast_type.builtin_type) ||
							source_type.builtin_type == cn->cast_type.builtin_type;
				} else if (source_type.kind != DataType::BUILTIN && cn->cast_type.kind != DataType::BUILTIN) {
					valid = _is_type_compatible(cn->cast_type, source_type) || _is_type_compatible(source_type, cn->cast_type);
				}
				if (!valid) {
					_set_error("Invalid cast. Cannot convert from \"" + source_type.to_string() + "\" to \"" +
									cn->cast_type.to_string() + "\".",
							cn->line);
					return DataType();
				}
			}
			node_type = cn->cast_type;
		} break;
		case Node::TYPE_OPERATOR: {
			node_type = _reduce_operator_type(static_cast<OperatorNode *>(p_node));
			// Returns before the type is stored, so a failed operator doesn't leave a type on the
			// node.
			if (error_set) {
				return DataType();
			}
		} break;
		default:
			break;
	}

	// A declared type can still be an unresolved name when an expression reaches it. Resolving it
	// before it is stored keeps later comparisons from seeing the UNRESOLVED kind.
	if (node_type.has_type && node_type.kind == DataType::UNRESOLVED) {
		node_type = _resolve_type(node_type, p_node->line);
	}
	p_node->set_datatype(node_type);
	return node_type;
}

// Computes the type of an operator node for _reduce_node_type, which stores it. It normally calls
// back into _reduce_node_type for the operands, so their errors are raised and their uses counted
// first. It can also rewrite the node, as indexing by a constant text does.
ZVScriptParser::DataType ZVScriptParser::_reduce_operator_type(OperatorNode *op) {
	auto parser_bug = [this, op](const char *p_message) {
		_set_error(p_message, op->line);
		report_error("_reduce_node_type", __FILE__, __LINE__, "Method failed. Returning: DataType()");
		return DataType();
	};

	switch (op->op) {
		case OperatorNode::OP_CALL:
		case OperatorNode::OP_PARENT_CALL:
			return _reduce_function_call_type(op);
		case OperatorNode::OP_YIELD: {
			// The two-argument form waits on an object and a signal name, so those are checked
			// when their types are known. A nil base passes this test.
			if (op->arguments.size() == 2) {
				const DataType base_type = _reduce_node_type(op->arguments[0]);
				const DataType signal_type = _reduce_node_type(op->arguments[1]);
				if (base_type.has_type && base_type.kind == DataType::BUILTIN && base_type.builtin_type != Variant::NIL &&
						base_type.builtin_type != Variant::OBJECT) {
					_set_error("The first argument of \"yield()\" must be an object.", op->line);
					return DataType();
				}
				if (signal_type.has_type && (signal_type.kind != DataType::BUILTIN || signal_type.builtin_type != Variant::STRING)) {
					_set_error("The second argument of \"yield()\" must be a string.", op->line);
					return DataType();
				}
			}
			return DataType(); // a yield may give back any value
		}
		case OperatorNode::OP_IS:
		case OperatorNode::OP_IS_BUILTIN: {
			if (op->arguments.size() != 2) {
				return parser_bug("Parser bug: binary operation without 2 arguments.");
			}
			const DataType value_type = _reduce_node_type(op->arguments[0]);
			DataType type_type = _reduce_node_type(op->arguments[1]);
			if (check_types && type_type.has_type) {
				// The right side has to be a type. The exception is a value whose static type is
				// Script or a class derived from it, because such a value can hold a class at run
				// time.
				if (!type_type.is_meta_type &&
						(type_type.kind != DataType::NATIVE || !(type_type.native_type == StringName("Script") || ClassDB::is_parent_class(type_type.native_type, "Script")))) {
					_set_error("Invalid \"is\" test: the right operand isn't a type (neither a native type nor a script).", op->line);
					return DataType();
				}
				// The test compares a value with instances of the class, so the meta flag is
				// dropped first. Compatibility in either direction is enough: a value declared as
				// a base class may turn out to be the derived one. An error is raised when neither
				// direction fits, because the test could then never succeed.
				type_type.is_meta_type = false;
				if (!_is_type_compatible(type_type, value_type) && !_is_type_compatible(value_type, type_type)) {
					if (op->op == OperatorNode::OP_IS) {
						_set_error("A value of type \"" + value_type.to_string() + "\" will never be an instance of \"" +
										type_type.to_string() + "\".",
								op->line);
					} else {
						_set_error("A value of type \"" + value_type.to_string() + "\" will never be of type \"" +
										type_type.to_string() + "\".",
								op->line);
					}
					return DataType();
				}
			}
			return builtin_type(Variant::BOOL, true);
		}
		case OperatorNode::OP_INDEX: {
			if (op->arguments[1]->type == Node::TYPE_CONSTANT &&
					static_cast<ConstantNode *>(op->arguments[1])->value.get_type() == Variant::STRING) {
				// An index by a constant text is the member of that name.
				IdentifierNode *id = alloc_node<IdentifierNode>();
				ConstantNode *cn = static_cast<ConstantNode *>(op->arguments[1]);
				id->name = String(cn->value);
				id->datatype = cn->datatype;
				// The node changes in place: v["x"] becomes v.x, and the second call takes the
				// OP_INDEX_NAMED path. Because of this, a text index seen further down isn't a
				// constant node.
				op->op = OperatorNode::OP_INDEX_NAMED;
				op->arguments.set(1, id);
				return _reduce_operator_type(op);
			}

			const DataType base_type = _reduce_node_type(op->arguments[0]);
			const DataType index_type = _reduce_node_type(op->arguments[1]);
			if (!base_type.has_type || !check_types) {
				return DataType();
			}

			DataType result;
			if (index_type.has_type) {
				// Objects are indexed by property name, so an index known not to be text is an
				// error outside completion. The property itself isn't known here, which leaves the
				// result untyped.
				if (base_type.kind != DataType::BUILTIN) {
					if (!for_completion && !(index_type.kind == DataType::BUILTIN && index_type.builtin_type == Variant::STRING)) {
						_set_error("Only strings can be used as an index in the base type \"" + base_type.to_string() + "\".", op->line);
						return DataType();
					}
					return DataType();
				}
				bool error = false;
				const bool index_builtin = index_type.kind == DataType::BUILTIN;
				const Variant::Type it = index_type.builtin_type;
				const bool numeric = index_builtin && (it == Variant::INT || it == Variant::REAL);
				const bool text = index_builtin && it == Variant::STRING;
				// Checks the kind of index each base accepts. Sequences take numbers, Vector2 and
				// the matrix types take a number or an axis name, and Color takes an integer or a
				// name but not a real. A dictionary accepts any key.
				switch (base_type.builtin_type) {
					case Variant::STRING:
					case Variant::ARRAY:
					case Variant::POOL_BYTE_ARRAY:
					case Variant::POOL_INT_ARRAY:
					case Variant::POOL_REAL_ARRAY:
					case Variant::POOL_STRING_ARRAY:
					case Variant::POOL_VECTOR2_ARRAY:
					case Variant::POOL_VECTOR3_ARRAY:
					case Variant::POOL_COLOR_ARRAY:
						error = !numeric;
						break;
					case Variant::VECTOR2:
					case Variant::VECTOR3:
					case Variant::TRANSFORM2D:
					case Variant::BASIS:
					case Variant::TRANSFORM:
						error = !numeric && !text;
						break;
					case Variant::RECT2:
					case Variant::AABB:
					case Variant::QUAT:
					case Variant::PLANE:
					case Variant::OBJECT:
						error = !text;
						break;
					case Variant::COLOR:
						error = !(index_builtin && it == Variant::INT) && !text;
						break;
					case Variant::DICTIONARY:
						break;
					default:
						break; // not indexable at all: reported below
				}
				if (error) {
					_set_error("Invalid index type (" + index_type.to_string() + ") for base \"" + base_type.to_string() + "\".", op->line);
					return DataType();
				}

				const Variant::Type bt = base_type.builtin_type;
				const bool container = bt == Variant::STRING || bt == Variant::DICTIONARY || bt == Variant::ARRAY ||
						(bt >= Variant::POOL_BYTE_ARRAY && bt <= Variant::POOL_COLOR_ARRAY);
				// With a constant index on a fixed-size type, the sample gives the exact answer:
				// index 0 of a Vector2 is a REAL, while index 5 is reported as an error.
				// Containers are left out because their sample is empty and would refuse even
				// valid indexes.
				if (op->arguments[1]->type == Node::TYPE_CONSTANT && !container) {
					bool valid_sample = true;
					const Variant sample = sample_value(base_type, valid_sample);
					bool valid = false;
					const Variant res = sample.get(static_cast<ConstantNode *>(op->arguments[1])->value, &valid);
					if (!valid) {
						_set_error("Can't get index \"" + String(static_cast<ConstantNode *>(op->arguments[1])->value) + "\" on base \"" +
										base_type.to_string() + "\".",
								op->line);
						return DataType();
					}
					result = _type_from_value(res);
					result.is_constant = false;
					return result;
				}
			}

			// The position isn't known here, so a type is given just where the elements share one:
			// a Rect2 holds two Vector2 values, a Basis three Vector3 axes. A Transform mixes a
			// Basis with an origin and a Plane mixes a normal with a distance, so their result
			// stays unknown.
			switch (base_type.builtin_type) {
				case Variant::STRING:
				case Variant::POOL_STRING_ARRAY:
					return builtin_type(Variant::STRING);
				case Variant::POOL_BYTE_ARRAY:
				case Variant::POOL_INT_ARRAY:
					return builtin_type(Variant::INT);
				case Variant::POOL_REAL_ARRAY:
				case Variant::VECTOR2:
				case Variant::VECTOR3:
				case Variant::QUAT:
					return builtin_type(Variant::REAL);
				case Variant::POOL_VECTOR2_ARRAY:
				case Variant::TRANSFORM2D:
				case Variant::RECT2:
					return builtin_type(Variant::VECTOR2);
				case Variant::POOL_VECTOR3_ARRAY:
				case Variant::BASIS:
				case Variant::AABB:
					return builtin_type(Variant::VECTOR3);
				case Variant::POOL_COLOR_ARRAY:
					return builtin_type(Variant::COLOR);
				case Variant::ARRAY:
				case Variant::TRANSFORM:
				case Variant::PLANE:
				case Variant::OBJECT:
				case Variant::COLOR:
				case Variant::DICTIONARY:
					return DataType();
				default:
					_set_error("Can't index on a value of type \"" + base_type.to_string() + "\".", op->line);
					return DataType();
			}
		}
		case OperatorNode::OP_INDEX_NAMED: {
			if (op->arguments.size() != 2) {
				return parser_bug("Parser bug: named index with invalid arguments.");
			}
			if (op->arguments[1]->type != Node::TYPE_IDENTIFIER) {
				return parser_bug("Parser bug: named index without identifier argument.");
			}
			const DataType base_type = _reduce_node_type(op->arguments[0]);
			if (!base_type.has_type) {
				return DataType();
			}
			const StringName member = static_cast<IdentifierNode *>(op->arguments[1])->name;
			DataType result;
			if (check_types && base_type.kind == DataType::BUILTIN) {
				// The keys of a dictionary are known at run time, and a nil base says nothing
				// about the value, so neither can be checked here.
				if (base_type.builtin_type == Variant::NIL || base_type.builtin_type == Variant::DICTIONARY) {
					return DataType();
				}
				bool valid_sample = true;
				const Variant sample = sample_value(base_type, valid_sample);
				bool valid = false;
				// Reading the member from a sample value both proves that it exists and shows its
				// type, so Vector2 accepts x and refuses z.
				const Variant res = sample.get(String(member), &valid);
				if (!valid) {
					_set_error("Can't get index \"" + String(member) + "\" on base \"" + base_type.to_string() + "\".", op->line);
					return DataType();
				}
				result = _type_from_value(res);
			} else {
				result = _lookup_identifier_type(&base_type, member, op->line, true);
			}
			// Reading through a base gives an ordinary value, so a constant flag picked up in the
			// lookup is cleared.
			result.is_constant = false;
			if (error_set) {
				return DataType();
			}
			return result;
		}
		case OperatorNode::OP_NEG:
		case OperatorNode::OP_POS:
		case OperatorNode::OP_NOT:
		case OperatorNode::OP_BIT_INVERT: {
			const DataType argument_type = _reduce_node_type(op->arguments[0]);
			if (!argument_type.has_type) {
				return DataType();
			}
			const Variant::Operator var_op = value_operator(op->op);
			bool valid = false;
			// The operand type fills both slots because the helper takes two; a unary operator
			// ignores the second.
			const DataType result = _operation_result_type(var_op, argument_type, argument_type, valid);
			if (check_types && !valid) {
				_set_error("Invalid operand type (\"" + argument_type.to_string() + "\") to unary operator \"" +
								Variant::get_operator_name(var_op) + "\".",
						op->line, op->column);
				return DataType();
			}
			return result;
		}
		case OperatorNode::OP_IN:
		case OperatorNode::OP_EQUAL:
		case OperatorNode::OP_NOT_EQUAL:
		case OperatorNode::OP_LESS:
		case OperatorNode::OP_LESS_EQUAL:
		case OperatorNode::OP_GREATER:
		case OperatorNode::OP_GREATER_EQUAL:
		case OperatorNode::OP_AND:
		case OperatorNode::OP_OR:
		case OperatorNode::OP_ADD:
		case OperatorNode::OP_SUB:
		case OperatorNode::OP_MUL:
		case OperatorNode::OP_DIV:
		case OperatorNode::OP_MOD:
		case OperatorNode::OP_SHIFT_LEFT:
		case OperatorNode::OP_SHIFT_RIGHT:
		case OperatorNode::OP_BIT_AND:
		case OperatorNode::OP_BIT_OR:
		case OperatorNode::OP_BIT_XOR: {
			if (op->arguments.size() != 2) {
				return parser_bug("Parser bug: binary operation without 2 arguments.");
			}
			const DataType a = _reduce_node_type(op->arguments[0]);
			const DataType b = _reduce_node_type(op->arguments[1]);
			if (!a.has_type || !b.has_type) {
				return DataType();
			}
			const Variant::Operator var_op = value_operator(op->op);
			bool valid = false;
			const DataType result = _operation_result_type(var_op, a, b, valid);
			if (check_types && !valid) {
				_set_error("Invalid operand types (\"" + a.to_string() + "\" and \"" + b.to_string() + "\") to operator \"" +
								Variant::get_operator_name(var_op) + "\".",
						op->line, op->column);
				return DataType();
			}
			return result;
		}
		case OperatorNode::OP_TERNARY_IF: {
			if (op->arguments.size() != 3) {
				return parser_bug("Parser bug: ternary operation without 3 arguments.");
			}
			// The branches decide the type, but the condition is reduced as well so that its
			// errors appear and its uses are counted. When both branch types are known and differ,
			// the wider one wins: a derived class in one branch and its base in the other give the
			// base. Unrelated types give an unknown result, not an error.
			const DataType true_type = _reduce_node_type(op->arguments[1]);
			const DataType false_type = _reduce_node_type(op->arguments[2]);
			_reduce_node_type(op->arguments[0]);
			if (true_type.has_type && false_type.has_type) {
				if (same_type(true_type, false_type)) {
					return true_type;
				}
				if (_is_type_compatible(true_type, false_type)) {
					return true_type;
				}
				if (_is_type_compatible(false_type, true_type)) {
					return false_type;
				}
				return DataType();
			}
			return true_type;
		}
		default: {
			if (op->op >= OperatorNode::OP_INIT_ASSIGN && op->op <= OperatorNode::OP_ASSIGN_BIT_XOR) {
				_set_error("Assignment inside an expression isn't allowed (parser bug?).", op->line);
				return DataType();
			}
			return parser_bug("Parser bug: unhandled operation.");
		}
	}
}

// ---- Names, members and calls ----

bool ZVScriptParser::_get_member_type(const DataType &p_base_type, const StringName &p_member, DataType &r_member_type,
		bool *r_is_const) const {
	// Follows the inheritance chain from source to engine: classes of the source being parsed,
	// then a loaded script and its bases, then the engine class underneath. The first match wins.
	// A true result with an untyped r_member_type means the member exists but its type isn't
	// known, so callers must test the return value, not the type.
	DataType base_type = p_base_type;

	while (base_type.kind == DataType::CLASS && base_type.class_type) {
		ClassNode *c = base_type.class_type;
		if (c->constant_expressions.has(p_member)) {
			if (r_is_const) {
				*r_is_const = true;
			}
			r_member_type = c->constant_expressions[p_member].expression->get_datatype();
			return true;
		}
		// Variables belong to instances, so they are matched when the base stands for an instance.
		// When the base is the class itself, its inner classes are offered instead.
		if (!base_type.is_meta_type) {
			for (int i = 0; i < c->variables.size(); i++) {
				ClassNode::Member &m = c->variables.ptrw()[i];
				if (m.identifier == p_member) {
					r_member_type = m.data_type;
					// The method is const, but the class node is reached through a pointer, so the
					// use count of the parsed variable is still updated here.
					m.usages++;
					return true;
				}
			}
		} else {
			for (int i = 0; i < c->subclasses.size(); i++) {
				if (c->subclasses[i]->name == p_member) {
					r_member_type = class_meta_type(c->subclasses[i]);
					return true;
				}
			}
		}
		base_type = c->base_type;
	}

	StringName native;
	if (base_type.kind == DataType::ZVSCRIPT) {
		Ref<ZVScript> zvs;
		zvs = base_type.script_type;
		if (zvs.is_null() || !zvs->is_valid()) {
			return false;
		}
		ZVScript *walk = zvs.ptr();
		ZVScript *last = walk;
		while (walk) {
			const Map<StringName, Variant>::Element *c = walk->constants.find(p_member);
			if (c) {
				r_member_type = _type_from_value(c->get());
				return true;
			}
			// A name can be listed as a member without an entry in the index table. It then counts
			// as found with an unknown type.
			if (!base_type.is_meta_type && walk->member_names.has(p_member)) {
				const Map<StringName, ZVScript::MemberInfo>::Element *m = walk->member_indices.find(p_member);
				r_member_type = m ? _type_from_zvtype(m->get().data_type) : DataType();
				return true;
			}
			last = walk;
			walk = walk->base.ptr();
		}
		// The loop ends with walk null, so last holds the root script of the chain. That script
		// knows which engine class the chain is built on.
		native = last->get_instance_base_type();
	} else if (base_type.kind == DataType::SCRIPT) {
		Ref<Script> scr = base_type.script_type;
		while (scr.is_valid()) {
			Map<StringName, Variant> constants;
			scr->get_constants(&constants);
			if (constants.has(p_member)) {
				r_member_type = _type_from_value(constants[p_member]);
				return true;
			}
			List<PropertyInfo> properties;
			scr->get_script_property_list(&properties);
			for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
				if (E->get().name == String(p_member) && !(E->get().usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
					r_member_type = _type_from_property_info(E->get());
					return true;
				}
			}
			// Updated at each step, so that when the script chain ends without a match, native is
			// the engine class reported by the last script visited.
			base_type = _type_from_value(Variant(scr));
			native = scr->get_instance_base_type();
			scr = scr->get_base_script();
		}
	} else if (base_type.kind == DataType::NATIVE) {
		native = base_type.native_type;
	}

	// Looks for the member in an engine class. Returns 1 when it is found, 0 when the class exists
	// without it, and -1 when there is no such class. A name that isn't registered is retried with
	// a leading underscore, so Foo can be found as _Foo. Integer constants are visible on both the
	// class and its instances; properties need an instance, so p_meta hides them.
	auto search_engine_class = [&](StringName p_native, bool p_meta) -> int {
		if (p_native == StringName()) {
			return -1;
		}
		if (!ClassDB::class_exists(p_native)) {
			p_native = "_" + String(p_native);
		}
		if (!ClassDB::class_exists(p_native)) {
			if (check_types) {
				report_error("_get_member_type", __FILE__, __LINE__, "Method failed. Returning: false");
			}
			return -1;
		}
		bool valid = false;
		ClassDB::get_integer_constant(p_native, p_member, &valid);
		if (valid) {
			r_member_type = builtin_type(Variant::INT, true);
			return 1;
		}
		if (!p_meta) {
			List<PropertyInfo> properties;
			ClassDB::get_property_list(p_native, &properties);
			for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
				if (E->get().name == String(p_member) && !(E->get().usage & (PROPERTY_USAGE_GROUP | PROPERTY_USAGE_CATEGORY))) {
					// A property read through a getter is reported as existing but without a type,
					// which makes later checks on it lenient.
					if (ClassDB::get_property_getter(p_native, p_member) != StringName()) {
						r_member_type = DataType();
					} else {
						r_member_type = _type_from_property_info(E->get());
					}
					return 1;
				}
			}
		}
		return 0;
	};

	const int native_result = search_engine_class(native, base_type.is_meta_type);
	if (native_result == 1) {
		return true;
	}
	if (native_result == -1 && native != StringName()) {
		return false;
	}

	if (p_base_type.is_meta_type && (p_base_type.kind == DataType::SCRIPT || p_base_type.kind == DataType::ZVSCRIPT) &&
			p_base_type.script_type.is_valid()) {
		// A class used as a value also has the members of the script resource itself.
		if (search_engine_class(StringName(p_base_type.script_type->get_class()), false) == 1) {
			return true;
		}
	}
	return false;
}

ZVScriptParser::DataType ZVScriptParser::_lookup_identifier_type(const DataType *p_base_type, const StringName &p_identifier,
		int p_line, bool p_is_indexing) {
	// Resolves a bare name when p_base_type is null, or a member of the given base otherwise. A
	// bare name is searched in this order: members of the current class, engine classes, enclosing
	// classes, global classes, language globals, autoloads. The first match decides, so reordering
	// these blocks changes which declaration a name refers to.
	if (p_base_type && !p_base_type->has_type) {
		return DataType();
	}

	DataType base_type;
	if (p_base_type) {
		base_type = *p_base_type;
	} else {
		base_type.has_type = true;
		base_type.is_constant = true;
		base_type.kind = DataType::CLASS;
		base_type.class_type = current_class;
	}

	DataType member_type;
	bool is_const = false;
	if (_get_member_type(base_type, p_identifier, member_type, &is_const)) {
		// A static function has no instance, so a bare name that resolves to a member variable is
		// refused. Access through an explicit base skips this check, because the instance is then
		// supplied by the expression.
		if (!p_base_type && current_function && current_function->is_static && !is_const) {
			_set_error("Can't access member variable (\"" + String(p_identifier) + "\") from a static function.", p_line);
			return DataType();
		}
		return member_type;
	}

	// A member missing from an explicit base gives an unknown type without an error, because
	// objects can gain members at run time. Bare names go on to the global scopes below.
	if (p_is_indexing || p_base_type) {
		return DataType();
	}

	// Engine classes, and singletons of their names.
	if (ClassDB::class_exists(p_identifier) || ClassDB::class_exists("_" + String(p_identifier))) {
		DataType result;
		result.has_type = true;
		result.is_constant = true;
		result.is_meta_type = true;
		Engine *engine = Engine::get_singleton();
		if (engine && (engine->has_singleton(p_identifier) || engine->has_singleton("_" + String(p_identifier)))) {
			// A singleton's name stands for its one object and not for a class, so its members are
			// looked up as those of an instance.
			result.is_meta_type = false;
		}
		result.kind = DataType::NATIVE;
		result.native_type = p_identifier;
		return result;
	}

	// Starts at the current class, so its own name and its inner classes are found first, and then
	// moves outwards through the owners.
	for (ClassNode *outer = current_class; outer; outer = outer->owner) {
		if (outer->name == p_identifier) {
			return class_meta_type(outer);
		}
		if (outer->constant_expressions.has(p_identifier)) {
			return outer->constant_expressions[p_identifier].type;
		}
		for (int i = 0; i < outer->subclasses.size(); i++) {
			if (outer->subclasses[i] != current_class && outer->subclasses[i]->name == p_identifier) {
				return class_meta_type(outer->subclasses[i]);
			}
		}
	}

	if (ScriptLanguageRegistry::is_global_class(p_identifier)) {
		Ref<Resource> res = ResourceLoader::load(ScriptLanguageRegistry::get_global_class_path(p_identifier));
		Ref<Script> scr;
		scr = res;
		if (scr.is_valid()) {
			DataType result;
			result.has_type = true;
			result.is_constant = true;
			// The name of a global class stands for the class, which is why new() can be called on
			// it. The autoload record further down leaves this flag unset, because that name
			// refers to an existing instance.
			result.is_meta_type = true;
			result.script_type = scr;
			ZVScript *zvs = Object::cast_to<ZVScript>(scr.ptr());
			if (zvs) {
				if (!zvs->is_valid()) {
					_set_error("The class \"" + String(p_identifier) + "\" couldn't be fully loaded (script error or cyclic dependency).", p_line);
					return DataType();
				}
				result.kind = DataType::ZVSCRIPT;
			} else {
				result.kind = DataType::SCRIPT;
			}
			return result;
		}
		_set_error("The class \"" + String(p_identifier) + "\" was found in global scope, but its script couldn't be loaded.", p_line);
		return DataType();
	}

	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	if (language) {
		const Map<StringName, int>::Element *g = language->global_indices.find(p_identifier);
		if (g) {
			return _type_from_value(language->get_global(g->get()));
		}
		if (language->named_globals.has(p_identifier)) {
			return _type_from_value(language->named_globals[p_identifier]);
		}
	}

	// Reached when the language tables don't hold the name. The script's type is used if the
	// autoload path loads as one; otherwise the name ends up reported as undeclared.
	const String singleton_path = autoload_path(p_identifier);
	if (!singleton_path.empty()) {
		Ref<Resource> res = ResourceLoader::load(singleton_path);
		Ref<Script> scr;
		scr = res;
		if (scr.is_valid()) {
			DataType result;
			result.has_type = true;
			result.is_constant = true;
			result.script_type = scr;
			ZVScript *zvs = Object::cast_to<ZVScript>(scr.ptr());
			if (zvs) {
				if (!zvs->is_valid()) {
					_set_error("Couldn't fully load the singleton script \"" + String(p_identifier) +
									"\" (possible cyclic reference or parse error).",
							p_line);
					return DataType();
				}
				result.kind = DataType::ZVSCRIPT;
			} else {
				result.kind = DataType::SCRIPT;
			}
			return result;
		}
	}

	_set_error("The identifier \"" + String(p_identifier) + "\" isn't declared in the current scope.", p_line);
	return DataType();
}

bool ZVScriptParser::_lookup_function_signature(DataType &p_base_type, const StringName &p_function, DataType &r_return_type,
		List<DataType> &r_arg_types, int &r_default_arg_count, bool &r_static) {
	// Finds a function by name along the inheritance chain and fills in its signature. p_base_type
	// is moved along while searching: when a parsed class declares the function, it ends up at
	// that class's base. Callers that still need the type they started with must pass a copy.
	// Engine classes aren't searched, so a method declared there gives false.
	r_static = false;
	r_default_arg_count = 0;

	FunctionNode *callee = nullptr;
	while (p_base_type.kind == DataType::CLASS && p_base_type.class_type) {
		ClassNode *c = p_base_type.class_type;
		// Static functions are searched first and can be called on a class or an instance.
		// Instance functions are skipped when the base is the class itself.
		for (int i = 0; i < c->static_functions.size() && !callee; i++) {
			if (c->static_functions[i]->name == p_function) {
				callee = c->static_functions[i];
				r_static = true;
			}
		}
		if (!callee && !p_base_type.is_meta_type) {
			for (int i = 0; i < c->functions.size(); i++) {
				if (c->functions[i]->name == p_function) {
					callee = c->functions[i];
					break;
				}
			}
		}
		p_base_type = c->base_type;
		if (callee) {
			break;
		}
		if (p_base_type.kind != DataType::CLASS) {
			break;
		}
	}

	if (callee) {
		r_return_type = callee->return_type;
		for (int i = 0; i < callee->argument_types.size(); i++) {
			r_arg_types.push_back(callee->argument_types[i]);
		}
		// The count tells how many trailing arguments may be left out: with three arguments and
		// one default, two are required.
		r_default_arg_count = callee->default_values.size();
		return true;
	}

	if (p_base_type.kind == DataType::ZVSCRIPT) {
		Ref<ZVScript> zvs;
		zvs = p_base_type.script_type;
		if (zvs.is_null() || !zvs->is_valid()) {
			return false;
		}
		for (ZVScript *walk = zvs.ptr(); walk; walk = walk->base.ptr()) {
			const Map<StringName, ZVScriptFunction *>::Element *f = walk->member_functions.find(p_function);
			if (f && f->get()) {
				const ZVScriptFunction *fn = f->get();
				r_static = fn->is_static;
				r_default_arg_count = fn->get_default_argument_count();
				r_return_type = _type_from_zvtype(fn->return_type);
				for (int i = 0; i < fn->argument_types.size(); i++) {
					r_arg_types.push_back(_type_from_zvtype(fn->argument_types[i]));
				}
				return true;
			}
		}
		return false;
	}

	if (p_base_type.kind == DataType::SCRIPT) {
		for (Ref<Script> scr = p_base_type.script_type; scr.is_valid(); scr = scr->get_base_script()) {
			const MethodSignature mi = scr->get_method_info(p_function);
			// An unknown method isn't reported as a failure by the script; it comes back as a
			// signature with the default id and an empty name. Both are compared before moving on
			// to the base script.
			if (mi.id == MethodSignature().id && mi.name.empty()) {
				continue;
			}
			r_return_type = _type_from_property_info(mi.return_info, false);
			r_default_arg_count = mi.default_arguments.size();
			for (const List<PropertyInfo>::Element *E = mi.arguments.front(); E; E = E->next()) {
				r_arg_types.push_back(_type_from_property_info(E->get()));
			}
			return true;
		}
	}
	return false;
}

// Types a call according to its callee: a built-in type is a constructor, a built-in function has
// no known result, and the rest are method calls. Parameters are reduced before the method is
// looked up, so their own errors come first.
ZVScriptParser::DataType ZVScriptParser::_reduce_function_call_type(OperatorNode *p_call) {
	auto parser_bug = [this, p_call](const char *p_message) {
		_set_error(p_message, p_call->line);
		report_error("_reduce_function_call_type", __FILE__, __LINE__, "Method failed. Returning: DataType()");
		return DataType();
	};
	if (p_call->arguments.empty()) {
		return parser_bug("Parser bug: function call without enough arguments.");
	}

	DataType return_type;
	Node *callee = p_call->arguments[0];

	if (callee->type == Node::TYPE_TYPE && p_call->op == OperatorNode::OP_CALL) {
		const Variant::Type tn = static_cast<TypeNode *>(callee)->vtype;
		Vector<DataType> par_types;
		for (int i = 1; i < p_call->arguments.size(); i++) {
			par_types.push_back(_reduce_node_type(p_call->arguments[i]));
		}
		if (error_set) {
			return DataType();
		}

		// A single argument of the same type is a copy, and one of unknown type may be convertible
		// at run time. Both are accepted without consulting the constructor list.
		if (par_types.size() == 1 &&
				(!par_types[0].has_type || (par_types[0].kind == DataType::BUILTIN && par_types[0].builtin_type == tn))) {
			return builtin_type(tn);
		}

		List<MethodSignature> constructors;
		Variant::get_constructor_list(tn, &constructors);
		for (const List<MethodSignature>::Element *E = constructors.front(); E; E = E->next()) {
			const MethodSignature &mi = E->get();
			// Trailing defaults widen the accepted count: a constructor with three arguments and
			// one default fits calls with two or three.
			const int required = mi.arguments.size() - mi.default_arguments.size();
			if (required > par_types.size() || mi.arguments.size() < par_types.size()) {
				continue;
			}
			bool match = true;
			int i = 0;
			for (const List<PropertyInfo>::Element *A = mi.arguments.front(); A && i < par_types.size(); A = A->next(), i++) {
				DataType par_type;
				// A NIL argument type accepts any value, so par_type stays untyped for it.
				if (A->get().type != Variant::NIL) {
					par_type.has_type = true;
					if (A->get().type == Variant::OBJECT) {
						par_type.kind = DataType::NATIVE;
						par_type.native_type = A->get().class_name;
					} else {
						par_type.kind = DataType::BUILTIN;
						par_type.builtin_type = A->get().type;
					}
				}
				// The last argument asks for the looser test that also accepts implicit
				// conversions, so an integer can be passed where a constructor takes a real.
				if (!_is_type_compatible(par_type, par_types[i], true)) {
					match = false;
					break;
				}
			}
			if (match) {
				return _type_from_property_info(mi.return_info, false);
			}
		}

		if (check_types) {
			String signature = Variant::get_type_name(tn) + "(";
			for (int i = 0; i < par_types.size(); i++) {
				if (i > 0) {
					signature += ", ";
				}
				signature += par_types[i].to_string();
			}
			signature += ")";
			_set_error("No constructor of '" + Variant::get_type_name(tn) + "' matches the signature '" + signature + "'.",
					p_call->line, p_call->column);
		}
		return DataType();
	}

	if (callee->type == Node::TYPE_BUILT_IN_FUNCTION && p_call->op == OperatorNode::OP_CALL) {
		for (int i = 1; i < p_call->arguments.size(); i++) {
			_reduce_node_type(p_call->arguments[i]);
		}
		return DataType(); // built-ins publish no return types
	}

	// A method call.
	const int name_index = p_call->op == OperatorNode::OP_PARENT_CALL ? 0 : 1;
	if (p_call->op == OperatorNode::OP_CALL && p_call->arguments.size() < 2) {
		return parser_bug("Parser bug: self method call without enough arguments.");
	}
	if (p_call->arguments[name_index]->type != Node::TYPE_IDENTIFIER) {
		return parser_bug("Parser bug: invalid function call argument.");
	}
	const StringName callee_name = static_cast<IdentifierNode *>(p_call->arguments[name_index])->name;

	for (int i = name_index + 1; i < p_call->arguments.size(); i++) {
		_reduce_node_type(p_call->arguments[i]);
	}
	if (error_set) {
		return DataType();
	}

	DataType base_type;
	if (p_call->op == OperatorNode::OP_PARENT_CALL) {
		// A parent call starts the search one level up, so it can't find an override in the
		// current class.
		base_type = current_class->base_type;
	} else {
		base_type = _reduce_node_type(p_call->arguments[0]);
		if (error_set) {
			return DataType();
		}
	}
	if (!base_type.has_type) {
		return DataType();
	}

	if (base_type.kind == DataType::BUILTIN) {
		if (base_type.builtin_type == Variant::NIL) {
			return DataType();
		}
		const bool has_method = base_type.builtin_type != Variant::OBJECT &&
				Variant::has_builtin_method(base_type.builtin_type, callee_name);
		if (check_types && !has_method) {
			_set_error("The method \"" + String(callee_name) + "\" isn't declared on base \"" + base_type.to_string() + "\".",
					p_call->line);
			return DataType();
		}
		bool returns = false;
		const Variant::Type ret = Variant::get_builtin_return_type(base_type.builtin_type, callee_name, &returns);
		// A method that does return something but lists NIL may return any value, so the result is
		// untyped. A method that returns nothing keeps the typed NIL.
		if (returns && ret == Variant::NIL) {
			return DataType(); // any value
		}
		return builtin_type(ret);
	}

	// Calling new() on a class gives the same type with the meta flag cleared. The constructor
	// lookup works on its own copy because it moves the base it is given, and the returned
	// instance type must not change with it.
	if (callee_name == StringName("new") && base_type.is_meta_type) {
		DataType instance = base_type;
		instance.is_meta_type = false;
		DataType ignored_return;
		List<DataType> ignored_args;
		int ignored_defaults = 0;
		bool ignored_static = false;
		DataType constructor_base = instance;
		_lookup_function_signature(constructor_base, "_init", ignored_return, ignored_args, ignored_defaults, ignored_static);
		return instance;
	}
	// The script of self is left untyped, so code that uses it isn't checked against the plain
	// Script class.
	if (p_call->op == OperatorNode::OP_CALL && p_call->arguments[0]->type == Node::TYPE_SELF && callee_name == StringName("get_script")) {
		return DataType();
	}

	// The lookup advances its base argument, so it gets a copy. A method that isn't found gives an
	// unknown type and no error, since the object may still have it at run time.
	DataType original_base = base_type;
	List<DataType> arg_types;
	int default_args_count = 0;
	bool is_static = false;
	if (_lookup_function_signature(original_base, callee_name, return_type, arg_types, default_args_count, is_static)) {
		return return_type;
	}
	return DataType();
}

// ---- Class, function and block checks ----

ZVScriptParser::Node *ZVScriptParser::_make_convert(Node *p_value, Variant::Type p_type, int p_line) {
	// Wraps a value in a call to the TYPE_CONVERT built-in, in the layout that OP_CALL nodes use:
	// function, value, target type number. The given line goes on the new nodes so that an error
	// in the conversion points at the source being converted. The value node becomes a child of
	// the call and isn't copied.
	BuiltInFunctionNode *convert_call = alloc_node<BuiltInFunctionNode>();
	convert_call->function = ZVScriptFunctions::TYPE_CONVERT;
	convert_call->line = p_line;

	ConstantNode *tgt_type = alloc_node<ConstantNode>();
	tgt_type->value = int64_t(p_type);
	tgt_type->datatype = _type_from_value(tgt_type->value);
	tgt_type->line = p_line;

	OperatorNode *convert = alloc_node<OperatorNode>();
	convert->op = OperatorNode::OP_CALL;
	convert->line = p_line;
	convert->arguments.push_back(convert_call);
	convert->arguments.push_back(p_value);
	convert->arguments.push_back(tgt_type);
	return convert;
}

void ZVScriptParser::_check_function_signature_types(FunctionNode *p_function) {
	p_function->return_type = _resolve_type(p_function->return_type, p_function->line);

	// Defaults belong to the last arguments, so this is the index of the first argument that has
	// one. With three arguments and one default it is 2, and argument 2 reads default_values[0].
	const int defaults_ofs = p_function->arguments.size() - p_function->default_values.size();
	for (int i = 0; i < p_function->arguments.size(); i++) {
		if (i < defaults_ofs) {
			p_function->argument_types.ptrw()[i] = _resolve_type(p_function->argument_types[i], p_function->line);
			continue;
		}
		Node *default_value = p_function->default_values[i - defaults_ofs];
		if (default_value->type != Node::TYPE_OPERATOR) {
			_set_error("Parser bug: invalid argument default value.", p_function->line, p_function->column);
			return;
		}
		// A default is stored as an assignment to the argument, with the value in slot 1. The
		// shape is checked before that slot is read.
		OperatorNode *op = static_cast<OperatorNode *>(default_value);
		if (op->op != OperatorNode::OP_ASSIGN || op->arguments.size() != 2) {
			_set_error("Parser bug: invalid argument default value operation.", p_function->line);
			return;
		}
		DataType def_type = _reduce_node_type(op->arguments[1]);
		if (p_function->argument_types[i].infer_type) {
			// An inferred argument takes the type of its default but isn't itself constant, since
			// the caller can pass another value.
			def_type.is_constant = false;
			p_function->argument_types.ptrw()[i] = def_type;
		} else {
			p_function->argument_types.ptrw()[i] = _resolve_type(p_function->argument_types[i], p_function->line);
			if (!_is_type_compatible(p_function->argument_types[i], def_type, true)) {
				_set_error("Value type (" + def_type.to_string() + ") doesn't match the type of argument '" +
								String(p_function->arguments[i]) + "' (" + p_function->argument_types[i].to_string() + ").",
						p_function->line);
			}
		}
	}

	// Typed NIL means void. A constructor may have no return type or void; another function with a
	// real return type must return on all paths, as recorded in has_return.
	const DataType &rt = p_function->return_type;
	const bool is_void = rt.kind == DataType::BUILTIN && rt.builtin_type == Variant::NIL;
	if (p_function->name == StringName("_init")) {
		if (rt.has_type && !is_void) {
			_set_error("The constructor can't return a value.", p_function->line);
			return;
		}
	} else if (rt.has_type && !is_void && !p_function->body->has_return) {
		_set_error("A non-void function must return a value in all possible paths.", p_function->line);
		return;
	}

	// This has to follow the return checks above, because clearing has_type would make them pass
	// without testing anything.
	if (p_function->has_yield) {
		// A yielding function may hand back a suspended call instead of its value.
		p_function->return_type.has_type = false;
		p_function->return_type.may_yield = true;
	}
}

// Checks the declarations of a class and then of its inner classes. Names are resolved through
// current_class, so it must already be p_class on entry. After the nesting level is entered,
// errors leave the loops with break and not with return, so that _exit_nesting at the end is
// reached; later loops test error_set and do nothing.
void ZVScriptParser::_check_class_member_types(ClassNode *p_class) {
	if (!_enter_nesting()) {
		return;
	}
	for (Map<StringName, ClassNode::Constant>::Element *E = p_class->constant_expressions.front(); E; E = E->next()) {
		const int line = E->get().expression->line;
		const DataType declared = _resolve_type(E->get().type, line);
		DataType value_type = _resolve_type(E->get().expression->get_datatype(), line);
		if (error_set) {
			break;
		}
		if (check_types && !_is_type_compatible(declared, value_type)) {
			_set_error("The constant value type (" + value_type.to_string() + ") isn't compatible with declared type (" +
							declared.to_string() + ").",
					line);
			break;
		}
		// The constant takes the type of its value, which can be narrower than the declared one,
		// and both the entry and its expression are updated so that they agree.
		value_type.is_constant = true;
		E->get().type = value_type;
		E->get().expression->set_datatype(value_type);

		DataType tmp;
		// The search starts at the base class, so the constant doesn't collide with its own entry.
		// The name script is refused outright because objects already have a property of that
		// name.
		if (String(E->key()) == "script" || _get_member_type(p_class->base_type, E->key(), tmp)) {
			_set_error("The member \"" + String(E->key()) + "\" already exists in a parent class.", line);
			break;
		}
	}

	// Signatures come before variables because the setter check below compares against argument
	// types, which have to be resolved by then.
	for (int i = 0; i < p_class->static_functions.size() && !error_set; i++) {
		_check_function_signature_types(p_class->static_functions[i]);
	}
	for (int i = 0; i < p_class->functions.size() && !error_set; i++) {
		_check_function_signature_types(p_class->functions[i]);
	}

	for (int i = 0; i < p_class->variables.size() && !error_set; i++) {
		ClassNode::Member &v = p_class->variables.ptrw()[i];
		DataType tmp;
		if (String(v.identifier) == "script" || _get_member_type(p_class->base_type, v.identifier, tmp)) {
			_set_error("The member \"" + String(v.identifier) + "\" already exists in a parent class.", v.line);
			break;
		}

		v.data_type = _resolve_type(v.data_type, v.line);
		if (error_set) {
			break;
		}
		// The assignment that initializes the variable has the variable as its target in slot 0.
		// Giving it the resolved type keeps the two in step.
		if (v.initial_assignment) {
			v.initial_assignment->arguments[0]->set_datatype(v.data_type);
		}

		if (v.expression) {
			const DataType expr_type = _reduce_node_type(v.expression);
			if (error_set) {
				break;
			}
			// A mismatch has three outcomes. A value declared as a wider type is accepted, since
			// it may fit at run time. A built-in type reachable by conversion gets an explicit
			// convert call. Anything else is an error.
			if (check_types && !_is_type_compatible(v.data_type, expr_type)) {
				if (_is_type_compatible(expr_type, v.data_type)) {
					// A base type's value: accepted as it is.
				} else if (v.data_type.kind == DataType::BUILTIN && _is_type_compatible(v.data_type, expr_type, true)) {
					Node *convert = _make_convert(v.expression, v.data_type.builtin_type, v.line);
					// The expression is held both by the member and by its initial assignment, so
					// both must point to the new call; otherwise one of them would keep the
					// unconverted value.
					v.expression = convert;
					v.initial_assignment->arguments.set(1, convert);
				} else {
					_set_error("The assigned expression's type (" + expr_type.to_string() + ") doesn't match the variable's type (" +
									v.data_type.to_string() + ").",
							v.line);
					break;
				}
			}
		}

		if (v.data_type.has_type && v.export_info.type != Variant::NIL) {
			const DataType export_type = _type_from_property_info(v.export_info);
			if (!_is_type_compatible(v.data_type, export_type, true)) {
				_set_error("The export hint's type (" + export_type.to_string() + ") doesn't match the variable's type (" +
								v.data_type.to_string() + ").",
						v.line);
				break;
			}
		}

		if (v.setter == StringName() && v.getter == StringName()) {
			continue;
		}
		bool found_setter = false;
		bool found_getter = false;
		for (int j = 0; j < p_class->functions.size(); j++) {
			FunctionNode *fn = p_class->functions[j];
			if (v.setter != StringName() && fn->name == v.setter) {
				found_setter = true;
				// One argument must be accepted and no more than one required. f(a), f(a = 1) and
				// f(a, b = 2) pass; f() and f(a, b) don't.
				const int required = fn->arguments.size() - fn->default_values.size();
				if (required > 1 || (required == 0 && fn->default_values.size() < 1)) {
					_set_error("The setter function needs to receive exactly 1 argument. See \"" + String(fn->name) +
									"()\" definition at line " + String::from_int64(fn->line) + ".",
							v.line);
					break;
				}
				if (!_is_type_compatible(v.data_type, fn->argument_types[0])) {
					_set_error("The setter argument's type (" + fn->argument_types[0].to_string() + ") doesn't match the variable's type (" +
									v.data_type.to_string() + "). See \"" + String(fn->name) + "()\" definition at line " +
									String::from_int64(fn->line) + ".",
							v.line);
					break;
				}
			} else if (v.getter != StringName() && fn->name == v.getter) {
				found_getter = true;
				// Arguments are tolerated when they all have defaults, because the getter is
				// called with none.
				if (fn->arguments.size() - fn->default_values.size() != 0) {
					_set_error("The getter function can't receive arguments. See \"" + String(fn->name) + "()\" definition at line " +
									String::from_int64(fn->line) + ".",
							v.line);
					break;
				}
				if (!_is_type_compatible(v.data_type, fn->get_datatype())) {
					_set_error("The getter return type (" + fn->get_datatype().to_string() + ") doesn't match the variable's type (" +
									v.data_type.to_string() + "). See \"" + String(fn->name) + "()\" definition at line " +
									String::from_int64(fn->line) + ".",
							v.line);
					break;
				}
			}
			// Stops as soon as the requested accessors are found; one that wasn't declared counts
			// as found.
			if ((found_setter || v.setter == StringName()) && (found_getter || v.getter == StringName())) {
				break;
			}
		}
		if (error_set) {
			break;
		}
		if ((found_setter || v.setter == StringName()) && (found_getter || v.getter == StringName())) {
			continue;
		}
		// Static functions can't serve as accessors. They are searched just to give a more precise
		// message than "isn't defined".
		for (int j = 0; j < p_class->static_functions.size(); j++) {
			FunctionNode *fn = p_class->static_functions[j];
			if (v.setter != StringName() && fn->name == v.setter) {
				_set_error("The setter can't be a static function. See \"" + String(fn->name) + "()\" definition at line " +
								String::from_int64(fn->line) + ".",
						v.line);
				break;
			}
			if (v.getter != StringName() && fn->name == v.getter) {
				_set_error("The getter can't be a static function. See \"" + String(fn->name) + "()\" definition at line " +
								String::from_int64(fn->line) + ".",
						v.line);
				break;
			}
		}
		if (error_set) {
			break;
		}
		if (!found_setter && v.setter != StringName()) {
			_set_error("The setter function isn't defined.", v.line);
			break;
		}
		if (!found_getter && v.getter != StringName()) {
			_set_error("The getter function isn't defined.", v.line);
			break;
		}
	}

	if (!error_set) {
		// Signals must be unique along the whole chain. The parsed bases are compared first; base
		// then holds the first type outside this source, which is checked as a script or as an
		// engine class.
		DataType base = p_class->base_type;
		while (base.kind == DataType::CLASS && base.class_type && !error_set) {
			ClassNode *bc = base.class_type;
			for (int i = 0; i < p_class->signals.size() && !error_set; i++) {
				for (int j = 0; j < bc->signals.size(); j++) {
					if (p_class->signals[i].name == bc->signals[j].name) {
						_set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
								p_class->signals[i].line);
						break;
					}
				}
			}
			base = bc->base_type;
		}
		StringName native;
		if ((base.kind == DataType::SCRIPT || base.kind == DataType::ZVSCRIPT) && base.script_type.is_valid() &&
				base.script_type->is_valid()) {
			// Taken from the script so that the engine class beneath it is checked too, by the
			// same loop that serves a direct engine base.
			native = base.script_type->get_instance_base_type();
			for (int i = 0; i < p_class->signals.size() && !error_set; i++) {
				if (base.script_type->has_script_signal(p_class->signals[i].name)) {
					_set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
							p_class->signals[i].line);
				}
			}
		} else if (base.kind == DataType::NATIVE) {
			native = base.native_type;
		}
		if (native != StringName()) {
			for (int i = 0; i < p_class->signals.size() && !error_set; i++) {
				if (ClassDB::has_signal(native, p_class->signals[i].name)) {
					_set_error("The signal \"" + String(p_class->signals[i].name) + "\" already exists in a parent class.",
							p_class->signals[i].line);
				}
			}
		}
	}

	for (int i = 0; i < p_class->subclasses.size() && !error_set; i++) {
		// current_class is switched because type names inside the inner class resolve from there,
		// and restored afterwards so the next sibling and the caller see the right scope, even
		// after an error.
		ClassNode *previous = current_class;
		current_class = p_class->subclasses[i];
		_check_class_member_types(current_class);
		current_class = previous;
	}
	_exit_nesting();
}
