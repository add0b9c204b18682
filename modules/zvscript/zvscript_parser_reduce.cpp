// Constant folding of parsed expressions, through the value layer and the built-in
// functions themselves, so a folded value is what the running program would compute.

#include "core/array.h"
#include "core/dictionary.h"
#include "modules/zvscript/zvscript_parser.h"

// Folds an expression tree bottom-up, replacing the parts whose value is known at parse time with
// constant nodes. Children are folded first and written back into their parent, so an operator
// sees operands that are already constants or can't be reduced: in (1 + 2) * 3 the sum becomes 3
// before the product becomes 9. The caller must keep the returned node, because it may differ from
// the one passed in. When an evaluation fails, the parser error is set and the unfolded node is
// returned, so a returned pointer alone doesn't prove success.
ZVScriptParser::Node *ZVScriptParser::_reduce_expression(Node *p_node, bool p_to_const) {
	return _reduce_expression_inner(p_node, p_to_const);
}

ZVScriptParser::Node *ZVScriptParser::_reduce_expression_inner(Node *p_node, bool p_to_const) {
	switch (p_node->type) {
		case Node::TYPE_BUILT_IN_FUNCTION: {
			return p_node;
		}
		case Node::TYPE_ARRAY: {
			ArrayNode *an = static_cast<ArrayNode *>(p_node);
			bool all_constants = true;

			// The elements are folded in place even when the literal itself stays an array node.
			// An empty literal leaves all_constants true, so with p_to_const set it folds to an
			// empty array constant.
			for (int i = 0; i < an->elements.size(); i++) {
				an->elements.set(i, _reduce_expression_inner(an->elements[i], p_to_const));
				if (an->elements[i]->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
			}

			// Without p_to_const the literal remains an array node, which also stops folding above
			// it: in [1, 2][0] the base isn't a constant, so the index operator is left for run
			// time. With p_to_const the same expression folds to 1.
			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				Array arr;
				arr.resize(an->elements.size());
				for (int i = 0; i < an->elements.size(); i++) {
					arr.set(i, static_cast<ConstantNode *>(an->elements[i])->value);
				}
				cn->value = arr;
				cn->datatype = _type_from_value(cn->value);
				return cn;
			}
			return an;
		}
		case Node::TYPE_DICTIONARY: {
			DictionaryNode *dn = static_cast<DictionaryNode *>(p_node);
			bool all_constants = true;

			for (int i = 0; i < dn->elements.size(); i++) {
				DictionaryNode::Pair pair = dn->elements[i];
				pair.key = _reduce_expression_inner(pair.key, p_to_const);
				if (pair.key->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
				pair.value = _reduce_expression_inner(pair.value, p_to_const);
				if (pair.value->type != Node::TYPE_CONSTANT) {
					all_constants = false;
				}
				dn->elements.set(i, pair);
			}

			if (all_constants && p_to_const) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				Dictionary dict;
				for (int i = 0; i < dn->elements.size(); i++) {
					ConstantNode *key_c = static_cast<ConstantNode *>(dn->elements[i].key);
					ConstantNode *value_c = static_cast<ConstantNode *>(dn->elements[i].value);
					// Pairs are stored in source order through the dictionary's own key
					// comparison, so a repeated key keeps the last value: {1: "a", 1: "b"} folds
					// to a dictionary with one entry, "b".
					dict[key_c->value] = value_c->value;
				}
				cn->value = dict;
				cn->datatype = _type_from_value(cn->value);
				return cn;
			}
			return dn;
		}
		case Node::TYPE_OPERATOR: {
			OperatorNode *op = static_cast<OperatorNode *>(p_node);

			bool all_constants = true;
			// Index of the last argument that isn't a constant, or -1 when there is none. Calls
			// need it because their callee in slot 0 isn't a constant node even when the
			// parameters are.
			int last_not_constant = -1;

			for (int i = 0; i < op->arguments.size(); i++) {
				op->arguments.set(i, _reduce_expression_inner(op->arguments[i], p_to_const));
				if (op->arguments[i]->type != Node::TYPE_CONSTANT) {
					all_constants = false;
					last_not_constant = i;
				}
			}

			if (op->op == OperatorNode::OP_IS) {
				return op; // a class test needs the running value
			}
			if (op->op == OperatorNode::OP_PARENT_CALL || op->op == OperatorNode::OP_YIELD) {
				return op;
			}

			if (op->op == OperatorNode::OP_CALL) {
				// The value 0 means the callee is the one argument that isn't constant, so the
				// casts to ConstantNode below hold for slots 1 and up. Vector2(1, x) gives 2 and
				// is left alone. A method call has its name as an identifier in slot 1, so it
				// gives at least 1 and is left alone too.
				if (op->arguments.empty() || last_not_constant != 0) {
					return op;
				}
				if (op->arguments[0]->type == Node::TYPE_TYPE) {
					const int argcount = op->arguments.size() - 1;
					Vector<const Variant *> vptr;
					vptr.resize(argcount);
					for (int i = 0; i < argcount; i++) {
						// The vector holds pointers into the constant nodes and copies no values,
						// so the nodes must outlive the call. Parameter i sits in argument i + 1,
						// after the callee.
						vptr.set(i, &static_cast<ConstantNode *>(op->arguments[i + 1])->value);
					}

					TypeNode *tn = static_cast<TypeNode *>(op->arguments[0]);
					Variant::CallError ce;
					const Variant v = Variant::construct(tn->vtype, argcount ? vptr.ptrw() : nullptr, argcount, ce);

					if (ce.error != Variant::CallError::CALL_OK) {
						_report_call_error(ce, "'" + Variant::get_type_name(tn->vtype) + "' constructor", op->line);
						return p_node;
					}

					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = v;
					cn->datatype = _type_from_value(v);
					return cn;
				}
				if (op->arguments[0]->type == Node::TYPE_BUILT_IN_FUNCTION) {
					BuiltInFunctionNode *bnf = static_cast<BuiltInFunctionNode *>(op->arguments[0]);
					// Functions not marked as foldable must stay calls, because evaluating them
					// here would fix one result at parse time for later runs.
					if (!ZVScriptFunctions::is_constant_foldable(bnf->function)) {
						return op;
					}
					const int argcount = op->arguments.size() - 1;
					Vector<const Variant *> vptr;
					vptr.resize(argcount);
					for (int i = 0; i < argcount; i++) {
						vptr.set(i, &static_cast<ConstantNode *>(op->arguments[i + 1])->value);
					}

					Variant v;
					Variant::CallError ce;
					ZVScriptFunctions::call(bnf->function, argcount ? vptr.ptrw() : nullptr, argcount, v, ce);

					if (ce.error != Variant::CallError::CALL_OK) {
						_report_call_error(ce, "'" + String(ZVScriptFunctions::get_func_name(bnf->function)) +
										"' intrinsic function",
								op->line);
						return p_node;
					}

					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = v;
					cn->datatype = _type_from_value(v);
					return cn;
				}
				return op;
			}

			if (op->op == OperatorNode::OP_INDEX) {
				if (op->arguments[0]->type == Node::TYPE_CONSTANT && op->arguments[1]->type == Node::TYPE_CONSTANT) {
					ConstantNode *ca = static_cast<ConstantNode *>(op->arguments[0]);
					ConstantNode *cb = static_cast<ConstantNode *>(op->arguments[1]);

					bool valid = false;
					const Variant v = ca->value.get(cb->value, &valid);
					if (!valid) {
						_set_error("invalid index in constant expression", op->line);
						return op;
					}

					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = v;
					cn->datatype = _type_from_value(v);
					return cn;
				}
				return op;
			}

			// Handled before the all_constants test because the member name is an identifier node:
			// that test would reject every named index, even one on a constant base.
			if (op->op == OperatorNode::OP_INDEX_NAMED) {
				if (op->arguments[0]->type == Node::TYPE_CONSTANT && op->arguments[1]->type == Node::TYPE_IDENTIFIER) {
					ConstantNode *ca = static_cast<ConstantNode *>(op->arguments[0]);
					IdentifierNode *ib = static_cast<IdentifierNode *>(op->arguments[1]);

					bool valid = false;
					const Variant v = ca->value.get_named(ib->name, &valid);
					if (!valid) {
						_set_error("invalid index '" + String(ib->name) + "' in constant expression", op->line);
						return op;
					}

					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = v;
					cn->datatype = _type_from_value(v);
					return cn;
				}
				return op;
			}

			// The range test depends on the order of the enum: the assignment operators must stay
			// contiguous from OP_ASSIGN to OP_ASSIGN_BIT_XOR. Since the target was folded above, 1
			// + 2 = x arrives with the constant 3 as its target and gets the constant message, not
			// the expression one.
			if (op->op >= OperatorNode::OP_ASSIGN && op->op <= OperatorNode::OP_ASSIGN_BIT_XOR) {
				Node *target = op->arguments[0];
				if (target->type == Node::TYPE_CONSTANT) {
					_set_error("Can't assign to constant", op->line);
					return op;
				}
				if (target->type == Node::TYPE_SELF) {
					_set_error("Can't assign to self.", op->line);
					return op;
				}
				if (target->type == Node::TYPE_OPERATOR) {
					OperatorNode *on = static_cast<OperatorNode *>(target);
					if (on->op != OperatorNode::OP_INDEX && on->op != OperatorNode::OP_INDEX_NAMED) {
						_set_error("Can't assign to an expression", op->line);
						return op;
					}
				}
				return op; // a target can never be a constant: nothing to fold
			}

			// From here on the operands can be cast to ConstantNode. This also means that and, or
			// and the ternary fold just when all their operands are constant: a constant condition
			// with a variable branch is left as it is.
			if (!all_constants) {
				return op;
			}

			bool unary = false;
			Variant::Operator vop = Variant::OP_MAX;
			switch (op->op) {
				case OperatorNode::OP_NEG:
					vop = Variant::OP_NEGATE;
					unary = true;
					break;
				case OperatorNode::OP_POS:
					vop = Variant::OP_POSITIVE;
					unary = true;
					break;
				case OperatorNode::OP_NOT:
					vop = Variant::OP_NOT;
					unary = true;
					break;
				case OperatorNode::OP_BIT_INVERT:
					vop = Variant::OP_BIT_NEGATE;
					unary = true;
					break;
				case OperatorNode::OP_IN:
					vop = Variant::OP_IN;
					break;
				case OperatorNode::OP_EQUAL:
					vop = Variant::OP_EQUAL;
					break;
				case OperatorNode::OP_NOT_EQUAL:
					vop = Variant::OP_NOT_EQUAL;
					break;
				case OperatorNode::OP_LESS:
					vop = Variant::OP_LESS;
					break;
				case OperatorNode::OP_LESS_EQUAL:
					vop = Variant::OP_LESS_EQUAL;
					break;
				case OperatorNode::OP_GREATER:
					vop = Variant::OP_GREATER;
					break;
				case OperatorNode::OP_GREATER_EQUAL:
					vop = Variant::OP_GREATER_EQUAL;
					break;
				case OperatorNode::OP_AND:
					vop = Variant::OP_AND;
					break;
				case OperatorNode::OP_OR:
					vop = Variant::OP_OR;
					break;
				case OperatorNode::OP_ADD:
					vop = Variant::OP_ADD;
					break;
				case OperatorNode::OP_SUB:
					vop = Variant::OP_SUBTRACT;
					break;
				case OperatorNode::OP_MUL:
					vop = Variant::OP_MULTIPLY;
					break;
				case OperatorNode::OP_DIV:
					vop = Variant::OP_DIVIDE;
					break;
				case OperatorNode::OP_MOD:
					vop = Variant::OP_MODULE;
					break;
				case OperatorNode::OP_SHIFT_LEFT:
					vop = Variant::OP_SHIFT_LEFT;
					break;
				case OperatorNode::OP_SHIFT_RIGHT:
					vop = Variant::OP_SHIFT_RIGHT;
					break;
				case OperatorNode::OP_BIT_AND:
					vop = Variant::OP_BIT_AND;
					break;
				case OperatorNode::OP_BIT_OR:
					vop = Variant::OP_BIT_OR;
					break;
				case OperatorNode::OP_BIT_XOR:
					vop = Variant::OP_BIT_XOR;
					break;
				// Picks one of the existing constant branches instead of allocating a node. The
				// condition uses the value's truthiness, so 0 selects the third argument.
				case OperatorNode::OP_TERNARY_IF: {
					if (static_cast<ConstantNode *>(op->arguments[0])->value.truth_value()) {
						return op->arguments[1];
					}
					return op->arguments[2];
				}
				default: {
					report_error(FUNCTION_STR, __FILE__, __LINE__, "Method failed. Returning: op");
					return op;
				}
			}

			const Variant &a = static_cast<ConstantNode *>(op->arguments[0])->value;
			// Unary operators have no second argument to read, so a nil value fills the slot that
			// apply_operator requires.
			const Variant b = unary ? Variant() : static_cast<ConstantNode *>(op->arguments[1])->value;
			Variant result;
			bool valid = false;
			Variant::apply_operator(vop, a, b, result, valid);
			if (!valid) {
				_set_error(unary ? "Invalid operand for unary operator" : "Invalid operands for operator", op->line);
				return p_node;
			}

			ConstantNode *cn = alloc_node<ConstantNode>();
			cn->value = result;
			cn->datatype = _type_from_value(result);
			return cn;
		}
		// Other node kinds come back untouched, and their children aren't visited from here.
		default: {
			return p_node;
		}
	}
}

// Turns a failed evaluation into a parser error at the line of the call. The detail field is a
// zero-based argument index, so 0 is shown as #1 to match how a reader counts arguments.
void ZVScriptParser::_report_call_error(const Variant::CallError &p_error, const String &p_callee, int p_line) {
	String message;
	switch (p_error.error) {
		case Variant::CallError::CALL_INVALID_ARGUMENT:
			message = "Invalid argument (#" + String::from_int64(p_error.detail + 1) + ") for " + p_callee + ".";
			break;
		case Variant::CallError::CALL_TOO_MANY_ARGUMENTS:
			message = "Too many arguments for " + p_callee + ".";
			break;
		case Variant::CallError::CALL_TOO_FEW_ARGUMENTS:
			message = "Too few arguments for " + p_callee + ".";
			break;
		default:
			message = "Invalid arguments for " + p_callee + ".";
			break;
	}
	_set_error(message, p_line);
}
