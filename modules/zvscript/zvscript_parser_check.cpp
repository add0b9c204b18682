// The statement checks of function bodies: typed locals, assignments and returns, with
// conversions made explicit where a value converts implicitly, and the rewrite of match
// statements into conditions.

#include "modules/zvscript/zvscript_parser.h"

// Walks the parsed bodies of functions and checks that values fit the types they are stored in or
// returned as. _check_class_function_bodies sets current_class, current_function and current_block
// around each body and hands it to _check_block_statements, which goes through the statements and
// then recurses into the nested blocks. The first error sets error_set, and the loops stop on it.
// The function below names the value operator behind a compound assignment, so that += is checked
// as an addition; OP_MAX stands for no such operator.
static Variant::Operator value_operator_of_assignment(ZVScriptParser::OperatorNode::Operator p_op) {
	typedef ZVScriptParser::OperatorNode ON;
	switch (p_op) {
		case ON::OP_ASSIGN_ADD:
			return Variant::OP_ADD;
		case ON::OP_ASSIGN_SUB:
			return Variant::OP_SUBTRACT;
		case ON::OP_ASSIGN_MUL:
			return Variant::OP_MULTIPLY;
		case ON::OP_ASSIGN_DIV:
			return Variant::OP_DIVIDE;
		case ON::OP_ASSIGN_MOD:
			return Variant::OP_MODULE;
		case ON::OP_ASSIGN_SHIFT_LEFT:
			return Variant::OP_SHIFT_LEFT;
		case ON::OP_ASSIGN_SHIFT_RIGHT:
			return Variant::OP_SHIFT_RIGHT;
		case ON::OP_ASSIGN_BIT_AND:
			return Variant::OP_BIT_AND;
		case ON::OP_ASSIGN_BIT_OR:
			return Variant::OP_BIT_OR;
		case ON::OP_ASSIGN_BIT_XOR:
			return Variant::OP_BIT_XOR;
		default:
			return Variant::OP_MAX;
	}
}

// A break on an error leaves only the switch; the test of error_set at the top of the loop then
// ends the walk, and _exit_nesting is still reached. A plain return inside a case would leave
// _enter_nesting without its partner.
void ZVScriptParser::_check_block_statements(BlockNode *p_block) {
	if (!_enter_nesting()) {
		return;
	}
	// A declaration with a value also has an assignment statement that shares the value's node.
	// This pointer lets the operator case recognise that statement by identity and not check it a
	// second time.
	Node *last_var_assign = nullptr;

	for (List<Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		if (error_set) {
			break;
		}
		Node *statement = E->get();
		switch (statement->type) {
			case Node::TYPE_NEWLINE:
			case Node::TYPE_BREAKPOINT:
				break;
			case Node::TYPE_ASSERT: {
				AssertNode *an = static_cast<AssertNode *>(statement);
				_reduce_node_type(an->condition);
				_reduce_node_type(an->message);
			} break;
			case Node::TYPE_LOCAL_VAR: {
				LocalVarNode *lv = static_cast<LocalVarNode *>(statement);
				lv->datatype = _resolve_type(lv->datatype, lv->line);
				lv->set_datatype(lv->datatype);
				if (error_set) {
					break;
				}
				last_var_assign = lv->assign;
				if (lv->assign_op) {
					lv->assign_op->arguments[0]->set_datatype(lv->datatype);
				}
				if (!lv->assign) {
					break;
				}
				DataType assign_type = _reduce_node_type(lv->assign);
				if (error_set) {
					break;
				}
				// Either direction passes: the declared type accepts the value's type, or the
				// value has a wider type that may still fit at run time. A conversion is tried
				// once both fail, and then just for a built-in declared type.
				if (!_is_type_compatible(lv->datatype, assign_type) && !_is_type_compatible(assign_type, lv->datatype)) {
					if (lv->datatype.kind == DataType::BUILTIN && _is_type_compatible(lv->datatype, assign_type, true)) {
						// The value converts implicitly: the conversion is made explicit.
						Node *convert = _make_convert(lv->assign, lv->datatype.builtin_type, lv->line);
						lv->assign = convert;
						// The declaration, its assignment statement and last_var_assign must all
						// move to the new node. If one kept the old node, the assignment would use
						// the unconverted value or be checked again.
						if (lv->assign_op) {
							lv->assign_op->arguments.set(1, convert);
						}
						last_var_assign = convert;
					} else {
						_set_error("The assigned value type (" + assign_type.to_string() + ") doesn't match the variable's type (" +
										lv->datatype.to_string() + ").",
								lv->line);
						break;
					}
				}
				if (lv->datatype.infer_type) {
					if (!assign_type.has_type) {
						_set_error("The assigned value doesn't have a set type; the variable type can't be inferred.", lv->line);
						break;
					}
					// null does have a set type and so passes the test above, but it says nothing
					// useful about what the variable will hold.
					if (assign_type.kind == DataType::BUILTIN && assign_type.builtin_type == Variant::NIL) {
						_set_error("The variable type cannot be inferred because its value is \"null\".", lv->line);
						break;
					}
					// The type of a constant value may carry is_constant. Copied to the variable,
					// the flag would make a later assignment fail with the constant error of the
					// operator case.
					assign_type.is_constant = false;
					lv->set_datatype(assign_type);
				}
			} break;
			case Node::TYPE_OPERATOR: {
				OperatorNode *op = static_cast<OperatorNode *>(statement);
				if (op->op == OperatorNode::OP_CALL || op->op == OperatorNode::OP_PARENT_CALL) {
					_reduce_function_call_type(op);
					break;
				}
				// The range test relies on the assignment operators being contiguous in the enum.
				// A new compound operator inside the range also needs a case in
				// value_operator_of_assignment, or it is checked as OP_MAX.
				if (op->op < OperatorNode::OP_ASSIGN || op->op > OperatorNode::OP_ASSIGN_BIT_XOR) {
					_reduce_node_type(op);
					break;
				}
				if (op->arguments.size() < 2) {
					_set_error("Parser bug: operation without enough arguments.", op->line, op->column);
					break;
				}
				if (op->arguments[1] == last_var_assign) {
					break; // the declaration's own initial assignment, checked with it
				}

				const DataType lh_type = _reduce_node_type(op->arguments[0]);
				if (error_set) {
					break;
				}
				if (check_types && lh_type.is_constant) {
					_set_error("Can't assign a new value to a constant.", op->line);
					break;
				}

				DataType rh_type;
				if (op->op != OperatorNode::OP_ASSIGN) {
					const DataType arg_type = _reduce_node_type(op->arguments[1]);
					if (!arg_type.has_type) {
						break;
					}
					const Variant::Operator oper = value_operator_of_assignment(op->op);
					bool valid = false;
					// For a += b, the type compared with a further down is that of a + b, not that
					// of b.
					rh_type = _operation_result_type(oper, lh_type, arg_type, valid);
					if (check_types && !valid) {
						_set_error("Invalid operand types (\"" + lh_type.to_string() + "\" and \"" + arg_type.to_string() +
										"\") to assignment operator \"" + Variant::get_operator_name(oper) + "\".",
								op->line);
						break;
					}
				} else {
					rh_type = _reduce_node_type(op->arguments[1]);
				}
				if (error_set) {
					break;
				}

				bool type_match = lh_type.has_type && rh_type.has_type;
				if (check_types && !_is_type_compatible(lh_type, rh_type)) {
					type_match = false;
					if (_is_type_compatible(rh_type, lh_type)) {
						// A base type's value: accepted, checked when it runs.
					} else if (lh_type.kind == DataType::BUILTIN && _is_type_compatible(lh_type, rh_type, true)) {
						// Only a plain assignment gets a convert node. In a += b the second
						// argument is the operand, so wrapping it would convert b and not the sum;
						// there type_match stays false.
						if (op->op == OperatorNode::OP_ASSIGN) {
							op->arguments.set(1, _make_convert(op->arguments[1], lh_type.builtin_type, op->line));
							type_match = true;
						}
					} else {
						_set_error("The assigned value's type (" + rh_type.to_string() + ") doesn't match the variable's type (" +
										lh_type.to_string() + ").",
								op->line);
						break;
					}
				}
				op->datatype.has_type = type_match;
			} break;
			case Node::TYPE_CONTROL_FLOW: {
				ControlFlowNode *cf = static_cast<ControlFlowNode *>(statement);
				if (cf->cf_type == ControlFlowNode::CF_RETURN) {
					DataType function_type = current_function ? current_function->get_datatype() : DataType();
					DataType ret_type;
					// The value is reduced even when the function declares no return type, so
					// errors inside the expression are still found.
					if (cf->arguments.size() > 0) {
						ret_type = _reduce_node_type(cf->arguments[0]);
						if (error_set) {
							break;
						}
					}
					if (!function_type.has_type) {
						break;
					}
					if (function_type.kind == DataType::BUILTIN && function_type.builtin_type == Variant::NIL) {
						if (cf->arguments.size() > 0) {
							_set_error("A void function cannot return a value.", cf->line, cf->column);
						}
					} else if (cf->arguments.empty()) {
						_set_error("A non-void function must return a value.", cf->line, cf->column);
					} else if (!_is_type_compatible(function_type, ret_type)) {
						// Returns are stricter than assignments: the value's type must fit the
						// function's type in this one direction, so neither a base type's value
						// nor an implicit conversion is accepted.
						_set_error("The returned value type (" + ret_type.to_string() + ") doesn't match the function return type (" +
										function_type.to_string() + ").",
								cf->line, cf->column);
					}
				} else if (cf->cf_type == ControlFlowNode::CF_MATCH) {
					if (cf->match) {
						_transform_match_statment(cf->match);
					}
				} else {
					for (int i = 0; i < cf->arguments.size() && !error_set; i++) {
						_reduce_node_type(cf->arguments[i]);
					}
				}
			} break;
			case Node::TYPE_CONSTANT: {
				if (static_cast<ConstantNode *>(statement)->value.get_type() == Variant::STRING) {
					break; // a text standing alone
				}
				_reduce_node_type(statement);
			} break;
			default:
				_reduce_node_type(statement);
				break;
		}
	}

	// The sub-blocks come after the block's own statements, so a match branch's body is
	// checked with its bindings already assigned.
	for (List<BlockNode *>::Element *E = p_block->nested_blocks.front(); E && !error_set; E = E->next()) {
		BlockNode *previous = current_block;
		current_block = E->get();
		_check_block_statements(E->get());
		current_block = previous;
	}
	_exit_nesting();
}

void ZVScriptParser::_check_class_function_bodies(ClassNode *p_class) {
	if (!_enter_nesting()) {
		return;
	}
	ClassNode *previous_class = current_class;
	current_class = p_class;
	for (int i = 0; i < p_class->functions.size() && !error_set; i++) {
		current_function = p_class->functions[i];
		current_block = current_function->body;
		_check_block_statements(current_block);
		current_function = nullptr;
		current_block = nullptr;
	}
	for (int i = 0; i < p_class->subclasses.size() && !error_set; i++) {
		for (int j = 0; j < p_class->subclasses[i]->static_functions.size() && !error_set; j++) {
			current_function = p_class->subclasses[i]->static_functions[j];
			current_block = current_function->body;
			// A subclass's static functions are checked from its outer class, so current_class
			// points at the subclass meanwhile and goes back to p_class before the next step.
			current_class = p_class->subclasses[i];
			_check_block_statements(current_block);
			current_class = p_class;
			current_function = nullptr;
			current_block = nullptr;
		}
		_check_class_function_bodies(p_class->subclasses[i]);
	}
	current_class = previous_class;
	_exit_nesting();
}
