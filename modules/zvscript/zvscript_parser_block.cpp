// Statements and blocks, with the indentation rules that delimit them.

#include "core/math/vector2.h"
#include "core/math/vector3.h"
#include "modules/zvscript/zvscript_parser.h"

// Reads a script's statements from the token stream and turns them into a tree of block,
// control-flow and expression nodes. Blocks are delimited by indent_level, a stack shared by the
// methods: _enter_indent_block() pushes a level after a header's colon, _parse_block() reads
// statements until that level is gone, and _parse_newline() pops levels when a line is indented
// less. Compound statements allocate a child block, enter its indentation and call _parse_block()
// again, while "match" goes through _parse_match_branches(), which does the same for its branch
// bodies. Failures travel through error_set, which callers test after nested calls, because a
// false or null result alone may also mean a dedent or the end of the text.
static String itos(int64_t p_value) {
	return String::from_int64(p_value);
}

// Expects the current token to be the colon after a header. On success one level has been pushed
// and the current token is the first one of the body; on failure nothing has been pushed, so the
// caller must not parse a body. p_block may be null, in which case blank lines before the body
// leave no nodes.
bool ZVScriptParser::_enter_indent_block(BlockNode *p_block) {
	if (tokenizer->get_token() != ZVScriptTokenizer::TK_COLON) {
		// A header without ":" was cut at its end: report where the header stops.
		_set_error("':' expected at end of line.", tokenizer->get_token_line(-1), tokenizer->get_token_column(-1));
		return false;
	}
	tokenizer->advance();

	if (tokenizer->get_token() == ZVScriptTokenizer::TK_EOF) {
		return false;
	}

	if (tokenizer->get_token() != ZVScriptTokenizer::TK_NEWLINE) {
		// A block on the header's line holds that one statement.
		const IndentLevel current_level = indent_level.back()->get();
		// The same level is pushed a second time, so the top two entries have equal indentation.
		// _parse_block() recognises a one-line body by that equality: "if a: return" inside a body
		// at indent 4 gives 0, 4, 4.
		indent_level.push_back(current_level);
		return true;
	}

	// Each round looks one token past the current newline: another newline means a blank line to
	// skip, the end of the text means there is no body, and anything else is the first line of the
	// body, whose indentation decides.
	while (true) {
		if (tokenizer->get_token() != ZVScriptTokenizer::TK_NEWLINE) {
			return false; // wtf
		} else if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_EOF) {
			return false;
		} else if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_NEWLINE) {
			const int indent = tokenizer->get_token_line_indent();
			const int tabs = tokenizer->get_token_line_tab_indent();
			const IndentLevel current_level = indent_level.back()->get();
			const IndentLevel new_indent(indent, tabs);
			if (new_indent.is_mixed(current_level)) {
				_set_error("Mixed tabs and spaces in indentation.");
				return false;
			}

			// The body has to be strictly deeper than its header. With the header at 4, a first
			// line at 4 or 0 is refused and one at 5 is accepted.
			if (indent <= current_level.indent) {
				return false;
			}

			indent_level.push_back(new_indent);
			tokenizer->advance();
			return true;
		} else if (p_block) {
			// Blank lines between header and body are kept as newline nodes in the body, so its
			// statements still account for those source lines.
			NewLineNode *nl = alloc_node<NewLineNode>();
			nl->line = tokenizer->get_token_line();
			p_block->statements.push_back(nl);
		}

		tokenizer->advance(); // go to the next newline
	}
}

// Handles the newline at the current token by comparing the next line's indentation with the top
// of indent_level. True means the line stays at the same level, or is blank or the last one. False
// means either an error or a proper dedent, and only error_set tells the two apart.
bool ZVScriptParser::_parse_newline() {
	// Blank lines and the end of the text carry no meaningful indentation, so they skip the checks
	// and close no levels.
	if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_EOF && tokenizer->get_token(1) != ZVScriptTokenizer::TK_NEWLINE) {
		IndentLevel current_level = indent_level.back()->get();
		const int indent = tokenizer->get_token_line_indent();
		const int tabs = tokenizer->get_token_line_tab_indent();
		const IndentLevel new_level(indent, tabs);

		if (new_level.is_mixed(current_level)) {
			_set_error("Mixed tabs and spaces in indentation.");
			return false;
		}

		// Deeper levels are opened only by _enter_indent_block() after a colon, so a line that is
		// deeper here belongs to no header.
		if (indent > current_level.indent) {
			_set_error("Unexpected indentation.");
			return false;
		}

		if (indent < current_level.indent) {
			// Pops until the top equals the new indentation. With levels 0, 4, 8 a line at 0 pops
			// twice and ends on 0; a line at 6 pops 8, finds 4 below it, and fails because no open
			// level is 6.
			while (indent < current_level.indent) {
				// One dedent may close several levels at once.
				if (indent_level.size() == 1) {
					_set_error("Invalid indentation. Bug?");
					return false;
				}
				indent_level.pop_back();

				if (indent_level.back()->get().indent < indent) {
					_set_error("Unindent does not match any outer indentation level.");
					return false;
				}

				if (indent_level.back()->get().is_mixed(current_level)) {
					_set_error("Mixed tabs and spaces in indentation.");
					return false;
				}

				current_level = indent_level.back()->get();
			}

			// The newline is consumed on a dedent too, so the enclosing block resumes at the first
			// token of the dedented line even though the result is false.
			tokenizer->advance();
			return false;
		}
	}

	tokenizer->advance();
	return true;
}

// Parses statements into p_block until its level closes, the text ends or an error is set. The
// caller must already have pushed the block's level, and reads error_set afterwards, since nothing
// is returned. Compound statements recurse into this method, and a single dedent can end several
// of these calls in turn.
void ZVScriptParser::_parse_block(BlockNode *p_block, bool p_static) {
	// A granted nesting step must be given back by _exit_nesting() on each way out below; a
	// refused one returns without it.
	if (!_enter_nesting()) {
		return;
	}
	// This is a copy, taken on entry, of the level the block lives at. Nested calls pop the shared
	// stack, and comparing the copy with the new top shows whether this block was closed as well.
	const IndentLevel current_level = indent_level.back()->get();

	bool is_first_line = true;

	while (true) {
		// The first round is exempt because a one-line body starts with two equal levels on the
		// stack and still has its statement to read. From the second round on, equality means that
		// statement is done, and the duplicate is popped to restore the header's level.
		if (!is_first_line && indent_level.back()->prev() && indent_level.back()->prev()->get().indent == current_level.indent) {
			if (indent_level.back()->prev()->get().is_mixed(current_level)) {
				_set_error("Mixed tabs and spaces in indentation.");
				break;
			}
			// A block on its header's line ends after its one statement.
			indent_level.pop_back();
			p_block->end_line = tokenizer->get_token_line();
			break;
		}
		is_first_line = false;

		const ZVScriptTokenizer::Token token = tokenizer->get_token();
		if (error_set) {
			break;
		}

		// With levels 0, 4, 8, a dedent to 0 seen by the innermost block leaves only 0 on the
		// stack. The block at 4 then finds 4 > 0 here and ends without reading the token, which
		// belongs to the block at 0.
		if (current_level.indent > indent_level.back()->get().indent) {
			p_block->end_line = tokenizer->get_token_line();
			break; // an inner dedent closed this block
		}

		// A dedent consumes its newline inside the block that is ending. The line number is
		// carried over in pending_newline, and the block that goes on parsing records the node
		// among its own statements.
		if (pending_newline != -1) {
			NewLineNode *nl2 = alloc_node<NewLineNode>();
			nl2->line = pending_newline;
			p_block->statements.push_back(nl2);
			pending_newline = -1;
		}

		// A break inside the switch leaves only the switch, so stop is what ends the block. Where
		// _recover_from_completion() returns true, the case breaks without setting stop and the
		// loop goes on with the next statement.
		bool stop = false;
		switch (token) {
			case ZVScriptTokenizer::TK_EOF: {
				p_block->end_line = tokenizer->get_token_line();
				stop = true;
			} break;
			case ZVScriptTokenizer::TK_ERROR: {
				stop = true; // the entry point reports it
			} break;
			case ZVScriptTokenizer::TK_NEWLINE: {
				const int line = tokenizer->get_token_line();

				if (!_parse_newline()) {
					// Without an error, false means a dedent: this block is finished, and the
					// newline is handed to the enclosing one.
					if (!error_set) {
						p_block->end_line = tokenizer->get_token_line();
						pending_newline = p_block->end_line;
					}
					stop = true;
					break;
				}

				NewLineNode *nl2 = alloc_node<NewLineNode>();
				nl2->line = line;
				p_block->statements.push_back(nl2);
			} break;
			case ZVScriptTokenizer::TK_PASS: {
				// The token after "pass" is checked before anything is consumed. A semicolon is
				// swallowed here, while a newline is left for the newline case, which may have to
				// close the block. No statement node is added.
				if (tokenizer->get_token(1) != ZVScriptTokenizer::TK_SEMICOLON &&
						tokenizer->get_token(1) != ZVScriptTokenizer::TK_NEWLINE &&
						tokenizer->get_token(1) != ZVScriptTokenizer::TK_EOF) {
					_set_error("Expected \";\" or a line break.");
					stop = true;
					break;
				}
				tokenizer->advance();
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_SEMICOLON) {
					tokenizer->advance();
				}
			} break;
			case ZVScriptTokenizer::TK_VAR: {
				tokenizer->advance();
				// Taken after moving past the keyword, so it is the line of the name; the
				// declaration, the identifier and the assignment built below share it.
				const int var_line = tokenizer->get_token_line();
				if (!tokenizer->is_token_literal(0, true)) {
					_set_error("Expected an identifier for the local variable name.");
					stop = true;
					break;
				}
				const StringName n = tokenizer->get_token_literal();
				// Arguments are not in any block's variables as searched below, so they are
				// compared separately, and the message gives the function's line as the place of
				// definition.
				if (current_function) {
					for (int i = 0; i < current_function->arguments.size(); i++) {
						if (n == current_function->arguments[i]) {
							_set_error("Variable \"" + String(n) + "\" already defined in the scope (at line " +
									itos(current_function->line) + ").");
							stop = true;
							break;
						}
					}
					if (stop) {
						break;
					}
				}
				// The walk goes up through all enclosing blocks, so a local cannot shadow an outer
				// one: "var i" inside "for i in ..." is refused. Sibling blocks are not on the
				// path and may reuse a name.
				for (BlockNode *check_block = p_block; check_block; check_block = check_block->parent_block) {
					if (check_block->variables.has(n)) {
						_set_error("Variable \"" + String(n) + "\" already defined in the scope (at line " +
								itos(check_block->variables[n]->line) + ").");
						stop = true;
						break;
					}
				}
				if (stop) {
					break;
				}
				tokenizer->advance();

				LocalVarNode *lv = alloc_node<LocalVarNode>();
				lv->name = n;
				lv->line = var_line;
				// The declaration goes in ahead of the assignment made from it: "var x = 3" yields
				// a LocalVarNode for x, then an OP_ASSIGN with x and 3.
				p_block->statements.push_back(lv);

				Node *assigned = nullptr;

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON) {
					// For ":=" only the colon is consumed, so the "=" is still the current token
					// and the initializer is read by the same code as for a plain "=".
					if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
						lv->datatype = DataType(); // ":=" leaves a local untyped
						tokenizer->advance();
					} else if (!_parse_type(lv->datatype)) {
						_set_error("Expected a type for the variable.");
						stop = true;
						break;
					}
				}

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_ASSIGN) {
					tokenizer->advance();
					Node *subexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!subexpr) {
						if (_recover_from_completion()) {
							break;
						}
						stop = true;
						break;
					}
					// Counts only an initializer written in the script; the default supplied in
					// the other branch leaves the counter alone.
					lv->assignments++;
					assigned = subexpr;
				} else {
					assigned = _get_default_value_for_type(lv->datatype, var_line);
				}
				// The initializer was read first, so it cannot name the variable it declares.
				p_block->variables.insert(n, lv);

				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = n;
				id->declared_block = p_block;
				id->line = var_line;

				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_ASSIGN;
				op->arguments.push_back(id);
				op->arguments.push_back(assigned);
				op->line = var_line;
				p_block->statements.push_back(op);
				// The declaration keeps links to its assignment and to the assigned value, so both
				// can be reached from the variable without searching the statements.
				lv->assign_op = op;
				lv->assign = assigned;

				if (!_end_statement()) {
					_set_end_statement_error("var");
					stop = true;
				}
			} break;
			case ZVScriptTokenizer::TK_IF: {
				tokenizer->advance();

				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion()) {
						break;
					}
					stop = true;
					break;
				}

				ControlFlowNode *cf_if = alloc_node<ControlFlowNode>();
				cf_if->cf_type = ControlFlowNode::CF_IF;
				cf_if->arguments.push_back(condition);

				cf_if->body = alloc_node<BlockNode>();
				cf_if->body->parent_block = p_block;
				cf_if->body->if_condition = condition;
				p_block->nested_blocks.push_back(cf_if->body);

				if (!_enter_indent_block(cf_if->body)) {
					_set_error("Expected an indented block after \"if\".");
					p_block->end_line = tokenizer->get_token_line();
					stop = true;
					break;
				}

				// current_block follows the block being parsed and has to be put back after the
				// nested call, or the rest of this block would be read with the inner block as
				// current.
				current_block = cf_if->body;
				_parse_block(cf_if->body, p_static);
				current_block = p_block;

				if (error_set) {
					stop = true;
					break;
				}
				// Added before the chain is read. cf_if moves on to later "elif" nodes below, but
				// those hang off this first node, so the single statement holds the whole chain.
				p_block->statements.push_back(cf_if);

				bool all_have_return = cf_if->body->has_return;
				bool have_else = false;

				// An "elif" is stored as an "if" inside the previous node's else block. "if a /
				// elif b / else" becomes an "if a" whose body_else holds one "if b", and the final
				// else block is attached to "if b".
				while (true) {
					// Skips newlines between the branches. The loop also stops when
					// _parse_newline() reports a dedent, which the next check picks up.
					while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE && _parse_newline()) {
					}

					if (indent_level.back()->get().indent < current_level.indent) {
						// Dedented past this block: the chain's return flags stay unset.
						p_block->end_line = tokenizer->get_token_line();
						// This return bypasses the end of the method, so the nesting step is given
						// back here.
						_exit_nesting();
						return;
					}

					if (tokenizer->get_token() == ZVScriptTokenizer::TK_ELIF) {
						// The previous branch's level must be off the stack by now; a deeper top
						// means the keyword does not line up with its "if".
						if (indent_level.back()->get().indent > current_level.indent) {
							_set_error("Invalid indentation.");
							stop = true;
							break;
						}

						tokenizer->advance();

						cf_if->body_else = alloc_node<BlockNode>();
						cf_if->body_else->parent_block = p_block;
						p_block->nested_blocks.push_back(cf_if->body_else);

						ControlFlowNode *cf_else = alloc_node<ControlFlowNode>();
						cf_else->cf_type = ControlFlowNode::CF_IF;

						Node *elif_condition = _parse_and_reduce_expression(p_block, p_static);
						if (!elif_condition) {
							if (_recover_from_completion()) {
								break;
							}
							stop = true;
							break;
						}
						cf_else->arguments.push_back(elif_condition);

						cf_else->body = alloc_node<BlockNode>();
						cf_else->body->parent_block = p_block;
						p_block->nested_blocks.push_back(cf_else->body);

						cf_if->body_else->statements.push_back(cf_else);
						// From here on cf_if is the innermost "if", so a following "elif" or
						// "else" attaches to this condition and not to the first one.
						cf_if = cf_else;

						if (!_enter_indent_block(cf_if->body)) {
							_set_error("Expected an indented block after \"elif\".");
							p_block->end_line = tokenizer->get_token_line();
							stop = true;
							break;
						}

						current_block = cf_else->body;
						_parse_block(cf_else->body, p_static);
						current_block = p_block;
						if (error_set) {
							stop = true;
							break;
						}

						// One branch that can fall through clears the flag for the whole chain,
						// whatever later branches do.
						all_have_return = all_have_return && cf_else->body->has_return;
					} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_ELSE) {
						if (indent_level.back()->get().indent > current_level.indent) {
							_set_error("Invalid indentation.");
							stop = true;
							break;
						}

						tokenizer->advance();
						cf_if->body_else = alloc_node<BlockNode>();
						cf_if->body_else->parent_block = p_block;
						p_block->nested_blocks.push_back(cf_if->body_else);

						if (!_enter_indent_block(cf_if->body_else)) {
							_set_error("Expected an indented block after \"else\".");
							p_block->end_line = tokenizer->get_token_line();
							stop = true;
							break;
						}
						current_block = cf_if->body_else;
						_parse_block(cf_if->body_else, p_static);
						current_block = p_block;
						if (error_set) {
							stop = true;
							break;
						}

						all_have_return = all_have_return && cf_if->body_else->has_return;
						have_else = true;
						// Nothing can follow an "else", so the chain ends here; a further "elif"
						// would be met as the start of a new statement.
						break;
					} else {
						break;
					}
				}
				if (stop) {
					break;
				}

				cf_if->body->has_return = all_have_return;
				// Every path returns only when an "else" ends the chain and every branch returns.
				p_block->has_return = have_else && all_have_return;
			} break;
			case ZVScriptTokenizer::TK_WHILE: {
				tokenizer->advance();
				Node *condition = _parse_and_reduce_expression(p_block, p_static);
				if (!condition) {
					if (_recover_from_completion()) {
						break;
					}
					stop = true;
					break;
				}

				ControlFlowNode *cf_while = alloc_node<ControlFlowNode>();
				cf_while->cf_type = ControlFlowNode::CF_WHILE;
				cf_while->arguments.push_back(condition);

				cf_while->body = alloc_node<BlockNode>();
				cf_while->body->parent_block = p_block;
				// The flags sit on the loop body only. Blocks nested in it find them by walking up
				// parent_block, as the "break" and "continue" case does.
				cf_while->body->can_break = true;
				cf_while->body->can_continue = true;
				p_block->nested_blocks.push_back(cf_while->body);

				if (!_enter_indent_block(cf_while->body)) {
					_set_error("Expected an indented block after \"while\".");
					p_block->end_line = tokenizer->get_token_line();
					stop = true;
					break;
				}

				current_block = cf_while->body;
				_parse_block(cf_while->body, p_static);
				current_block = p_block;
				if (error_set) {
					stop = true;
					break;
				}
				// A return inside the body does not mark p_block as returning, since the body may
				// run zero times.
				p_block->statements.push_back(cf_while);
			} break;
			case ZVScriptTokenizer::TK_FOR: {
				tokenizer->advance();

				if (!tokenizer->is_token_literal(0, true)) {
					_set_error("Identifier expected after \"for\".");
					stop = true;
					break;
				}

				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = tokenizer->get_token_literal();

				for (BlockNode *check_block = p_block; check_block; check_block = check_block->parent_block) {
					if (check_block->variables.has(id->name)) {
						_set_error("Variable \"" + String(id->name) + "\" already defined in the scope (at line " +
								itos(check_block->variables[id->name]->line) + ").");
						stop = true;
						break;
					}
				}
				if (stop) {
					break;
				}

				tokenizer->advance();

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_IN) {
					_set_error("\"in\" expected after identifier.");
					stop = true;
					break;
				}

				tokenizer->advance();

				// The container is read before the loop variable is entered in any block, so it
				// cannot refer to that variable.
				Node *container = _parse_and_reduce_expression(p_block, p_static);
				if (!container) {
					if (_recover_from_completion()) {
						break;
					}
					stop = true;
					break;
				}

				// Stays untyped unless the container turns out to be a range() call, which makes
				// the loop variable an integer.
				DataType iter_type;

				if (container->type == Node::TYPE_OPERATOR) {
					OperatorNode *op = static_cast<OperatorNode *>(container);
					if (op->op == OperatorNode::OP_CALL && op->arguments.size() > 0 &&
							op->arguments[0]->type == Node::TYPE_BUILT_IN_FUNCTION &&
							static_cast<BuiltInFunctionNode *>(op->arguments[0])->function == ZVScriptFunctions::GEN_RANGE) {
						// range() over known numbers iterates without building an array.
						Vector<Node *> args;
						Vector<double> constants;

						bool constant = true;
						// Argument 0 is the called function itself, so the script's arguments
						// start at 1. Numeric constants jump past the last line of the loop; any
						// other argument reaches it and rules out the constant form.
						for (int i = 1; i < op->arguments.size(); i++) {
							args.push_back(op->arguments[i]);
							if (op->arguments[i]->type == Node::TYPE_CONSTANT) {
								const Variant &v = static_cast<ConstantNode *>(op->arguments[i])->value;
								if (v.get_type() == Variant::REAL || v.get_type() == Variant::INT) {
									constants.push_back(double(v));
									continue;
								}
							}
							constant = false;
						}

						// One to three arguments are rewritten to a compact value. With none, or
						// four and more, the container remains the original call.
						if (args.size() > 0 && args.size() < 4) {
							if (constant) {
								ConstantNode *cn = alloc_node<ConstantNode>();
								// The number of arguments picks the type: range(10) becomes the
								// integer 10, range(2, 8) becomes Vector2(2, 8) and range(0, 10,
								// 2) becomes Vector3(0, 10, 2).
								switch (args.size()) {
									case 1: {
										// Toward zero, held to the 32-bit range (a count past it
										// has no exact value there; NaN counts none).
										const double n = constants[0];
										// The tests must come before the cast, because converting
										// a double outside the target's range is undefined in C++.
										// NaN is the only value unequal to itself, so it is caught
										// first. 3.7 gives 3, -3.7 gives -3 and 5000000000 gives
										// 2147483647.
										cn->value = n != n ? int32_t(0) : n >= 2147483647.0 ? INT32_MAX : n <= -2147483648.0 ? INT32_MIN : int32_t(n);
									} break;
									case 2:
										cn->value = Vector2(float(constants[0]), float(constants[1]));
										break;
									default:
										cn->value = Vector3(float(constants[0]), float(constants[1]), float(constants[2]));
										break;
								}
								cn->datatype = _type_from_value(cn->value);
								container = cn;
							} else {
								// When some argument is known only at run time, the same compact
								// value is built by a call whose first argument names the type:
								// range(a, b) turns into a Vector2 call on a and b.
								OperatorNode *on = alloc_node<OperatorNode>();
								on->op = OperatorNode::OP_CALL;

								TypeNode *tn = alloc_node<TypeNode>();
								on->arguments.push_back(tn);

								switch (args.size()) {
									case 1:
										tn->vtype = Variant::INT;
										break;
									case 2:
										tn->vtype = Variant::VECTOR2;
										break;
									default:
										tn->vtype = Variant::VECTOR3;
										break;
								}

								for (int i = 0; i < args.size(); i++) {
									on->arguments.push_back(args[i]);
								}
								container = on;
							}
						}

						iter_type.has_type = true;
						iter_type.kind = DataType::BUILTIN;
						iter_type.builtin_type = Variant::INT;
					}
				}

				ControlFlowNode *cf_for = alloc_node<ControlFlowNode>();
				cf_for->cf_type = ControlFlowNode::CF_FOR;
				cf_for->arguments.push_back(id);
				cf_for->arguments.push_back(container);

				cf_for->body = alloc_node<BlockNode>();
				cf_for->body->parent_block = p_block;
				cf_for->body->can_break = true;
				cf_for->body->can_continue = true;
				p_block->nested_blocks.push_back(cf_for->body);

				if (!_enter_indent_block(cf_for->body)) {
					_set_error("Expected indented block after \"for\".");
					p_block->end_line = tokenizer->get_token_line();
					stop = true;
					break;
				}

				current_block = cf_for->body;

				// The loop variable is registered in the body, not in p_block, so its name is free
				// again after the loop. It has to be inserted before the body is parsed, or the
				// body could not find it and could declare it a second time.
				LocalVarNode *lv = alloc_node<LocalVarNode>();
				lv->name = id->name;
				lv->line = id->line;
				// Counts the value the loop itself gives to the variable.
				lv->assignments++;
				id->declared_block = cf_for->body;
				lv->set_datatype(iter_type);
				id->set_datatype(iter_type);
				cf_for->body->variables.insert(id->name, lv);
				_parse_block(cf_for->body, p_static);
				current_block = p_block;

				if (error_set) {
					stop = true;
					break;
				}
				p_block->statements.push_back(cf_for);
			} break;
			case ZVScriptTokenizer::TK_CONTINUE:
			case ZVScriptTokenizer::TK_BREAK: {
				const bool is_break = token == ZVScriptTokenizer::TK_BREAK;
				BlockNode *upper_block = p_block;
				bool is_allowed = false;
				// Climbs until some enclosing block permits the keyword. The two flags are
				// separate because a "match" permits "continue" but does not by itself permit
				// "break".
				while (upper_block && !is_allowed) {
					is_allowed = is_break ? upper_block->can_break : upper_block->can_continue;
					upper_block = upper_block->parent_block;
				}

				if (!is_allowed) {
					_set_error(is_break ? "Unexpected keyword \"break\" outside a loop." :
										  "Unexpected keyword \"continue\" outside a loop.");
					stop = true;
					break;
				}

				tokenizer->advance();
				ControlFlowNode *cf = alloc_node<ControlFlowNode>();
				cf->cf_type = is_break ? ControlFlowNode::CF_BREAK : ControlFlowNode::CF_CONTINUE;
				p_block->statements.push_back(cf);
				if (!_end_statement()) {
					_set_end_statement_error(is_break ? "break" : "continue");
					stop = true;
				}
			} break;
			case ZVScriptTokenizer::TK_RETURN: {
				tokenizer->advance();
				ControlFlowNode *cf_return = alloc_node<ControlFlowNode>();
				cf_return->cf_type = ControlFlowNode::CF_RETURN;
				// The keyword has just been passed, so its line is that of the previous token; the
				// current token may already be on another line.
				cf_return->line = tokenizer->get_token_line(-1);

				// Any of these three tokens means no value follows. They are only looked at here
				// and left for _end_statement().
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_SEMICOLON ||
						tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE ||
						tokenizer->get_token() == ZVScriptTokenizer::TK_EOF) {
					// A bare return.
					p_block->statements.push_back(cf_return);
					if (!_end_statement()) {
						stop = true;
						break;
					}
				} else {
					Node *retexpr = _parse_and_reduce_expression(p_block, p_static);
					if (!retexpr) {
						if (_recover_from_completion()) {
							break;
						}
						stop = true;
						break;
					}
					cf_return->arguments.push_back(retexpr);
					p_block->statements.push_back(cf_return);
					if (!_end_statement()) {
						_set_end_statement_error("return");
						stop = true;
						break;
					}
				}
				// Reached only once the statement is complete, for the bare and the valued form
				// alike; failed or recovered statements leave the flag as it was.
				p_block->has_return = true;
			} break;
			case ZVScriptTokenizer::TK_MATCH: {
				tokenizer->advance();

				MatchNode *match_node = alloc_node<MatchNode>();

				Node *val_to_match = _parse_and_reduce_expression(p_block, p_static);
				if (!val_to_match) {
					if (_recover_from_completion()) {
						break;
					}
					stop = true;
					break;
				}
				match_node->subject = val_to_match;

				// Opens the level that the patterns stand on; each branch then opens its own below
				// it. No block is passed, so blank lines after the header are not recorded.
				if (!_enter_indent_block()) {
					_set_error("Expected indented pattern matching block after \"match\".");
					stop = true;
					break;
				}

				BlockNode *compiled_branches = alloc_node<BlockNode>();
				compiled_branches->parent_class = p_block->parent_class;
				compiled_branches->parent_block = p_block;
				// Lets "continue" appear in a branch even with no loop around the "match".
				// can_break is not set here, so "break" still depends on a block further up.
				compiled_branches->can_continue = true;
				p_block->nested_blocks.push_back(compiled_branches);

				_parse_match_branches(compiled_branches, match_node->branches, p_static);
				if (error_set) {
					stop = true;
					break;
				}

				ControlFlowNode *match_cf_node = alloc_node<ControlFlowNode>();
				match_cf_node->cf_type = ControlFlowNode::CF_MATCH;
				match_cf_node->match = match_node;
				match_cf_node->body = compiled_branches;

				// A return found earlier in this block still counts, so a "match" can set the flag
				// but not clear it.
				p_block->has_return = p_block->has_return || compiled_branches->has_return;
				p_block->statements.push_back(match_cf_node);

				_end_statement();
			} break;
			case ZVScriptTokenizer::TK_ASSERT: {
				tokenizer->advance();

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
					_set_error("Expected '(' after assert");
					stop = true;
					break;
				}

				// Remembered before the arguments are read, since they may run over several lines
				// and errors should point at the start of the assert.
				const int assert_line = tokenizer->get_token_line();

				tokenizer->advance();

				Vector<Node *> args;
				const bool result = _parse_arguments(p_block, args, p_static);
				if (!result) {
					stop = true;
					break;
				}

				if (args.empty() || args.size() > 2) {
					_set_error("Wrong number of arguments, expected 1 or 2", assert_line);
					stop = true;
					break;
				}

				AssertNode *an = alloc_node<AssertNode>();
				an->condition = _reduce_expression(args[0], false);
				an->line = assert_line;

				if (args.size() == 2) {
					an->message = _reduce_expression(args[1], false);
				} else {
					// With no message given, an empty string constant takes its place, so code
					// reading the node finds a message there as well.
					ConstantNode *message_node = alloc_node<ConstantNode>();
					message_node->value = String();
					an->message = message_node;
				}

				p_block->statements.push_back(an);

				if (!_end_statement()) {
					_set_end_statement_error("assert");
					stop = true;
				}
			} break;
			case ZVScriptTokenizer::TK_BREAKPOINT: {
				tokenizer->advance();
				BreakpointNode *bn = alloc_node<BreakpointNode>();
				p_block->statements.push_back(bn);

				if (!_end_statement()) {
					_set_end_statement_error("breakpoint");
					stop = true;
				}
			} break;
			default: {
				// The last argument allows an assignment, which is how "x = 3" is accepted as a
				// statement of its own.
				Node *expression = _parse_and_reduce_expression(p_block, p_static, false, true);
				if (!expression) {
					if (_recover_from_completion()) {
						break;
					}
					stop = true;
					break;
				}
				p_block->statements.push_back(expression);
				if (!_end_statement()) {
					// A mistyped "var x := ..." at statement level reads as an expression.
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_COLON &&
							tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
						_set_error("Unexpected ':=', use '=' instead. Expected end of statement after expression.");
					} else {
						_set_error(vformat("Expected end of statement after expression, got %s instead.",
								ZVScriptTokenizer::get_token_name(tokenizer->get_token())));
					}
					stop = true;
				}
			} break;
		}

		if (stop) {
			break;
		}
	}
	_exit_nesting();
}

// Reads branches, each a comma-separated pattern list with a body, until the level pushed by the
// caller is closed. Finished branches are appended to p_branches, and p_block->has_return ends up
// true only if each branch returns and one of them catches everything. Callers check error_set
// afterwards.
void ZVScriptParser::_parse_match_branches(BlockNode *p_block, Vector<PatternBranchNode *> &p_branches, bool p_static) {
	const IndentLevel current_level = indent_level.back()->get();

	// Starts out true and is cleared by the first branch that can fall through. With no branches
	// at all, the catch-all test at the end clears it.
	p_block->has_return = true;

	bool catch_all_appeared = false;

	while (true) {
		while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE && _parse_newline()) {
		}
		if (error_set) {
			return;
		}

		if (current_level.indent > indent_level.back()->get().indent) {
			break; // the branches ended with a dedent
		}

		// The newline that ended the previous branch's body must be dropped, or the next body
		// would record it as its own first statement. One left by the final dedent is kept,
		// because the loop has ended by then, and goes to the block around the "match".
		pending_newline = -1;

		PatternBranchNode *branch = alloc_node<PatternBranchNode>();
		branch->body = alloc_node<BlockNode>();
		branch->body->parent_block = p_block;
		p_block->nested_blocks.push_back(branch->body);
		// Set before the patterns are read, so that current_block is already this branch's body
		// while _parse_pattern() runs.
		current_block = branch->body;

		PatternNode *first = _parse_pattern(p_static);
		if (!first) {
			if (!error_set) {
				break; // the text ended
			}
			return;
		}
		branch->patterns.push_back(first);

		// A binding or a wildcard accepts any value. In a list one wildcard is enough, so "1, _"
		// makes the whole branch a catch-all.
		bool catch_all = first->pt_type == PatternNode::PT_BIND || first->pt_type == PatternNode::PT_WILDCARD;

		bool text_ended = false;
		while (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
			tokenizer->advance();
			PatternNode *next = _parse_pattern(p_static);
			if (!next) {
				if (!error_set) {
					// A separate flag is needed because this break leaves only the pattern loop.
					// The unfinished branch is then not added to p_branches.
					text_ended = true;
					break;
				}
				return;
			}
			if (next->pt_type == PatternNode::PT_BIND) {
				_set_error("Cannot use bindings with multipattern.");
				return;
			}
			catch_all = catch_all || next->pt_type == PatternNode::PT_WILDCARD;
			branch->patterns.push_back(next);
		}
		if (error_set) {
			return;
		}
		if (text_ended) {
			break;
		}

		catch_all_appeared = catch_all_appeared || catch_all;

		if (!_enter_indent_block()) {
			_set_error("Expected block in pattern branch");
			return;
		}

		_parse_block(branch->body, p_static);
		current_block = p_block;

		if (error_set) {
			return;
		}
		if (!branch->body->has_return) {
			p_block->has_return = false;
		}
		// Added only after its body has parsed without error, in source order.
		p_branches.push_back(branch);
	}

	// Every path returns only when some branch catches every value.
	if (!catch_all_appeared) {
		p_block->has_return = false;
	}
}

// Parses one expression and then simplifies it with _reduce_expression(). Null is returned when
// either step gives no node or when an error is set, even if a node was built, so callers need to
// test only the pointer before using the result.
ZVScriptParser::Node *ZVScriptParser::_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const,
		bool p_allow_assign) {
	Node *expr = _parse_expression(p_parent, p_static, p_allow_assign, p_reduce_const);
	if (!expr || error_set) {
		return nullptr;
	}
	// Inside another expression (a preload or yield argument) the outer measure comes
	// too late for the reduction below.
	if (expression_depth > 0 && !_check_tree_depth(expr)) { // measured in full: the count covers the outer tree
		return nullptr;
	}
	// The reduced tree may have a different root, so the result replaces expr and the node that
	// was parsed must not be used afterwards.
	expr = _reduce_expression(expr, p_reduce_const);
	if (!expr || error_set) {
		return nullptr;
	}
	return expr;
}
