/*
 * Turns a parsed script into one line of text by walking its tree. parse_and_dump and
 * parse_function_body each run a parser of their own, then hand the root to dump_class or the
 * first function's body to dump_block; a failed parse gives the error text instead. Control passes
 * from classes to functions, blocks, statements and expressions, and inner classes, nested blocks
 * and nested expressions recurse. The functions share no mutable state. Tests compare the result
 * as text, so a changed separator or order changes their expected strings.
 */
#include "tests/modules/zvscript/zvscript_tree_dump.h"

#include <algorithm>
#include <vector>

#include "core/node_path.h"

typedef ZVScriptParser P;

// The buffer from utf8() is a temporary that lives until the end of the return expression, so its
// text is copied into the std::string before it goes.
static std::string str(const String &p_text) {
	return std::string(p_text.utf8().get_data());
}

// The operator's enum value is the index into the table, with no range check. The names must
// therefore stay in the order of OperatorNode::Operator, and a new operator needs its name at the
// same position, or the later ones print under the wrong name.
static const char *operator_name(P::OperatorNode::Operator p_op) {
	static const char *const names[] = { "call", "parent_call", "yield", "is", "is_builtin", "index", ".", "neg", "pos",
		"not", "~", "in", "==", "!=", "<", "<=", ">", ">=", "and", "or", "+", "-", "*", "/", "%", "<<", ">>",
		"init=", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "^=", "&", "|", "^", "?:", "else" };
	return names[p_op];
}

// The type prefix keeps apart values that would print alike: the string 3 gives String:"3" and the
// integer 3 gives int:3. Null stands without a prefix, and reals go through num_general instead of
// the plain conversion to String.
static std::string dump_value(const Variant &p_value) {
	switch (p_value.get_type()) {
		case Variant::NIL:
			return "null";
		case Variant::STRING:
			return "String:\"" + str(p_value) + "\"";
		case Variant::NODE_PATH:
			return "NodePath:\"" + str(p_value) + "\"";
		case Variant::REAL:
			return "float:" + str(String::num_general(double(p_value)));
		default:
			return str(Variant::get_type_name(p_value.get_type())) + ":" + str(p_value);
	}
}

std::string dump_expression(const P::Node *p_node) {
	// A missing child is printed instead of followed, so callers can pass an optional node without
	// a check.
	if (!p_node) {
		return "<none>";
	}
	switch (p_node->type) {
		case P::Node::TYPE_CONSTANT:
			return dump_value(static_cast<const P::ConstantNode *>(p_node)->value);
		case P::Node::TYPE_IDENTIFIER:
			return str(String(static_cast<const P::IdentifierNode *>(p_node)->name));
		case P::Node::TYPE_SELF:
			return "self";
		case P::Node::TYPE_TYPE:
			return "type:" + str(Variant::get_type_name(static_cast<const P::TypeNode *>(p_node)->vtype));
		case P::Node::TYPE_BUILT_IN_FUNCTION:
			return std::string("builtin:") +
					ZVScriptFunctions::get_func_name(static_cast<const P::BuiltInFunctionNode *>(p_node)->function);
		case P::Node::TYPE_ARRAY: {
			const P::ArrayNode *an = static_cast<const P::ArrayNode *>(p_node);
			std::string out = "[";
			for (int i = 0; i < an->elements.size(); i++) {
				out += (i ? ", " : "") + dump_expression(an->elements[i]);
			}
			return out + "]";
		}
		case P::Node::TYPE_DICTIONARY: {
			const P::DictionaryNode *dn = static_cast<const P::DictionaryNode *>(p_node);
			std::string out = "{";
			for (int i = 0; i < dn->elements.size(); i++) {
				out += (i ? ", " : "") + dump_expression(dn->elements[i].key) + ": " + dump_expression(dn->elements[i].value);
			}
			return out + "}";
		}
		case P::Node::TYPE_OPERATOR: {
			const P::OperatorNode *op = static_cast<const P::OperatorNode *>(p_node);
			std::string out = std::string("(") + operator_name(op->op);
			for (int i = 0; i < op->arguments.size(); i++) {
				out += " " + dump_expression(op->arguments[i]);
			}
			return out + ")";
		}
		case P::Node::TYPE_CAST: {
			const P::CastNode *cn = static_cast<const P::CastNode *>(p_node);
			return "(as " + dump_expression(cn->source_node) + " " + str(cn->cast_type.to_string()) + ")";
		}
		// Node types without a case print their enum number, so an unexpected node shows up in the
		// compared text instead of ending the dump.
		default:
			return "<node " + std::to_string(int(p_node->type)) + ">";
	}
}

// Works in mutual recursion with dump_block and hands p_with_lines down, so nested bodies show or
// hide their line markers as the outer block does. Unlike dump_expression, it needs a node that is
// not null.
static std::string dump_statement(const P::Node *p_node, bool p_with_lines) {
	switch (p_node->type) {
		case P::Node::TYPE_NEWLINE:
			return "#" + std::to_string(p_node->line);
		case P::Node::TYPE_LOCAL_VAR: {
			const P::LocalVarNode *lv = static_cast<const P::LocalVarNode *>(p_node);
			std::string out = "var " + str(String(lv->name));
			if (lv->datatype.has_type) {
				out += ": " + str(lv->datatype.to_string());
			}
			return out;
		}
		case P::Node::TYPE_CONTROL_FLOW: {
			const P::ControlFlowNode *cf = static_cast<const P::ControlFlowNode *>(p_node);
			switch (cf->cf_type) {
				case P::ControlFlowNode::CF_IF: {
					std::string out = "if " + dump_expression(cf->arguments[0]) + " {" + dump_block(cf->body, p_with_lines) + "}";
					if (cf->body_else) {
						out += " else {" + dump_block(cf->body_else, p_with_lines) + "}";
					}
					return out;
				}
				case P::ControlFlowNode::CF_FOR:
					return "for " + dump_expression(cf->arguments[0]) + " in " + dump_expression(cf->arguments[1]) + " {" +
							dump_block(cf->body, p_with_lines) + "}";
				case P::ControlFlowNode::CF_WHILE:
					return "while " + dump_expression(cf->arguments[0]) + " {" + dump_block(cf->body, p_with_lines) + "}";
				case P::ControlFlowNode::CF_BREAK:
					return "break";
				case P::ControlFlowNode::CF_CONTINUE:
					return "continue";
				case P::ControlFlowNode::CF_RETURN:
					// A bare return has an empty argument list, so the size is tested before the
					// first argument is read.
					return cf->arguments.size() ? "return " + dump_expression(cf->arguments[0]) : "return";
				case P::ControlFlowNode::CF_MATCH: {
					std::string out = "match " + dump_expression(cf->match->subject) + " {";
					// Match branches are shown in their compiled form: the text before the arrow
					// is the expression in compiled_pattern, dumped like any other expression.
					for (int i = 0; i < cf->match->compiled_branches.size(); i++) {
						out += (i ? "; " : "") + dump_expression(cf->match->compiled_branches[i].compiled_pattern) + " => {" +
								dump_block(cf->match->compiled_branches[i].body, p_with_lines) + "}";
					}
					return out + "}";
				}
			}
			return "<cf>";
		}
		case P::Node::TYPE_ASSERT: {
			const P::AssertNode *an = static_cast<const P::AssertNode *>(p_node);
			return "assert " + dump_expression(an->condition) + " " + dump_expression(an->message);
		}
		case P::Node::TYPE_BREAKPOINT:
			return "breakpoint";
		// What is left is an expression used as a statement, such as a call or an assignment.
		default:
			return dump_expression(p_node);
	}
}

std::string dump_block(const P::BlockNode *p_block, bool p_with_lines) {
	std::string out;
	for (const List<P::Node *>::Element *E = p_block->statements.front(); E; E = E->next()) {
		// Markers are skipped before the separator is added, so a hidden one leaves no empty place
		// between two semicolons.
		if (!p_with_lines && E->get()->type == P::Node::TYPE_NEWLINE) {
			continue;
		}
		if (!out.empty()) {
			out += "; ";
		}
		out += dump_statement(E->get(), p_with_lines);
	}
	return out;
}

static std::string dump_function(const P::FunctionNode *p_function) {
	std::string out = p_function->is_static ? "static func " : "func ";
	out += str(String(p_function->name)) + "(";
	// Defaults belong to the last arguments. With three arguments and one default this is 2, so
	// argument 2 takes default_values[0] and the first two print none.
	const int defaults_from = p_function->arguments.size() - p_function->default_values.size();
	for (int i = 0; i < p_function->arguments.size(); i++) {
		out += (i ? ", " : "") + str(String(p_function->arguments[i]));
		const P::DataType &t = p_function->argument_types[i];
		// An inferred type is tested first, so the marker is printed even if a type is also set.
		// The default follows with its own equals sign: an inferred argument a with default 1
		// reads "a := = int:1".
		if (t.infer_type) {
			out += " :=";
		} else if (t.has_type) {
			out += ": " + str(t.to_string());
		}
		if (i >= defaults_from) {
			// A default is held as an assignment operator node, whose argument 1 is the value. The
			// cast is unchecked and relies on that shape.
			const P::OperatorNode *assign = static_cast<const P::OperatorNode *>(p_function->default_values[i - defaults_from]);
			out += " = " + dump_expression(assign->arguments[1]);
		}
	}
	out += ")";
	if (p_function->return_type.has_type) {
		out += " -> " + str(p_function->return_type.to_string());
	}
	if (p_function->rpc_mode) {
		out += " rpc" + std::to_string(p_function->rpc_mode);
	}
	// The block is dumped without line markers, so the dump of a class never shows them.
	return out + " {" + dump_block(p_function->body) + "}";
}

// Parts come out grouped by kind in a fixed order, not in the order of the source: a function
// written above a variable still prints after it. Within a kind, list order is kept, except for
// constants, which are sorted.
std::string dump_class(const P::ClassNode *p_class) {
	std::string out;
	auto add = [&out](const std::string &p_part) {
		if (!out.empty()) {
			out += "; ";
		}
		out += p_part;
	};
	if (p_class->tool) {
		add("tool");
	}
	if (p_class->class_name_used) {
		add("class_name " + str(String(p_class->name)));
	}
	if (p_class->extends_used) {
		std::string ext = "extends";
		if (String(p_class->extends_file) != "") {
			ext += " \"" + str(String(p_class->extends_file)) + "\"";
		}
		// The first name follows a space and later ones a dot, so a file with the names A and B
		// gives: extends "file" A.B.
		for (int i = 0; i < p_class->extends_class.size(); i++) {
			ext += (i ? "." : " ") + str(String(p_class->extends_class[i]));
		}
		add(ext);
	}
	for (int i = 0; i < p_class->variables.size(); i++) {
		const P::ClassNode::Member &m = p_class->variables[i];
		std::string v = "var " + str(String(m.identifier));
		if (m.data_type.has_type) {
			v += ": " + str(m.data_type.to_string());
		}
		if (m.initial_assignment) {
			v += " = " + dump_expression(m.initial_assignment->arguments[1]);
		}
		// Either accessor is enough to print the pair. The comma stays when one is missing, so the
		// side of the comma tells setter from getter.
		if (m.setter != StringName() || m.getter != StringName()) {
			v += " setget " + str(String(m.setter)) + "," + str(String(m.getter));
		}
		if (m.rpc_mode) {
			v += " rpc" + std::to_string(m.rpc_mode);
		}
		add(v);
	}
	// The map orders its names by identity, not by text: sort them for a stable form.
	std::vector<std::pair<std::string, std::string>> constants;
	for (const Map<StringName, P::ClassNode::Constant>::Element *E = p_class->constant_expressions.front(); E; E = E->next()) {
		constants.emplace_back(str(String(E->key())), dump_expression(E->get().expression));
	}
	std::sort(constants.begin(), constants.end());
	for (const auto &c : constants) {
		add("const " + c.first + " = " + c.second);
	}
	for (int i = 0; i < p_class->signals.size(); i++) {
		std::string s = "signal " + str(String(p_class->signals[i].name)) + "(";
		for (int j = 0; j < p_class->signals[i].arguments.size(); j++) {
			s += (j ? ", " : "") + str(String(p_class->signals[i].arguments[j]));
		}
		add(s + ")");
	}
	for (int i = 0; i < p_class->static_functions.size(); i++) {
		add(dump_function(p_class->static_functions[i]));
	}
	for (int i = 0; i < p_class->functions.size(); i++) {
		add(dump_function(p_class->functions[i]));
	}
	// The inner class's name is written here because its own dump names it only when class_name
	// was used.
	for (int i = 0; i < p_class->subclasses.size(); i++) {
		add("class " + str(String(p_class->subclasses[i]->name)) + " {" + dump_class(p_class->subclasses[i]) + "}");
	}
	return out;
}

static std::string error_text(const ZVScriptParser &p_parser) {
	return "error " + std::to_string(p_parser.get_error_line()) + ":" + std::to_string(p_parser.get_error_column()) + " " +
			str(p_parser.get_error());
}

// The dump is finished text before the local parser goes out of scope, so the result holds no
// pointer into its tree. The source is passed as a C string, so it ends at the first zero byte.
std::string parse_and_dump(const std::string &p_source, bool p_validate, const std::string &p_self_path) {
	ZVScriptParser parser;
	String source;
	source.parse_utf8(p_source.c_str());
	String self_path;
	self_path.parse_utf8(p_self_path.c_str());
	if (parser.parse(source, "res://", p_validate, self_path) != OK) {
		return error_text(parser);
	}
	return dump_class(static_cast<const P::ClassNode *>(parser.get_parse_tree()));
}

std::string parse_function_body(const std::string &p_source) {
	ZVScriptParser parser;
	String source;
	source.parse_utf8(p_source.c_str());
	if (parser.parse(source, "res://") != OK) {
		return error_text(parser);
	}
	const P::ClassNode *root = static_cast<const P::ClassNode *>(parser.get_parse_tree());
	// Static functions are kept in a list of their own, so a script with nothing but static ones
	// also ends here.
	if (root->functions.empty()) {
		return "<no function>";
	}
	return dump_block(root->functions[0]->body);
}
