// Expressions: operands, postfix chains, literals and the folding of operator lists by
// priority into a tree.

#include "core/class_db.h"
#include "core/node_path.h"
#include "core/io/resource_loader.h"
#include "core/os/file_access.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

#include <cmath>

// Parses one expression by flattening it into a list of operands and operators, then folding that
// list into a tree by priority. Lists live on one stack shared by recursive calls: a bracketed,
// indexed or argument expression opens its own list above its caller's and has dropped it by the
// time it returns. Within a call, control cycles through prefix operators, an operand, its postfix
// chain, an optional cast and a binary operator until no operator follows. Operator counts and a
// depth check bound the work, and completion fields are filled along the way wherever a cursor
// token appears.
typedef ZVScriptParser::ExpressionEntry Expression;

// One call's list: the tail of the parser's shared stack from where the call began.
struct ExpressionList {
	// A reference to the whole shared stack, so entries are reached by index. A nested parse may
	// grow the stack and move its storage, and an index survives that where a pointer or a
	// reference from operator[] would not.
	LocalArray<Expression> &stack;
	const uint32_t base;

	// Counts everything above base, so the answer is this call's own only while no nested list is
	// alive. Nested lists end before their parse call returns, which keeps this true between
	// operands.
	int size() const { return int(stack.size() - base); }
	void push_back(const Expression &p_entry) { stack.push_back(p_entry); }
	const Expression &operator[](int p_index) const { return stack[base + uint32_t(p_index)]; }
	// The const operator[] gives no write access, so changing an entry means copying it, editing
	// the copy and storing it back here.
	void set(int p_index, const Expression &p_entry) { stack[base + uint32_t(p_index)] = p_entry; }
	void remove(int p_index) { stack.remove(base + uint32_t(p_index)); }

	// The base is taken before anything is pushed, so a list starts empty: with 7 entries already
	// on the stack, base is 7 and index 0 maps to slot 7.
	explicit ExpressionList(LocalArray<Expression> &p_stack) :
			stack(p_stack), base(p_stack.size()) {}
	// Cuts the stack back to where this call began. This also runs on the early error returns, so
	// the caller finds its own entries at the end again. The entries hold node pointers, and
	// nothing here frees the nodes.
	~ExpressionList() { stack.resize(base); }
};

// Expects the opening parenthesis to be consumed already and, on success, leaves the tokenizer
// just past the closing one. Arguments are appended to p_args, which callers pass as the call
// node's own argument list, behind the base and name already stored there.
bool ZVScriptParser::_parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_can_codecomplete,
		bool p_parsing_constant) {
	(void)p_can_codecomplete;
	if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
		tokenizer->advance();
		return true;
	}

	// While this counter is above zero, the expression parser skips newlines around operands, so
	// an argument list may span lines.
	parenthesis++;
	// Zero-based position of the argument being parsed, handed to completion so it knows which
	// parameter the cursor is on.
	int argidx = 0;

	while (true) {
		if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
			_make_completable_call(argidx);
			completion_node = p_parent;
		} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_CONSTANT &&
				tokenizer->get_token_constant().get_type() == Variant::STRING &&
				tokenizer->get_token(1) == ZVScriptTokenizer::TK_CURSOR) {
			// A string with the cursor right behind it: its text becomes the completion prefix,
			// the call and argument index are recorded, and parsing of the list stops here by
			// returning false.
			completion_cursor = String(tokenizer->get_token_constant());
			_make_completable_call(argidx);
			completion_node = p_parent;
			tokenizer->advance(1);
			return false;
		}

		// The third argument forbids assignment, so f(a = 1) fails with "Unexpected assign.".
		Node *arg = _parse_expression(p_parent, p_static, false, p_parsing_constant);
		if (!arg) {
			return false;
		}
		p_args.push_back(arg);

		if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
			tokenizer->advance();
			break;
		}
		if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
			_set_error("Expected ',' or ')'");
			return false;
		}
		// Looks one token past the comma so that f(a,) gets this message instead of a complaint
		// about a misplaced ')'. Unlike array and dictionary literals, a call accepts no trailing
		// comma.
		if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_PAREN_CLOSE) {
			_set_error("Expression expected");
			return false;
		}
		tokenizer->advance();
		argidx++;
	}

	parenthesis--;
	return true;
}

// A lower number binds tighter and is folded earlier; only the order of the numbers matters, so
// the gap at 9 has no effect. In 1 + 2 * 3 the multiplication has 2 and the addition 3, so the
// multiplication becomes the right child of the addition. The two flags tell the folding loop
// which of its three shapes to build: prefix, ternary or binary.
static int operator_priority(ZVScriptParser::OperatorNode::Operator p_op, bool &r_unary, bool &r_ternary) {
	typedef ZVScriptParser::OperatorNode OperatorNode;
	r_unary = false;
	r_ternary = false;
	switch (p_op) {
		case OperatorNode::OP_IS:
		case OperatorNode::OP_IS_BUILTIN:
			// Tighter than even the prefix operators, so "-a is T" groups as -(a is T) and "not a
			// is T" as not (a is T).
			return -1;
		case OperatorNode::OP_BIT_INVERT:
			r_unary = true;
			return 0;
		case OperatorNode::OP_NEG:
		case OperatorNode::OP_POS:
			r_unary = true;
			return 1;
		case OperatorNode::OP_MUL:
		case OperatorNode::OP_DIV:
		case OperatorNode::OP_MOD:
			return 2;
		case OperatorNode::OP_ADD:
		case OperatorNode::OP_SUB:
			return 3;
		case OperatorNode::OP_SHIFT_LEFT:
		case OperatorNode::OP_SHIFT_RIGHT:
			return 4;
		case OperatorNode::OP_BIT_AND:
			// The bit operators bind tighter than comparisons, unlike in C: "a & b == c" groups as
			// (a & b) == c.
			return 5;
		case OperatorNode::OP_BIT_XOR:
			return 6;
		case OperatorNode::OP_BIT_OR:
			return 7;
		case OperatorNode::OP_LESS:
		case OperatorNode::OP_LESS_EQUAL:
		case OperatorNode::OP_GREATER:
		case OperatorNode::OP_GREATER_EQUAL:
		case OperatorNode::OP_EQUAL:
		case OperatorNode::OP_NOT_EQUAL:
			return 8;
		case OperatorNode::OP_IN:
			// Looser than the comparisons but tighter than "not", so "not a in b" groups as not (a
			// in b).
			return 10;
		case OperatorNode::OP_NOT:
			r_unary = true;
			return 11;
		case OperatorNode::OP_AND:
			return 12;
		case OperatorNode::OP_OR:
			return 13;
		case OperatorNode::OP_TERNARY_IF:
			r_ternary = true;
			return 14;
		case OperatorNode::OP_TERNARY_ELSE:
			// Shares its number with the ternary if but leaves r_ternary false. The folding loop
			// relies on that difference to select the "if", which then consumes its "else".
			return 14;
		case OperatorNode::OP_ASSIGN:
		case OperatorNode::OP_ASSIGN_ADD:
		case OperatorNode::OP_ASSIGN_SUB:
		case OperatorNode::OP_ASSIGN_MUL:
		case OperatorNode::OP_ASSIGN_DIV:
		case OperatorNode::OP_ASSIGN_MOD:
		case OperatorNode::OP_ASSIGN_SHIFT_LEFT:
		case OperatorNode::OP_ASSIGN_SHIFT_RIGHT:
		case OperatorNode::OP_ASSIGN_BIT_AND:
		case OperatorNode::OP_ASSIGN_BIT_OR:
		case OperatorNode::OP_ASSIGN_BIT_XOR:
			return 15;
		default:
			ERR_PRINT("Parser bug, invalid operator in expression.");
			return -1;
	}
}

// The limit is inclusive: a count equal to the maximum still passes. Callers increment first and
// pass the new count, so the check comes before the operator in question is stored or built.
bool ZVScriptParser::_count_operator(int p_count) {
	// Folding one list costs the square of its length, and a list of this many operators
	// folds deeper than the tree may be anyway.
	if (p_count > MAX_OPERATORS_PER_EXPRESSION) {
		_set_error("The code is nested too deeply: more than " + String::from_int64(MAX_NESTING_DEPTH) +
				" levels of brackets, blocks, classes and operators.");
		return false;
	}
	return true;
}

// Walks the finished tree with an explicit stack of nodes and their depths, the root having depth
// 1, and fails at the first node past the limit. Sibling order doesn't matter because each entry
// carries its own depth.
bool ZVScriptParser::_check_tree_depth(Node *p_root) {
	// Measured without recursion: the tree may be exactly what is too deep to walk.
	struct Entry {
		Node *node;
		int depth;
	};
	Vector<Entry> stack;
	stack.push_back({ p_root, 1 });
	// Nesting levels still open around the expression use up part of the allowance. With a maximum
	// of 100 and 10 levels open, a tree of depth 90 passes and one of depth 91 is refused.
	const int limit = MAX_NESTING_DEPTH - nesting_depth;
	while (stack.size()) {
		const Entry e = stack[stack.size() - 1];
		stack.resize(stack.size() - 1);
		if (!e.node) {
			// A null child has no depth to measure, so it is skipped and doesn't count as an
			// error.
			continue;
		}
		if (e.depth > limit) {
			_set_error("The code is nested too deeply: more than " + String::from_int64(MAX_NESTING_DEPTH) +
					" levels of brackets, blocks, classes and operators.");
			return false;
		}
		switch (e.node->type) {
			case Node::TYPE_OPERATOR: {
				const OperatorNode *op = static_cast<const OperatorNode *>(e.node);
				for (int i = 0; i < op->arguments.size(); i++) {
					stack.push_back({ op->arguments[i], e.depth + 1 });
				}
			} break;
			case Node::TYPE_ARRAY: {
				const ArrayNode *an = static_cast<const ArrayNode *>(e.node);
				for (int i = 0; i < an->elements.size(); i++) {
					stack.push_back({ an->elements[i], e.depth + 1 });
				}
			} break;
			case Node::TYPE_DICTIONARY: {
				const DictionaryNode *dn = static_cast<const DictionaryNode *>(e.node);
				for (int i = 0; i < dn->elements.size(); i++) {
					stack.push_back({ dn->elements[i].key, e.depth + 1 });
					stack.push_back({ dn->elements[i].value, e.depth + 1 });
				}
			} break;
			case Node::TYPE_CAST: {
				stack.push_back({ static_cast<const CastNode *>(e.node)->source_node, e.depth + 1 });
			} break;
			// Other node types are treated as leaves. A new node type that holds subexpressions
			// needs its own case above, or whatever hangs below it goes unmeasured.
			default:
				break;
		}
	}
	return true;
}

// Wraps the real parser with the depth bookkeeping. It returns null on failure, and callers in
// this parser pass that null straight up. On success the tokenizer stands on the first token that
// doesn't belong to the expression.
ZVScriptParser::Node *ZVScriptParser::_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign,
		bool p_parsing_constant) {
	if (!_enter_nesting()) {
		return nullptr;
	}
	expression_depth++;
	// The difference from this value after parsing is the number of nodes allocated meanwhile,
	// which serves as a cheap upper estimate of the depth before paying for a full walk.
	const uint64_t nodes_before = nodes_allocated;
	Node *result = _parse_expression_inner(p_parent, p_static, p_allow_assign, p_parsing_constant);
	// Both counters are lowered before the depth test below. A value of zero then identifies the
	// outermost expression, whose walk also covers the nested ones, and nesting_depth is back to
	// the levels surrounding it.
	expression_depth--;
	_exit_nesting();
	// A tree is never deeper than it has nodes: small ones need no measuring.
	if (result && expression_depth == 0 && nesting_depth + int64_t(nodes_allocated - nodes_before) >= MAX_NESTING_DEPTH &&
			!_check_tree_depth(result)) {
		return nullptr;
	}
	return result;
}

// Each turn of the main loop adds optional prefix operators and one operand, then a binary
// operator if another turn is to follow. The list therefore ends with an operand when the loop is
// left, and two operands are never neighbours; the folding below depends on both facts.
ZVScriptParser::Node *ZVScriptParser::_parse_expression_inner(Node *p_parent, bool p_static, bool p_allow_assign,
		bool p_parsing_constant) {
	ExpressionList expression(expression_stack);
	Node *expr = nullptr;
	// Counts prefix operators, postfix links and binary operators of this list together, since
	// each adds a level to the tree. A nested expression starts again from zero in its own call.
	int operator_count = 0;

	// Line of the first token. Operators built during folding are stamped with it, so in an
	// expression spread over several lines they carry the line where it starts.
	const int op_line = tokenizer->get_token_line();

	while (true) {
		// ---- Operand ----

		if (parenthesis > 0) {
			// Inside parentheses a line break doesn't end the expression. Outside them the newline
			// token stays, matches no operator further down and so terminates it.
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}

		// Offset of the token that follows a name, used to tell a call from a plain name. Normally
		// it is 1; a cursor behind the name makes it 2, and a cursor splitting the name makes it
		// 3. With the cursor inside foo( after "fo", the tokens are fo, cursor, o and '(', so the
		// parenthesis is at offset 3.
		int cofs = 1;
		if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_CURSOR) {
			cofs = tokenizer->get_token(2) == ZVScriptTokenizer::TK_IDENTIFIER ? 3 : 2;
		}

		const ZVScriptTokenizer::Token token = tokenizer->get_token();

		if (token == ZVScriptTokenizer::TK_PAREN_OPEN) {
			tokenizer->advance();
			parenthesis++;
			// The group is parsed into its own list and comes back as one finished node, so outer
			// priorities can't reach into it. No node records the parentheses themselves.
			Node *subexpr = _parse_expression(p_parent, p_static, p_allow_assign, p_parsing_constant);
			parenthesis--;
			if (!subexpr) {
				return nullptr;
			}
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
				_set_error("Expected ')' in expression");
				return nullptr;
			}
			tokenizer->advance();
			expr = subexpr;
		} else if (token == ZVScriptTokenizer::TK_DOLLAR) {
			// Turns $A/B into the call get_node(NodePath("A/B")) on self. The path is gathered
			// token by token, with need_identifier switching between expecting a name and
			// expecting a slash.
			tokenizer->advance();

			String path;
			bool need_identifier = true;
			// A flag is needed because break inside the switch leaves the switch and not the
			// surrounding loop.
			bool done = false;
			const int line = tokenizer->get_token_line();

			while (!done) {
				switch (tokenizer->get_token()) {
					case ZVScriptTokenizer::TK_CURSOR: {
						completion_type = COMPLETION_GET_NODE;
						completion_class = current_class;
						completion_function = current_function;
						completion_line = tokenizer->get_token_line();
						// Completion receives the path gathered up to the cursor; the loop then
						// carries on with the tokens behind it.
						completion_cursor = path;
						completion_argument = 0;
						completion_block = current_block;
						completion_found = true;
						tokenizer->advance();
					} break;
					case ZVScriptTokenizer::TK_CONSTANT: {
						// A string directly after a finished name isn't part of the path, so the
						// path ends and the token is left for the code that follows.
						if (!need_identifier) {
							done = true;
							break;
						}
						if (tokenizer->get_token_constant().get_type() != Variant::STRING) {
							_set_error("Expected string constant or identifier after '$' or '/'.");
							return nullptr;
						}
						path += String(tokenizer->get_token_constant());
						tokenizer->advance();
						need_identifier = false;
					} break;
					case ZVScriptTokenizer::TK_DIV: {
						// Two slashes in a row end the path at the second one. A single slash
						// after a name is taken as a separator and not as a division.
						if (need_identifier) {
							done = true;
							break;
						}
						path += "/";
						tokenizer->advance();
						need_identifier = true;
					} break;
					default: {
						if (need_identifier && tokenizer->is_token_literal()) {
							path += String(tokenizer->get_token_literal());
							tokenizer->advance();
							need_identifier = false;
						} else {
							done = true;
						}
					} break;
				}
			}

			if (path.empty()) {
				_set_error("Path expected after $.");
				return nullptr;
			}

			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_CALL;
			op->line = line;
			// Method calls store the base object at index 0, the method name at index 1 and the
			// arguments from index 2 on. Constructor and built-in function calls have no name
			// entry, so their arguments start at index 1.
			op->arguments.push_back(alloc_node<SelfNode>());
			op->arguments[0]->line = line;

			IdentifierNode *funcname = alloc_node<IdentifierNode>();
			funcname->name = "get_node";
			funcname->line = line;
			op->arguments.push_back(funcname);

			ConstantNode *nodepath = alloc_node<ConstantNode>();
			nodepath->value = NodePath(path);
			nodepath->datatype = _type_from_value(nodepath->value);
			nodepath->line = line;
			op->arguments.push_back(nodepath);

			expr = op;
		} else if (token == ZVScriptTokenizer::TK_CURSOR) {
			tokenizer->advance();
			continue; // the cursor may stand wherever an operand may start
		} else if (token == ZVScriptTokenizer::TK_CONSTANT) {
			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = tokenizer->get_token_constant();
			constant->datatype = _type_from_value(constant->value);
			tokenizer->advance();
			expr = constant;
		} else if (token == ZVScriptTokenizer::TK_PI || token == ZVScriptTokenizer::TK_TAU ||
				token == ZVScriptTokenizer::TK_INF || token == ZVScriptTokenizer::TK_NAN) {
			ConstantNode *constant = alloc_node<ConstantNode>();
			switch (token) {
				case ZVScriptTokenizer::TK_PI:
					constant->value = 3.141592653589793;
					break;
				case ZVScriptTokenizer::TK_TAU:
					constant->value = 6.283185307179586;
					break;
				case ZVScriptTokenizer::TK_INF:
					constant->value = double(INFINITY);
					break;
				default:
					constant->value = double(NAN);
					break;
			}
			constant->datatype = _type_from_value(constant->value);
			tokenizer->advance();
			expr = constant;
		} else if (token == ZVScriptTokenizer::TK_PRELOAD) {
			// The path is resolved while parsing, and the whole preload(...) is replaced by a
			// constant node holding the resource.
			tokenizer->advance();
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
				_set_error("Expected '(' after 'preload'");
				return nullptr;
			}
			tokenizer->advance();

			if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
				completion_cursor = StringName();
				completion_node = p_parent;
				completion_type = COMPLETION_RESOURCE_PATH;
				completion_class = current_class;
				completion_function = current_function;
				completion_line = tokenizer->get_token_line();
				completion_block = current_block;
				completion_argument = 0;
				completion_found = true;
				tokenizer->advance();
			}

			String path;
			bool found_constant = false;
			bool valid = false;
			// Assigned exactly where found_constant becomes true, so it may be read only behind
			// that flag.
			ConstantNode *cn;

			Node *subexpr = _parse_and_reduce_expression(p_parent, p_static);
			if (subexpr) {
				if (subexpr->type == Node::TYPE_CONSTANT) {
					cn = static_cast<ConstantNode *>(subexpr);
					found_constant = true;
				}
				// Outside constant expressions a name is parsed to an identifier node, so a class
				// constant used as the path is looked up here. The lookup covers the current class
				// and requires the constant's own expression to be a constant node already.
				if (subexpr->type == Node::TYPE_IDENTIFIER) {
					IdentifierNode *in = static_cast<IdentifierNode *>(subexpr);
					if (current_class->constant_expressions.has(in->name)) {
						Node *cn_exp = current_class->constant_expressions[in->name].expression;
						if (cn_exp->type == Node::TYPE_CONSTANT) {
							cn = static_cast<ConstantNode *>(cn_exp);
							found_constant = true;
						}
					}
				}
				if (found_constant && cn->value.get_type() == Variant::STRING) {
					valid = true;
					path = String(cn->value);
				}
			}

			if (!valid) {
				_set_error("expected string constant as 'preload' argument.");
				return nullptr;
			}

			// A relative path is taken relative to base_path; with an empty base_path it stays as
			// written.
			if (!path.is_abs_path() && base_path != "") {
				path = base_path.plus_file(path);
			}
			path = path.replace("///", "//").simplify_path();
			if (path == self_path) {
				_set_error("Can't preload itself (use 'get_script()').");
				return nullptr;
			}

			Ref<Resource> res;
			// Recorded before any attempt to load, so the dependency is listed even when the load
			// fails or is skipped. If only dependencies are wanted, res stays null and the node
			// below holds an empty reference.
			dependencies.push_back(path);
			if (!dependencies_only) {
				if (!validating) {
					res = ResourceLoader::load(path);
					if (!res.is_valid()) {
						_set_error("Can't preload resource at path: " + path);
						return nullptr;
					}
				} else if (!FileAccess::exists(path)) {
					// A validating parse loads nothing; a file that exists is accepted as it is.
					_set_error("Can't preload resource at path: " + path);
					return nullptr;
				}
			}

			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
				_set_error("Expected ')' after 'preload' path");
				return nullptr;
			}

			// A script resource can load and still not be valid, so a successful load isn't enough
			// for scripts. When res is null, as in a validating parse, this check is passed over.
			ZVScript *zvs = res.is_valid() ? Object::cast_to<ZVScript>(res.ptr()) : nullptr;
			if (zvs && !zvs->is_valid()) {
				_set_error("Couldn't fully preload the script, possible cyclic reference or compilation error. Use \"load()\" "
						   "instead if a cyclic reference is intended.");
				return nullptr;
			}

			tokenizer->advance();

			ConstantNode *constant = alloc_node<ConstantNode>();
			constant->value = res;
			constant->datatype = _type_from_value(constant->value);
			expr = constant;
		} else if (token == ZVScriptTokenizer::TK_YIELD) {
			if (!current_function) {
				_set_error("\"yield()\" can only be used inside function blocks.");
				return nullptr;
			}
			// Marks the enclosing function as one that yields, whichever form of yield follows.
			current_function->has_yield = true;

			tokenizer->advance();
			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
				_set_error("Expected \"(\" after \"yield\".");
				return nullptr;
			}
			tokenizer->advance();

			OperatorNode *yield = alloc_node<OperatorNode>();
			yield->op = OperatorNode::OP_YIELD;

			// The parenthesis counter hasn't been raised yet at this point, so newlines before a
			// possible ')' have to be skipped by hand.
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}

			if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_CLOSE) {
				expr = yield;
				tokenizer->advance();
			} else {
				// From here exactly two arguments are required: an object and a signal. The form
				// without arguments was handled above.
				parenthesis++;

				Node *object = _parse_and_reduce_expression(p_parent, p_static);
				if (!object) {
					return nullptr;
				}
				yield->arguments.push_back(object);

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_COMMA) {
					_set_error("Expected \",\" after the first argument of \"yield\".");
					return nullptr;
				}
				tokenizer->advance();

				if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
					completion_cursor = StringName();
					// The object already parsed is the context for completing the second argument.
					completion_node = object;
					completion_type = COMPLETION_YIELD;
					completion_class = current_class;
					completion_function = current_function;
					completion_line = tokenizer->get_token_line();
					completion_argument = 0;
					completion_block = current_block;
					completion_found = true;
					tokenizer->advance();
				}

				Node *signal = _parse_and_reduce_expression(p_parent, p_static);
				if (!signal) {
					return nullptr;
				}
				yield->arguments.push_back(signal);

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_CLOSE) {
					_set_error("Expected \")\" after the second argument of \"yield\".");
					return nullptr;
				}

				parenthesis--;
				tokenizer->advance();
				expr = yield;
			}
		} else if (token == ZVScriptTokenizer::TK_SELF) {
			if (p_static) {
				_set_error("\"self\" isn't allowed in a static function or constant expression.");
				return nullptr;
			}
			expr = alloc_node<SelfNode>();
			tokenizer->advance();
		} else if (token == ZVScriptTokenizer::TK_BUILT_IN_TYPE && tokenizer->get_token(1) == ZVScriptTokenizer::TK_PERIOD) {
			const Variant::Type bi_type = tokenizer->get_token_type();
			// Steps over the type and the period. The name behind them is tried as a constant of
			// the type, then as a const method that returns the same type, and for Object as an
			// integer constant of that class. The first match wins.
			tokenizer->advance(2);

			StringName identifier;
			if (_get_completable_identifier(COMPLETION_BUILT_IN_TYPE_CONSTANT, identifier)) {
				completion_built_in_constant = bi_type;
			}
			if (identifier == StringName()) {
				_set_error("Built-in type constant or static function expected after \".\".");
				return nullptr;
			}

			bool valid = false;
			const Variant constant = Variant::get_constant_value(bi_type, identifier, &valid);
			if (valid) {
				ConstantNode *cn = alloc_node<ConstantNode>();
				cn->value = constant;
				cn->datatype = _type_from_value(cn->value);
				expr = cn;
			} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_PAREN_OPEN &&
					Variant::has_builtin_method(bi_type, identifier) &&
					Variant::is_builtin_method_const(bi_type, identifier) &&
					Variant::get_builtin_return_type(bi_type, identifier) == bi_type) {
				tokenizer->advance();

				// There is no instance to call the method on, so one is made: Type.method(x)
				// becomes Type().method(x), with this inner constructor call, which has no
				// arguments, as the base.
				OperatorNode *construct = alloc_node<OperatorNode>();
				construct->op = OperatorNode::OP_CALL;

				TypeNode *tn = alloc_node<TypeNode>();
				tn->vtype = bi_type;
				construct->arguments.push_back(tn);

				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_CALL;
				op->arguments.push_back(construct);

				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = identifier;
				op->arguments.push_back(id);

				if (!_parse_arguments(op, op->arguments, p_static, true, p_parsing_constant)) {
					return nullptr;
				}
				expr = op;
			} else {
				bool object_constant = false;
				int32_t value = 0;
				if (bi_type == Variant::OBJECT) {
					value = ClassDB::get_integer_constant("Object", identifier, &object_constant);
				}
				if (object_constant) {
					ConstantNode *cn = alloc_node<ConstantNode>();
					cn->value = value;
					cn->datatype = _type_from_value(cn->value);
					expr = cn;
				} else {
					_set_error("Static constant  '" + String(identifier) + "' not present in built-in type " +
							Variant::get_type_name(bi_type) + ".");
					return nullptr;
				}
			}
		} else if (tokenizer->get_token(cofs) == ZVScriptTokenizer::TK_PAREN_OPEN && tokenizer->is_token_literal()) {
			// A call of a constructor, a built-in function or a method of this class.
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_CALL;

			// Set when an empty Array() or Dictionary() has been replaced by the matching literal
			// node. The call node allocated above is then left unused and no arguments are parsed.
			bool replaced = false;

			if (tokenizer->get_token() == ZVScriptTokenizer::TK_BUILT_IN_TYPE) {
				const Variant::Type ct = tokenizer->get_token_type();
				if (!p_parsing_constant) {
					// Offset 2 is the token after '(', so only the empty form matches and Array(x)
					// stays a constructor call. In a constant expression the empty form also stays
					// a call.
					if (ct == Variant::ARRAY && tokenizer->get_token(2) == ZVScriptTokenizer::TK_PAREN_CLOSE) {
						expr = alloc_node<ArrayNode>();
						// Skips the type name and both parentheses, leaving the tokenizer where
						// _parse_arguments would have left it.
						tokenizer->advance(3);
						replaced = true;
					} else if (ct == Variant::DICTIONARY && tokenizer->get_token(2) == ZVScriptTokenizer::TK_PAREN_CLOSE) {
						expr = alloc_node<DictionaryNode>();
						tokenizer->advance(3);
						replaced = true;
					}
				}
				if (!replaced) {
					TypeNode *tn = alloc_node<TypeNode>();
					tn->vtype = ct;
					op->arguments.push_back(tn);
					// Skips the type name and '(', as _parse_arguments expects to start behind the
					// parenthesis.
					tokenizer->advance(2);
				}
			} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BUILT_IN_FUNC) {
				BuiltInFunctionNode *bn = alloc_node<BuiltInFunctionNode>();
				bn->function = tokenizer->get_token_built_in_func();
				op->arguments.push_back(bn);
				tokenizer->advance(2);
			} else {
				SelfNode *self = alloc_node<SelfNode>();
				op->arguments.push_back(self);

				StringName identifier;
				if (_get_completable_identifier(COMPLETION_FUNCTION, identifier)) {
				}

				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = identifier;
				op->arguments.push_back(id);
				// The identifier helper has consumed the name along with any cursor, so one step
				// is enough to pass '('.
				tokenizer->advance();
			}

			if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
				_make_completable_call(0);
				completion_node = op;
			}
			if (!replaced) {
				if (!_parse_arguments(op, op->arguments, p_static, true, p_parsing_constant)) {
					return nullptr;
				}
				expr = op;
			}
		} else if (tokenizer->is_token_literal(0, true)) {
			// A name: a local, or in a constant expression a constant it stands for.
			const int line = tokenizer->get_token_line();
			StringName identifier;
			_get_completable_identifier(COMPLETION_IDENTIFIER, identifier);

			bool found = false;
			BlockNode *declare_block = nullptr;
			// Searches from the innermost block outward, so a local in an inner block hides one of
			// the same name further out.
			for (BlockNode *b = current_block; b; b = b->parent_block) {
				if (b->variables.has(identifier)) {
					declare_block = b;
					found = true;
					break;
				}
			}

			if (!found && p_parsing_constant) {
				// For constant expressions, names are tried in a fixed order: constants of this
				// class, indexed globals, named globals, global script classes and finally
				// constants of the base script. Moving a step changes which definition wins when
				// names clash.
				if (current_class->constant_expressions.has(identifier)) {
					// The constant's own expression node is reused, not copied, so it ends up
					// shared between the class and this tree.
					expr = current_class->constant_expressions[identifier].expression;
					found = true;
				}
				ZVScriptLanguage *language = ZVScriptLanguage::get_singleton();
				if (!found && language) {
					const Map<StringName, int>::Element *g = language->global_indices.find(identifier);
					if (g) {
						ConstantNode *constant = alloc_node<ConstantNode>();
						constant->value = language->get_global(g->get());
						constant->datatype = _type_from_value(constant->value);
						constant->line = line;
						expr = constant;
						found = true;
					} else if (language->named_globals.has(identifier)) {
						ConstantNode *constant = alloc_node<ConstantNode>();
						constant->value = language->named_globals[identifier];
						expr = constant;
						found = true;
					}
				}
				if (!found && !dependencies_only && ScriptLanguageRegistry::is_global_class(identifier)) {
					Ref<ZVScript> scr;
					scr = ResourceLoader::load(ScriptLanguageRegistry::get_global_class_path(identifier));
					// A class script that fails to load or isn't valid leaves the name unresolved,
					// and the search goes on to the base script.
					if (scr.is_valid() && scr->is_valid()) {
						ConstantNode *constant = alloc_node<ConstantNode>();
						constant->value = scr;
						expr = constant;
						found = true;
					}
				}
				if (!found && !dependencies_only) {
					// Constants that the base script already compiled.
					_determine_inheritance(current_class, false);
					if (current_class->base_type.has_type && current_class->base_type.kind == DataType::ZVSCRIPT) {
						Ref<ZVScript> scr;
						scr = current_class->base_type.script_type;
						if (scr.is_valid() && scr->is_valid()) {
							const Map<StringName, Variant>::Element *c = scr->constants.find(identifier);
							if (c) {
								ConstantNode *constant = alloc_node<ConstantNode>();
								constant->value = c->get();
								expr = constant;
								found = true;
							}
						}
					}
				}
			}

			if (!found || declare_block) {
				// Reached for locals, which were found but have no expr yet, and for names that
				// nothing above resolved. An unknown name is no error here; it becomes an
				// identifier without a declaring block.
				IdentifierNode *id = alloc_node<IdentifierNode>();
				id->name = identifier;
				id->declared_block = declare_block;
				id->line = line;
				expr = id;
			}
		} else if (token == ZVScriptTokenizer::TK_ADD || token == ZVScriptTokenizer::TK_SUB ||
				token == ZVScriptTokenizer::TK_NOT || token == ZVScriptTokenizer::TK_BIT_NOT) {
			// A prefix operator: its operand follows.
			Expression e;
			// The same '+' and '-' tokens mean addition and subtraction in the operator switch
			// below. Position decides: in "a - -b" the first follows an operand and is binary, the
			// second stands where an operand should start and is a prefix.
			e.is_op = true;
			switch (token) {
				case ZVScriptTokenizer::TK_ADD:
					e.op = OperatorNode::OP_POS;
					break;
				case ZVScriptTokenizer::TK_SUB:
					e.op = OperatorNode::OP_NEG;
					break;
				case ZVScriptTokenizer::TK_NOT:
					e.op = OperatorNode::OP_NOT;
					break;
				default:
					e.op = OperatorNode::OP_BIT_INVERT;
					break;
			}
			tokenizer->advance();

			// "not" binds looser than the other prefix operators, so it can't stand directly
			// behind one: "-not a" is refused, while "not -a" and "not not a" are accepted.
			if (e.op != OperatorNode::OP_NOT && tokenizer->get_token() == ZVScriptTokenizer::TK_NOT) {
				_set_error("Misplaced 'not'.");
				return nullptr;
			}
			if (!_count_operator(++operator_count)) {
				return nullptr;
			}
			expression.push_back(e);
			// Returns to the operand step without touching the postfix code. The chain thus
			// attaches to the operand first, and "-a.b" means -(a.b).
			continue;
		} else if (token == ZVScriptTokenizer::TK_IS && tokenizer->get_token(1) == ZVScriptTokenizer::TK_BUILT_IN_TYPE) {
			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = OperatorNode::OP_IS_BUILTIN;
			if (!expr) {
				_set_error("Expected identifier before 'is' operator");
				return nullptr;
			}
			op->arguments.push_back(expr);
			tokenizer->advance();

			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type();
			op->arguments.push_back(tn);
			tokenizer->advance();

			expr = op;
		} else if (token == ZVScriptTokenizer::TK_BRACKET_OPEN) {
			tokenizer->advance();

			ArrayNode *arr = alloc_node<ArrayNode>();
			// True right after an element. Because ']' is accepted in either state, [] and [1, 2,]
			// are valid, while [,] and [1,,2] are not.
			bool expecting_comma = false;

			while (true) {
				if (tokenizer->get_token() == ZVScriptTokenizer::TK_EOF) {
					_set_error("Unterminated array");
					return nullptr;
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACKET_CLOSE) {
					tokenizer->advance();
					break;
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
					// Newlines between elements are skipped whatever the parenthesis count is.
					tokenizer->advance();
				} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_COMMA) {
					if (!expecting_comma) {
						_set_error("expression or ']' expected");
						return nullptr;
					}
					expecting_comma = false;
					tokenizer->advance();
				} else {
					if (expecting_comma) {
						_set_error("',' or ']' expected");
						return nullptr;
					}
					Node *n = _parse_expression(arr, p_static, p_allow_assign, p_parsing_constant);
					if (!n) {
						return nullptr;
					}
					arr->elements.push_back(n);
					expecting_comma = true;
				}
			}
			expr = arr;
		} else if (token == ZVScriptTokenizer::TK_BRACE_OPEN) {
			tokenizer->advance();

			enum DictExpect {
				DICT_EXPECT_KEY,
				DICT_EXPECT_COLON,
				DICT_EXPECT_VALUE,
				DICT_EXPECT_COMMA
			};

			Node *key = nullptr;
			// Constant keys seen so far, in the value order: 1 and 1.0 are different keys.
			Vector<Variant> keys;

			DictionaryNode *dict = alloc_node<DictionaryNode>();
			// The state says which token may come next. A closing brace is accepted when a key or
			// a comma is expected, so {} and a trailing comma are both valid.
			DictExpect expecting = DICT_EXPECT_KEY;

			// Adds a finished pair, checking constant keys against all earlier constant ones. {1:
			// a, 1: b} is refused, but keys whose value isn't known while parsing, such as two
			// uses of the same variable, pass unchecked. Each new constant key is compared with
			// all those before it, so the cost grows with the square of their number.
			auto add_pair = [&](Node *p_key, Node *p_value) -> bool {
				if (p_key->type == Node::TYPE_CONSTANT) {
					const Variant &kv = static_cast<ConstantNode *>(p_key)->value;
					for (int i = 0; i < keys.size(); i++) {
						// Neither orders before the other: the same key.
						if (!(keys[i] < kv) && !(kv < keys[i])) {
							_set_error("Duplicate key found in Dictionary literal");
							return false;
						}
					}
					keys.push_back(kv);
				}
				DictionaryNode::Pair pair;
				pair.key = p_key;
				pair.value = p_value;
				dict->elements.push_back(pair);
				return true;
			};

			while (true) {
				const ZVScriptTokenizer::Token dt = tokenizer->get_token();
				if (dt == ZVScriptTokenizer::TK_EOF) {
					_set_error("Unterminated dictionary");
					return nullptr;
				} else if (dt == ZVScriptTokenizer::TK_BRACE_CLOSE) {
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					tokenizer->advance();
					break;
				} else if (dt == ZVScriptTokenizer::TK_NEWLINE) {
					tokenizer->advance();
				} else if (dt == ZVScriptTokenizer::TK_COMMA) {
					if (expecting == DICT_EXPECT_KEY) {
						_set_error("key or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}
					expecting = DICT_EXPECT_KEY;
					tokenizer->advance();
				} else if (dt == ZVScriptTokenizer::TK_COLON) {
					if (expecting == DICT_EXPECT_KEY) {
						_set_error("key or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_VALUE) {
						_set_error("value expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COMMA) {
						_set_error("',' or '}' expected");
						return nullptr;
					}
					expecting = DICT_EXPECT_VALUE;
					tokenizer->advance();
				} else {
					if (expecting == DICT_EXPECT_COMMA) {
						_set_error("',' or '}' expected");
						return nullptr;
					}
					if (expecting == DICT_EXPECT_COLON) {
						_set_error("':' expected");
						return nullptr;
					}

					if (expecting == DICT_EXPECT_KEY) {
						if (tokenizer->is_token_literal() && tokenizer->get_token(1) == ZVScriptTokenizer::TK_ASSIGN) {
							// {a = 1} is {"a": 1}.
							ConstantNode *cn = alloc_node<ConstantNode>();
							cn->value = String(tokenizer->get_token_literal());
							cn->datatype = _type_from_value(cn->value);
							key = cn;
							tokenizer->advance(2);
							// Moves straight to the value state, so the test after this block
							// parses the value in the same turn of the loop. A key written with a
							// colon needs further turns, one to consume the colon and another for
							// the value.
							expecting = DICT_EXPECT_VALUE;
						} else {
							key = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
							if (!key) {
								return nullptr;
							}
							expecting = DICT_EXPECT_COLON;
						}
					}

					if (expecting == DICT_EXPECT_VALUE) {
						Node *value = _parse_expression(dict, p_static, p_allow_assign, p_parsing_constant);
						if (!value) {
							return nullptr;
						}
						expecting = DICT_EXPECT_COMMA;
						if (!add_pair(key, value)) {
							return nullptr;
						}
						// The pair is stored, so the key is cleared before the next one is read.
						key = nullptr;
					}
				}
			}
			expr = dict;
		} else if (token == ZVScriptTokenizer::TK_PERIOD &&
				(tokenizer->is_token_literal(1) || tokenizer->get_token(1) == ZVScriptTokenizer::TK_CURSOR)) {
			// A call of the base class's function.
			tokenizer->advance();
			OperatorNode *op = alloc_node<OperatorNode>();
			// A leading period, as in .method(x), has no base object to store: the name is at
			// index 0 and the arguments start at index 1, unlike in an ordinary method call.
			op->op = OperatorNode::OP_PARENT_CALL;

			StringName identifier;
			// A missing '(' is tolerated only when parsing for completion with the cursor on this
			// name.
			const bool is_completion = _get_completable_identifier(COMPLETION_PARENT_FUNCTION, identifier) && for_completion;

			IdentifierNode *id = alloc_node<IdentifierNode>();
			id->name = identifier;
			op->arguments.push_back(id);

			if (tokenizer->get_token() != ZVScriptTokenizer::TK_PAREN_OPEN) {
				if (!is_completion) {
					_set_error("Expected '(' for parent function call.");
					return nullptr;
				}
			} else {
				tokenizer->advance();
				if (!_parse_arguments(op, op->arguments, p_static, false, p_parsing_constant)) {
					return nullptr;
				}
			}
			expr = op;
		} else if (token == ZVScriptTokenizer::TK_BUILT_IN_TYPE && expression.size() > 0 &&
				expression[expression.size() - 1].is_op && expression[expression.size() - 1].op == OperatorNode::OP_IS) {
			// The operator was pushed as a plain "is" before its right side was known. For "x is
			// int" the list [x, IS] is rewritten to [x, IS_BUILTIN], and the type node then
			// follows as the operand.
			Expression e = expression[expression.size() - 1];
			e.op = OperatorNode::OP_IS_BUILTIN;
			expression.set(expression.size() - 1, e);

			TypeNode *tn = alloc_node<TypeNode>();
			tn->vtype = tokenizer->get_token_type();
			expr = tn;
			tokenizer->advance();
		} else {
			// Also catches a missing operand, for example when the expression is empty or stops
			// right after a binary operator.
			_set_error(String("Error parsing expression, misplaced: ") + ZVScriptTokenizer::get_token_name(tokenizer->get_token()));
			return nullptr;
		}

		// ---- Postfix chain ----

		while (true) {
			if (tokenizer->get_token() == ZVScriptTokenizer::TK_PERIOD) {
				if (!tokenizer->is_token_literal(1) && tokenizer->get_token(1) != ZVScriptTokenizer::TK_CURSOR) {
					_set_error("Expected identifier as member");
					return nullptr;
				}
				// Every link wraps the node built so far, so a.b[0].c() grows one level per step
				// with the last link as the root. That is why links count towards the operator
				// limit although they never enter the list.
				if (!_count_operator(++operator_count)) {
					return nullptr;
				}
				if (tokenizer->get_token(2) == ZVScriptTokenizer::TK_PAREN_OPEN) {
					// A method call.
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_CALL;

					// Passes the period; the identifier helper then takes the name, and the
					// advance after it passes '('.
					tokenizer->advance();

					IdentifierNode *id = alloc_node<IdentifierNode>();
					StringName identifier;
					if (_get_completable_identifier(COMPLETION_METHOD, identifier)) {
						completion_node = op;
					}
					id->name = identifier;

					op->arguments.push_back(expr);
					op->arguments.push_back(id);

					tokenizer->advance();
					if (tokenizer->get_token() == ZVScriptTokenizer::TK_CURSOR) {
						_make_completable_call(0);
						completion_node = op;
					}
					if (!_parse_arguments(op, op->arguments, p_static, true, p_parsing_constant)) {
						return nullptr;
					}
					expr = op;
				} else {
					// An attribute.
					OperatorNode *op = alloc_node<OperatorNode>();
					op->op = OperatorNode::OP_INDEX_NAMED;
					tokenizer->advance();

					StringName name;
					if (_get_completable_identifier(COMPLETION_INDEX, name)) {
						if (name == StringName()) {
							// With the cursor directly behind the period there is no name yet, so
							// the node gets this one and the tree stays well formed for
							// completion.
							name = "@temp";
						}
						completion_node = op;
					}

					IdentifierNode *id = alloc_node<IdentifierNode>();
					id->name = name;

					op->arguments.push_back(expr);
					op->arguments.push_back(id);

					expr = op;
				}
			} else if (tokenizer->get_token() == ZVScriptTokenizer::TK_BRACKET_OPEN) {
				if (!_count_operator(++operator_count)) {
					return nullptr;
				}
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = OperatorNode::OP_INDEX;

				tokenizer->advance();

				// The index is a complete expression with its own list, so operators inside the
				// brackets don't mix with those outside.
				Node *subexpr = _parse_expression(op, p_static, p_allow_assign, p_parsing_constant);
				if (!subexpr) {
					return nullptr;
				}

				if (tokenizer->get_token() != ZVScriptTokenizer::TK_BRACKET_CLOSE) {
					_set_error("Expected ']'");
					return nullptr;
				}

				op->arguments.push_back(expr);
				op->arguments.push_back(subexpr);
				tokenizer->advance();
				expr = op;
			} else {
				break;
			}
		}

		// ---- Cast ----

		if (tokenizer->get_token() == ZVScriptTokenizer::TK_AS) {
			// Parentheses leave no node of their own, so (a as B) as C arrives here as a bare cast
			// and is refused.
			if (expr->type == Node::TYPE_CAST) {
				_set_error("Unexpected 'as'.");
				return nullptr;
			}
			CastNode *cn = alloc_node<CastNode>();
			// The cast is applied to the single operand before it enters the list, so it binds
			// tighter than any operator there: "a + b as T" casts b alone, and "-a as T" negates
			// the result of the cast. The 'as' token is still the current one when _parse_type is
			// called.
			if (!_parse_type(cn->cast_type)) {
				_set_error("Expected type after 'as'.");
				return nullptr;
			}
			cn->source_node = expr;
			expr = cn;
		}

		if (parenthesis > 0) {
			// Lets the next operator stand at the start of a new line inside parentheses.
			while (tokenizer->get_token() == ZVScriptTokenizer::TK_NEWLINE) {
				tokenizer->advance();
			}
		}

		Expression e;
		e.is_op = false;
		e.node = expr;
		expression.push_back(e);

		// ---- Operator ----

		OperatorNode::Operator op;
		bool valid = true;

		switch (tokenizer->get_token()) {
			case ZVScriptTokenizer::TK_IN:
				op = OperatorNode::OP_IN;
				break;
			case ZVScriptTokenizer::TK_EQUAL:
				op = OperatorNode::OP_EQUAL;
				break;
			case ZVScriptTokenizer::TK_NOT_EQUAL:
				op = OperatorNode::OP_NOT_EQUAL;
				break;
			case ZVScriptTokenizer::TK_LESS:
				op = OperatorNode::OP_LESS;
				break;
			case ZVScriptTokenizer::TK_LESS_EQUAL:
				op = OperatorNode::OP_LESS_EQUAL;
				break;
			case ZVScriptTokenizer::TK_GREATER:
				op = OperatorNode::OP_GREATER;
				break;
			case ZVScriptTokenizer::TK_GREATER_EQUAL:
				op = OperatorNode::OP_GREATER_EQUAL;
				break;
			case ZVScriptTokenizer::TK_AND:
				op = OperatorNode::OP_AND;
				break;
			case ZVScriptTokenizer::TK_OR:
				op = OperatorNode::OP_OR;
				break;
			case ZVScriptTokenizer::TK_ADD:
				op = OperatorNode::OP_ADD;
				break;
			case ZVScriptTokenizer::TK_SUB:
				op = OperatorNode::OP_SUB;
				break;
			case ZVScriptTokenizer::TK_MUL:
				op = OperatorNode::OP_MUL;
				break;
			case ZVScriptTokenizer::TK_DIV:
				op = OperatorNode::OP_DIV;
				break;
			case ZVScriptTokenizer::TK_MOD:
				op = OperatorNode::OP_MOD;
				break;
			case ZVScriptTokenizer::TK_SHIFT_LEFT:
				op = OperatorNode::OP_SHIFT_LEFT;
				break;
			case ZVScriptTokenizer::TK_SHIFT_RIGHT:
				op = OperatorNode::OP_SHIFT_RIGHT;
				break;
			case ZVScriptTokenizer::TK_ASSIGN: {
				op = OperatorNode::OP_ASSIGN;
				if (tokenizer->get_token(1) == ZVScriptTokenizer::TK_CURSOR) {
					completion_cursor = StringName();
					completion_node = expr;
					completion_type = COMPLETION_ASSIGN;
					completion_class = current_class;
					completion_function = current_function;
					completion_line = tokenizer->get_token_line();
					completion_block = current_block;
					completion_found = true;
					// Steps onto the cursor, so that the common advance at the end of the loop
					// passes the cursor and not just the '='.
					tokenizer->advance();
				}
			} break;
			case ZVScriptTokenizer::TK_ASSIGN_ADD:
				op = OperatorNode::OP_ASSIGN_ADD;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_SUB:
				op = OperatorNode::OP_ASSIGN_SUB;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_MUL:
				op = OperatorNode::OP_ASSIGN_MUL;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_DIV:
				op = OperatorNode::OP_ASSIGN_DIV;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_MOD:
				op = OperatorNode::OP_ASSIGN_MOD;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_SHIFT_LEFT:
				op = OperatorNode::OP_ASSIGN_SHIFT_LEFT;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_SHIFT_RIGHT:
				op = OperatorNode::OP_ASSIGN_SHIFT_RIGHT;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_BIT_AND:
				op = OperatorNode::OP_ASSIGN_BIT_AND;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_BIT_OR:
				op = OperatorNode::OP_ASSIGN_BIT_OR;
				break;
			case ZVScriptTokenizer::TK_ASSIGN_BIT_XOR:
				op = OperatorNode::OP_ASSIGN_BIT_XOR;
				break;
			case ZVScriptTokenizer::TK_BIT_AND:
				op = OperatorNode::OP_BIT_AND;
				break;
			case ZVScriptTokenizer::TK_BIT_OR:
				op = OperatorNode::OP_BIT_OR;
				break;
			case ZVScriptTokenizer::TK_BIT_XOR:
				op = OperatorNode::OP_BIT_XOR;
				break;
			case ZVScriptTokenizer::TK_IS:
				op = OperatorNode::OP_IS;
				break;
			// A ternary is stored flat as value, IF, condition, ELSE, other value. Whether IF and
			// ELSE pair up is checked during folding, not here.
			case ZVScriptTokenizer::TK_IF:
				op = OperatorNode::OP_TERNARY_IF;
				break;
			case ZVScriptTokenizer::TK_ELSE:
				op = OperatorNode::OP_TERNARY_ELSE;
				break;
			default:
				valid = false;
				break;
		}

		if (!valid) {
			break; // the expression ends here
		}

		// The range test depends on the assignment operators being contiguous in the enum, from
		// OP_ASSIGN to OP_ASSIGN_BIT_XOR. An assignment operator added outside that span would
		// escape this check.
		if (op >= OperatorNode::OP_ASSIGN && op <= OperatorNode::OP_ASSIGN_BIT_XOR) {
			if (!p_allow_assign || expr->type == Node::TYPE_CAST) {
				_set_error("Unexpected assign.");
				return nullptr;
			}
			// Nested expressions parsed from here on receive the cleared flag too, so a = (b = 1)
			// is refused.
			p_allow_assign = false; // one assignment per expression
		}

		if (!_count_operator(++operator_count)) {
			return nullptr;
		}
		Expression eop;
		eop.is_op = true;
		eop.op = op;
		expression.push_back(eop);
		tokenizer->advance();
	}

	// ---- Folding by priority ----

	while (expression.size() > 1) {
		int next_op = -1;
		// Larger than every value operator_priority returns, so the first operator seen is taken
		// as the initial candidate.
		int min_priority = 0xFFFFF;
		bool is_unary = false;
		bool is_ternary = false;

		for (int i = 0; i < expression.size(); i++) {
			if (!expression[i].is_op) {
				continue;
			}
			bool unary = false;
			bool ternary = false;
			bool error = false;
			int priority = operator_priority(expression[i].op, unary, ternary);

			if (expression[i].op == OperatorNode::OP_TERNARY_ELSE) {
				// An "else" needs an "if" to its left. In "a else b" nothing has lowered the
				// minimum to 14, so it fails at once. In "a + b else c" the addition hides it for
				// one pass, and it is caught in the next, once the addition is folded.
				error = min_priority > 14;
			}
			if (error) {
				_set_error("Unexpected operator");
				return nullptr;
			}

			if (priority < min_priority || (ternary && priority == min_priority)) {
				if (expression[i].op == OperatorNode::OP_TERNARY_ELSE && !(priority < min_priority)) {
					continue;
				}
				if (expression[i].op == OperatorNode::OP_TERNARY_ELSE) {
					continue; // never chosen
				}
				// The strict comparison keeps the leftmost of equal operators, so 10 - 4 - 3
				// becomes (10 - 4) - 3. A ternary "if" also wins on equality, so the rightmost one
				// is taken: "a if b else c if d else e" folds "c if d else e" first and uses it as
				// the false value of the outer one.
				next_op = i;
				min_priority = priority;
				is_unary = unary;
				is_ternary = ternary;
			}
		}

		// A list of more than one entry has an operator in it, and a lone "else" was rejected in
		// the scan, so getting here means the list is malformed.
		if (next_op == -1) {
			_set_error("Yet another parser bug....");
			ERR_FAIL_V(nullptr);
		}

		if (is_unary) {
			// A run of prefix operators is folded in one go, whatever their individual priorities.
			// For "~-a" the list is [~, -, a] and next_op is 0; expr_pos stops at 2, then a is
			// wrapped by the negation and that by the inversion.
			int expr_pos = next_op;
			while (expression[expr_pos].is_op) {
				expr_pos++;
				// Checked right after the step, before the loop condition reads the entry at the
				// new position.
				if (expr_pos == expression.size()) {
					_set_error("Unexpected end of expression...");
					return nullptr;
				}
			}

			// Wrap from the innermost prefix operator outward.
			for (int i = expr_pos - 1; i >= next_op; i--) {
				OperatorNode *op = alloc_node<OperatorNode>();
				op->op = expression[i].op;
				op->arguments.push_back(expression[i + 1].node);
				op->line = op_line;

				Expression wrapped;
				wrapped.is_op = false;
				wrapped.node = op;
				expression.set(i, wrapped);
				// The operand moves into slot i and its old slot goes away. As i counts down, the
				// removal shifts only entries that have already been dealt with.
				expression.remove(i + 1);
			}
		} else if (is_ternary) {
			if (next_op < 1 || next_op >= (expression.size() - 1)) {
				_set_error("Parser bug...");
				ERR_FAIL_V(nullptr);
			}
			// Everything that binds tighter has been folded by now, so the condition is a single
			// entry and its "else" must be exactly two places after the "if".
			if (next_op >= (expression.size() - 2) || !expression[next_op + 2].is_op ||
					expression[next_op + 2].op != OperatorNode::OP_TERNARY_ELSE) {
				_set_error("Expected else after ternary if.");
				return nullptr;
			}
			// The false value sits at next_op + 3, so this bound must hold before that entry is
			// read below.
			if (next_op >= (expression.size() - 3)) {
				_set_error("Expected value on ternary else.");
				return nullptr;
			}

			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = expression[next_op].op;
			op->line = op_line;

			if (expression[next_op - 1].is_op) {
				_set_error("Parser bug...");
				ERR_FAIL_V(nullptr);
			}
			if (expression[next_op + 1].is_op) {
				// Cannot happen: every operator is followed by an operand by construction.
				_set_error("Unexpected two consecutive operators after ternary if.");
				return nullptr;
			}
			if (expression[next_op + 3].is_op) {
				_set_error("Unexpected two consecutive operators after ternary else.");
				return nullptr;
			}

			op->arguments.push_back(expression[next_op + 1].node); // condition
			op->arguments.push_back(expression[next_op - 1].node); // value when true
			op->arguments.push_back(expression[next_op + 3].node); // value when false

			Expression folded;
			folded.is_op = false;
			folded.node = op;
			// The result takes the place of the true value. The four removals at the same index
			// then drop the "if", the condition, the "else" and the false value, each one sliding
			// the next into position.
			expression.set(next_op - 1, folded);
			for (int r = 0; r < 4; r++) {
				expression.remove(next_op);
			}
		} else {
			// A binary operator needs a neighbour on both sides; the loop above ensures this by
			// placing an operand before each binary operator and after the last one.
			if (next_op < 1 || next_op >= (expression.size() - 1)) {
				_set_error("Parser bug...");
				ERR_FAIL_V(nullptr);
			}

			OperatorNode *op = alloc_node<OperatorNode>();
			op->op = expression[next_op].op;
			op->line = op_line;

			if (expression[next_op - 1].is_op) {
				_set_error("Parser bug...");
				ERR_FAIL_V(nullptr);
			}
			if (expression[next_op + 1].is_op) {
				// A prefix operator of a looser priority right after a binary operator,
				// as in "a + not b".
				_set_error("Unexpected two consecutive operators.");
				return nullptr;
			}

			op->arguments.push_back(expression[next_op - 1].node);
			op->arguments.push_back(expression[next_op + 1].node);

			Expression folded;
			folded.is_op = false;
			folded.node = op;
			// The result replaces the left operand, and the two removals take out the operator and
			// the right operand. The list shrinks by two entries.
			expression.set(next_op - 1, folded);
			expression.remove(next_op);
			expression.remove(next_op);
		}
	}

	// The parse loop ends only after pushing an operand, so there is at least one entry, and
	// folding has reduced the list to exactly one. The pointer is copied out before the list's
	// destructor cuts the stack back.
	return expression[0].node;
}
