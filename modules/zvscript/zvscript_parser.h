#ifndef ZARVO_ZVSCRIPT_PARSER_H
#define ZARVO_ZVSCRIPT_PARSER_H

// The parser of the script language: tokens become a syntax tree rooted in a class node,
// with constants folded and inheritance resolved. The tree is plain data read by the
// compiler. Every node belongs to the parser that made it (one chain through all nodes,
// freed at the next clear), never to the tree, so a tree left half-built by an error is
// freed as surely as a whole one.

#include "core/list.h"
#include "core/local_vector.h"
#include "core/map.h"
#include "core/os/memory.h"
#include "core/object.h"
#include "core/reference.h"
#include "core/script_language.h"
#include "core/string_name.h"
#include "core/ustring.h"
#include "core/variant.h"
#include "core/vector.h"
#include "modules/zvscript/zvscript_functions.h"
#include "modules/zvscript/zvscript_tokenizer.h"

struct ZVScriptDataType;

class ZVScriptParser {
	// The compiler reads the finished tree and the result fields directly.
	friend class ZVScriptCompiler;

public:
	struct ClassNode;

	struct DataType {
		enum Kind : int32_t {
			BUILTIN,
			NATIVE,
			SCRIPT,
			ZVSCRIPT,
			CLASS,
			UNRESOLVED
		};
		Kind kind = UNRESOLVED;

		bool has_type = false;
		bool is_constant = false;
		bool is_meta_type = false; // the value is itself a class or script
		bool infer_type = false; // an argument declared with ":="
		bool may_yield = false; // the callee may hand back a suspended call

		Variant::Type builtin_type = Variant::NIL;
		// The engine class; for UNRESOLVED the name as written, dotted for inner classes.
		StringName native_type;
		Ref<Script> script_type;
		ClassNode *class_type = nullptr;

		String to_string() const;

		bool operator==(const DataType &p_other) const {
			if (!has_type || !p_other.has_type) {
				return true; // untyped fits everything
			}
			if (kind != p_other.kind) {
				return false;
			}
			switch (kind) {
				case BUILTIN:
					return builtin_type == p_other.builtin_type;
				case NATIVE:
					return native_type == p_other.native_type;
				case ZVSCRIPT:
				case SCRIPT:
					return script_type == p_other.script_type;
				case CLASS:
					return class_type == p_other.class_type;
				case UNRESOLVED:
					break;
			}
			return false;
		}
		bool operator!=(const DataType &p_other) const { return !(*this == p_other); }
	};

	struct Node {
		enum Type : int32_t {
			TYPE_CLASS,
			TYPE_FUNCTION,
			TYPE_BUILT_IN_FUNCTION,
			TYPE_BLOCK,
			TYPE_IDENTIFIER,
			TYPE_TYPE,
			TYPE_CONSTANT,
			TYPE_ARRAY,
			TYPE_DICTIONARY,
			TYPE_SELF,
			TYPE_OPERATOR, // 10
			TYPE_CONTROL_FLOW,
			TYPE_LOCAL_VAR,
			TYPE_CAST,
			TYPE_ASSERT,
			TYPE_BREAKPOINT,
			TYPE_NEWLINE,
			// Match records are reached only through the fields of their owners; nothing
			// dispatches on their kind.
			TYPE_UNLISTED,
		};

		Node *next = nullptr;
		int line = 0;
		int column = 0;
		Type type = TYPE_CLASS;

		virtual DataType get_datatype() const { return DataType(); }
		virtual void set_datatype(const DataType &p_datatype) { (void)p_datatype; }

		virtual ~Node() {}
	};

	struct FunctionNode;
	struct BlockNode;
	struct ConstantNode;
	struct LocalVarNode;
	struct OperatorNode;

	struct ClassNode : public Node {
		bool tool = false;
		StringName name;
		bool extends_used = false;
		bool class_name_used = false;
		StringName extends_file;
		Vector<StringName> extends_class;
		DataType base_type;

		struct Member {
			PropertyInfo export_info;
			StringName identifier;
			DataType data_type;
			StringName setter;
			StringName getter;
			int line = 0;
			Node *expression = nullptr;
			OperatorNode *initial_assignment = nullptr;
			int rpc_mode = 0; // MultiplayerAPI::RPCMode
			int usages = 0;
		};

		struct Constant {
			Node *expression = nullptr;
			DataType type;
		};

		struct Signal {
			StringName name;
			Vector<StringName> arguments;
			int emissions = 0;
			int line = 0;
		};

		Vector<ClassNode *> subclasses;
		Vector<Member> variables;
		Map<StringName, Constant> constant_expressions;
		Vector<FunctionNode *> functions;
		Vector<FunctionNode *> static_functions;
		Vector<Signal> signals;
		BlockNode *initializer = nullptr;
		BlockNode *ready = nullptr;

		ClassNode *owner = nullptr;
		int end_line = -1;

		ClassNode() { type = TYPE_CLASS; }
	};

	struct FunctionNode : public Node {
		bool is_static = false;
		int rpc_mode = 0; // MultiplayerAPI::RPCMode
		bool has_yield = false;
		StringName name;
		DataType return_type;
		Vector<StringName> arguments;
		Vector<DataType> argument_types;
		Vector<Node *> default_values; // one OP_ASSIGN (identifier, value) per defaulted argument
		BlockNode *body = nullptr;

		DataType get_datatype() const override { return return_type; }
		void set_datatype(const DataType &p_datatype) override { return_type = p_datatype; }

		FunctionNode() { type = TYPE_FUNCTION; }
	};

	struct BlockNode : public Node {
		ClassNode *parent_class = nullptr;
		BlockNode *parent_block = nullptr;
		List<Node *> statements;
		Map<StringName, LocalVarNode *> variables;
		bool has_return = false;
		bool can_break = false;
		bool can_continue = false;

		Node *if_condition = nullptr; // for the block of an "if": its condition
		List<BlockNode *> nested_blocks;
		int end_line = -1;

		BlockNode() { type = TYPE_BLOCK; }
	};

	struct TypeNode : public Node {
		Variant::Type vtype = Variant::NIL;
		TypeNode() { type = TYPE_TYPE; }
	};

	struct BuiltInFunctionNode : public Node {
		ZVScriptFunctions::Function function = ZVScriptFunctions::FUNC_MAX;
		BuiltInFunctionNode() { type = TYPE_BUILT_IN_FUNCTION; }
	};

	struct IdentifierNode : public Node {
		StringName name;
		BlockNode *declared_block = nullptr; // the block declaring the local of this name
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		IdentifierNode() { type = TYPE_IDENTIFIER; }
	};

	struct LocalVarNode : public Node {
		StringName name;
		Node *assign = nullptr;
		OperatorNode *assign_op = nullptr;
		int assignments = 0;
		int usages = 0;
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		LocalVarNode() { type = TYPE_LOCAL_VAR; }
	};

	struct ConstantNode : public Node {
		Variant value;
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		ConstantNode() { type = TYPE_CONSTANT; }
	};

	struct ArrayNode : public Node {
		Vector<Node *> elements;
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		ArrayNode() {
			type = TYPE_ARRAY;
			datatype.has_type = true;
			datatype.kind = DataType::BUILTIN;
			datatype.builtin_type = Variant::ARRAY;
		}
	};

	struct DictionaryNode : public Node {
		struct Pair {
			Node *key = nullptr;
			Node *value = nullptr;
		};

		Vector<Pair> elements;
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		DictionaryNode() {
			type = TYPE_DICTIONARY;
			datatype.has_type = true;
			datatype.kind = DataType::BUILTIN;
			datatype.builtin_type = Variant::DICTIONARY;
		}
	};

	struct SelfNode : public Node {
		SelfNode() { type = TYPE_SELF; }
	};

	struct OperatorNode : public Node {
		enum Operator : int32_t {
			// Calls and access.
			OP_CALL,
			OP_PARENT_CALL,
			OP_YIELD,
			OP_IS,
			OP_IS_BUILTIN,
			// Indexing.
			OP_INDEX,
			OP_INDEX_NAMED,
			// Unary.
			OP_NEG,
			OP_POS,
			OP_NOT,
			OP_BIT_INVERT, // 10
			// Binary.
			OP_IN,
			OP_EQUAL,
			OP_NOT_EQUAL,
			OP_LESS,
			OP_LESS_EQUAL,
			OP_GREATER,
			OP_GREATER_EQUAL,
			OP_AND,
			OP_OR,
			OP_ADD, // 20
			OP_SUB,
			OP_MUL,
			OP_DIV,
			OP_MOD,
			OP_SHIFT_LEFT,
			OP_SHIFT_RIGHT,
			// Assignment.
			OP_INIT_ASSIGN,
			OP_ASSIGN,
			OP_ASSIGN_ADD,
			OP_ASSIGN_SUB, // 30
			OP_ASSIGN_MUL,
			OP_ASSIGN_DIV,
			OP_ASSIGN_MOD,
			OP_ASSIGN_SHIFT_LEFT,
			OP_ASSIGN_SHIFT_RIGHT,
			OP_ASSIGN_BIT_AND,
			OP_ASSIGN_BIT_OR,
			OP_ASSIGN_BIT_XOR,
			OP_BIT_AND,
			OP_BIT_OR, // 40
			OP_BIT_XOR,
			// Ternary operators.
			OP_TERNARY_IF,
			OP_TERNARY_ELSE,
		};

		Operator op = OP_CALL;
		Vector<Node *> arguments;
		DataType datatype;

		DataType get_datatype() const override { return datatype; }
		void set_datatype(const DataType &p_datatype) override { datatype = p_datatype; }

		OperatorNode() { type = TYPE_OPERATOR; }
	};

	struct PatternNode : public Node {
		enum PatternType : int32_t {
			PT_CONSTANT,
			PT_BIND,
			PT_DICTIONARY,
			PT_ARRAY,
			PT_IGNORE_REST,
			PT_WILDCARD
		};

		PatternType pt_type = PT_CONSTANT;
		Node *constant = nullptr;
		StringName bind;
		Map<ConstantNode *, PatternNode *> dictionary;
		Vector<PatternNode *> array;

		PatternNode() { type = TYPE_UNLISTED; }
	};

	struct PatternBranchNode : public Node {
		Vector<PatternNode *> patterns;
		BlockNode *body = nullptr;

		PatternBranchNode() { type = TYPE_UNLISTED; }
	};

	struct MatchNode : public Node {
		Node *subject = nullptr;
		Vector<PatternBranchNode *> branches;

		struct CompiledPatternBranch {
			Node *compiled_pattern = nullptr;
			BlockNode *body = nullptr;
		};

		Vector<CompiledPatternBranch> compiled_branches;

		MatchNode() { type = TYPE_UNLISTED; }
	};

	struct ControlFlowNode : public Node {
		enum CFType : int32_t {
			CF_IF,
			CF_FOR,
			CF_WHILE,
			CF_BREAK,
			CF_CONTINUE,
			CF_RETURN,
			CF_MATCH
		};

		CFType cf_type = CF_IF;
		Vector<Node *> arguments;
		BlockNode *body = nullptr;
		BlockNode *body_else = nullptr;

		MatchNode *match = nullptr;

		ControlFlowNode() { type = TYPE_CONTROL_FLOW; }
	};

	struct CastNode : public Node {
		Node *source_node = nullptr;
		DataType cast_type;
		DataType return_type;

		DataType get_datatype() const override { return return_type; }
		void set_datatype(const DataType &p_datatype) override { return_type = p_datatype; }

		CastNode() { type = TYPE_CAST; }
	};

	struct AssertNode : public Node {
		Node *condition = nullptr;
		Node *message = nullptr;
		AssertNode() { type = TYPE_ASSERT; }
	};

	struct NewLineNode : public Node {
		NewLineNode() { type = TYPE_NEWLINE; }
	};

	struct BreakpointNode : public Node {
		BreakpointNode() { type = TYPE_BREAKPOINT; }
	};

	enum CompletionType : int32_t {
		COMPLETION_NONE,
		COMPLETION_BUILT_IN_TYPE_CONSTANT,
		COMPLETION_GET_NODE,
		COMPLETION_FUNCTION,
		COMPLETION_IDENTIFIER,
		COMPLETION_EXTENDS,
		COMPLETION_PARENT_FUNCTION,
		COMPLETION_METHOD,
		COMPLETION_CALL_ARGUMENTS,
		COMPLETION_RESOURCE_PATH,
		COMPLETION_INDEX,
		COMPLETION_FUNC_NAME,
		COMPLETION_YIELD,
		COMPLETION_ASSIGN,
		COMPLETION_TYPE_HINT,
		COMPLETION_TYPE_HINT_INDEX,
	};

	// How deep brackets, blocks, inner classes and operator chains may nest. Each level
	// costs native stack in the parser, the later passes and the compiler, so outside text
	// must not choose the depth; real scripts stay far below this.
	static constexpr int MAX_NESTING_DEPTH = 512;

private:
	ZVScriptTokenizer *tokenizer = nullptr;

	Node *head = nullptr;
	Node *list = nullptr;

	// Nodes are carved from large blocks that the parser keeps between parses, so a parse
	// costs few heap calls; each node's destructor still runs once, at the next clear.
	struct NodeChunk {
		NodeChunk *next;
		size_t used;
		size_t capacity;
	};
	static constexpr size_t NODE_CHUNK_SIZE = 64 * 1024;
	NodeChunk *chunks = nullptr; // all chunks, oldest first
	NodeChunk *current_chunk = nullptr; // the one being filled; those after it are empty
	uint64_t nodes_allocated = 0;
	void *_allocate_node_memory(size_t p_size);
	void _release_node_chunks();

	// Every node enters the parser's chain, which alone owns it.
	template <class T>
	T *alloc_node() {
		T *t = new (_allocate_node_memory(sizeof(T))) T();
		nodes_allocated++;
		t->next = list;
		list = t;
		if (!head) {
			head = t;
		}
		t->line = tokenizer ? tokenizer->get_token_line() : 0;
		t->column = tokenizer ? tokenizer->get_token_column() : 0;
		return t;
	}

	bool validating = false;
	bool for_completion = false;
	int parenthesis = 0;
	bool error_set = false;
	String error;
	int error_line = 0;
	int error_column = 0;
	bool check_types = true;
	bool dependencies_only = false;
	List<String> dependencies;
	int pending_newline = -1;

	struct IndentLevel {
		int indent = 0;
		int tabs = 0;

		// Whether this level and p_other order the same way in both counts, so that a line
		// cannot be deeper by spaces and shallower by tabs at once.
		bool is_mixed(IndentLevel other) const {
			return ((indent == other.indent && tabs != other.tabs) ||
					(indent > other.indent && tabs < other.tabs) ||
					(indent < other.indent && tabs > other.tabs));
		}

		IndentLevel() {}
		IndentLevel(int p_indent, int p_tabs) :
				indent(p_indent), tabs(p_tabs) {}
	};

	List<IndentLevel> indent_level;

	String base_path;
	String self_path;

	ClassNode *current_class = nullptr;
	FunctionNode *current_function = nullptr;
	BlockNode *current_block = nullptr;

	// What the cursor token was found in, for an editor's completion.
	CompletionType completion_type = COMPLETION_NONE;
	StringName completion_cursor;
	Variant::Type completion_built_in_constant = Variant::NIL;
	Node *completion_node = nullptr;
	ClassNode *completion_class = nullptr;
	FunctionNode *completion_function = nullptr;
	BlockNode *completion_block = nullptr;
	int completion_line = 0;
	int completion_argument = 0;
	bool completion_found = false;
	bool completion_ident_is_call = false;

	PropertyInfo current_export;

	int rpc_mode = 0; // MultiplayerAPI::RPCMode

	// Nesting levels now open in this parse: bounded by MAX_NESTING_DEPTH.
	int nesting_depth = 0;
	bool _enter_nesting();
	void _exit_nesting() { nesting_depth--; }
	// The operand and operator lists of the open _parse_expression calls, one after the
	// other: each call works on its own tail and gives it back when it returns.
public:
	struct ExpressionEntry {
		bool is_op = false;
		OperatorNode::Operator op = OperatorNode::OP_CALL;
		Node *node = nullptr;
	};

private:
	LocalArray<ExpressionEntry> expression_stack;
	friend struct ExpressionList;

	// Open _parse_expression calls; the outermost one measures the tree it built.
	int expression_depth = 0;
	bool _check_tree_depth(Node *p_root);
	static constexpr int MAX_OPERATORS_PER_EXPRESSION = 2048;
	bool _count_operator(int p_count);

	void _set_error(const String &p_error, int p_line = -1, int p_column = -1);
	void _set_end_statement_error(const String &p_name);

	bool _get_completable_identifier(CompletionType p_type, StringName &r_identifier);
	void _make_completable_call(int p_arg);
	bool _recover_from_completion();

	bool _parse_arguments(Node *p_parent, Vector<Node *> &p_args, bool p_static, bool p_can_codecomplete = false,
			bool p_parsing_constant = false);
	bool _enter_indent_block(BlockNode *p_block = nullptr);
	bool _parse_newline();
	Node *_parse_expression(Node *p_parent, bool p_static, bool p_allow_assign = false, bool p_parsing_constant = false);
	Node *_parse_expression_inner(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_parse_operand(Node *p_parent, bool p_static, bool p_allow_assign, bool p_parsing_constant);
	Node *_reduce_expression(Node *p_node, bool p_to_const = false);
	Node *_reduce_expression_inner(Node *p_node, bool p_to_const);
	void _report_call_error(const Variant::CallError &p_error, const String &p_callee, int p_line);
	Node *_parse_and_reduce_expression(Node *p_parent, bool p_static, bool p_reduce_const = false,
			bool p_allow_assign = false);
	bool _reduce_export_var_type(Variant &p_value, int p_line = 0);

	PatternNode *_parse_pattern(bool p_static);
	Node *_make_type_test(Node *p_value, const char *p_type_constant);
	Node *_make_size_test(Node *p_value, int p_size, bool p_at_least);
	Node *_make_and(Node *p_left, Node *p_right);
	void _pattern_to_condition(PatternNode *p_pattern, Node *p_node_to_match, Node *&p_resulting_node,
			Map<StringName, Node *> &p_bindings);
	void _transform_match_statment(MatchNode *p_match_statement);

	// Static types of written types, values, descriptions and expressions.
	DataType _resolve_type(const DataType &p_source, int p_line);
	DataType _type_from_property_info(const PropertyInfo &p_property, bool p_nil_is_variant = true) const;
	DataType _type_from_zvtype(const ZVScriptDataType &p_zvtype) const;
	DataType _reduce_node_type(Node *p_node);
	DataType _reduce_operator_type(OperatorNode *p_op);
	DataType _operation_result_type(Variant::Operator p_op, const DataType &p_a, const DataType &p_b, bool &r_valid);
	DataType _lookup_identifier_type(const DataType *p_base_type, const StringName &p_identifier, int p_line,
			bool p_is_indexing);
	bool _get_member_type(const DataType &p_base_type, const StringName &p_member, DataType &r_member_type,
			bool *r_is_const = nullptr) const;
	DataType _reduce_function_call_type(OperatorNode *p_call);
	bool _lookup_function_signature(DataType &p_base_type, const StringName &p_function, DataType &r_return_type,
			List<DataType> &r_arg_types, int &r_default_arg_count, bool &r_static);
	Node *_make_convert(Node *p_value, Variant::Type p_type, int p_line);
	void _check_class_member_types(ClassNode *p_class);
	void _check_function_signature_types(FunctionNode *p_function);
	// The checks of a function body and its nested blocks; rewrites match statements.
	void _check_block_statements(BlockNode *p_block);
	void _check_class_function_bodies(ClassNode *p_class);

	void _parse_block(BlockNode *p_block, bool p_static);
	void _parse_match_branches(BlockNode *p_block, Vector<PatternBranchNode *> &p_branches, bool p_static);
	void _parse_extends(ClassNode *p_class);
	void _parse_class(ClassNode *p_class);
	bool _end_statement();

	void _determine_inheritance(ClassNode *p_class, bool p_recursive = true);
	bool _parse_type(DataType &r_type, bool p_can_be_void = false);
	DataType _type_from_value(const Variant &p_value) const;
	Node *_get_default_value_for_type(const DataType &p_type, int p_line = -1);

	// Export hints of members.
	enum ExportClauseResult {
		EXPORT_READ,
		EXPORT_SKIPPED, // a broken clause skipped for completion
		EXPORT_FAILED,
	};
	ExportClauseResult _parse_export_clause(ClassNode *p_class);
	void _export_step();
	bool _export_is_word(const char *p_word, int p_offset = 0) const;
	bool _export_is_string() const;
	bool _export_read_number(double &r_value);
	bool _export_read_string_list(PropertyHint p_hint, bool p_flags);
	bool _export_read_range();
	bool _export_read_type_hint(ClassNode *p_class, Variant::Type p_type);
	bool _export_from_type(ClassNode::Member &r_member);
	bool _export_from_value(ClassNode::Member &r_member, Node *p_value);
	bool _check_exportable_value(const Variant &p_value, int p_line);

	Error _parse(const String &p_base_path);

public:
	bool _is_type_compatible(const DataType &p_container, const DataType &p_expression,
			bool p_allow_implicit_conversion = false) const;

	bool has_error() const { return error_set; }
	String get_error() const { return error; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }
	bool is_for_completion() const { return for_completion; }
	bool is_check_types() const { return check_types; }

	Error parse(const String &p_code, const String &p_base_path = "", bool p_just_validate = false,
			const String &p_self_path = "", bool p_dependencies_only = false);
	// Parses a compiled token stream; a stream that does not load gives its error and no
	// parse (the error fields stay empty).
	Error parse_bytecode(const Vector<uint8_t> &p_bytecode, const String &p_base_path = "", const String &p_self_path = "");

	const Node *get_parse_tree() const { return head; }
	const List<String> &get_dependencies() const { return dependencies; }

	void clear();
	ZVScriptParser();
	~ZVScriptParser();
};

#endif // ZARVO_ZVSCRIPT_PARSER_H
