#ifndef ZARVO_VISUAL_SCRIPT_EXPRESSION_H
#define ZARVO_VISUAL_SCRIPT_EXPRESSION_H

// The expression node: one value computed from a line of text over named inputs, such
// as "a * 2 + sin(b)". The text is parsed into a tree when a run-time node is made and
// only when it changed since; every run-time node of every script instance walks that
// one tree.

#include <vector>

#include "modules/visual_script/visual_script_node.h"

class VisualScriptLanguage;

class VisualScriptExpression : public VisualScriptNode {
	ZARVO_CLASS(VisualScriptExpression, VisualScriptNode);

	friend class VisualScriptNodeInstanceExpression;

public:
	// How deep the parsed tree may nest: deeper texts fail to parse rather than run the
	// parser or the evaluation out of stack.
	static constexpr int MAX_DEPTH = 256;
	static constexpr int MAX_INPUTS = 64;

	struct ExpressionInput {
		Variant::Type type = Variant::NIL;
		String name;
	};

	enum TokenType {
		TK_CURLY_BRACKET_OPEN,
		TK_CURLY_BRACKET_CLOSE,
		TK_BRACKET_OPEN,
		TK_BRACKET_CLOSE,
		TK_PARENTHESIS_OPEN,
		TK_PARENTHESIS_CLOSE,
		TK_IDENTIFIER,
		TK_BUILTIN_FUNC,
		TK_SELF,
		TK_CONSTANT,
		TK_BASIC_TYPE,
		TK_COLON,
		TK_COMMA,
		TK_PERIOD,
		TK_OP_IN,
		TK_OP_EQUAL,
		TK_OP_NOT_EQUAL,
		TK_OP_LESS,
		TK_OP_LESS_EQUAL,
		TK_OP_GREATER,
		TK_OP_GREATER_EQUAL,
		TK_OP_AND,
		TK_OP_OR,
		TK_OP_NOT,
		TK_OP_ADD,
		TK_OP_SUB,
		TK_OP_MUL,
		TK_OP_DIV,
		TK_OP_MOD,
		TK_OP_SHIFT_LEFT,
		TK_OP_SHIFT_RIGHT,
		TK_OP_BIT_AND,
		TK_OP_BIT_OR,
		TK_OP_BIT_XOR,
		TK_OP_BIT_INVERT,
		TK_EOF,
		TK_ERROR,
		TK_MAX
	};

	struct Token {
		TokenType type = TK_EOF;
		Variant value;
	};

	// A node of the parsed tree. Every node is on one chain that owns them all; the links
	// between nodes of the tree own nothing.
	struct ENode {
		enum Type {
			TYPE_INPUT,
			TYPE_CONSTANT,
			TYPE_SELF,
			TYPE_OPERATOR,
			TYPE_INDEX,
			TYPE_NAMED_INDEX,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_CONSTRUCTOR,
			TYPE_BUILTIN_FUNC,
			TYPE_CALL
		};

		ENode *chain_next = nullptr;
		Type type;
		int depth = 1; // levels of the subtree rooted here

		explicit ENode(Type p_type) :
				type(p_type) {}
		virtual ~ENode() = default;
	};

	struct InputNode : public ENode {
		int index = 0;
		InputNode() :
				ENode(TYPE_INPUT) {}
	};
	struct ConstantNode : public ENode {
		Variant value;
		ConstantNode() :
				ENode(TYPE_CONSTANT) {}
	};
	struct SelfNode : public ENode {
		SelfNode() :
				ENode(TYPE_SELF) {}
	};
	struct OperatorNode : public ENode {
		Variant::Operator op = Variant::OP_ADD;
		ENode *nodes[2] = { nullptr, nullptr };
		OperatorNode() :
				ENode(TYPE_OPERATOR) {}
	};
	struct IndexNode : public ENode {
		ENode *base = nullptr;
		ENode *index = nullptr;
		IndexNode() :
				ENode(TYPE_INDEX) {}
	};
	struct NamedIndexNode : public ENode {
		ENode *base = nullptr;
		StringName name;
		NamedIndexNode() :
				ENode(TYPE_NAMED_INDEX) {}
	};
	struct ArrayNode : public ENode {
		std::vector<ENode *> array;
		ArrayNode() :
				ENode(TYPE_ARRAY) {}
	};
	struct DictionaryNode : public ENode {
		std::vector<ENode *> dict; // key, value, key, value ...
		DictionaryNode() :
				ENode(TYPE_DICTIONARY) {}
	};
	struct ConstructorNode : public ENode {
		Variant::Type data_type = Variant::NIL;
		std::vector<ENode *> arguments;
		ConstructorNode() :
				ENode(TYPE_CONSTRUCTOR) {}
	};
	struct BuiltinFuncNode : public ENode {
		int func = 0;
		std::vector<ENode *> arguments;
		BuiltinFuncNode() :
				ENode(TYPE_BUILTIN_FUNC) {}
	};
	struct CallNode : public ENode {
		ENode *base = nullptr;
		StringName method;
		std::vector<ENode *> arguments;
		CallNode() :
				ENode(TYPE_CALL) {}
	};

private:
	Vector<ExpressionInput> inputs;
	Variant::Type output_type = Variant::NIL;
	String expression;
	bool sequenced = false;

	int str_ofs = 0;
	int parse_depth = 0;
	bool expression_dirty = true;
	String error_str;
	bool error_set = true;
	ENode *root = nullptr;
	ENode *nodes = nullptr;

	template <class T>
	T *alloc_node() {
		T *node = new T;
		node->chain_next = nodes;
		nodes = node;
		return node;
	}
	// Records p_child as one level below p_parent; false (and the parse fails) when the
	// tree would nest too deep.
	bool _nest(ENode *p_parent, ENode *p_child);
	void _set_error(const String &p_err);
	Error _get_token(Token &r_token);
	ENode *_parse_expression();
	// One entry of the flat list a parse level builds: an operator or an operand.
	struct ParseEntry {
		bool is_op = false;
		Variant::Operator op = Variant::OP_ADD;
		ENode *node = nullptr;
	};
	// Folds the flat list into one tree by the operators' priorities; r_parser_bug is set
	// for the failures the caller reports as faults of its own.
	ENode *_reduce(std::vector<ParseEntry> &p_list, bool &r_parser_bug);
	bool _parse_list(std::vector<ENode *> &r_list, TokenType p_close, const char *p_separator_error, ENode *p_owner);
	// Frees the whole chain one node after another: a long chain never recurses.
	void _free_nodes();
	static String _input_name(int p_index);

protected:
	bool _set(const StringName &p_name, const Variant &p_value);
	bool _get(const StringName &p_name, Variant &r_ret) const;
	void _get_property_list(List<PropertyInfo> *p_list) const;

public:
	int get_output_sequence_port_count() const override { return sequenced ? 1 : 0; }
	bool has_input_sequence_port() const override { return sequenced; }
	String get_output_sequence_port_text(int p_port) const override;
	int get_input_value_port_count() const override { return inputs.size(); }
	int get_output_value_port_count() const override { return 1; }
	PropertyInfo get_input_value_port_info(int p_idx) const override;
	PropertyInfo get_output_value_port_info(int p_idx) const override;
	String get_caption() const override { return "Expression"; }
	String get_text() const override { return expression; }
	String get_category() const override { return "operators"; }
	VisualScriptNodeInstance *create_instance(VisualScriptInstance *p_instance) override;

	// Parses the text now when it changed since the last successful parse.
	void parse_if_needed();
	bool has_parse_error() const { return error_set || !root; }
	String get_parse_error() const { return error_str; }

	VisualScriptExpression() = default;
	~VisualScriptExpression() override;
};

class VisualScriptNodeInstanceExpression : public VisualScriptNodeInstance {
public:
	VisualScriptInstance *instance = nullptr;
	VisualScriptExpression *expression = nullptr; // the script keeps it alive

	// True on failure, with r_error_str (and r_error for failed calls) set.
	bool evaluate(const Variant **p_inputs, VisualScriptExpression::ENode *p_node, Variant &r_ret, String &r_error_str,
			Variant::CallError &r_error);

	int step(const Variant **p_inputs, Variant **p_outputs, StartMode p_start_mode, Variant *p_working_mem,
			Variant::CallError &r_error, String &r_error_str) override;
};

// Adds "operators/expression" to the language's creators.
// Null stands for the language singleton.
void register_expression_node(VisualScriptLanguage *p_language = nullptr);

#endif // ZARVO_VISUAL_SCRIPT_EXPRESSION_H
