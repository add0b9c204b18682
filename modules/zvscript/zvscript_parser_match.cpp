// Match statements: the pattern language, and the rewrite of each branch's patterns into
// one condition plus the assignments of the names it binds.

#include "modules/zvscript/zvscript_parser.h"

ZVScriptParser::PatternNode *ZVScriptParser::_parse_pattern(bool p_static) {
	PatternNode *pattern = alloc_node<PatternNode>();

	const ZVScriptTokenizer::Token token = tokenizer->get_token();
	if (error_set) {
		return nullptr;
	}
	if (token == ZVScriptTokenizer::TK_EOF) {
		return nullptr;
	}

	switch (token) {
		case ZVScriptTokenizer::TK_VAR: {
			tokenizer->advance();
			if (!tokenizer->is_token_literal()) {
				_set_error("Expected identifier for binding variable name.");
				return nullptr;
			}
			pattern->pt_type = PatternNode::PT_BIND;
			pattern->bind = tokenizer->get_token_literal();
			for (BlockNode *bl = current_block; bl; bl = bl->parent_block) {
				if (bl->variables.has(pattern->bind)) {
					_set_error("Binding name of '" + String(pattern->bind) + "' is already declared in this scope.");
					return nullptr;
				}
			}
			LocalVarNode *lv = alloc_node<LocalVarNode>();
			lv->name = pattern->bind;
			current_block->variables.insert(lv->name, lv);
			tokenizer->advance();
		} break;
		case ZVScriptTokenizer::TK_WILDCARD: {
			tokenizer->advance();
			pattern->pt_type = PatternNode::PT_WILDCARD;
		} break;
		case ZVScriptTokenizer::TK_BRACKET_OPEN: {
			if (!_enter_nesting()) {
				return nullptr;
			}
			tokenizer->advance();
			pattern->pt_type = PatternNode::PT_ARRAY;
			while (true) {
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACKET_CLOSE) {
					tokenizer->advance();
					break;
				}
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD && tokenizer->get_token(1) == ZVScriptTokenizer::TK_PERIOD) {
					tokenizer->advance(2);
					PatternNode *ignore = alloc_node<PatternNode>();
					ignore->pt_type = PatternNode::PT_IGNORE_REST;
					pattern->array.push_back(ignore);
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA && tokenizer->get_token(1) == ZVScriptTokenizer::TK_BRACKET_CLOSE) {
						tokenizer->advance(2);
						break;
					} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACKET_CLOSE) {
						tokenizer->advance();
						break;
					}
					_set_error("'..' pattern only allowed at the end of an array pattern");
					_exit_nesting();
					return nullptr;
				}

				PatternNode *sub = _parse_pattern(p_static);
				if (!sub) {
					_exit_nesting();
					return nullptr;
				}
				pattern->array.push_back(sub);

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
					tokenizer->advance();
					continue;
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACKET_CLOSE) {
					tokenizer->advance();
					break;
				}
				_set_error("Not a valid pattern");
				_exit_nesting();
				return nullptr;
			}
			_exit_nesting();
		} break;
		case ZVScriptTokenizer::TK_BRACE_OPEN: {
			if (!_enter_nesting()) {
				return nullptr;
			}
			tokenizer->advance();
			pattern->pt_type = PatternNode::PT_DICTIONARY;
			while (true) {
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACE_CLOSE) {
					tokenizer->advance();
					break;
				}
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD && tokenizer->get_token(1) == ZVScriptTokenizer::TK_PERIOD) {
					tokenizer->advance(2);
					PatternNode *ignore = alloc_node<PatternNode>();
					ignore->pt_type = PatternNode::PT_IGNORE_REST;
					pattern->array.push_back(ignore);
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA && tokenizer->get_token(1) == ZVScriptTokenizer::TK_BRACE_CLOSE) {
						tokenizer->advance(2);
						break;
					} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACE_CLOSE) {
						tokenizer->advance();
						break;
					}
					_set_error("'..' pattern only allowed at the end of a dictionary pattern");
					_exit_nesting();
					return nullptr;
				}

				Node *key = _parse_and_reduce_expression(pattern, p_static);
				if (!key) {
					_set_error("Not a valid key in pattern");
					_exit_nesting();
					return nullptr;
				}
				if (key->type != Node::TYPE_CONSTANT) {
					_set_error("Not a constant expression as key");
					_exit_nesting();
					return nullptr;
				}

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON) {
					tokenizer->advance();
					PatternNode *value = _parse_pattern(p_static);
					if (!value) {
						_set_error("Expected pattern in dictionary value");
						_exit_nesting();
						return nullptr;
					}
					pattern->dictionary.insert(static_cast<ConstantNode *>(key), value);
				} else {
					pattern->dictionary.insert(static_cast<ConstantNode *>(key), nullptr);
				}

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
					tokenizer->advance();
					continue;
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACE_CLOSE) {
					tokenizer->advance();
					break;
				}
				_set_error("Not a valid pattern");
				_exit_nesting();
				return nullptr;
			}
			_exit_nesting();
		} break;
		default: {
			Node *value = _parse_and_reduce_expression(pattern, p_static);
			if (!value) {
				_set_error("Expect constant expression or variables in a pattern");
				return nullptr;
			}
			if (value->type == Node::TYPE_OPERATOR) {
				// A chain of named indexing from a variable, such as an enumeration's value.
				Node *walk = value;
				while (walk->type == Node::TYPE_OPERATOR) {
					OperatorNode *op = static_cast<OperatorNode *>(walk);
					if (op->op != OperatorNode::OP_INDEX_NAMED) {
						_set_error("Invalid operator in pattern. Only index (`A.B`) is allowed");
						return nullptr;
					}
					walk = op->arguments[0];
				}
				if (walk->type != Node::TYPE_IDENTIFIER) {
					_set_error("Only constant expression or variables allowed in a pattern");
					return nullptr;
				}
			} else if (value->type != Node::TYPE_IDENTIFIER && value->type != Node::TYPE_CONSTANT) {
				_set_error("Only constant expressions or variables allowed in a pattern");
				return nullptr;
			}
			pattern->pt_type = PatternNode::PT_CONSTANT;
			pattern->constant = value;
		} break;
	}
	return pattern;
}

ZVScriptParser::Node *ZVScriptParser::_make_type_test(Node *p_value, const char *p_type_constant) {
	OperatorNode *typeof_call = alloc_node<OperatorNode>();
	typeof_call->op = OperatorNode::OP_CALL;
	BuiltInFunctionNode *typeof_node = alloc_node<BuiltInFunctionNode>();
	typeof_node->function = ZVScriptFunctions::TYPE_OF;
	typeof_call->arguments.push_back(typeof_node);
	typeof_call->arguments.push_back(p_value);

	IdentifierNode *type_name = alloc_node<IdentifierNode>();
	type_name->name = p_type_constant;

	OperatorNode *type_comp = alloc_node<OperatorNode>();
	type_comp->op = OperatorNode::OP_EQUAL;
	type_comp->arguments.push_back(typeof_call);
	type_comp->arguments.push_back(type_name);
	return type_comp;
}

ZVScriptParser::Node *ZVScriptParser::_make_size_test(Node *p_value, int p_size, bool p_at_least) {
	OperatorNode *size_call = alloc_node<OperatorNode>();
	size_call->op = OperatorNode::OP_CALL;
	size_call->arguments.push_back(p_value);
	IdentifierNode *size_name = alloc_node<IdentifierNode>();
	size_name->name = "size";
	size_call->arguments.push_back(size_name);

	ConstantNode *length = alloc_node<ConstantNode>();
	length->value = p_size;
	length->datatype = _type_from_value(length->value);

	OperatorNode *length_comp = alloc_node<OperatorNode>();
	length_comp->op = p_at_least ? OperatorNode::OP_GREATER_EQUAL : OperatorNode::OP_EQUAL;
	length_comp->arguments.push_back(size_call);
	length_comp->arguments.push_back(length);
	return length_comp;
}

ZVScriptParser::Node *ZVScriptParser::_make_and(Node *p_left, Node *p_right) {
	OperatorNode *op = alloc_node<OperatorNode>();
	op->op = OperatorNode::OP_AND;
	op->arguments.push_back(p_left);
	op->arguments.push_back(p_right);
	return op;
}

void ZVScriptParser::_pattern_to_condition(PatternNode *p_pattern, Node *p_node_to_match, Node *&p_resulting_node,
		Map<StringName, Node *> &p_bindings) {
	const DataType to_match_type = p_node_to_match->get_datatype();

	switch (p_pattern->pt_type) {
		case PatternNode::PT_CONSTANT: {
			const DataType pattern_type = _reduce_node_type(p_pattern->constant);
			if (error_set) {
				return;
			}

			OperatorNode *type_comp = nullptr;

			if (pattern_type.has_type && to_match_type.has_type) {
				// A typed value needs no run-time type test, only a compatible pattern.
				if (!_is_type_compatible(to_match_type, pattern_type) && !_is_type_compatible(pattern_type, to_match_type)) {
					_set_error("The pattern type (" + pattern_type.to_string() +
									") isn't compatible with the type of the value to match (" + to_match_type.to_string() + ").",
							p_pattern->line);
					return;
				}
			} else {
				// An untyped constant matches only a value of its own type: 1 is not 1.0.
				BuiltInFunctionNode *typeof_node = alloc_node<BuiltInFunctionNode>();
				typeof_node->function = ZVScriptFunctions::TYPE_OF;

				OperatorNode *typeof_match_value = alloc_node<OperatorNode>();
				typeof_match_value->op = OperatorNode::OP_CALL;
				typeof_match_value->arguments.push_back(typeof_node);
				typeof_match_value->arguments.push_back(p_node_to_match);

				OperatorNode *typeof_pattern_value = alloc_node<OperatorNode>();
				typeof_pattern_value->op = OperatorNode::OP_CALL;
				typeof_pattern_value->arguments.push_back(typeof_node);
				typeof_pattern_value->arguments.push_back(p_pattern->constant);

				type_comp = alloc_node<OperatorNode>();
				type_comp->op = OperatorNode::OP_EQUAL;
				type_comp->arguments.push_back(typeof_match_value);
				type_comp->arguments.push_back(typeof_pattern_value);
			}

			OperatorNode *value_comp = alloc_node<OperatorNode>();
			value_comp->op = OperatorNode::OP_EQUAL;
			value_comp->arguments.push_back(p_pattern->constant);
			value_comp->arguments.push_back(p_node_to_match);

			p_resulting_node = type_comp ? _make_and(type_comp, value_comp) : value_comp;
		} break;
		case PatternNode::PT_BIND: {
			p_bindings[p_pattern->bind] = p_node_to_match;

			ConstantNode *true_value = alloc_node<ConstantNode>();
			true_value->value = true;
			true_value->datatype = _type_from_value(true_value->value);
			p_resulting_node = true_value;
		} break;
		case PatternNode::PT_ARRAY: {
			bool open_ended = false;
			if (p_pattern->array.size() > 0 && p_pattern->array[p_pattern->array.size() - 1]->pt_type == PatternNode::PT_IGNORE_REST) {
				open_ended = true;
			}

			Node *condition = nullptr;
			if (!to_match_type.has_type) {
				condition = _make_type_test(p_node_to_match, "TYPE_ARRAY");
			} else if (!(to_match_type.kind == DataType::BUILTIN && to_match_type.builtin_type == Variant::ARRAY)) {
				_set_error("Cannot match an array pattern with a non-array expression.", p_pattern->line);
				return;
			}

			Node *size_test = _make_size_test(p_node_to_match, open_ended ? p_pattern->array.size() - 1 : p_pattern->array.size(), open_ended);
			condition = condition ? _make_and(condition, size_test) : size_test;

			for (int i = 0; i < p_pattern->array.size(); i++) {
				ConstantNode *index = alloc_node<ConstantNode>();
				index->value = i;
				index->datatype = _type_from_value(index->value);

				OperatorNode *indexed_value = alloc_node<OperatorNode>();
				indexed_value->op = OperatorNode::OP_INDEX;
				indexed_value->arguments.push_back(p_node_to_match);
				indexed_value->arguments.push_back(index);

				Node *sub_condition = nullptr;
				_pattern_to_condition(p_pattern->array[i], indexed_value, sub_condition, p_bindings);
				if (!sub_condition) {
					return;
				}
				condition = _make_and(condition, sub_condition);
			}
			p_resulting_node = condition;
		} break;
		case PatternNode::PT_DICTIONARY: {
			const bool open_ended = p_pattern->array.size() > 0;

			Node *condition = nullptr;
			if (!to_match_type.has_type) {
				condition = _make_type_test(p_node_to_match, "TYPE_DICTIONARY");
			} else if (!(to_match_type.kind == DataType::BUILTIN && to_match_type.builtin_type == Variant::DICTIONARY)) {
				_set_error("Cannot match an dictionary pattern with a non-dictionary expression.", p_pattern->line);
				return;
			}

			Node *size_test = _make_size_test(p_node_to_match, p_pattern->dictionary.size(), open_ended);
			condition = condition ? _make_and(condition, size_test) : size_test;

			for (Map<ConstantNode *, PatternNode *>::Element *e = p_pattern->dictionary.front(); e; e = e->next()) {
				OperatorNode *has_call = alloc_node<OperatorNode>();
				has_call->op = OperatorNode::OP_CALL;
				has_call->arguments.push_back(p_node_to_match);
				IdentifierNode *has_name = alloc_node<IdentifierNode>();
				has_name->name = "has";
				has_call->arguments.push_back(has_name);
				has_call->arguments.push_back(e->key());

				Node *key_test = has_call;
				if (e->value()) {
					OperatorNode *indexed_value = alloc_node<OperatorNode>();
					indexed_value->op = OperatorNode::OP_INDEX;
					indexed_value->arguments.push_back(p_node_to_match);
					indexed_value->arguments.push_back(e->key());

					Node *sub_condition = nullptr;
					_pattern_to_condition(e->value(), indexed_value, sub_condition, p_bindings);
					if (!sub_condition) {
						return;
					}
					key_test = _make_and(has_call, sub_condition);
				}
				condition = _make_and(condition, key_test);
			}
			p_resulting_node = condition;
		} break;
		case PatternNode::PT_IGNORE_REST:
		case PatternNode::PT_WILDCARD: {
			ConstantNode *true_value = alloc_node<ConstantNode>();
			true_value->value = true;
			true_value->datatype = _type_from_value(true_value->value);
			p_resulting_node = true_value;
		} break;
	}
}

void ZVScriptParser::_transform_match_statment(MatchNode *p_match_statement) {
	IdentifierNode *id = alloc_node<IdentifierNode>();
	id->name = "#match_value";
	id->line = p_match_statement->line;
	id->datatype = _reduce_node_type(p_match_statement->subject);
	if (error_set) {
		return;
	}

	for (int i = 0; i < p_match_statement->branches.size(); i++) {
		PatternBranchNode *branch = p_match_statement->branches[i];

		MatchNode::CompiledPatternBranch compiled_branch;
		compiled_branch.compiled_pattern = nullptr;

		Map<StringName, Node *> binding;

		for (int j = 0; j < branch->patterns.size(); j++) {
			PatternNode *pattern = branch->patterns[j];

			Map<StringName, Node *> bindings;
			Node *resulting_node = nullptr;
			_pattern_to_condition(pattern, id, resulting_node, bindings);
			if (!resulting_node) {
				return;
			}

			if (j > 0 && (!binding.empty() || !bindings.empty())) {
				_set_error("Multipatterns can't contain bindings");
				return;
			}
			binding = bindings;

			DataType bool_type;
			bool_type.has_type = true;
			bool_type.is_constant = true;
			bool_type.kind = DataType::BUILTIN;
			bool_type.builtin_type = Variant::BOOL;
			resulting_node->set_datatype(bool_type);

			if (compiled_branch.compiled_pattern) {
				OperatorNode *or_node = alloc_node<OperatorNode>();
				or_node->op = OperatorNode::OP_OR;
				or_node->arguments.push_back(compiled_branch.compiled_pattern);
				or_node->arguments.push_back(resulting_node);
				compiled_branch.compiled_pattern = or_node;
			} else {
				compiled_branch.compiled_pattern = resulting_node;
			}
		}

		// The bound names become locals of the body, assigned at its front.
		for (Map<StringName, Node *>::Element *e = binding.front(); e; e = e->next()) {
			if (!branch->body->variables.has(e->key())) {
				_set_error("Parser bug: missing pattern bind variable.", branch->line);
				ERR_FAIL();
			}

			LocalVarNode *local_var = branch->body->variables[e->key()];
			local_var->assign = e->value();
			local_var->set_datatype(local_var->assign->get_datatype());
			local_var->assignments++;

			IdentifierNode *id2 = alloc_node<IdentifierNode>();
			id2->name = local_var->name;
			id2->datatype = local_var->datatype;
			id2->declared_block = branch->body;
			id2->set_datatype(local_var->assign->get_datatype());

			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_ASSIGN;
			op->arguments.push_back(id2);
			op->arguments.push_back(local_var->assign);
			local_var->assign_op = op;

			branch->body->statements.push_front(op);
			branch->body->statements.push_front(local_var);
		}

		compiled_branch.body = branch->body;
		p_match_statement->compiled_branches.push_back(compiled_branch);
	}
}
