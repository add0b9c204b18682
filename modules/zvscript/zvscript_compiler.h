#ifndef ZARVO_ZVSCRIPT_COMPILER_H
#define ZARVO_ZVSCRIPT_COMPILER_H

// Turns the checked syntax tree of one script file into a ready script class: members,
// constants, signals, inner class scripts and one compiled function per function.

#include "core/hash_map.h"
#include "core/list.h"
#include "core/map.h"
#include "core/set.h"
#include "modules/zvscript/zvscript.h"
#include "modules/zvscript/zvscript_parser.h"

class ZVScriptCompiler {
	typedef ZVScriptParser P;

	// The state of the one function being compiled.
	struct CodegenContext {
		ZVScript *script = nullptr;
		const P::ClassNode *class_node = nullptr;
		const P::FunctionNode *function_node = nullptr;
		bool debug_locals = false;

		List<Map<StringName, int>> scope_stack;
		Map<StringName, int> locals;
		List<ZVScriptStackDebug> stack_debug;
		List<Map<StringName, int>> block_locals_stack;
		Map<StringName, int> block_locals;
		// The declared type of the local living in each stack slot.
		Map<int, P::DataType> local_types;

		// Values equal as the dynamic type compares them may still differ in what a
		// program sees: 0.0 and -0.0 compare equal but divide apart, so constants share
		// an entry only when their numbers are the same bits too.
		struct ConstantComparator {
			static bool compare(const Variant &p_lhs, const Variant &p_rhs);
		};
		HashMap<Variant, int, VariantHasher, ConstantComparator> constant_map;
		Map<StringName, int> name_map;

		Vector<int> code;
		int current_line = 0;
		// The line of the last line marker appended, in code order.
		int last_line = -1;
		int max_stack = 0;
		int max_call_args = 0;

		int constant_index(const Variant &p_value);
		int name_index(const StringName &p_name);
		void reserve_slot(int p_level) {
			if (p_level >= max_stack) {
				max_stack = p_level + 1;
			}
		}
		void reserve_call(int p_count) {
			if (p_count >= max_call_args) {
				max_call_args = p_count;
			}
		}
		void open_scope();
		void close_scope();
		void declare_local(const StringName &p_name, int p_slot);

		void append(int p_word) { code.push_back(p_word); }
		int size() const { return code.size(); }
		void patch(int p_pos) { code.ptrw()[p_pos] = code.size(); }
	};

	const ZVScriptParser *parser = nullptr;
	Set<ZVScript *> finished_classes;
	Set<ZVScript *> pending_classes;
	ZVScript *root_script = nullptr;
	int error_line = -1;
	int error_column = -1;
	StringName source_path;
	String error_text;

	void _record_error(const String &p_message, const P::Node *p_node);

	bool _is_class_member_property(CodegenContext &p_ctx, const StringName &p_name);
	bool _create_unary_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, Variant::Operator p_op, int p_level);
	bool _create_binary_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, Variant::Operator p_op, int p_level,
			bool p_initializer = false, int p_index_addr = 0);

	ZVScriptDataType _zvtype_from_datatype(const P::DataType &p_datatype, ZVScript *p_owner = nullptr) const;

	ZVScriptDataType _declared_type(CodegenContext &p_ctx, const StringName &p_name, bool p_initializer) const;
	int _parse_assign_right_expression(CodegenContext &p_ctx, const P::OperatorNode *p_expression, int p_level, int p_index_addr = 0);
	int _parse_assignment(CodegenContext &p_ctx, const P::OperatorNode *p_on, int p_level);
	int _parse_expression(CodegenContext &p_ctx, const P::Node *p_expression, int p_level, bool p_root = false,
			bool p_initializer = false, int p_index_addr = 0);
	int _parse_identifier(CodegenContext &p_ctx, const P::IdentifierNode *p_in, int p_level, bool p_initializer);
	int _parse_operator(CodegenContext &p_ctx, const P::OperatorNode *p_on, int p_level, bool p_root, bool p_initializer, int p_index_addr);
	Error _compile_block(CodegenContext &p_ctx, const P::BlockNode *p_block, int p_level, int p_break_target, int p_continue_target);
	Error _compile_control_flow(CodegenContext &p_ctx, const P::ControlFlowNode *p_cf, int &r_level, int p_break_target,
			int p_continue_target);
	Error _compile_function(ZVScript *p_script, const P::ClassNode *p_class, const P::FunctionNode *p_func, bool p_for_ready = false);
	Error _parse_class_level(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state);
	Error _compile_class_functions(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state);
	void _create_subclass_scripts(ZVScript *p_script, const P::ClassNode *p_class, bool p_keep_state);

public:
	Error compile(const ZVScriptParser *p_parser, ZVScript *p_script, bool p_keep_state = false);

	const String &get_error() const { return error_text; }
	int get_error_line() const { return error_line; }
	int get_error_column() const { return error_column; }
};

#endif // ZARVO_ZVSCRIPT_COMPILER_H
