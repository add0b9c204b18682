/*
 * Turns a parsed class tree into runtime scripts whose functions hold flat integer bytecode. Work
 * runs in three passes: script objects are created for the nested classes, then each class gets
 * its base, members, constants and signals, and last its functions are compiled against those
 * tables. Within a function, a CodegenContext gathers the code words, constant and name tables,
 * scopes and stack size while the statement and expression methods recurse through the tree.
 * Expression methods emit code and return the address where the result can be read, with a
 * negative value meaning failure. The first error recorded is kept in the compiler, and failures
 * travel back up as negative addresses or Error codes.
 */
#include "modules/zvscript/zvscript_compiler.h"

#include <cmath>
#include <cstring>

#include "core/array.h"
#include "core/class_db.h"
#include "core/color.h"
#include "core/core_string_names.h"
#include "core/error_macros.h"
#include "core/io/resource_loader.h"
#include "core/math/aabb.h"
#include "core/math/basis.h"
#include "core/math/plane.h"
#include "core/math/quat.h"
#include "core/math/rect2.h"
#include "core/math/transform.h"
#include "core/math/transform_2d.h"
#include "core/os/memory.h"

#define COMPILER_FILE "modules/zvscript/zvscript_compiler"

typedef ZVScriptParser P;

// Packs the addressing mode into the high bits and the index into the low ones. The two are joined
// with a plain OR, so an index must be non-negative and stay below 1 << ADDRESS_MODE_SHIFT or it
// would change the mode. Addresses must also stay non-negative, since callers test for less than
// zero to detect failure.
static _FORCE_INLINE_ int make_address(int p_mode, int p_index) {
	return (p_mode << ADDRESS_MODE_SHIFT) | p_index;
}

// Callers use this to decide whether a result occupies a stack slot that the next operand must not
// overwrite. Locals, members and constants are read in place, so they don't use up a level.
static _FORCE_INLINE_ bool is_temporary(int p_address) {
	return (p_address >> ADDRESS_MODE_SHIFT) == ADDRESS_TEMPORARY;
}

static Vector<int> reversed(const Vector<int> &p_words) {
	Vector<int> result;
	for (int i = p_words.size() - 1; i >= 0; i--) {
		result.push_back(p_words[i]);
	}
	return result;
}

// Temporaries and locals share one numbering of stack slots. The for loop relies on this: it
// declares its variable as a local at a level and writes it through tmp() of that same level.
static _FORCE_INLINE_ int tmp(int p_level) {
	return make_address(ADDRESS_TEMPORARY, p_level);
}

// ---- Context ----

template <class T>
static bool same_bits(const Variant &p_lhs, const Variant &p_rhs) {
	const T lhs = p_lhs;
	const T rhs = p_rhs;
	// Compares the raw bytes, so 0.0 and -0.0 inside a vector or matrix count as different
	// although == would call them equal. Both variants are expected to hold the type that T stands
	// for, which the caller's switch selects.
	return memcmp(&lhs, &rhs, sizeof(T)) == 0;
}

// Makes constant pooling stricter than ordinary Variant equality. Without the extra checks, a
// literal -0.0 met after 0.0 would share its pool entry and lose its sign. The base comparison
// runs first, so the switch only has to tell apart values that already compare as equal.
bool ZVScriptCompiler::CodegenContext::ConstantComparator::compare(const Variant &p_lhs, const Variant &p_rhs) {
	if (!VariantComparator::compare(p_lhs, p_rhs)) {
		return false;
	}
	switch (p_lhs.get_type()) {
		case Variant::REAL: {
			const double lhs = p_lhs;
			const double rhs = p_rhs;
			return std::signbit(lhs) == std::signbit(rhs);
		}
		case Variant::VECTOR2:
			return same_bits<Vector2>(p_lhs, p_rhs);
		case Variant::RECT2:
			return same_bits<Rect2>(p_lhs, p_rhs);
		case Variant::VECTOR3:
			return same_bits<Vector3>(p_lhs, p_rhs);
		case Variant::TRANSFORM2D:
			return same_bits<Transform2D>(p_lhs, p_rhs);
		case Variant::PLANE:
			return same_bits<Plane>(p_lhs, p_rhs);
		case Variant::QUAT:
			return same_bits<Quat>(p_lhs, p_rhs);
		case Variant::AABB:
			return same_bits<AABB>(p_lhs, p_rhs);
		case Variant::BASIS:
			return same_bits<Basis>(p_lhs, p_rhs);
		case Variant::TRANSFORM:
			return same_bits<Transform>(p_lhs, p_rhs);
		case Variant::COLOR:
			return same_bits<Color>(p_lhs, p_rhs);
		case Variant::ARRAY: {
			const Array lhs = p_lhs;
			const Array rhs = p_rhs;
			// The loop indexes rhs by the size of lhs, so it depends on the base comparison having
			// rejected arrays of different length. Recursing through compare() applies the sign
			// checks to nested elements too: [0.0] and [-0.0] get separate entries.
			for (int i = 0; i < lhs.size(); i++) {
				if (!compare(lhs[i], rhs[i])) {
					return false;
				}
			}
			return true;
		}
		default:
			return true;
	}
}

// Returns the pool position of a constant, adding it on first use. The new index is the map's size
// before insertion and nothing is removed here, so indices run 0, 1, 2 without gaps.
// _compile_function depends on that when it sizes the constants array by the map's size and writes
// each value at its index.
int ZVScriptCompiler::CodegenContext::constant_index(const Variant &p_value) {
	const int *found = constant_map.getptr(p_value);
	if (found) {
		return *found;
	}
	int idx = constant_map.size();
	constant_map.set(p_value, idx);
	return idx;
}

int ZVScriptCompiler::CodegenContext::name_index(const StringName &p_name) {
	const Map<StringName, int>::Element *E = name_map.find(p_name);
	if (E) {
		return E->get();
	}
	// The size is read before operator[] inserts the key, so the first name gets 0. Folding the
	// two lines into one could count the new entry itself.
	int idx = name_map.size();
	name_map[p_name] = idx;
	return idx;
}

// Saves a copy of the visible names and leaves them in place, so an inner block still sees the
// outer ones. The debug map is cleared instead, so that closing the block ends just the locals
// declared in it.
void ZVScriptCompiler::CodegenContext::open_scope() {
	scope_stack.push_back(locals);
	if (debug_locals) {
		block_locals_stack.push_back(block_locals);
		block_locals.clear();
	}
}

void ZVScriptCompiler::CodegenContext::close_scope() {
	if (debug_locals) {
		for (const Map<StringName, int>::Element *E = block_locals.front(); E; E = E->next()) {
			// The block's locals live through its last line, and stop below it.
			ZVScriptStackDebug sd;
			sd.line = current_line + 1;
			sd.pos = E->get();
			sd.added = false;
			sd.identifier = E->key();
			stack_debug.push_back(sd);
		}
		block_locals = block_locals_stack.back()->get();
		block_locals_stack.pop_back();
	}
	// Restoring the saved map drops the block's names and brings back an outer local that one of
	// them had shadowed. Each open_scope() needs one matching close_scope(), as both stacks are
	// popped here.
	locals = scope_stack.back()->get();
	scope_stack.pop_back();
}

// Binds a name to a stack slot in the current scope; it emits no code and reserves no stack, which
// is left to the caller. The debug record takes its line from current_line, so that must be set
// before a local is declared.
void ZVScriptCompiler::CodegenContext::declare_local(const StringName &p_name, int p_slot) {
	locals[p_name] = p_slot;
	if (debug_locals) {
		block_locals[p_name] = p_slot;
		ZVScriptStackDebug sd;
		sd.line = current_line;
		sd.pos = p_slot;
		sd.added = true;
		sd.identifier = p_name;
		stack_debug.push_back(sd);
	}
}

// ---- Helpers ----

void ZVScriptCompiler::_record_error(const String &p_message, const P::Node *p_node) {
	// Keeps the first error and ignores later ones. The deepest failing call reports first, so a
	// more general message from further up can't replace the precise one.
	if (!error_text.empty()) {
		return;
	}
	error_text = p_message;
	error_line = p_node ? p_node->line : 0;
	error_column = p_node ? p_node->column : 0;
}

// Tells whether a bare name means a property of the native class at the root of the inheritance
// chain. Static functions have no instance to read from, and a local of the same name wins, so
// both give false.
bool ZVScriptCompiler::_is_class_member_property(CodegenContext &p_ctx, const StringName &p_name) {
	if (p_ctx.function_node && p_ctx.function_node->is_static) {
		return false;
	}
	if (p_ctx.locals.has(p_name)) {
		return false;
	}
	ZVScriptNativeClass *nc = nullptr;
	// Walks from the script to its furthest base and keeps the last native class met. A script
	// that extends another script has no native class of its own, so looking at the first link
	// alone would not be enough.
	for (ZVScript *s = p_ctx.script; s; s = s->base.ptr()) {
		if (s->native.is_valid()) {
			nc = s->native.ptr();
		}
	}
	if (!nc) {
		report_error("_is_class_member_property", COMPILER_FILE, 57, "Condition \"!nc\" is true. Returned: false");
		return false;
	}
	bool valid = false;
	ClassDB::get_property_type(nc->get_name(), p_name, &valid);
	return valid;
}

// Emits everything for a unary operation but the destination word, which _parse_operator appends
// afterwards. An early return therefore leaves the instruction unfinished and has to be passed on
// as a failure.
bool ZVScriptCompiler::_create_unary_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, Variant::Operator p_op, int p_level) {
	if (p_on->arguments.size() != 1) {
		report_error("_create_unary_operator", COMPILER_FILE, 78, "Condition \"on->arguments.size() != 1\" is true. Returned: false");
		return false;
	}
	int src = _parse_expression(p_ctx, p_on->arguments[0], p_level);
	if (src < 0) {
		return false;
	}
	p_ctx.append(OPC_OPERATOR);
	p_ctx.append(p_op);
	// The operator instruction has two operand words, the same layout that binary operations use,
	// so a unary operation fills both with its single source.
	p_ctx.append(src);
	p_ctx.append(src);
	return true;
}

// Emits operator, left and right operand, and leaves the destination word to the caller.
// p_index_addr is handed to the left operand alone: in a compound assignment such as x[i] += y[j]
// the left side is the element whose key is already computed, while the right side must compute
// its own.
bool ZVScriptCompiler::_create_binary_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, Variant::Operator p_op,
		int p_level, bool p_initializer, int p_index_addr) {
	if (p_on->arguments.size() != 2) {
		report_error("_create_binary_operator", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() != 2\" is true. Returned: false");
		return false;
	}
	int a = _parse_expression(p_ctx, p_on->arguments[0], p_level, false, p_initializer, p_index_addr);
	if (a < 0) {
		return false;
	}
	// The right side moves up one level only if the left result sits in a temporary. At level 3,
	// (a + b) * (c + d) puts the sums in temporaries 3 and 4, while a * (c + d) with a local a can
	// use 3 for the sum. Using 3 for both sums would overwrite the first before the multiplication
	// reads it.
	int b = _parse_expression(p_ctx, p_on->arguments[1], is_temporary(a) ? p_level + 1 : p_level, false, p_initializer);
	if (b < 0) {
		return false;
	}
	p_ctx.append(OPC_OPERATOR);
	p_ctx.append(p_op);
	p_ctx.append(a);
	p_ctx.append(b);
	return true;
}

// Converts a parser type into the form used at run time. An untyped input, an unresolved one or a
// class that can't be located gives a default record, so callers look at has_type or kind. If
// p_owner is given and the type is that very script, the record keeps just the raw pointer.
ZVScriptDataType ZVScriptCompiler::_zvtype_from_datatype(const P::DataType &p_datatype, ZVScript *p_owner) const {
	ZVScriptDataType result;
	if (!p_datatype.has_type) {
		return result;
	}
	result.has_type = true;
	switch (p_datatype.kind) {
		case P::DataType::BUILTIN:
			result.kind = ZVScriptDataType::BUILTIN;
			result.builtin_type = p_datatype.builtin_type;
			break;
		case P::DataType::NATIVE:
			result.kind = ZVScriptDataType::NATIVE;
			result.native_type = p_datatype.native_type;
			break;
		case P::DataType::SCRIPT:
		case P::DataType::ZVSCRIPT:
			result.kind = p_datatype.kind == P::DataType::SCRIPT ? ZVScriptDataType::SCRIPT : ZVScriptDataType::ZVSCRIPT;
			result.script_type_ref = p_datatype.script_type;
			result.script_type = result.script_type_ref.ptr();
			result.native_type = result.script_type ? result.script_type->get_instance_base_type() : StringName();
			break;
		case P::DataType::CLASS: {
			Vector<StringName> names;
			// Collects names from the inner class outwards and stops before the root, which has no
			// owner. For a class B inside A inside the root the list is [B, A]; the loop below
			// reads it backwards, going from root_script to A and then to B. The root class itself
			// gives an empty list and resolves to root_script.
			for (const P::ClassNode *c = p_datatype.class_type; c && c->owner; c = c->owner) {
				names.push_back(c->name);
			}
			ZVScript *script = root_script;
			for (int i = names.size() - 1; i >= 0; i--) {
				Map<StringName, Ref<ZVScript>>::Element *E = script->subclasses.find(names[i]);
				if (!E) {
					report_error("_zvtype_from_datatype", COMPILER_FILE, __LINE__, "Parser bug: Cannot locate datatype class.");
					return ZVScriptDataType();
				}
				script = E->get().ptr();
			}
			result.kind = ZVScriptDataType::ZVSCRIPT;
			result.script_type_ref = Ref<Script>(script);
			result.script_type = script;
			result.native_type = script->get_instance_base_type();
		} break;
		case P::DataType::UNRESOLVED:
			report_error("_zvtype_from_datatype", COMPILER_FILE, __LINE__, "Parser bug: converting unresolved type.");
			return ZVScriptDataType();
	}
	if (p_owner && result.script_type == p_owner) {
		// A record of the owner's own class must not keep the owner alive.
		result.script_type_ref = Ref<Script>();
	}
	return result;
}

// ---- Expressions ----

int ZVScriptCompiler::_parse_identifier(CodegenContext &p_ctx, const P::IdentifierNode *p_in, int p_level, bool p_initializer) {
	const StringName &identifier = p_in->name;

	// Resolves a bare name in a fixed order: local, native property, script member, class
	// constants outwards through the enclosing classes, global, then global class. Reordering
	// these blocks changes which declaration shadows which. Member initializers skip the locals
	// because they're compiled inside _init, where a parameter may have the same name as the
	// member being set.
	if (!p_initializer) {
		const Map<StringName, int>::Element *E = p_ctx.locals.find(identifier);
		if (E) {
			return make_address(ADDRESS_LOCAL_VARIABLE, E->get());
		}
	}

	// A native property has no address of its own, so its value is fetched into a temporary first.
	// Writing it needs a separate OPC_SET_MEMBER, which _parse_assignment emits.
	if (_is_class_member_property(p_ctx, identifier)) {
		p_ctx.append(OPC_GET_MEMBER);
		p_ctx.append(p_ctx.name_index(identifier));
		p_ctx.append(tmp(p_level));
		p_ctx.reserve_slot(p_level);
		return tmp(p_level);
	}

	if (!p_ctx.function_node || !p_ctx.function_node->is_static) {
		const Map<StringName, ZVScript::MemberInfo>::Element *M = p_ctx.script->member_indices.find(identifier);
		if (M) {
			return make_address(ADDRESS_MEMBER, M->get().index);
		}
	}

	// For each enclosing class the whole base chain is searched before moving outwards, so an
	// inherited constant wins over one of the same name in an outer class. Integer constants of
	// the native base are tried after the script constants of that chain.
	for (ZVScript *owner = p_ctx.script; owner; owner = owner->outer) {
		ZVScriptNativeClass *nc = nullptr;
		for (ZVScript *s = owner; s; s = s->base.ptr()) {
			if (s->constants.has(identifier)) {
				// The address carries an index into the name table and not into the constant pool,
				// so the value itself is not copied into the function here.
				return make_address(ADDRESS_CLASS_CONSTANT, p_ctx.name_index(identifier));
			}
			if (s->native.is_valid()) {
				nc = s->native.ptr();
			}
		}
		if (nc) {
			bool success = false;
			int32_t constant = ClassDB::get_integer_constant(nc->get_name(), identifier, &success);
			if (success) {
				return make_address(ADDRESS_LOCAL_CONSTANT, p_ctx.constant_index(Variant(constant)));
			}
		}
	}

	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	const Map<StringName, int>::Element *G = language->get_global_map().find(identifier);
	if (G) {
		return make_address(ADDRESS_GLOBAL, G->get());
	}

	if (ScriptLanguageRegistry::is_global_class(identifier)) {
		// Finds the outermost class of the tree being compiled. Loading the script under its own
		// global name, even from an inner class, would ask for the resource that is still being
		// compiled, so this is reported as an error before the load.
		const P::ClassNode *top = p_ctx.class_node;
		while (top->owner) {
			top = top->owner;
		}
		if (top->name == identifier) {
			_record_error("Using own name in class file is not allowed (creates a cyclic reference)", p_in);
			return -1;
		}
		Ref<Resource> res = ResourceLoader::load(ScriptLanguageRegistry::get_global_class_path(identifier));
		if (res.is_null()) {
			_record_error("Can't load global class " + String(identifier) + ", cyclic reference?", p_in);
			return -1;
		}
		// The loaded resource goes into the constant pool as a Variant holding a reference, so the
		// compiled function keeps it alive.
		return make_address(ADDRESS_LOCAL_CONSTANT, p_ctx.constant_index(Variant(res)));
	}

	_record_error("Identifier not found: " + String(identifier), p_in);
	return -1;
}

// Maps a plain operator and its assigning form to the same Variant operator, so a += b can be
// compiled as a + b followed by a store. Operators with no such counterpart clear r_ok, and the
// returned OP_MAX must not be used then.
static Variant::Operator binary_variant_operator(P::OperatorNode::Operator p_op, bool &r_ok) {
	r_ok = true;
	switch (p_op) {
		case P::OperatorNode::OP_IN:
			return Variant::OP_IN;
		case P::OperatorNode::OP_EQUAL:
			return Variant::OP_EQUAL;
		case P::OperatorNode::OP_NOT_EQUAL:
			return Variant::OP_NOT_EQUAL;
		case P::OperatorNode::OP_LESS:
			return Variant::OP_LESS;
		case P::OperatorNode::OP_LESS_EQUAL:
			return Variant::OP_LESS_EQUAL;
		case P::OperatorNode::OP_GREATER:
			return Variant::OP_GREATER;
		case P::OperatorNode::OP_GREATER_EQUAL:
			return Variant::OP_GREATER_EQUAL;
		case P::OperatorNode::OP_ADD:
		case P::OperatorNode::OP_ASSIGN_ADD:
			return Variant::OP_ADD;
		case P::OperatorNode::OP_SUB:
		case P::OperatorNode::OP_ASSIGN_SUB:
			return Variant::OP_SUBTRACT;
		case P::OperatorNode::OP_MUL:
		case P::OperatorNode::OP_ASSIGN_MUL:
			return Variant::OP_MULTIPLY;
		case P::OperatorNode::OP_DIV:
		case P::OperatorNode::OP_ASSIGN_DIV:
			return Variant::OP_DIVIDE;
		case P::OperatorNode::OP_MOD:
		case P::OperatorNode::OP_ASSIGN_MOD:
			return Variant::OP_MODULE;
		case P::OperatorNode::OP_SHIFT_LEFT:
		case P::OperatorNode::OP_ASSIGN_SHIFT_LEFT:
			return Variant::OP_SHIFT_LEFT;
		case P::OperatorNode::OP_SHIFT_RIGHT:
		case P::OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
			return Variant::OP_SHIFT_RIGHT;
		case P::OperatorNode::OP_BIT_AND:
		case P::OperatorNode::OP_ASSIGN_BIT_AND:
			return Variant::OP_BIT_AND;
		case P::OperatorNode::OP_BIT_OR:
		case P::OperatorNode::OP_ASSIGN_BIT_OR:
			return Variant::OP_BIT_OR;
		case P::OperatorNode::OP_BIT_XOR:
		case P::OperatorNode::OP_ASSIGN_BIT_XOR:
			return Variant::OP_BIT_XOR;
		default:
			r_ok = false;
			return Variant::OP_MAX;
	}
}

// Compiles one expression and returns where its value can be read. p_level is the first stack slot
// the expression may use for temporaries; slots below it hold live values. Cases that return early
// already have an address, while those that break have emitted an instruction lacking its
// destination, which the shared tail completes with tmp(p_level).
int ZVScriptCompiler::_parse_expression(CodegenContext &p_ctx, const P::Node *p_expression, int p_level, bool p_root,
		bool p_initializer, int p_index_addr) {
	switch (p_expression->type) {
		case P::Node::TYPE_IDENTIFIER:
			return _parse_identifier(p_ctx, static_cast<const P::IdentifierNode *>(p_expression), p_level, p_initializer);
		case P::Node::TYPE_CONSTANT:
			return make_address(ADDRESS_LOCAL_CONSTANT, p_ctx.constant_index(static_cast<const P::ConstantNode *>(p_expression)->value));
		case P::Node::TYPE_ARRAY: {
			const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_expression);
			Vector<int> values;
			int slevel = p_level;
			// Elements are evaluated first and their addresses kept, because the operand list must
			// follow the opcode without other instructions in between. At level 4, [a + b, 7, c +
			// d] with local names uses temporary 4, a constant address and temporary 5. The array
			// is then stored into temporary 4, over an operand that is no longer needed.
			for (int i = 0; i < an->elements.size(); i++) {
				int ret = _parse_expression(p_ctx, an->elements[i], slevel);
				if (ret < 0) {
					return ret;
				}
				if (is_temporary(ret)) {
					slevel++;
					p_ctx.reserve_slot(slevel);
				}
				values.push_back(ret);
			}
			p_ctx.append(OPC_MAKE_ARRAY);
			p_ctx.append(values.size());
			for (int i = 0; i < values.size(); i++) {
				p_ctx.append(values[i]);
			}
			break;
		}
		case P::Node::TYPE_DICTIONARY: {
			const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_expression);
			Vector<int> values;
			int slevel = p_level;
			for (int i = 0; i < dn->elements.size(); i++) {
				// Keys and values are evaluated in source order, each key before its value, and
				// laid out as alternating words. The count emitted below is the number of pairs,
				// so the instruction has twice that many operand words.
				for (int part = 0; part < 2; part++) {
					int ret = _parse_expression(p_ctx, part == 0 ? dn->elements[i].key : dn->elements[i].value, slevel);
					if (ret < 0) {
						return ret;
					}
					if (is_temporary(ret)) {
						slevel++;
						p_ctx.reserve_slot(slevel);
					}
					values.push_back(ret);
				}
			}
			p_ctx.append(OPC_MAKE_DICTIONARY);
			p_ctx.append(dn->elements.size());
			for (int i = 0; i < values.size(); i++) {
				p_ctx.append(values[i]);
			}
			break;
		}
		case P::Node::TYPE_SELF:
			if (p_ctx.function_node && p_ctx.function_node->is_static) {
				_record_error("'self' not present in static function!", p_expression);
				return -1;
			}
			return make_address(ADDRESS_SELF, 0);
		case P::Node::TYPE_CAST: {
			const P::CastNode *cn = static_cast<const P::CastNode *>(p_expression);
			int src = _parse_expression(p_ctx, cn->source_node, p_level);
			if (src < 0) {
				return src;
			}
			if (is_temporary(src)) {
				p_ctx.reserve_slot(p_level + 1);
			}
			// The source has been evaluated by now, and each kind emits its opcode and type word;
			// the source and destination words follow from the shared code below. A native type
			// needs an entry in the global map, as the instruction refers to it by global address.
			ZVScriptDataType cast_type = _zvtype_from_datatype(cn->cast_type);
			switch (cast_type.kind) {
				case ZVScriptDataType::BUILTIN:
					p_ctx.append(OPC_CAST_BUILTIN);
					p_ctx.append(cast_type.builtin_type);
					break;
				case ZVScriptDataType::NATIVE: {
					const Map<StringName, int>::Element *G = ZVScriptLanguage::get_singleton()->get_global_map().find(cast_type.native_type);
					if (!G) {
						_record_error("Invalid native class type '" + String(cast_type.native_type) + "'.", cn);
						return -1;
					}
					p_ctx.append(OPC_CAST_NATIVE);
					p_ctx.append(make_address(ADDRESS_GLOBAL, G->get()));
				} break;
				case ZVScriptDataType::SCRIPT:
				case ZVScriptDataType::ZVSCRIPT:
					p_ctx.append(OPC_CAST_SCRIPT);
					// Wrapping the script in a Ref inside the constant pool makes the function
					// hold a reference to the class it casts to.
					p_ctx.append(make_address(ADDRESS_LOCAL_CONSTANT, p_ctx.constant_index(Variant(Ref<Script>(cast_type.script_type)))));
					break;
				default:
					_record_error("Parser bug: unresolved data type.", cn);
					return -1;
			}
			p_ctx.append(src);
			break;
		}
		case P::Node::TYPE_OPERATOR:
			return _parse_operator(p_ctx, static_cast<const P::OperatorNode *>(p_expression), p_level, p_root, p_initializer,
					p_index_addr);
		default:
			report_error("_parse_expression", COMPILER_FILE, __LINE__, "Method failed. Returning: -1");
			return -1;
	}
	p_ctx.append(tmp(p_level));
	p_ctx.reserve_slot(p_level);
	return tmp(p_level);
}

// Compiles operator nodes, including calls, indexing and assignments. Logical operators, the
// ternary and assignments return their own address; the other cases break out with the destination
// word still to be appended at the end.
int ZVScriptCompiler::_parse_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, int p_level, bool p_root,
		bool p_initializer, int p_index_addr) {
	typedef P::OperatorNode ON;
	switch (p_on->op) {
		case ON::OP_CALL: {
			// The kind of the first argument selects the form of call: a type node constructs a
			// built-in value, a built-in function node calls by function number, and anything else
			// is a method call on a receiver. The first two skip that node when compiling
			// arguments, so the emitted count covers the real arguments alone.
			if (p_on->arguments.size() >= 1 && p_on->arguments[0]->type == P::Node::TYPE_TYPE) {
				const P::TypeNode *tn = static_cast<const P::TypeNode *>(p_on->arguments[0]);
				Vector<int> arguments;
				int slevel = p_level;
				for (int i = 1; i < p_on->arguments.size(); i++) {
					int ret = _parse_expression(p_ctx, p_on->arguments[i], slevel);
					if (ret < 0) {
						return ret;
					}
					if (is_temporary(ret)) {
						slevel++;
						p_ctx.reserve_slot(slevel);
					}
					arguments.push_back(ret);
				}
				p_ctx.append(OPC_CONSTRUCT_BUILTIN);
				p_ctx.append(tn->vtype);
				p_ctx.append(arguments.size());
				for (int i = 0; i < arguments.size(); i++) {
					p_ctx.append(arguments[i]);
				}
				p_ctx.reserve_call(arguments.size());
			} else if (p_on->arguments.size() >= 1 && p_on->arguments[0]->type == P::Node::TYPE_BUILT_IN_FUNCTION) {
				const P::BuiltInFunctionNode *bn = static_cast<const P::BuiltInFunctionNode *>(p_on->arguments[0]);
				Vector<int> arguments;
				int slevel = p_level;
				for (int i = 1; i < p_on->arguments.size(); i++) {
					int ret = _parse_expression(p_ctx, p_on->arguments[i], slevel);
					if (ret < 0) {
						return ret;
					}
					if (is_temporary(ret)) {
						slevel++;
						p_ctx.reserve_slot(slevel);
					}
					arguments.push_back(ret);
				}
				p_ctx.append(OPC_CALL_BUILTIN_FUNC);
				p_ctx.append(bn->function);
				p_ctx.append(p_on->arguments.size() - 1);
				for (int i = 0; i < arguments.size(); i++) {
					p_ctx.append(arguments[i]);
				}
				p_ctx.reserve_call(arguments.size());
			} else {
				if (p_on->arguments.size() < 2) {
					report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() < 2\" is true. Returned: -1");
					return -1;
				}
				Vector<int> arguments;
				int slevel = p_level;
				for (int i = 0; i < p_on->arguments.size(); i++) {
					int ret;
					// A static function has no instance, so calling a sibling through self targets
					// the class instead. Left to _parse_expression, the self node would be
					// rejected with an error.
					if (i == 0 && p_on->arguments[i]->type == P::Node::TYPE_SELF && p_ctx.function_node && p_ctx.function_node->is_static) {
						ret = make_address(ADDRESS_CLASS, 0);
					} else if (i == 1) {
						if (p_on->arguments[i]->type != P::Node::TYPE_IDENTIFIER) {
							_record_error("Attempt to call a non-identifier.", p_on);
							return -1;
						}
						// This is a bare index into the name table, not an address. It skips the
						// is_temporary() test below, which would misread it, and it uses no stack
						// level.
						ret = p_ctx.name_index(static_cast<const P::IdentifierNode *>(p_on->arguments[i])->name);
					} else {
						ret = _parse_expression(p_ctx, p_on->arguments[i], slevel);
						if (ret < 0) {
							return ret;
						}
						if (is_temporary(ret)) {
							slevel++;
							p_ctx.reserve_slot(slevel);
						}
					}
					arguments.push_back(ret);
				}
				// A call used as a statement gets an opcode of its own, but the destination word
				// is appended after either one, so both instructions have the same length.
				p_ctx.append(p_root ? OPC_CALL_METHOD : OPC_CALL_METHOD_RESULT);
				// Receiver and method name are operands too but are not counted. For obj.move(1,
				// 2) the node has four arguments, the count word is 2, and four operand words
				// follow: receiver, name index and the two values.
				p_ctx.append(p_on->arguments.size() - 2);
				for (int i = 0; i < arguments.size(); i++) {
					p_ctx.append(arguments[i]);
				}
				p_ctx.reserve_call(p_on->arguments.size() - 2);
			}
		} break;
		case ON::OP_PARENT_CALL: {
			if (p_on->arguments.size() < 1) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() < 1\" is true. Returned: -1");
				return -1;
			}
			// Argument 0 is the method's name and becomes a name index in the instruction, so
			// evaluation starts at argument 1. There is no receiver word, unlike in a method call.
			const P::IdentifierNode *in = static_cast<const P::IdentifierNode *>(p_on->arguments[0]);
			Vector<int> arguments;
			int slevel = p_level;
			for (int i = 1; i < p_on->arguments.size(); i++) {
				int ret = _parse_expression(p_ctx, p_on->arguments[i], slevel);
				if (ret < 0) {
					return ret;
				}
				if (is_temporary(ret)) {
					slevel++;
					p_ctx.reserve_slot(slevel);
				}
				arguments.push_back(ret);
			}
			p_ctx.append(OPC_CALL_SUPER);
			p_ctx.append(p_ctx.name_index(in->name));
			p_ctx.append(arguments.size());
			for (int i = 0; i < arguments.size(); i++) {
				p_ctx.append(arguments[i]);
			}
			p_ctx.reserve_call(arguments.size());
		} break;
		case ON::OP_YIELD: {
			if (p_on->arguments.size() && p_on->arguments.size() != 2) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__,
						"Condition \"on->arguments.size() && on->arguments.size() != 2\" is true. Returned: -1");
				return -1;
			}
			if (p_on->arguments.size() == 0) {
				p_ctx.append(OPC_YIELD);
			} else {
				Vector<int> arguments;
				int slevel = p_level;
				for (int i = 0; i < 2; i++) {
					int ret = _parse_expression(p_ctx, p_on->arguments[i], slevel);
					if (ret < 0) {
						return ret;
					}
					if (is_temporary(ret)) {
						slevel++;
						p_ctx.reserve_slot(slevel);
					}
					arguments.push_back(ret);
				}
				p_ctx.append(OPC_YIELD_SIGNAL);
				p_ctx.append(arguments[0]);
				p_ctx.append(arguments[1]);
			}
			// Storing the outcome is a separate instruction after the yield itself. Its one
			// operand is the destination word appended at the end of this method, so nothing may
			// be emitted between the two.
			p_ctx.append(OPC_YIELD_RESULT);
		} break;
		case ON::OP_IS: {
			if (p_on->arguments.size() != 2) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() != 2\" is true. Returned: -1");
				return -1;
			}
			int a = _parse_expression(p_ctx, p_on->arguments[0], p_level);
			if (a < 0) {
				return a;
			}
			int b = _parse_expression(p_ctx, p_on->arguments[1], is_temporary(a) ? p_level + 1 : p_level);
			if (b < 0) {
				return b;
			}
			p_ctx.append(OPC_IS_INSTANCE);
			p_ctx.append(a);
			p_ctx.append(b);
		} break;
		case ON::OP_IS_BUILTIN: {
			if (p_on->arguments.size() != 2 || p_on->arguments[1]->type != P::Node::TYPE_TYPE) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() != 2\" is true. Returned: -1");
				return -1;
			}
			int a = _parse_expression(p_ctx, p_on->arguments[0], p_level);
			if (a < 0) {
				return a;
			}
			p_ctx.append(OPC_IS_BUILTIN_TYPE);
			p_ctx.append(a);
			p_ctx.append(static_cast<const P::TypeNode *>(p_on->arguments[1])->vtype);
		} break;
		case ON::OP_INDEX:
		case ON::OP_INDEX_NAMED: {
			if (p_on->arguments.size() != 2) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() != 2\" is true. Returned: -1");
				return -1;
			}
			const bool named = p_on->op == ON::OP_INDEX_NAMED;
			// Reads self.x straight from the member's address when x has no getter, with no
			// instruction emitted. A member with a getter must go through OPC_GET_NAMED, and so
			// must a name that isn't a script member. The shortcut is not taken when a key address
			// was handed in.
			if (named && p_index_addr == 0 && p_on->arguments[0]->type == P::Node::TYPE_SELF && p_ctx.function_node &&
					!p_ctx.function_node->is_static) {
				const StringName &name = static_cast<const P::IdentifierNode *>(p_on->arguments[1])->name;
				const Map<StringName, ZVScript::MemberInfo>::Element *M = p_ctx.script->member_indices.find(name);
				if (M && M->get().getter == StringName()) {
					return make_address(ADDRESS_MEMBER, M->get().index);
				}
			}
			int from = _parse_expression(p_ctx, p_on->arguments[0], p_level);
			if (from < 0) {
				return from;
			}
			int index;
			bool use_named = named;
			// A nonzero address means _parse_assignment has already evaluated the key. Reusing it
			// makes a[f()] += 1 call f once rather than once for the read and again for the write.
			// Zero stands for no key given.
			if (p_index_addr != 0) {
				index = p_index_addr;
			} else if (named) {
				index = p_ctx.name_index(static_cast<const P::IdentifierNode *>(p_on->arguments[1])->name);
			} else if (p_on->arguments[1]->type == P::Node::TYPE_CONSTANT &&
					static_cast<const P::ConstantNode *>(p_on->arguments[1])->value.get_type() == Variant::STRING) {
				// A literal string key is treated like a member name, so d["hp"] compiles to the
				// same named access as d.hp.
				index = p_ctx.name_index(StringName(String(static_cast<const P::ConstantNode *>(p_on->arguments[1])->value)));
				use_named = true;
			} else {
				index = _parse_expression(p_ctx, p_on->arguments[1], is_temporary(from) ? p_level + 1 : p_level);
				if (index < 0) {
					return index;
				}
			}
			p_ctx.append(use_named ? OPC_GET_NAMED : OPC_GET_INDEXED);
			p_ctx.append(from);
			p_ctx.append(index);
		} break;
		case ON::OP_AND:
		case ON::OP_OR: {
			// Both operators share one layout: either operand can jump to the short-circuit
			// result, and falling through both gives the opposite one. For "and" a false operand
			// jumps to the copy of false; for "or" a true operand jumps to the copy of true. The
			// result is thus a plain boolean and not one of the operands.
			const bool is_and = p_on->op == ON::OP_AND;
			const int jump = is_and ? OPC_JUMP_IF_FALSE : OPC_JUMP_IF_TRUE;
			int a = _parse_expression(p_ctx, p_on->arguments[0], p_level);
			if (a < 0) {
				return a;
			}
			p_ctx.append(jump);
			p_ctx.append(a);
			int f1 = p_ctx.size();
			p_ctx.append(0);
			// The right side may reuse p_level, as the left value has been consumed by the jump
			// before this code runs.
			int b = _parse_expression(p_ctx, p_on->arguments[1], p_level);
			if (b < 0) {
				return b;
			}
			p_ctx.append(jump);
			p_ctx.append(b);
			int f2 = p_ctx.size();
			p_ctx.append(0);
			p_ctx.reserve_slot(p_level);
			p_ctx.append(is_and ? OPC_COPY_TRUE : OPC_COPY_FALSE);
			p_ctx.append(tmp(p_level));
			p_ctx.append(OPC_JUMP);
			// size() is read before the word is added, so it's the index of this very word. If the
			// copy above starts at word 40, this operand is word 43 and holds 46, which skips the
			// second copy at words 44 and 45. Changing the length of that copy means changing the
			// 3.
			p_ctx.append(p_ctx.size() + 3);
			p_ctx.patch(f1);
			p_ctx.patch(f2);
			p_ctx.append(is_and ? OPC_COPY_FALSE : OPC_COPY_TRUE);
			p_ctx.append(tmp(p_level));
			return tmp(p_level);
		}
		case ON::OP_TERNARY_IF: {
			int cond = _parse_expression(p_ctx, p_on->arguments[0], p_level);
			if (cond < 0) {
				return cond;
			}
			p_ctx.append(OPC_JUMP_IF_FALSE);
			p_ctx.append(cond);
			int f = p_ctx.size();
			p_ctx.append(0);
			int a = _parse_expression(p_ctx, p_on->arguments[1], p_level);
			if (a < 0) {
				return a;
			}
			// Both branches must leave their value in the same slot, since the code after the
			// ternary reads one address whichever way it went. The copy is needed even for a local
			// or a constant, and the jump after it keeps the second branch from overwriting the
			// result.
			p_ctx.reserve_slot(p_level);
			p_ctx.append(OPC_COPY);
			p_ctx.append(tmp(p_level));
			p_ctx.append(a);
			p_ctx.append(OPC_JUMP);
			int e = p_ctx.size();
			p_ctx.append(0);
			p_ctx.patch(f);
			int b = _parse_expression(p_ctx, p_on->arguments[2], p_level);
			if (b < 0) {
				return b;
			}
			p_ctx.append(OPC_COPY);
			p_ctx.append(tmp(p_level));
			p_ctx.append(b);
			p_ctx.patch(e);
			return tmp(p_level);
		}
		case ON::OP_NEG:
		case ON::OP_POS:
		case ON::OP_NOT:
		case ON::OP_BIT_INVERT: {
			Variant::Operator vop = p_on->op == ON::OP_NEG ? Variant::OP_NEGATE : p_on->op == ON::OP_POS ? Variant::OP_POSITIVE :
					p_on->op == ON::OP_NOT											  ? Variant::OP_NOT :
																						Variant::OP_BIT_NEGATE;
			if (!_create_unary_operator(p_ctx, p_on, vop, p_level)) {
				return -1;
			}
		} break;
		case ON::OP_INIT_ASSIGN:
		case ON::OP_ASSIGN:
		case ON::OP_ASSIGN_ADD:
		case ON::OP_ASSIGN_SUB:
		case ON::OP_ASSIGN_MUL:
		case ON::OP_ASSIGN_DIV:
		case ON::OP_ASSIGN_MOD:
		case ON::OP_ASSIGN_SHIFT_LEFT:
		case ON::OP_ASSIGN_SHIFT_RIGHT:
		case ON::OP_ASSIGN_BIT_AND:
		case ON::OP_ASSIGN_BIT_OR:
		case ON::OP_ASSIGN_BIT_XOR:
			return _parse_assignment(p_ctx, p_on, p_level);
		default: {
			bool ok;
			Variant::Operator vop = binary_variant_operator(p_on->op, ok);
			if (!ok) {
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Method failed. Returning: -1");
				return -1;
			}
			if (!_create_binary_operator(p_ctx, p_on, vop, p_level, p_initializer, p_index_addr)) {
				return -1;
			}
		} break;
	}
	p_ctx.append(tmp(p_level));
	p_ctx.reserve_slot(p_level);
	return tmp(p_level);
}

// ---- Assignments ----

ZVScriptDataType ZVScriptCompiler::_declared_type(CodegenContext &p_ctx, const StringName &p_name, bool p_initializer) const {
	// Looks up a name's declared type in the order that assignment resolves it: local first, then
	// script member. A local found without a recorded type ends the search as untyped, so it isn't
	// given the type of a member it shadows. Types of locals are keyed by slot, not by name.
	if (!p_initializer) {
		const Map<StringName, int>::Element *L = p_ctx.locals.find(p_name);
		if (L) {
			const Map<int, P::DataType>::Element *T = p_ctx.local_types.find(L->get());
			return T ? _zvtype_from_datatype(T->get()) : ZVScriptDataType();
		}
	}
	if (!p_ctx.function_node || !p_ctx.function_node->is_static) {
		const Map<StringName, ZVScript::MemberInfo>::Element *M = p_ctx.script->member_indices.find(p_name);
		if (M) {
			return M->get().data_type;
		}
	}
	return ZVScriptDataType();
}

int ZVScriptCompiler::_parse_assign_right_expression(CodegenContext &p_ctx, const P::OperatorNode *p_expression, int p_level,
		int p_index_addr) {
	typedef P::OperatorNode ON;
	// A plain assignment compiles just its right side. An initializer also passes its flag down,
	// so that names in the value skip the constructor's parameters just as the target does.
	if (p_expression->op == ON::OP_INIT_ASSIGN || p_expression->op == ON::OP_ASSIGN) {
		return _parse_expression(p_ctx, p_expression->arguments[1], p_level, false, p_expression->op == ON::OP_INIT_ASSIGN);
	}
	bool ok;
	Variant::Operator vop = binary_variant_operator(p_expression->op, ok);
	if (!ok) {
		report_error("_parse_assign_right_expression", COMPILER_FILE, __LINE__, "Method failed. Returning: -1");
		return -1;
	}
	// A compound assignment is compiled as its binary operation on target and value, giving a
	// temporary that the caller stores back. With x = 5, x += 2 computes 7 into a temporary and
	// the store follows in _parse_assignment.
	if (!_create_binary_operator(p_ctx, p_expression, vop, p_level, false, p_index_addr)) {
		return -1;
	}
	p_ctx.append(tmp(p_level));
	p_ctx.reserve_slot(p_level);
	return tmp(p_level);
}

// Handles three kinds of target: an indexed chain, a native property, and anything that has an
// address to copy into. The returned address is the base of the chain, nil, or the destination in
// that order.
int ZVScriptCompiler::_parse_assignment(CodegenContext &p_ctx, const P::OperatorNode *p_on, int p_level) {
	typedef P::OperatorNode ON;
	if (p_on->arguments.size() != 2) {
		report_error("_parse_expression", COMPILER_FILE, __LINE__, "Condition \"on->arguments.size() != 2\" is true. Returned: -1");
		return -1;
	}
	const bool init = p_on->op == ON::OP_INIT_ASSIGN;
	const P::Node *target = p_on->arguments[0];

	if (target->type == P::Node::TYPE_OPERATOR && (static_cast<const ON *>(target)->op == ON::OP_INDEX ||
														  static_cast<const ON *>(target)->op == ON::OP_INDEX_NAMED)) {
		// A chained set: every intermediate value read on the way is written back after.
		Vector<const ON *> chain;
		// Gathers index nodes from the outermost access inwards. For a.b[i].c = v the chain is
		// [.c, [i], .b], so the last entry holds the base expression a and entry 0 is the access
		// that gets assigned.
		const ON *n = static_cast<const ON *>(target);
		while (true) {
			chain.push_back(n);
			const P::Node *inner = n->arguments[0];
			if (inner->type != P::Node::TYPE_OPERATOR) {
				break;
			}
			const ON *inner_on = static_cast<const ON *>(inner);
			if (inner_on->op != ON::OP_INDEX && inner_on->op != ON::OP_INDEX_NAMED) {
				break;
			}
			n = inner_on;
		}
		const ON *last = chain[chain.size() - 1];
		StringName member_property;
		// If the base is a native property, its value was fetched into a temporary, and changing
		// that copy doesn't reach the object. The name is remembered so that the whole property
		// can be set again at the end.
		if (last->arguments[0]->type == P::Node::TYPE_IDENTIFIER &&
				_is_class_member_property(p_ctx, static_cast<const P::IdentifierNode *>(last->arguments[0])->name)) {
			member_property = static_cast<const P::IdentifierNode *>(last->arguments[0])->name;
		}

		int prev = _parse_expression(p_ctx, last->arguments[0], p_level);
		if (prev < 0) {
			return prev;
		}
		const int retval = prev;
		int slevel = p_level;
		if (is_temporary(prev)) {
			slevel++;
		}

		Vector<int> setchain;
		if (member_property != StringName()) {
			// Instructions are pushed with their words back to front, because the entire list is
			// reversed later. These three words come first here and so end up as the final write:
			// OPC_SET_MEMBER, name, value.
			setchain.push_back(prev);
			setchain.push_back(p_ctx.name_index(member_property));
			setchain.push_back(OPC_SET_MEMBER);
		}

		// Reads each intermediate value from the base towards the target, stopping before entry 0,
		// which is the one to be set. Each step takes the previous result as its container and
		// queues the matching write.
		for (int i = chain.size() - 1; i >= 1; i--) {
			const ON *link = chain[i];
			const bool named = link->op == ON::OP_INDEX_NAMED;
			int key;
			if (named) {
				key = p_ctx.name_index(static_cast<const P::IdentifierNode *>(link->arguments[1])->name);
			} else {
				if (is_temporary(prev)) {
					slevel++;
				}
				key = _parse_expression(p_ctx, link->arguments[1], slevel);
				if (key < 0) {
					return key;
				}
			}
			p_ctx.append(named ? OPC_GET_NAMED : OPC_GET_INDEXED);
			p_ctx.append(prev);
			p_ctx.append(key);
			slevel++;
			p_ctx.reserve_slot(slevel);
			int dst = tmp(slevel);
			p_ctx.append(dst);
			// Queues the write that mirrors the read above. For a.b[i].c = v with results t1 and
			// t2 the reads give t1 = a.b and t2 = t1[i]. After t2.c = v the reversed list emits
			// t1[i] = t2 and then a.b = t1. Without these writes a value type such as Vector2
			// would be changed in the temporary alone.
			setchain.push_back(dst);
			setchain.push_back(key);
			setchain.push_back(prev);
			setchain.push_back(named ? OPC_SET_NAMED : OPC_SET_INDEXED);
			prev = dst;
		}
		// One reversal fixes two orders at once: the words within each instruction, and the
		// instructions themselves, which must run from the innermost container back to the base.
		setchain = reversed(setchain);

		const bool named = target->type == P::Node::TYPE_OPERATOR && static_cast<const ON *>(target)->op == ON::OP_INDEX_NAMED;
		int set_index;
		if (named) {
			set_index = p_ctx.name_index(static_cast<const P::IdentifierNode *>(static_cast<const ON *>(target)->arguments[1])->name);
		} else {
			set_index = _parse_expression(p_ctx, static_cast<const ON *>(target)->arguments[1], slevel + 1);
			if (set_index < 0) {
				return set_index;
			}
			if (is_temporary(set_index)) {
				slevel++;
			}
		}
		// Passes on the final key's address so that a compound assignment reads the element with
		// the key already computed. A named key is a name index that gets looked up again at no
		// run-time cost, so 0 is passed for it.
		int value = _parse_assign_right_expression(p_ctx, p_on, slevel + 1, named ? 0 : set_index);
		if (value < 0) {
			return value;
		}
		p_ctx.append(named ? OPC_SET_NAMED : OPC_SET_INDEXED);
		p_ctx.append(prev);
		p_ctx.append(set_index);
		p_ctx.append(value);
		for (int i = 0; i < setchain.size(); i++) {
			p_ctx.append(setchain[i]);
		}
		return retval;
	}

	if (target->type == P::Node::TYPE_IDENTIFIER &&
			_is_class_member_property(p_ctx, static_cast<const P::IdentifierNode *>(target)->name)) {
		int value = _parse_assign_right_expression(p_ctx, p_on, p_level);
		if (value < 0) {
			return value;
		}
		// A native property is set by name on the instance, and no slot holds the result, so the
		// nil address is returned for the value of the expression.
		p_ctx.append(OPC_SET_MEMBER);
		p_ctx.append(p_ctx.name_index(static_cast<const P::IdentifierNode *>(target)->name));
		p_ctx.append(value);
		return make_address(ADDRESS_NIL, 0);
	}

	// The target is compiled like a read, because the address of a local or member serves equally
	// as the place to write to. With init set, a constructor parameter of the same name is passed
	// over and the member is found.
	int dst = _parse_expression(p_ctx, target, p_level, false, init);
	if (dst < 0) {
		return dst;
	}
	int value = _parse_assign_right_expression(p_ctx, p_on, is_temporary(dst) ? p_level + 1 : p_level);
	if (value < 0) {
		return value;
	}
	ZVScriptDataType assign_type = _zvtype_from_datatype(target->get_datatype());
	if (!assign_type.has_type && target->type == P::Node::TYPE_IDENTIFIER) {
		// A name whose node carries no type still stores as its declaration says.
		assign_type = _declared_type(p_ctx, static_cast<const P::IdentifierNode *>(target)->name, init);
	}
	// The typed copies carry a type word ahead of destination and value. They are chosen when the
	// target has a type and the assignment node has none of its own; in the other cases a plain
	// copy is emitted.
	if (assign_type.has_type && !p_on->datatype.has_type) {
		switch (assign_type.kind) {
			case ZVScriptDataType::BUILTIN:
				p_ctx.append(OPC_COPY_TYPED_BUILTIN);
				p_ctx.append(assign_type.builtin_type);
				p_ctx.append(dst);
				p_ctx.append(value);
				break;
			case ZVScriptDataType::NATIVE: {
				const Map<StringName, int>::Element *G = ZVScriptLanguage::get_singleton()->get_global_map().find(assign_type.native_type);
				if (!G) {
					_record_error("Invalid native class type '" + String(assign_type.native_type) + "'.", target);
					return -1;
				}
				p_ctx.append(OPC_COPY_TYPED_NATIVE);
				p_ctx.append(make_address(ADDRESS_GLOBAL, G->get()));
				p_ctx.append(dst);
				p_ctx.append(value);
			} break;
			case ZVScriptDataType::SCRIPT:
			case ZVScriptDataType::ZVSCRIPT:
				p_ctx.append(OPC_COPY_TYPED_SCRIPT);
				p_ctx.append(make_address(ADDRESS_LOCAL_CONSTANT, p_ctx.constant_index(Variant(Ref<Script>(assign_type.script_type)))));
				p_ctx.append(dst);
				p_ctx.append(value);
				break;
			default:
				report_error("_parse_expression", COMPILER_FILE, __LINE__, "Compiler bug: unresolved assign.");
				p_ctx.append(OPC_COPY);
				p_ctx.append(dst);
				p_ctx.append(value);
				break;
		}
	} else {
		p_ctx.append(OPC_COPY);
		p_ctx.append(dst);
		p_ctx.append(value);
	}
	return dst;
}

// ---- Statements ----

Error ZVScriptCompiler::_compile_control_flow(CodegenContext &p_ctx, const P::ControlFlowNode *p_cf, int &r_level,
		int p_break_target, int p_continue_target) {
	typedef P::ControlFlowNode CF;
	// Works from the level at entry. r_level is changed by match alone, which keeps a hidden local
	// alive after it returns and so must tell the enclosing block to start its next slot higher.
	const int level = r_level;
	switch (p_cf->cf_type) {
		case CF::CF_IF: {
			int cond = _parse_expression(p_ctx, p_cf->arguments[0], level);
			if (cond < 0) {
				return ERR_PARSE_ERROR;
			}
			p_ctx.append(OPC_JUMP_IF_FALSE);
			p_ctx.append(cond);
			int else_addr = p_ctx.size();
			// A placeholder for a forward jump whose target isn't known yet; patch() fills it once
			// the code at the target is about to be emitted. A path that compiles successfully
			// must patch each such word.
			p_ctx.append(0);
			Error err = _compile_block(p_ctx, p_cf->body, level, p_break_target, p_continue_target);
			if (err) {
				return err;
			}
			if (p_cf->body_else) {
				p_ctx.append(OPC_JUMP);
				int end_addr = p_ctx.size();
				p_ctx.append(0);
				p_ctx.patch(else_addr);
				// Marks the else branch with its own line. Setting last_line as well keeps the
				// block from emitting a second marker if its first statement is on that same line.
				p_ctx.append(OPC_LINE);
				p_ctx.append(p_cf->body_else->line);
				p_ctx.current_line = p_cf->body_else->line;
				p_ctx.last_line = p_cf->body_else->line;
				err = _compile_block(p_ctx, p_cf->body_else, level, p_break_target, p_continue_target);
				if (err) {
					return err;
				}
				p_ctx.patch(end_addr);
			} else {
				p_ctx.patch(else_addr);
			}
		} break;
		case CF::CF_FOR: {
			// The loop takes three slots from its level: the variable, the iteration counter and
			// the container. They must survive each pass, so the container expression and the body
			// start at level + 3. A loop at level 2 uses slots 2, 3 and 4 and its body begins at
			// 5.
			const int iter_stack_pos = level;
			const int counter_pos = tmp(level + 1);
			const int container_pos = tmp(level + 2);
			p_ctx.reserve_slot(level + 3);
			p_ctx.open_scope();
			p_ctx.declare_local(static_cast<const P::IdentifierNode *>(p_cf->arguments[0])->name, iter_stack_pos);
			int container = _parse_expression(p_ctx, p_cf->arguments[1], level + 3);
			if (container < 0) {
				return ERR_COMPILATION_FAILED;
			}
			p_ctx.append(OPC_COPY);
			p_ctx.append(container_pos);
			p_ctx.append(container);
			p_ctx.append(OPC_ITER_BEGIN);
			p_ctx.append(counter_pos);
			p_ctx.append(container_pos);
			// Jump targets are fixed offsets over a known layout. With OPC_ITER_BEGIN at word 100,
			// this operand at 103 holds 107, the break jump, and the jump operand at 106 holds
			// 114, the first word of the body. Between them lie the break jump at 107 and
			// OPC_ITER_NEXT at 109. Adding a word in this sequence means recomputing both offsets.
			p_ctx.append(p_ctx.size() + 4);
			p_ctx.append(tmp(iter_stack_pos));
			p_ctx.append(OPC_JUMP);
			p_ctx.append(p_ctx.size() + 8);
			// A break jumps to this fixed address, and this one jump is patched to the loop's end
			// later. The body can then hold several breaks without a list of places to patch.
			int break_pos = p_ctx.size();
			p_ctx.append(OPC_JUMP);
			p_ctx.append(0);
			int continue_pos = p_ctx.size();
			p_ctx.append(OPC_ITER_NEXT);
			p_ctx.append(counter_pos);
			p_ctx.append(container_pos);
			// The exit address for when the iteration has no further element is the same break
			// jump, so both ways out of the loop meet at one place.
			p_ctx.append(break_pos);
			p_ctx.append(tmp(iter_stack_pos));
			Error err = _compile_block(p_ctx, p_cf->body, level + 3, break_pos, continue_pos);
			if (err) {
				return err;
			}
			p_ctx.append(OPC_JUMP);
			p_ctx.append(continue_pos);
			p_ctx.patch(break_pos + 1);
			p_ctx.close_scope();
		} break;
		case CF::CF_WHILE: {
			p_ctx.append(OPC_JUMP);
			// Skips the break jump on entry. With this loop starting at word 20, the operand at 21
			// holds 24, the break jump is at 22 and 23, and the condition starts at 24. That is
			// also where continue and the end of the body jump, so the condition is evaluated
			// again on each pass.
			p_ctx.append(p_ctx.size() + 3);
			int break_addr = p_ctx.size();
			p_ctx.append(OPC_JUMP);
			p_ctx.append(0);
			int continue_addr = p_ctx.size();
			int cond = _parse_expression(p_ctx, p_cf->arguments[0], level);
			if (cond < 0) {
				return ERR_PARSE_ERROR;
			}
			p_ctx.append(OPC_JUMP_IF_FALSE);
			p_ctx.append(cond);
			p_ctx.append(break_addr);
			Error err = _compile_block(p_ctx, p_cf->body, level, break_addr, continue_addr);
			if (err) {
				return err;
			}
			p_ctx.append(OPC_JUMP);
			p_ctx.append(continue_addr);
			p_ctx.patch(break_addr + 1);
		} break;
		case CF::CF_BREAK:
			// Targets are passed down through nested blocks, and functions start theirs with -1,
			// so a negative one means that no loop surrounds the statement.
			if (p_break_target < 0) {
				_record_error("'break'' not within loop", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			p_ctx.append(OPC_JUMP);
			p_ctx.append(p_break_target);
			break;
		case CF::CF_CONTINUE:
			if (p_continue_target < 0) {
				_record_error("'continue' not within loop", p_cf);
				return ERR_COMPILATION_FAILED;
			}
			p_ctx.append(OPC_JUMP);
			p_ctx.append(p_continue_target);
			break;
		case CF::CF_RETURN: {
			int ret;
			if (p_cf->arguments.size()) {
				ret = _parse_expression(p_ctx, p_cf->arguments[0], level);
				if (ret < 0) {
					return ERR_PARSE_ERROR;
				}
			} else {
				ret = make_address(ADDRESS_NIL, 0);
			}
			p_ctx.append(OPC_RETURN);
			p_ctx.append(ret);
		} break;
		case CF::CF_MATCH: {
			const P::MatchNode *match = p_cf->match;
			// Builds a temporary assignment node so the subject is evaluated and stored through
			// the ordinary expression path. These two nodes belong to this case and are freed at
			// its end, which is why errors below set result and leave the loop instead of
			// returning.
			P::IdentifierNode *id = new_object<P::IdentifierNode>();
			id->name = StringName("#match_value");
			P::OperatorNode *op = new_object<P::OperatorNode>();
			op->op = P::OperatorNode::OP_ASSIGN;
			op->arguments.push_back(id);
			op->arguments.push_back(match->subject);

			Error result = OK;
			// The hidden local is declared in the enclosing block's scope, with no scope opened
			// here. Raising r_level keeps that block's later locals out of its slot, and the
			// patterns and bodies start one level higher for the same reason.
			p_ctx.declare_local(id->name, level);
			r_level = level + 1;
			p_ctx.reserve_slot(level + 1);
			const int sub_level = level + 1;
			if (_parse_expression(p_ctx, op, sub_level) < 0) {
				result = ERR_PARSE_ERROR;
			}
			int break_addr = -1;
			if (result == OK) {
				p_ctx.append(OPC_JUMP);
				p_ctx.append(p_ctx.size() + 3);
				break_addr = p_ctx.size();
				p_ctx.append(OPC_JUMP);
				p_ctx.append(0);
			}
			for (int i = 0; result == OK && i < match->compiled_branches.size(); i++) {
				const P::MatchNode::CompiledPatternBranch &branch = match->compiled_branches[i];
				int test = _parse_expression(p_ctx, branch.compiled_pattern, sub_level);
				if (test < 0) {
					result = ERR_PARSE_ERROR;
					break;
				}
				p_ctx.append(OPC_JUMP_IF_TRUE);
				p_ctx.append(test);
				// Steps over the jump that follows when the pattern matches. With the test's jump
				// at word 60, this operand at 62 holds 65, the start of the body, and the jump to
				// the next branch takes words 63 and 64.
				p_ctx.append(p_ctx.size() + 3);
				int continue_addr = p_ctx.size();
				p_ctx.append(OPC_JUMP);
				p_ctx.append(0);
				// A break in a branch keeps the surrounding loop's target and so leaves that loop,
				// or is an error if there is none. A continue is given this branch's own skip
				// jump, so it goes on to test the next pattern. A body that runs to its end jumps
				// to break_addr and leaves the match.
				if (_compile_block(p_ctx, branch.body, sub_level, p_break_target, continue_addr) != OK) {
					result = ERR_PARSE_ERROR;
					break;
				}
				p_ctx.append(OPC_JUMP);
				p_ctx.append(break_addr);
				p_ctx.patch(continue_addr + 1);
			}
			if (result == OK) {
				p_ctx.patch(break_addr + 1);
			}
			free_object(op);
			free_object(id);
			return result;
		}
		default:
			break;
	}
	return OK;
}

Error ZVScriptCompiler::_compile_block(CodegenContext &p_ctx, const P::BlockNode *p_block, int p_level, int p_break_target,
		int p_continue_target) {
	// Compiles statements in a scope of their own. The level is counted in a local variable, so
	// slots used here are free again for the next sibling block once this one ends. Error paths
	// skip close_scope(), which does no harm because the context is dropped when the function
	// fails.
	p_ctx.open_scope();
	p_ctx.current_line = p_block->line;
	int level = p_level;
	for (const List<P::Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		const P::Node *s = E->get();
		// The debugger's records of where locals live carry the line of the statement that
		// declares them: with the block's line alone, no local of the block would ever be
		// live below its first line.
		if (s->line > p_ctx.current_line) {
			p_ctx.current_line = s->line;
		}
		// The parser marks the lines between statements but not the first statement of
		// a block: a statement on a line not marked yet gets its marker, so run-time
		// reports name the statement's own line rather than its function's header.
		if (s->type == P::Node::TYPE_CONTROL_FLOW || s->type == P::Node::TYPE_OPERATOR || s->type == P::Node::TYPE_CAST) {
			if (s->line > 0 && s->line != p_ctx.last_line) {
				p_ctx.append(OPC_LINE);
				p_ctx.append(s->line);
				p_ctx.last_line = s->line;
			}
		}
		switch (s->type) {
			case P::Node::TYPE_CONTROL_FLOW: {
				Error err = _compile_control_flow(p_ctx, static_cast<const P::ControlFlowNode *>(s), level, p_break_target, p_continue_target);
				if (err) {
					return err;
				}
			} break;
			case P::Node::TYPE_LOCAL_VAR: {
				const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(s);
				// The new local takes the current level as its slot, and the level then rises so
				// that temporaries and later locals lie above it. In a function with two
				// parameters the first local gets slot 2 and the next one 3.
				p_ctx.declare_local(lv->name, level);
				p_ctx.local_types[level] = lv->datatype;
				level++;
				p_ctx.reserve_slot(level);
			} break;
			case P::Node::TYPE_NEWLINE:
				// Every line marker reaches the bytecode, so run-time reports and the
				// debugger see the line being run.
				p_ctx.append(OPC_LINE);
				p_ctx.append(s->line);
				p_ctx.last_line = s->line;
				break;
			case P::Node::TYPE_ASSERT:
			case P::Node::TYPE_BREAKPOINT:
				break;
			default:
				// Passes p_root as true, because a statement's value isn't used; this selects the
				// call opcode without a result. Only the sign of the returned address matters
				// here.
				if (_parse_expression(p_ctx, s, level, true) < 0) {
					return ERR_PARSE_ERROR;
				}
				break;
		}
	}
	p_ctx.close_scope();
	return OK;
}

// ---- Functions ----

Error ZVScriptCompiler::_compile_function(ZVScript *p_script, const P::ClassNode *p_class, const P::FunctionNode *p_func,
		bool p_for_ready) {
	// Compiles a written function, or builds one if p_func is null: the implicit constructor, or
	// the ready function when p_for_ready is set. The context lives for this one function, so
	// constant and name indices have no meaning in another. Code order is member initializers or
	// ready statements, then default arguments, then the body.
	CodegenContext ctx;
	ctx.script = p_script;
	ctx.class_node = p_class;
	ctx.function_node = p_func;
	// Stack records cost only while a debugger may ask for them.
	ctx.debug_locals = ScriptDebugger::get_singleton() != nullptr;

	const int argcount = p_func ? p_func->arguments.size() : 0;
	if (p_func) {
		for (int i = 0; i < argcount; i++) {
			// Parameters take the lowest slots in order, so argument i is local i. The code
			// compiled below starts at level argcount and doesn't put temporaries over them.
			ctx.declare_local(p_func->arguments[i], i);
			if (i < p_func->argument_types.size()) {
				ctx.local_types[i] = p_func->argument_types[i];
			}
		}
	}
	ctx.reserve_slot(argcount);

	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	const bool is_initializer = p_func ? p_func->name == language->method_names._init : !p_for_ready;
	// A written _init has the member initializers placed ahead of its body, so the body sees the
	// members already set.
	if (p_func && is_initializer) {
		Error err = _compile_block(ctx, p_class->initializer, argcount, -1, -1);
		if (err) {
			return err;
		}
	} else if (!p_func && !p_for_ready) {
		// An implicit constructor first calls the base script's _init with no arguments, so
		// inherited members are set before this class's own initializers run. A class that
		// directly extends a native class has no script constructor to call and skips this.
		if (p_class->extends_used && p_script->native.is_null()) {
			ctx.append(OPC_CALL_SUPER);
			ctx.append(ctx.name_index(language->method_names._init));
			ctx.append(0);
			ctx.append(tmp(0));
		}
		Error err = _compile_block(ctx, p_class->initializer, 0, -1, -1);
		if (err) {
			return err;
		}
	}

	const StringName &ready_name = language->method_names._ready;
	if (((p_func && p_func->name == ready_name) || (!p_func && p_for_ready)) && p_class->ready &&
			!p_class->ready->statements.empty()) {
		Error err = _compile_block(ctx, p_class->ready, argcount, -1, -1);
		if (err) {
			return err;
		}
	}

	Vector<int> defarg_addr;
	StringName func_name;
	if (p_func) {
		if (p_func->default_values.size()) {
			ctx.append(OPC_JUMP_DEFAULT_ARGS);
			// Records where each default value's code begins, plus the address after the last one,
			// so there is one more entry than there are defaults.
			defarg_addr.push_back(ctx.size());
			for (int i = 0; i < p_func->default_values.size(); i++) {
				if (_parse_expression(ctx, p_func->default_values[i], argcount, true) < 0) {
					return ERR_PARSE_ERROR;
				}
				defarg_addr.push_back(ctx.size());
			}
			// After reversal the entry at index k runs exactly the last k defaults. With two
			// defaults at words 10 and 16 and the body at 22 the list is [22, 16, 10]: passing
			// both arguments enters at 22, and leaving both out enters at 10 and fills them in
			// order.
			defarg_addr = reversed(defarg_addr);
		}
		Error err = _compile_block(ctx, p_func->body, argcount, -1, -1);
		if (err) {
			return err;
		}
		func_name = p_func->name;
	} else {
		func_name = p_for_ready ? ready_name : language->method_names._init;
	}
	ctx.append(OPC_END);

	// The function object is created after the last step that can fail. A compile error above
	// therefore returns without registering a half-built function in the script.
	ZVScriptFunction *f = new_object<ZVScriptFunction>();
	p_script->member_functions[func_name] = f;
	if (func_name == CoreNameTable::get_singleton()->_process) {
		p_script->process_function = f;
	} else if (func_name == CoreNameTable::get_singleton()->_physics_process) {
		p_script->physics_process_function = f;
	}
	zvscript_functions_changed();

	if (p_func) {
		f->is_static = p_func->is_static;
		f->rpc_mode = p_func->rpc_mode;
		for (int i = 0; i < p_func->argument_types.size(); i++) {
			f->argument_types.push_back(_zvtype_from_datatype(p_func->argument_types[i], p_script));
		}
		f->return_type = _zvtype_from_datatype(p_func->return_type, p_script);
	} else {
		// A function made by the compiler has no declaration to take a type from, so it's recorded
		// as typed and returning nothing.
		f->return_type.has_type = true;
		f->return_type.kind = ZVScriptDataType::BUILTIN;
		f->return_type.builtin_type = Variant::NIL;
	}

	if (ctx.constant_map.size()) {
		f->constants.resize(ctx.constant_map.size());
		for (const Variant *K = ctx.constant_map.next(nullptr); K; K = ctx.constant_map.next(K)) {
			// Writes each constant at the index handed out during compilation, not in iteration
			// order, because the bytecode already refers to those positions. The names below
			// follow the same rule.
			f->constants.ptrw()[*ctx.constant_map.getptr(*K)] = *K;
		}
	}
	if (ctx.name_map.size()) {
		f->global_names.resize(ctx.name_map.size());
		for (const Map<StringName, int>::Element *E = ctx.name_map.front(); E; E = E->next()) {
			f->global_names.ptrw()[E->get()] = E->key();
		}
	}
	f->code = ctx.code;
	f->default_arguments = defarg_addr;
	f->argument_count = argcount;
	f->stack_size = ctx.max_stack;
	f->call_size = ctx.max_call_args;
	f->name = func_name;
	f->script = p_script;
	f->source = source_path;
	f->initial_line = p_func ? p_func->line : 0;
	if (ctx.debug_locals) {
		f->stack_debug = ctx.stack_debug;
	}
	// Comes after code, tables and debug records have been stored, so that what it derives from
	// them matches their final contents. A later change to those fields would need another call.
	f->update_views();

	// Records the constructor, written or implicit, in the script. A static function named _init
	// is kept out, as it has no instance to initialize.
	if (is_initializer && !(p_func && p_func->is_static)) {
		p_script->initializer = f;
	}
	return OK;
}

// Compiles the functions of a class and then those of its nested classes. _parse_class_level must
// have finished for the whole tree first, because function code has member indices built in and
// looks up constants of outer and base classes.
Error ZVScriptCompiler::_compile_class_functions(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state) {
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	const StringName &ready_name = language->method_names._ready;
	bool has_initializer = false;
	bool has_ready = false;
	for (int i = 0; i < p_class->functions.size(); i++) {
		const P::FunctionNode *fn = p_class->functions[i];
		has_initializer = has_initializer || fn->name == language->method_names._init;
		has_ready = has_ready || fn->name == ready_name;
		Error err = _compile_function(p_script, p_class, fn);
		if (err) {
			return err;
		}
	}
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		Error err = _compile_function(p_script, p_class, p_class->static_functions[i]);
		if (err) {
			return err;
		}
	}
	// Each class ends up with a constructor, as member initializers need a function to run in. The
	// ready function below is made only when there are ready statements to run and no written one
	// has absorbed them.
	if (!has_initializer) {
		Error err = _compile_function(p_script, p_class, nullptr);
		if (err) {
			return err;
		}
	}
	if (!has_ready && p_class->ready && !p_class->ready->statements.empty()) {
		Error err = _compile_function(p_script, p_class, nullptr, true);
		if (err) {
			return err;
		}
	}
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const P::ClassNode *sub = p_class->subclasses[i];
		Map<StringName, Ref<ZVScript>>::Element *E = p_script->subclasses.find(sub->name);
		ERR_FAIL_COND_V(!E, ERR_BUG);
		Error err = _compile_class_functions(E->get().ptr(), sub, p_keep_state);
		if (err) {
			return err;
		}
	}
	// Looks in this class's own functions only; the pointer is reset to null if there is none, so
	// nothing is left over from an earlier compile of the same script. The valid flag is set at
	// this point because all functions, nested classes included, have compiled by then.
	const Map<StringName, ZVScriptFunction *>::Element *N = p_script->member_functions.find(language->method_names._notification);
	p_script->notification_function = N ? N->get() : nullptr;
	p_script->valid = true;
	// What was learned from the class's chain before (its bases, its native class) is stale.
	zvscript_functions_changed();
	return OK;
}

// ---- Class level ----

static PropertyInfo property_of_runtime_type(const ZVScriptDataType &p_type) {
	// An untyped member keeps the default type of PropertyInfo. For script types the class name
	// reported is the native class below the script. The caller fills in the name and replaces the
	// usage set here.
	PropertyInfo info;
	info.usage = PROPERTY_USAGE_DEFAULT;
	if (p_type.has_type) {
		switch (p_type.kind) {
			case ZVScriptDataType::BUILTIN:
				info.type = p_type.builtin_type;
				break;
			case ZVScriptDataType::NATIVE:
				info.type = Variant::OBJECT;
				info.class_name = p_type.native_type;
				break;
			case ZVScriptDataType::SCRIPT:
			case ZVScriptDataType::ZVSCRIPT:
				info.type = Variant::OBJECT;
				info.class_name = p_type.script_type ? p_type.script_type->get_instance_base_type() : StringName();
				break;
			default:
				break;
		}
	}
	return info;
}

// Rebuilds the class's tables from the tree, handling the classes it depends on first. A class is
// pending from here until its own tables are complete; meeting a pending class again as base or
// outer class means the dependency runs in a circle. Without this check the recursion would not
// end.
Error ZVScriptCompiler::_parse_class_level(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state) {
	pending_classes.insert(p_script);

	// Applies to classes nested at least two deep, whose outer class isn't the root. Such an outer
	// class may not have been handled yet if this one was reached early as another class's base.
	if (p_class->owner && p_class->owner->owner) {
		ZVScript *outer = p_script->outer;
		if (outer && !finished_classes.has(outer)) {
			if (pending_classes.has(outer)) {
				_record_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
				return ERR_PARSE_ERROR;
			}
			Error err = _parse_class_level(outer, p_class->owner, p_keep_state);
			if (err) {
				return err;
			}
		}
	}

	// Clears what a previous compile left, since the same script object may be compiled again.
	// Subclasses are left alone, because _create_subclass_scripts has already set them up for this
	// run.
	p_script->native = Ref<ZVScriptNativeClass>();
	p_script->base = Ref<ZVScript>();
	p_script->member_names.clear();
	p_script->constants.clear();
	p_script->_clear_functions();
	p_script->member_indices.clear();
	// A new key is stored after the table is emptied and again after it is refilled. Release
	// ordering makes the table changes made before it visible to a thread that reads the new key
	// with acquire ordering, so the stores must stay below the changes they announce.
	__atomic_store_n(&p_script->member_key, zvscript_new_member_key(), __ATOMIC_RELEASE);
	p_script->member_info.clear();
	p_script->signals.clear();
	p_script->initializer = nullptr;

	p_script->tool = p_class->tool;
	p_script->name = p_class->name;

	ZVScriptDataType base_type = _zvtype_from_datatype(p_class->base_type);
	ZVScriptNativeClass *native_base = nullptr;
	switch (base_type.kind) {
		case ZVScriptDataType::NATIVE: {
			ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
			const Map<StringName, int>::Element *G = language->get_global_map().find(base_type.native_type);
			Ref<ZVScriptNativeClass> native;
			if (G) {
				native = Ref<ZVScriptNativeClass>(Object::cast_to<ZVScriptNativeClass>(language->get_global(G->get())));
			}
			if (native.is_null()) {
				report_error("_parse_class_level", COMPILER_FILE, __LINE__, "Condition \"native.is_null()\" is true. Returned: ERR_BUG");
				return ERR_BUG;
			}
			p_script->native = native;
			native_base = native.ptr();
		} break;
		case ZVScriptDataType::ZVSCRIPT: {
			Ref<ZVScript> base = Ref<ZVScript>(Object::cast_to<ZVScript>(base_type.script_type));
			p_script->base = base;
			// A base declared in this same file may not have been handled yet, and its members are
			// needed for the copy below. Bases of other kinds skip this step.
			if (p_class->base_type.kind == P::DataType::CLASS && base.is_valid() && !finished_classes.has(base.ptr())) {
				if (pending_classes.has(base.ptr())) {
					_record_error("Cyclic class reference for '" + String(p_class->name) + "'.", p_class);
					return ERR_PARSE_ERROR;
				}
				Error err = _parse_class_level(base.ptr(), p_class->base_type.class_type, p_keep_state);
				if (err) {
					return err;
				}
			}
			if (base.is_valid()) {
				// Starts from the base's member table so inherited members keep their indices, and
				// code compiled for the base finds them at the same place in a derived instance.
				p_script->member_indices = base->member_indices;
			}
		} break;
		default:
			_record_error("Parser bug: invalid inheritance.", p_class);
			return ERR_BUG;
	}

	for (int i = 0; i < p_class->variables.size(); i++) {
		const P::ClassNode::Member &m = p_class->variables[i];
		ZVScript::MemberInfo minfo;
		// The next index is the table's size before insertion, so own members continue after the
		// inherited ones. If the base has members 0 and 1, the first new name here gets 2.
		minfo.index = p_script->member_indices.size();
		minfo.setter = m.setter;
		minfo.getter = m.getter;
		minfo.rset_mode = m.rpc_mode;
		minfo.data_type = _zvtype_from_datatype(m.data_type, p_script);

		PropertyInfo prop_info = property_of_runtime_type(minfo.data_type);
		prop_info.name = m.identifier;
		if (m.export_info.type != Variant::NIL) {
			// A declared type takes precedence over the one given by the export; an untyped member
			// takes over the exported type. Hint and usage come from the export in both cases.
			if (!minfo.data_type.has_type) {
				prop_info.type = m.export_info.type;
				prop_info.class_name = m.export_info.class_name;
			}
			prop_info.hint = m.export_info.hint;
			prop_info.hint_string = m.export_info.hint_string;
			prop_info.usage = m.export_info.usage;
		} else {
			prop_info.usage = PROPERTY_USAGE_SCRIPT_VARIABLE;
		}
		p_script->member_info[m.identifier] = prop_info;
		p_script->member_indices[m.identifier] = minfo;
		p_script->member_names.insert(m.identifier);
	}
	// What named gets and sets learned from the old table is stale.
	__atomic_store_n(&p_script->member_key, zvscript_new_member_key(), __ATOMIC_RELEASE);

	for (const Map<StringName, P::ClassNode::Constant>::Element *E = p_class->constant_expressions.front(); E; E = E->next()) {
		if (E->get().expression->type != P::Node::TYPE_CONSTANT) {
			report_error("_parse_class_level", COMPILER_FILE, __LINE__,
					"Condition \"E->get().expression->type != ZVScriptParser::Node::TYPE_CONSTANT\" is true. Continuing.");
			continue;
		}
		p_script->constants.insert(E->key(), static_cast<const P::ConstantNode *>(E->get().expression)->value);
	}

	for (int i = 0; i < p_class->signals.size(); i++) {
		const StringName &name = p_class->signals[i].name;
		// The walk starts at the class itself, so a signal declared twice in one class is caught
		// as well as one that repeats a base's signal.
		for (ZVScript *s = p_script; s; s = s->base.ptr()) {
			if (s->signals.has(name)) {
				_record_error("Signal '" + String(name) + "' redefined (in current or parent class)", p_class);
				return ERR_ALREADY_EXISTS;
			}
		}
		if (native_base && ClassDB::has_signal(native_base->get_name(), name)) {
			_record_error("Signal '" + String(name) + "' redefined (original in native class '" + String(native_base->get_name()) + "')",
					p_class);
			return ERR_ALREADY_EXISTS;
		}
		p_script->signals[name] = p_class->signals[i].arguments;
	}

	// Marked finished before the nested classes are visited. An inner class may extend this one,
	// and it would be reported as a cycle if this class were still pending.
	finished_classes.insert(p_script);
	pending_classes.erase(p_script);

	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const P::ClassNode *sub = p_class->subclasses[i];
		Map<StringName, Ref<ZVScript>>::Element *E = p_script->subclasses.find(sub->name);
		ERR_FAIL_COND_V(!E, ERR_BUG);
		Ref<ZVScript> subclass = E->get();
		// A nested class may already have been handled as the base or outer class of another one,
		// and must not be cleared and rebuilt a second time.
		if (!finished_classes.has(subclass.ptr()) && !pending_classes.has(subclass.ptr())) {
			Error err = _parse_class_level(subclass.ptr(), sub, p_keep_state);
			if (err) {
				return err;
			}
		}
		// Adding the nested class to the constants lets _parse_identifier find it by name, from
		// this class as well as from classes nested in it.
		p_script->constants.insert(sub->name, subclass);
	}
	return OK;
}

// ---- Entry ----

void ZVScriptCompiler::_create_subclass_scripts(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state) {
	// Creates or reuses a script object for each nested class before any types are resolved, since
	// _zvtype_from_datatype finds classes by walking these maps. When state is kept, the old map
	// is copied before it is cleared, which also keeps the old scripts referenced until they are
	// assigned again.
	Map<StringName, Ref<ZVScript>> old_subclasses;
	if (p_keep_state) {
		old_subclasses = p_script->subclasses;
	}
	p_script->subclasses.clear();
	ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		const P::ClassNode *sub = p_class->subclasses[i];
		const StringName &name = sub->name;
		// Builds a path from the root, so classes with the same simple name stay distinct: Inner
		// within Outer is the script's path followed by ::Outer::Inner. The parent's qualified
		// name must be set before this runs.
		String qualified_name = p_script->qualified_name + "::" + String(name);
		Ref<ZVScript> subclass;
		Map<StringName, Ref<ZVScript>>::Element *O = old_subclasses.find(name);
		if (O) {
			subclass = O->get();
		} else {
			ObjectID orphan = 0;
			{
				// The lock covers just the shared table. The entry is erased while it's held, so
				// one caller alone can claim a given orphan; the object itself is looked up after
				// the lock is released.
				std::lock_guard<const ZVScriptLanguageLock> lock(language->lock);
				Map<String, ObjectID>::Element *E = language->orphaned_subclasses.find(qualified_name);
				if (E) {
					orphan = E->get();
					language->orphaned_subclasses.erase(E);
				}
			}
			if (orphan) {
				// The table holds an id and not a reference, so the object may be gone by now. The
				// lookup then gives null, and a new script is created below.
				subclass = Ref<ZVScript>(Object::cast_to<ZVScript>(ObjectDB::get_instance(orphan)));
			}
			if (subclass.is_null()) {
				subclass.create_new();
			}
		}
		subclass->outer = p_script;
		subclass->qualified_name = qualified_name;
		p_script->subclasses.insert(name, subclass);
		// Deeper levels are passed false, so their scripts come from the orphan table or are newly
		// made, not from the previous map.
		_create_subclass_scripts(subclass.ptr(), sub, false);
	}
}

// Runs the three passes in order and resets the error state first, so the compiler's error fields
// describe this run. A failure stops at once and can leave the script with part of its tables
// filled. Some internal failures return an error code without setting the error text.
Error ZVScriptCompiler::compile(const ZVScriptParser *p_parser, ZVScript *p_script, bool p_keep_state) {
	error_line = -1;
	error_column = -1;
	error_text = String();
	parser = p_parser;
	root_script = p_script;

	const P::Node *root = parser->get_parse_tree();
	if (!root || root->type != P::Node::TYPE_CLASS) {
		report_error("compile", COMPILER_FILE, __LINE__,
				"Condition \"root->type != ZVScriptParser::Node::TYPE_CLASS\" is true. Returned: ERR_INVALID_DATA");
		return ERR_INVALID_DATA;
	}
	const P::ClassNode *class_node = static_cast<const P::ClassNode *>(root);

	source_path = StringName(p_script->path);
	// Set before the nested scripts are created, because their qualified names are built from this
	// one.
	p_script->qualified_name = p_script->path;
	_create_subclass_scripts(p_script, class_node, p_keep_state);
	// The root has no enclosing class; the null ends the outward search for constants in
	// _parse_identifier.
	p_script->outer = nullptr;

	Error err = _parse_class_level(p_script, class_node, p_keep_state);
	if (err) {
		return err;
	}
	return _compile_class_functions(p_script, class_node, p_keep_state);
}
